// Catching interrupts.
#include "platform/interrupts.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void onInterrupt(int signal)
{
    interruptSignal = signal;
}

}  // namespace

void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that waits returns EINTR, and the platform retries
    // it only while no interrupt is noted. A restarted call could wait for
    // ever (a FIFO without a writer, a console nobody reads).
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXCPU}) {
        // A signal that the starter ignored (nohup's SIGHUP, SIGINT for a
        // job started in the background) stays ignored: the run was meant to
        // outlive it.
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    // A console that went away (fx ... | head) must not end the run in the
    // middle of a message: console output is then simply lost.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) comes back from write as EFBIG, which
    // fails the message or the log line like any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
}

int pendingInterrupt()
{
    return interruptSignal;
}

void noteInterrupt(int signal)
{
    interruptSignal = signal;
}
