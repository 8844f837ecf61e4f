// Start-up and the run of one command or of a script.
#pragma once

#include <string>

#include "log/reporter.h"
#include "platform/platform.h"

// The whole program on `os` with the command line `argv`; returns the exit
// code.
int fxMain(Platform& os, int argc, char** argv);
// Checks TZUTC into `tzutc`; 0 after reporting a malformed value.
int checkTzutc(Platform& os, Reporter& out, std::string& tzutc);
