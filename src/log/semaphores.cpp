// The rescan semaphores.
#include "log/semaphores.h"

#include "cmdline/run_options.h"
#include "config/config.h"
#include "log/report.h"
#include "platform/platform.h"
#include "run/helpers.h"

void touchRescanSemaphores()
{
    if (runOptions.switches & NoRescan) {
        report(0, 1, "%s", "");
        report(' ', 1, "Rescan semaphores not updated");
        return;
    }
    for (const char* name : {"WGRESCAN.NOW", "WMRESCAN.NOW"}) {
        // A semaphore that cannot be made is not worth a report: the mailer
        // also rescans on its own schedule.
        FileHandle file = NO_FILE;
        if (os().openTruncate(joinPath(config.semaphorePath(), name), file) == 0)
            os().close(file);
    }
    report(0, 1, "%s", "");
    report(' ', 1, "Rescan semaphores updated");
}
