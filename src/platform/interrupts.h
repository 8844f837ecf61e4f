// Interrupts (SIGINT, SIGTERM, SIGHUP) are caught and noted instead of ending
// the process at once, so that a message being written is finished or
// deleted before the run ends: a message file that stopped half-way would be
// sent by the mailer as a broken message.
#pragma once

// Installs the handlers; the first signal is noted, later ones too.
void catchInterrupts();
// The number of the signal that interrupted the run, or 0.
int pendingInterrupt();
// Notes `signal` as if it had arrived (tests, harnesses); 0 clears the note.
void noteInterrupt(int signal);
