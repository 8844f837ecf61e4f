// The exit codes of fx, chosen by the run flow and the script runner.
#pragma once

constexpr int EXIT_OK = 0;
// A message that a command set out to write was not written.
constexpr int EXIT_MESSAGE_FAILED = 1;
// The run's console text could not be written.
constexpr int EXIT_CONSOLE_FAILED = 1;
// The run ran out of memory ("Insufficient memory").
constexpr int EXIT_OUT_OF_MEMORY = 252;
constexpr int EXIT_CONFIG_REJECTED = 253;
constexpr int EXIT_CMDLINE_REJECTED = 254;
constexpr int EXIT_ENV_OR_CONFIG_UNREADABLE = 255;
// An interrupted run ends with 128 + the signal's number.
constexpr int EXIT_SIGNAL_BASE = 128;
