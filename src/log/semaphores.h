// The mailer's rescan semaphores, touched after a run that wrote messages.
#pragma once

#include <string>

#include "log/reporter.h"
#include "platform/platform.h"

// Creates or empties WGRESCAN.NOW and WMRESCAN.NOW in `semaphorePath`,
// unless `noRescan` (/NR), and says which on the console and in the log.
void touchRescanSemaphores(Platform& os, Reporter& out, const std::string& semaphorePath,
                           bool noRescan);
