// The dispatcher: one parsed command line run as its command.
#pragma once

#include "cmdline/run_options.h"
#include "context/run_context.h"

// Numbers the messages on from the highest in the netmail folder and runs
// the command.
void dispatchCommand(RunContext& run, const RunOptions& options);
