// The four help screens, in the words fx shows them.
#pragma once

#include <string>
#include <vector>

#include "cmdline/parser.h"
#include "log/reporter.h"

// Shows a help screen through `out`, on the console alone: it is never
// logged. The caller ends the run with exit code 0.
void showHelpScreen(Reporter& out, HelpScreen screen);
// The lines of the MSGBITS screen: the bits that have a /M letter, in the
// order of their letters, in two columns, and the note on the bits kept set.
std::vector<std::string> msgBitsScreenLines();
