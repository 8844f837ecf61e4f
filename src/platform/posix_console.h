// The console of the POSIX platform: standard output, buffered by lines
// wherever it goes, and given up for the rest of the run once a write fails
// (see Platform::console).
#pragma once

#include <cstddef>
#include <string>

class PosixConsole {
public:
    PosixConsole() = default;
    // Writes out what is still buffered.
    ~PosixConsole();
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    // As Platform::console, flushConsole and consoleError.
    void write(const char* text, size_t size);
    void flush();
    int error() const { return failure; }

private:
    std::string buffer;
    int failure = 0;
};
