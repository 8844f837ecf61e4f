// Script files: a series of command lines, or one labelled section of them.
#pragma once

#include <string>

// Runs "@file" or "@file@label"; the result of the last parsed line, 254
// when the script cannot be started, 253 when the log cannot be opened.
int runScript(const std::string& argument);
