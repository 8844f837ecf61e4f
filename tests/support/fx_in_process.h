// fx's entry function run in the test's own process, on a platform the test
// made (the fake, or one that wraps the real platform to inject faults).
#pragma once

#include <string>
#include <vector>

class Platform;

// Runs fxMain on `os` with the command line "fx" followed by `args`; its exit code.
int runFxInProcess(Platform& os, const std::vector<std::string>& args);
