// The mailer's rescan semaphores, touched after a run that wrote messages.
#pragma once

#include <string>

#include "base/status.h"
#include "platform/platform.h"

// Creates or empties WGRESCAN.NOW and WMRESCAN.NOW in `semaphorePath`; a
// semaphore that cannot be made does not keep the other from being made.
// Success, or the failure of the first one that could not be made, about
// its path. Reports nothing.
Status touchRescanSemaphores(Platform& os, const std::string& semaphorePath);
