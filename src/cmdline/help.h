// The four help screens.
#pragma once

#include "platform/platform.h"

enum class HelpScreen { Usage, Switches, MsgBits, Commands };

// Prints a help screen on the console; it is never logged. The caller ends
// the run with exit code 0.
void showHelpScreen(Platform& os, HelpScreen screen);
