// The rescan semaphores.
#include "log/semaphores.h"

#include "base/path.h"

Status touchRescanSemaphores(Platform& os, const std::string& semaphorePath)
{
    Status first;
    for (const char* name : {"WGRESCAN.NOW", "WMRESCAN.NOW"}) {
        std::string path = joinPath(semaphorePath, name);
        FileHandle file = NO_FILE;
        if (int rc = os.openTruncate(path, file); rc != 0) {
            if (first.ok())
                first = Status(rc, path);
            continue;
        }
        os.close(file);
    }
    return first;
}
