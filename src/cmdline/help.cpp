// The help screens, printed as plain text and never logged.
#include "cmdline/help.h"

#include <cstring>

namespace {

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

const char* const MSGBITS_SCREEN[] = {
    "MSGBITS:",
    "",
    "A  Force pickup         (FPU flag)   :   K  Kill/Sent",
    "B  Fax cover message    (FAX flag)   :   L  Local                (*)",
    "C  Crash                             :   M  Return receipt       (RRQ flag)",
    "D  Direct               (DIR flag)   :   O  Orphan",
    "E  Del/Sent (file)      (KFS flag)   :   P  Private",
    "F  File attach                       :   R  File request",
    "G  Trunc/Sent (file)    (TFS flag)   :   S  Sent",
    "H  Hold                              :   U  File update request",
    "I  Immediate            (IMM flag)   :   X  In-transit",
    "J  Confirmation receipt (CFM flag)   :   Y  Received",
    "",
    "(*) This message status bit cannot be disabled.",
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
        lines = MSGBITS_SCREEN;
        break;
    case HelpScreen::Commands:
        lines = COMMANDS_SCREEN;
        break;
    }
    for (const char* const* line = lines; *line; ++line) {
        os.console(*line, std::strlen(*line));
        os.console("\n", 1);
    }
}
