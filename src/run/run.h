// Start-up, the run of one command or of a script, the dispatcher and the
// single exit path.
#pragma once

#include <string>

constexpr int EXIT_OK = 0;
constexpr int EXIT_CONFIG_REJECTED = 253;
constexpr int EXIT_CMDLINE_REJECTED = 254;
constexpr int EXIT_ENV_OR_CONFIG_UNREADABLE = 255;

// The whole program: runs and ends the process through exitProgram.
[[noreturn]] void fxMain(int argc, char** argv);
// Checks TZUTC into `tzutc`; 0 after reporting a malformed value.
int checkTzutc();
// Sets the message number from the netmail folder and runs the command.
void dispatchCommand();
// Releases the file specifications, closes the log and ends the process.
[[noreturn]] void exitProgram(int code);
