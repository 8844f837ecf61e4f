// The console of the POSIX platform: standard output (or standard error,
// or records on standard output), buffered by lines wherever it goes, and given up for the rest of the run once a write fails
// (see Platform::console).
#pragma once

#include <cstddef>
#include <string>

class PosixConsole {
public:
    // The console writes to the descriptor `fd`: standard output unless told
    // otherwise.
    explicit PosixConsole(int fd = 1) : fd(fd) {}
    // Writes out what is still buffered.
    ~PosixConsole();
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    // As Platform::console, flushConsole and consoleError.
    void write(const char* text, size_t size);
    void flush();
    int error() const { return failure; }
    // Writes what is buffered, then writes to `to` from now on.
    void moveTo(int to)
    {
        flush();
        fd = to;
    }

private:
    int fd;
    std::string buffer;
    int failure = 0;
};
