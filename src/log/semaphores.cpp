// The rescan semaphores.
#include "log/semaphores.h"

#include "base/path.h"

Status touchRescanSemaphores(Platform& os, const std::string& semaphorePath)
{
    Status first;
    for (const char* name : {"WGRESCAN.NOW", "WMRESCAN.NOW"}) {
        // Made or emptied is all a semaphore needs: the file closes at once.
        Result<File> made = os.openEmptied(joinPath(semaphorePath, name));
        if (!made.ok() && first.ok())
            first = made.status();
    }
    return first;
}
