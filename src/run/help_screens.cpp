// The help screens, shown on the console and never logged.
#include "run/help_screens.h"

#include <string>
#include <utility>

#include "base/msg_bits.h"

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

// The width of a bit's name on the MSGBITS screen, and of its note.
constexpr size_t SCREEN_NAME_WIDTH = 21;
constexpr size_t SCREEN_NOTE_WIDTH = 10;

// One bit on the screen: its letter, its name and, padded to its column,
// its FLAGS word or the mark of a bit kept set; without either, the name
// alone unless `padded`.
std::string screenEntry(const MsgBit& b, bool padded)
{
    std::string note = b.flag ? std::string("(") + b.flag + " flag)" : b.keptSet ? "(*)" : "";
    std::string entry = std::string(1, b.letter) + "  " + b.name;
    if (note.empty() && !padded)
        return entry;
    entry.resize(3 + SCREEN_NAME_WIDTH, ' ');
    entry += note;
    if (padded)
        entry.resize(3 + SCREEN_NAME_WIDTH + SCREEN_NOTE_WIDTH, ' ');
    return entry;
}

}  // namespace

std::vector<std::string> msgBitsScreenLines()
{
    std::vector<const MsgBit*> lettered;
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i)
        if (MSG_BITS[i].letter != 0)
            lettered.push_back(&MSG_BITS[i]);
    // By letter; the left column takes the first half.
    for (size_t i = 1; i < lettered.size(); ++i)
        for (size_t j = i; j > 0 && lettered[j]->letter < lettered[j - 1]->letter; --j)
            std::swap(lettered[j], lettered[j - 1]);
    std::vector<std::string> lines = {"MSGBITS:", ""};
    const size_t rows = (lettered.size() + 1) / 2;
    bool anyKept = false;
    for (size_t row = 0; row < rows; ++row) {
        const MsgBit& left = *lettered[row];
        std::string line = screenEntry(left, true);
        if (row + rows < lettered.size())
            line += "   :   " + screenEntry(*lettered[row + rows], false);
        lines.push_back(line);
    }
    for (const MsgBit* b : lettered)
        anyKept = anyKept || b->keptSet;
    if (anyKept) {
        lines.push_back("");
        lines.push_back("(*) This message status bit cannot be disabled.");
    }
    return lines;
}

void showHelpScreen(Reporter& out, HelpScreen screen)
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
        for (const std::string& line : msgBitsScreenLines())
            out.say("%s", line.c_str());
        return;
    case HelpScreen::Commands:
        lines = COMMANDS_SCREEN;
        break;
    }
    for (const char* const* line = lines; *line; ++line)
        out.say("%s", *line);
}
