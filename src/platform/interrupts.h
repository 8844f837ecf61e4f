// Interrupts (SIGINT, SIGTERM, SIGHUP, and SIGXCPU when the soft CPU-time
// limit is reached) are caught and noted instead of ending the process at
// once, so that a message being written is finished or dropped before the
// run ends: a message file that stopped half-way would be sent by the mailer
// as a broken message.
//
// The handlers do not restart interrupted calls: a call that waits (an open,
// a read or a write that cannot go on) returns EINTR, and the platform gives
// up such a call when an interrupt is noted, so that every wait ends on the
// first signal. SIGXFSZ is ignored, so that a file-size limit comes back from
// write as EFBIG, and SIGPIPE too, so that a console that went away makes
// writes fail with EPIPE.
#pragma once

// Installs the handlers; the first signal is noted, later ones too. A signal
// that was ignored when the program started stays ignored.
void catchInterrupts();
// The number of the signal that interrupted the run, or 0.
int pendingInterrupt();
// Notes `signal` as if it had arrived (tests, harnesses); 0 clears the note.
void noteInterrupt(int signal);
