// The command-line parser.
#include "cmdline/parser.h"

#include <climits>
#include <cstring>

#include "cmdline/help.h"
#include "cmdline/recipients.h"
#include "cmdline/run_options.h"
#include "commands/file_lists.h"
#include "config/config.h"
#include "log/clock.h"
#include "log/report.h"
#include "msg/msg_bits.h"
#include "msg/msg_file.h"
#include "run/globals.h"
#include "run/helpers.h"
#include "run/run.h"

namespace {

constexpr size_t COMMAND_LINE_MAX = 255;
constexpr size_t RECIPIENT_ARG_MAX = 255;

int32_t readInt32(const char* text)
{
    long value = readDecimal(text);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int invalidFormat(const char* argument)
{
    report('?', 1, "Invalid format for \"%s\"", argument);
    return EXIT_CMDLINE_REJECTED;
}

// The command-line echo: the arguments as typed, one blank between them, at
// most 255 characters in all.
std::string commandLineText(int argc, char** argv)
{
    std::string text = "Command-line: ";
    for (int i = 1; i < argc; ++i) {
        text += argv[i];
        if (i + 1 < argc)
            text += ' ';
        if (text.size() >= COMMAND_LINE_MAX)
            break;
    }
    return cutText(text, COMMAND_LINE_MAX);
}

void adjustForCommand()
{
    RunOptions& o = runOptions;
    switch (o.command) {
    case CMD_SEND:
        if (o.switches & (ScanNormal | ScanSecure))
            o.attachPath.clear();
        o.attrSet &= ~(MSG_RECEIVED | MSG_SENT | MSG_IN_TRANSIT | MSG_ORPHAN | MSG_FILE_REQUEST |
                       MSG_UPDATE_REQUEST);
        if (o.attrSet & MSG_KFS)
            o.attrSet &= ~MSG_TFS;
        o.attrReset &= ~MSG_FILE_ATTACH;
        o.attrSet |= MSG_FILE_ATTACH;
        break;
    case CMD_GET:
        o.attachPath.clear();
        o.attrSet &= ~MSG_NOT_FOR_NON_SEND;
        o.attrReset &= ~(MSG_FILE_REQUEST | MSG_UPDATE_REQUEST);
        o.attrSet |= (o.switches & UpdateRequest) ? MSG_UPDATE_REQUEST : MSG_FILE_REQUEST;
        break;
    case CMD_TEXT:
        o.attachPath.clear();
        replaceChar(o.textArg, '_', ' ');
        o.attrSet &= ~MSG_NOT_FOR_NON_SEND;
        break;
    case CMD_POLL:
        o.attrSet |= MSG_DIR;
        o.attachPath.clear();
        o.attrSet &= ~MSG_NOT_FOR_NON_SEND;
        break;
    default:
        break;
    }
}

// Handles one switch; 0 when accepted, 254 after reporting.
int parseSwitch(char* argument)
{
    RunOptions& o = runOptions;
    const char* value = argument + 2;
    switch (upperChar(argument[1])) {
    case 'A':
        if (!*value)
            return invalidFormat(argument);
        o.attachPath = value;
        addTrailingSeparator(o.attachPath);
        // The path with its separator must fit; a cut one would name another
        // folder.
        if (o.attachPath.size() > ARG_TEXT_MAX)
            return invalidFormat(argument);
        break;
    case 'D':
        o.maxAgeDays = readInt32(value);
        break;
    case 'F':
        if (o.fileSpecCount >= MAX_FILE_SPECS) {
            report('?', 1, "Maximum number of file specifications exceeded");
            return EXIT_CMDLINE_REJECTED;
        }
        if (*value == '@') {
            if (!readFileSpecList(value + 1))
                return EXIT_CMDLINE_REJECTED;
        } else if (!addFileSpec(value)) {
            report('!', 1, "Insufficient memory to store \"%s\"", argument);
            return EXIT_CMDLINE_REJECTED;
        }
        break;
    case 'I':
        o.addressing |= ForceIntl;
        break;
    case 'N':
        switch (upperChar(*value)) {
        case 'L':
            o.switches |= NoLog;
            logEnabled = false;
            break;
        case 'R':
            o.switches |= NoRescan;
            break;
        case 'I':
            o.switches |= KeepSysHidden;
            break;
        default: {
            int32_t n = readInt32(value);
            if (n < 1 || n > 10)
                return invalidFormat(argument);
            o.userIndex = static_cast<uint32_t>(n);
            break;
        }
        }
        break;
    case 'O': {
        int32_t n = readInt32(value);
        if (n < 1 || n > 10 || config.address(static_cast<size_t>(n - 1)).net == 0)
            return invalidFormat(argument);
        o.originAka = static_cast<uint32_t>(n - 1);
        break;
    }
    case 'R':
        if (o.recipientCount >= MAX_RECIPIENTS) {
            report('?', 1, "Maximum number of destination addresses exceeded");
            return EXIT_CMDLINE_REJECTED;
        }
        // No address, key or list name is this long; a cut value would name
        // something else.
        if (std::strlen(value) > RECIPIENT_ARG_MAX)
            return invalidFormat(argument);
        if (!addRecipients(value, argument))
            return EXIT_CMDLINE_REJECTED;
        break;
    case 'T':
        // For TEXT the value is the subject, which is cut anyway; for the
        // others it names a file, which a cut would change.
        if (std::strlen(value) > ARG_TEXT_MAX && o.command != CMD_TEXT)
            return invalidFormat(argument);
        o.textArg = cutText(value, ARG_TEXT_MAX);
        break;
    case 'U':
        if (o.command == CMD_GET)
            o.switches |= UpdateRequest;
        break;
    case 'M':
        if (!parseMsgBits(value))
            return invalidFormat(argument);
        break;
    case 'Z':
        switch (upperChar(*value)) {
        case 'N':
            o.switches |= ScanNormal;
            break;
        case 'S':
            o.switches |= ScanSecure;
            break;
        default:
            return invalidFormat(argument);
        }
        break;
    default:
        // An unknown switch letter, or a prefix alone, is passed over.
        break;
    }
    return 0;
}

}  // namespace

int parseMsgBits(const std::string& text)
{
    for (size_t i = 0; i < text.size(); i += 2) {
        uint32_t bit = msgBitForLetter(text[i]);
        if (bit == 0 || i + 1 >= text.size())
            return 0;
        if (text[i + 1] == '+')
            runOptions.attrSet |= bit;
        else if (text[i + 1] == '-')
            runOptions.attrReset |= bit;
        else
            return 0;
    }
    return 1;
}

int parseCommandLine(int argc, char** argv)
{
    if (argc < 2)
        showHelpScreen(SCREEN_USAGE);
    // A command line never starts its MSGID serials below those the previous
    // command line of this run ended at, so that a script's messages never
    // share one.
    uint32_t previousSerial = runOptions.msgidSerial;
    resetRunOptions();
    RunOptions& o = runOptions;
    o.attrSet = MSG_INITIAL_SET;
    uint32_t ticks = ticksSinceMidnight();
    o.msgidSerial = ticks > previousSerial ? ticks : previousSerial;
    if (envOptions.find("INTL") != std::string::npos)
        o.addressing |= ForceIntl;
    if (envOptions.find("NOISCR") != std::string::npos)
        o.addressing |= NoIscr;
    msgDateText(nullptr);
    LocalTimeFields f;
    splitLocalTime(o.stampTime, f);
    o.today = static_cast<uint32_t>(dayNumber(f.year + 1900, f.month + 1, f.day));

    std::string word = argv[1];
    upperString(word);
    if (word == "SEND")
        o.command = CMD_SEND;
    else if (word == "GET")
        o.command = CMD_GET;
    else if (word == "TEXT")
        o.command = CMD_TEXT;
    else if (word == "POLL")
        o.command = CMD_POLL;
    else if (word == "SWITCHES")
        showHelpScreen(SCREEN_SWITCHES);
    else if (word == "MSGBITS")
        showHelpScreen(SCREEN_MSGBITS);
    else if (word == "COMMANDS")
        showHelpScreen(SCREEN_COMMANDS);
    else
        showHelpScreen(SCREEN_USAGE);

    report('+', 2, "%s", commandLineText(argc, argv).c_str());

    for (int i = 2; i < argc; ++i) {
        char* argument = argv[i];
        if (argument[0] != '-' && argument[0] != '/') {
            report('?', 1, "Don't know \"%s\"", argument);
            return EXIT_CMDLINE_REJECTED;
        }
        if (int rc = parseSwitch(argument); rc != 0)
            return rc;
    }
    if ((o.command == CMD_SEND || o.command == CMD_GET) && o.fileSpecCount == 0) {
        report('?', 1, "No files specified");
        return EXIT_CMDLINE_REJECTED;
    }
    if (o.recipientCount == 0) {
        report('?', 1, "No target systems (recipients) specified");
        return EXIT_CMDLINE_REJECTED;
    }
    adjustForCommand();
    return 0;
}
