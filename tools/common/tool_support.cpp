// What the companion programs share; see tool_support.h.
#include "common/tool_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Written by length and not as a format, so a percent sign in a file name comes out unchanged.
void writeErr(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void toolError(const char* program, const std::string& what, const std::string& why)
{
    writeErr(std::string(program) + ": " + what + ": " + why + "\n");
}

void toolWarning(const char* program, const std::string& what, const std::string& why)
{
    writeErr(std::string(program) + ": warning: " + what + ": " + why + "\n");
}

void toolNote(const char* program, const std::string& text)
{
    writeErr(std::string(program) + ": " + text + "\n");
}

// Returning the exit code lets a caller report the error and leave in one statement.
int toolUsageError(const char* program, const std::string& what, const std::string& why)
{
    toolError(program, what, why + " (see " + program + " --help)");
    return TOOL_EXIT_USAGE;
}

std::string commandWord(const std::string& arg)
{
    std::string word = arg;
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return word;
}

void printVersion(const char* program)
{
    printOut(std::string(program) + " " + TOOL_VERSION + "\n");
}

// The result of the write is not looked at here; a failure stays in the error flag of stdout,
// where finishOutput finds it. Call that one last, after all output.
void printOut(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int finishOutput(const char* program, int status)
{
    // Cleared so that a code found afterwards comes from this flush and not from an earlier call;
    // it is saved at once, before other library calls can change it.
    errno = 0;
    bool flushed = std::fflush(stdout) == 0;
    int code = errno;
    if (flushed && !std::ferror(stdout))
        return status;
    // A write that failed earlier left only the error flag behind.
    toolError(program, "standard output",
              !flushed && code != 0 ? std::strerror(code) : "cannot be written");
    // Lost output turns 0 into 1, while a usage error stays 2.
    return status == TOOL_EXIT_OK ? TOOL_EXIT_FAILED : status;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}
