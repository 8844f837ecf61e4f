// The four command handlers. Each writes its messages through `writer`,
// counts them in the run and reports its own outcome.
#pragma once

#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "msg/msg_file.h"

void cmdPoll(RunContext& run, const RunOptions& options, MsgWriter& writer);
void cmdGet(RunContext& run, const RunOptions& options, MsgWriter& writer);
void cmdSend(RunContext& run, const RunOptions& options, MsgWriter& writer);
void cmdText(RunContext& run, const RunOptions& options, MsgWriter& writer);
