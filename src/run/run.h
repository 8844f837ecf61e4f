// Start-up, the run of one command or of a script, and the dispatcher.
#pragma once

#include <string>
#include <vector>

#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "platform/platform.h"

// The whole program on `os` with the command line `argv`; returns the exit
// code.
int fxMain(Platform& os, int argc, char** argv);
// Checks TZUTC into `tzutc`; 0 after reporting a malformed value.
int checkTzutc(Platform& os, Reporter& out, std::string& tzutc);
// Numbers the messages on from the highest in the netmail folder and runs
// the command.
void dispatchCommand(RunContext& run, const RunOptions& options);
