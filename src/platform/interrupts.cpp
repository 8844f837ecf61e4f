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
    // Calls under way are restarted, so that no write is cut short by the
    // signal itself; the run checks the note between its steps.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A console that went away (fx ... | head) must not end the run in the
    // middle of a message: console output is then simply lost.
    std::signal(SIGPIPE, SIG_IGN);
}

int pendingInterrupt()
{
    return interruptSignal;
}

void noteInterrupt(int signal)
{
    interruptSignal = signal;
}
