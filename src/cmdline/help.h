// The four help screens.
#pragma once

constexpr int SCREEN_USAGE = 0;
constexpr int SCREEN_SWITCHES = 1;
constexpr int SCREEN_MSGBITS = 2;
constexpr int SCREEN_COMMANDS = 3;

// Prints screen 0 (usage), 1 (switches), 2 (message bits) or 3 (commands) and
// ends the process with exit code 0; any other number prints nothing.
[[noreturn]] void showHelpScreen(int screen);
