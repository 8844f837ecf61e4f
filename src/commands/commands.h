// The four command handlers. Each says what it sends to `outbound`, the
// place chosen at start-up, counts its messages in the run and reports its
// own outcome.
#pragma once

#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "outbound/outbound.h"

void cmdPoll(RunContext& run, const RunOptions& options, Outbound& outbound);
void cmdGet(RunContext& run, const RunOptions& options, Outbound& outbound);
void cmdSend(RunContext& run, const RunOptions& options, Outbound& outbound);
void cmdText(RunContext& run, const RunOptions& options, Outbound& outbound);
