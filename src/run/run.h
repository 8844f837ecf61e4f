// Start-up and the run of one command or of a script.
#pragma once

#include <string>

#include "base/status.h"
#include "context/run_context.h"
#include "platform/platform.h"

// The whole program on `os` with the command line `argv`; returns the exit
// code.
int fxMain(Platform& os, int argc, char** argv);
// TZUTC after its check (without a leading '+', at most 5 characters, empty
// when it is not set); ST_INVALID_DATA about "TZUTC" when it is malformed.
Result<std::string> checkTzutc(Platform& os);
// Tells the mailer of the messages the run wrote: touches the rescan
// semaphores unless `noRescan` (/NR), and says which.
void tellMailer(RunContext& run, bool noRescan);
