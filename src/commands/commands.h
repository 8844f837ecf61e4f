// The four command handlers. Each reads the run options, writes its
// messages and reports its own outcome.
#pragma once

void cmdPoll();
void cmdGet();
void cmdSend();
void cmdText();
