// fxsetup's help screens: the program's, on standard output or (for a
// command line without a command) on standard error, and each command's.
#pragma once

#include <cstdio>

#include "fxsetup/request.h"

void printHelp(FILE* out);
void printCommandHelp(Command command);
