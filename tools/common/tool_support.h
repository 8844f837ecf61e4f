// What the companion programs share: their version, the one wording of their
// errors ("program: what: why"), their exit codes, how they take a command
// word and the check that standard output was written. The text helpers of
// base/text.h come with it: the companions read hexadecimal digits from their
// users and from outbound names with its hexNumber.
#pragma once

#include <optional>
#include <string>

#include "base/text.h"

// The release of the companions; it follows fx's own.
constexpr const char* TOOL_VERSION = "3.00";

constexpr int TOOL_EXIT_OK = 0;
constexpr int TOOL_EXIT_FAILED = 1;  // the work could not be done
constexpr int TOOL_EXIT_USAGE = 2;   // the command line is wrong

// Writes "program: what: why" to standard error.
void toolError(const char* program, const std::string& what, const std::string& why);
// Writes "program: warning: what: why" to standard error.
void toolWarning(const char* program, const std::string& what, const std::string& why);
// Writes "program: text" to standard error.
void toolNote(const char* program, const std::string& text);

// A usage error: "program: what: why (see program --help)"; returns TOOL_EXIT_USAGE.
int toolUsageError(const char* program, const std::string& what, const std::string& why);

// The command word as the programs compare it: ASCII letters folded to lower
// case, as fx takes its own command words without regard to case.
std::string commandWord(const std::string& arg);

// "program 3.00" and a line end on standard output.
void printVersion(const char* program);

// Text to standard output, as it stands.
void printOut(const std::string& text);

// Flushes standard output. When anything written there was lost (a full
// disk, a closed pipe, /dev/full) it says so on standard error and returns
// TOOL_EXIT_FAILED unless `status` is already a failure; else `status`.
int finishOutput(const char* program, int status);

// A text quoted for a message: "text".
std::string quoted(const std::string& text);
