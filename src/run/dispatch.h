// The dispatcher: one parsed command line run as its command.
#pragma once

#include "cmdline/run_options.h"
#include "context/run_context.h"

// Runs the command into the outbound chosen at start-up, or into the netmail
// folder, numbering the messages on from the highest there (in a dry run,
// from the last number an earlier line told, when that is higher).
void dispatchCommand(RunContext& run, const RunOptions& options);
