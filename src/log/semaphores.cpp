// The rescan semaphores.
#include "log/semaphores.h"

#include "base/path.h"

void touchRescanSemaphores(Platform& os, Reporter& out, const std::string& semaphorePath,
                           bool noRescan)
{
    if (noRescan) {
        out.report(0, 1, "%s", "");
        out.report(' ', 1, "Rescan semaphores not updated");
        return;
    }
    for (const char* name : {"WGRESCAN.NOW", "WMRESCAN.NOW"}) {
        // A semaphore that cannot be made is not worth a report: the mailer
        // also rescans on its own schedule.
        FileHandle file = NO_FILE;
        if (os.openTruncate(joinPath(semaphorePath, name), file) == 0)
            os.close(file);
    }
    out.report(0, 1, "%s", "");
    out.report(' ', 1, "Rescan semaphores updated");
}
