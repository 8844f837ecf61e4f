// The help screens, printed as plain text and never logged.
#include "cmdline/help.h"

#include <cstring>
#include <string>

#include "base/msg_bits.h"

namespace {

// Prints the help screens line by line on the console. Three screens are fixed tables that end in
// nullptr, and the fourth is built by msgBitsScreenLines. showHelpScreen picks a table and walks
// it to that nullptr, so a table without one would be read past its end.
const char* const USAGE_SCREEN[] = {
    "USAGE:",
    "  fx <command> <switches>",
    "",
    "List possible commands:",
    "  fx commands",
    "",
    "List possible switches:",
    "  fx switches",
    nullptr,
};

// The 1-10 ranges of /N and /O repeat the limits that SwitchParser::parse checks, so the two must
// change together.
const char* const SWITCHES_SCREEN[] = {
    "SWITCHES (prefix with / or -):",
    "",
    "/A<path>     Alternate attach path (instead of where file(s) reside).",
    "/D<days>     Maximum age of file to send it.",
    "/F<file>     File to send or fetch (placed in Re: field for TEXT command).",
    "/I           Force use of INTL addressing.",
    "/M<bit>[+|-] Set or reset message bit. Use MSGBITS for a list of <bits>.",
    "/N<1-10>     Use specified username in messages' \"By:\" field.",
    "/NL          Disable logging to Wharfgate's logfile.",
    "/NR          Don't update the Wharfgate rescan semaphore (WGRESCAN.NOW).",
    "/NI          Don't ignore files with SYSTEM or HIDDEN attribute when sending.",
    "/O<1-10>     Use specified AKA as originating address (disables AKA matching).",
    "/R<address>  Recipient's network address (multiple supported).",
    "/T<file>     Used for message text.",
    "/U           Update request (GET).",
    "/ZN          Scan (normal) requestable directories for files (/F).",
    "/ZS          Scan (secure) requestable directories for files (/F).",
    nullptr,
};

const char* const COMMANDS_SCREEN[] = {
    "COMMANDS:",
    "",
    "SEND      Send file(s).",
    "GET       Fetch (request) file(s).",
    "POLL      Create empty (\"poll\") message(s).",
    "TEXT      Send message(s).",
    "MSGBITS   Display allowed values for /M parameter.",
    nullptr,
};

}  // namespace

void showHelpScreen(Platform& os, HelpScreen screen)
{
    const char* const* lines = USAGE_SCREEN;
    switch (screen) {
    case HelpScreen::Usage:
        lines = USAGE_SCREEN;
        break;
    case HelpScreen::Switches:
        lines = SWITCHES_SCREEN;
        break;
    case HelpScreen::MsgBits:
        // Made from the table of message bits, so that it names every bit /M takes.
        for (const std::string& line : msgBitsScreenLines()) {
            os.console(line.data(), line.size());
            os.console("\n", 1);
        }
        // Leaves here because these lines come from a vector; going on to the loop below would
        // print the usage screen after them.
        return;
    case HelpScreen::Commands:
        lines = COMMANDS_SCREEN;
        break;
    }
    // The test is on the pointer, not on the text, so an empty string prints a blank line and only
    // nullptr ends the screen.
    for (const char* const* line = lines; *line; ++line) {
        os.console(*line, std::strlen(*line));
        os.console("\n", 1);
    }
}
