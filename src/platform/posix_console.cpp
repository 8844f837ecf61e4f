// The console of the POSIX platform; see posix_console.h.
#include "platform/posix_console.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "platform/interrupts.h"

namespace {

constexpr size_t CONSOLE_BUFFER_SIZE = 8192;
// Writes to the console's descriptor `fd` what it takes of `data`. Without an interrupt noted
// the call waits while the console is blocked (a signal ends the wait); with
// one noted it never waits, and writes no more than a pipe takes at once.
// 0 with `written` set, or the code that ends the console's output.
int writeConsoleOnce(int fd, const char* data, size_t size, size_t& written)
{
    written = 0;
    for (;;) {
        bool interrupted = pendingInterrupt() != 0;
        if (interrupted) {
            struct pollfd ready = {fd, POLLOUT, 0};
            int n = ::poll(&ready, 1, 0);
            if (n < 0 && errno != EINTR)
                return errno;
            if (n > 0 && (ready.revents & POLLNVAL) != 0)
                return EBADF;
            if (n > 0 && (ready.revents & POLLERR) != 0 && (ready.revents & POLLOUT) == 0)
                return EPIPE;
            if (n <= 0 || (ready.revents & POLLOUT) == 0)
                return EINTR;  // given up: it would wait
            if (size > PIPE_BUF)
                size = PIPE_BUF;
        }
        ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            written = static_cast<size_t>(n);
            return 0;
        }
        if (n == 0)
            return EIO;
        // Interrupted while it waited: once more, and without waiting when
        // the signal was an interrupt.
        if (errno == EINTR) {
            if (interrupted)
                return EINTR;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // A console that another program made non-blocking: wait until it
        // takes more, or until an interrupt.
        if (interrupted)
            return EINTR;
        struct pollfd ready = {fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return errno;
    }
}

}  // namespace

PosixConsole::~PosixConsole()
{
    flush();
}

void PosixConsole::flush()
{
    size_t done = 0;
    while (done < buffer.size() && failure == 0) {
        size_t written = 0;
        failure = writeConsoleOnce(fd, buffer.data() + done, buffer.size() - done, written);
        done += written;
    }
    buffer.clear();
}

void PosixConsole::write(const char* text, size_t size)
{
    // Once output failed, the console's text is dropped for the rest of the
    // run: a reader that went away does not come back.
    if (failure != 0)
        return;
    buffer.append(text, size);
    // Each line goes out once it is complete, to a pipe or a file as to a
    // terminal: a run that is killed has shown every line it finished, and
    // so the line of every message it made.
    if (std::memchr(text, '\n', size) != nullptr || buffer.size() >= CONSOLE_BUFFER_SIZE)
        flush();
}
