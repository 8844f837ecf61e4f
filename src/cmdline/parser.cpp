// The command-line parser.
#include "cmdline/parser.h"

#include <climits>
#include <optional>

#include "base/dates.h"
#include "base/path.h"
#include "base/text.h"
#include "cmdline/file_lists.h"
#include "cmdline/recipients.h"
#include "clock/clock.h"
#include "base/msg_bits.h"

namespace {

// Turns the arguments into run options, a help screen or a refusal. The first argument gives the
// command, and SwitchParser then applies the switches in order to the shared RunOptions. Because
// the command is known first, switches such as /A, /T and /U can depend on it. adjustForCommand
// runs last, when all switches are in, and settles the message bits. Refusals are reported where
// they are found, and the first one ends the parse.
constexpr size_t COMMAND_LINE_MAX = 255;
constexpr size_t RECIPIENT_ARG_MAX = 255;

// A drive letter, a colon and a separator, as C:\ or C:\OUT, or a network
// path \\SERVER\SHARE: the forms that name a folder wherever they are read.
bool isFullPath(const char* path)
{
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    auto letter = static_cast<unsigned char>(path[0]);
    bool drive = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    // Each test guards the next read: a NUL at path[1] stops before path[2] is touched. C:OUT
    // fails, as its third character is no separator.
    if (drive && path[1] == ':' && separator(path[2]))
        return true;
    return separator(path[0]) && separator(path[1]) && path[2] != '\0' && !separator(path[2]);
}

int32_t readInt32(const char* text)
{
    // Where long has 64 bits, 3000000000 comes back as 2147483647 instead of wrapping to a
    // negative number. Text without digits gives 0.
    long value = readDecimal(text);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The command-line echo: the arguments as typed, one blank between them, at
// most 255 characters in all.
std::string commandLineText(const std::vector<std::string>& args)
{
    std::string text = "Command-line: ";
    for (size_t i = 0; i < args.size(); ++i) {
        text += args[i];
        if (i + 1 < args.size())
            text += ' ';
        // Stops adding once the limit is reached. The opening words take 14 of the 255 characters,
        // which leaves 241 for the arguments.
        if (text.size() >= COMMAND_LINE_MAX)
            break;
    }
    return cutText(text, COMMAND_LINE_MAX);
}

// Needs the complete line: a /ZN or /U given after /A or /M must still count, whatever the order
// of the switches.
void adjustForCommand(RunOptions& o)
{
    switch (o.command) {
    case CommandCode::Send:
        if (o.scansRequestables())
            o.attachPath.clear();
        o.attrSet &= ~(MSG_RECEIVED | MSG_SENT | MSG_IN_TRANSIT | MSG_ORPHAN | MSG_FILE_REQUEST |
                       MSG_UPDATE_REQUEST);
        // When both bits are set, MSG_KFS wins.
        if (o.attrSet & MSG_KFS)
            o.attrSet &= ~MSG_TFS;
        // A /M that resets the attach bit is overruled, since SEND always sets it.
        o.attrReset &= ~MSG_FILE_ATTACH;
        o.attrSet |= MSG_FILE_ATTACH;
        break;
    case CommandCode::Get:
        o.attachPath.clear();
        // The mask holds both request bits, so it must be applied before one of them is set below;
        // the other way round would wipe the request.
        o.attrSet &= ~MSG_NOT_FOR_NON_SEND;
        o.attrReset &= ~(MSG_FILE_REQUEST | MSG_UPDATE_REQUEST);
        o.attrSet |= o.switches.has(Switch::UpdateRequest) ? MSG_UPDATE_REQUEST : MSG_FILE_REQUEST;
        break;
    case CommandCode::Text:
        o.attachPath.clear();
        replaceChar(o.textArg, '_', ' ');
        o.attrSet &= ~MSG_NOT_FOR_NON_SEND;
        break;
    case CommandCode::Poll:
        // MSG_DIR is not in the mask applied below, so it survives.
        o.attrSet |= MSG_DIR;
        o.attachPath.clear();
        o.attrSet &= ~MSG_NOT_FOR_NON_SEND;
        break;
    case CommandCode::None:
        break;
    }
}

// The command a command word names (case ignored); nothing for any other word.
std::optional<CommandCode> commandOfWord(const std::string& word)
{
    struct Word {
        const char* text;
        CommandCode command;
    };
    constexpr Word COMMANDS[] = {{"SEND", CommandCode::Send},
                                 {"GET", CommandCode::Get},
                                 {"TEXT", CommandCode::Text},
                                 {"POLL", CommandCode::Poll}};
    for (const Word& w : COMMANDS)
        if (equalsNoCase(word, w.text))
            return w.command;
    return std::nullopt;
}

// The screen a word that names no command asks for: a help word its own,
// any other word the usage screen.
HelpScreen screenOfWord(const std::string& word)
{
    if (equalsNoCase(word, "SWITCHES"))
        return HelpScreen::Switches;
    if (equalsNoCase(word, "MSGBITS"))
        return HelpScreen::MsgBits;
    if (equalsNoCase(word, "COMMANDS"))
        return HelpScreen::Commands;
    return HelpScreen::Usage;
}

class SwitchParser {
public:
    SwitchParser(RunContext& run, ParsedLine& line)
        : run(run), o(line.options), problems(line.problems), line(line)
    {
    }

    // Takes one switch into the line's options (a switch of an unknown letter
    // leaves its note among the line's problems); the problems that refuse
    // it, none when it is taken.
    LineProblems parse(const std::string& argument);

private:
    static LineProblems refuse(Status problem)
    {
        LineProblems refused;
        refused.push_back(std::move(problem));
        return refused;
    }
    static LineProblems invalidFormat(const std::string& argument)
    {
        return refuse(lineProblem(LINE_INVALID_FORMAT, argument));
    }

    RunContext& run;
    RunOptions& o;
    LineProblems& problems;
    ParsedLine& line;
};

LineProblems SwitchParser::parse(const std::string& argument)
{
    const char* value = argument.c_str() + 2;
    switch (upperChar(argument[1])) {
    case 'A':
        if (!*value)
            return invalidFormat(argument);
        // The mailer reads a subject that is not a full path against its own
        // folder, so only a full path names the files.
        if (o.command == CommandCode::Send && !isFullPath(value))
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
        if (o.fileSpecCount() >= MAX_FILE_SPECS)
            return refuse(lineProblem(LINE_TOO_MANY_SPECS));
        if (*value == '@') {
            if (LineProblems found = readFileSpecList(run, o, value + 1); !found.empty())
                return found;
        } else {
            // The room for it was made sure of above.
            o.addFileSpec(value).ignore();
        }
        break;
    case 'I':
        o.addressing.set(Addressing::ForceIntl);
        break;
    case 'N':
        switch (upperChar(*value)) {
        case 'L':
            o.switches.set(Switch::NoLog);
            if (line.problemsBeforeNoLog == SIZE_MAX)
                line.problemsBeforeNoLog = problems.size();
            break;
        case 'R':
            o.switches.set(Switch::NoRescan);
            break;
        case 'I':
            o.switches.set(Switch::KeepSysHidden);
            break;
        default: {
            // A node that runs binkd alone has one name, its sysop's.
            int32_t n = readInt32(value);
            if (n < 1 || n > (run.binkdAlone ? 1 : 10))
                return invalidFormat(argument);
            o.userIndex = static_cast<uint32_t>(n);
            break;
        }
        }
        break;
    case 'O': {
        int32_t n = readInt32(value);
        if (n < 1 || n > 10 || run.config.address(static_cast<size_t>(n - 1)).net == 0)
            return invalidFormat(argument);
        o.originAka = static_cast<uint32_t>(n - 1);
        break;
    }
    case 'R':
        if (o.recipientCount() >= MAX_RECIPIENTS)
            return refuse(lineProblem(LINE_TOO_MANY_RECIPIENTS));
        // No address, key or list name is this long; a cut value would name
        // something else.
        if (argument.size() - 2 > RECIPIENT_ARG_MAX)
            return invalidFormat(argument);
        if (LineProblems found = addRecipients(run, o, value, argument); !found.empty())
            return found;
        break;
    case 'T':
        // For TEXT the value is the subject, which is cut anyway; for the
        // others it names a file, which a cut would change.
        if (argument.size() - 2 > ARG_TEXT_MAX && o.command != CommandCode::Text)
            return invalidFormat(argument);
        o.textArg = cutText(value, ARG_TEXT_MAX);
        break;
    case 'U':
        if (o.command == CommandCode::Get)
            o.switches.set(Switch::UpdateRequest);
        break;
    case 'M':
        if (!parseMsgBits(value, o).ok())
            return invalidFormat(argument);
        break;
    case 'Z':
        switch (upperChar(*value)) {
        case 'N':
            o.switches.set(Switch::ScanNormal);
            break;
        case 'S':
            o.switches.set(Switch::ScanSecure);
            break;
        default:
            return invalidFormat(argument);
        }
        // Without either list a scan of a node that runs binkd alone could
        // find nothing: the line says which variable to set instead.
        if (run.binkdAlone && o.command == CommandCode::Send &&
            run.binkdAlone->normalRequests.aliasFile.empty() &&
            run.binkdAlone->normalRequests.directoryList.empty())
            return refuse(Status(ST_INVALID_DATA, NODE_REQUEST_DIRS_VARIABLE, LINE_NEEDS_VARIABLE,
                                 "No request alias file and no list of requestable directories ("
                                 "SEND " + argument + " needs one): set FERROX_REQUEST_ALIAS or "
                                 "FERROX_REQUEST_DIRS to its host path"));
        break;
    default:
        // An unknown switch letter, or a prefix alone, is passed over; the
        // note lets a mistyped switch be seen.
        problems.push_back(Status(ST_INVALID_DATA, argument, LINE_UNKNOWN_SWITCH));
        break;
    }
    return {};
}

}  // namespace

Status parseMsgBits(const std::string& text, MessageOptions& options)
{
    for (size_t i = 0; i < text.size(); i += 2) {
        uint32_t bit = msgBitForLetter(text[i]);
        if (bit == 0 || i + 1 >= text.size())
            return Status(ST_INVALID_DATA, text);
        if (text[i + 1] == '+')
            options.attrSet |= bit;
        else if (text[i + 1] == '-')
            options.attrReset |= bit;
        else
            return Status(ST_INVALID_DATA, text);
    }
    return Status::success();
}

ParsedLine parseCommandLine(RunContext& run, const std::vector<std::string>& args)
{
    ParsedLine line;
    if (args.empty()) {
        line.outcome = ParseOutcome::Screen;
        line.screen = HelpScreen::Usage;
        return line;
    }
    RunOptions& o = line.options;
    o.attrSet = MSG_INITIAL_SET;
    run.counters.serials.startLine(ticksSinceMidnight(run.os));
    if (run.start.envOptions.find("INTL") != std::string::npos)
        o.addressing.set(Addressing::ForceIntl);
    if (run.start.envOptions.find("NOISCR") != std::string::npos)
        o.addressing.set(Addressing::NoIscr);
    LocalTimeFields f;
    splitLocalTime(localTimeNow(run.os), f);
    o.today = static_cast<uint32_t>(dayNumber(f.year + 1900, f.month + 1, f.day));

    std::optional<CommandCode> command = commandOfWord(args[0]);
    if (!command) {
        line.outcome = ParseOutcome::Screen;
        line.screen = screenOfWord(args[0]);
        return line;
    }
    o.command = *command;

    line.echo = commandLineText(args);

    SwitchParser switches(run, line);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (argument[0] != '-' && argument[0] != '/') {
            line.problems.push_back(lineProblem(LINE_UNKNOWN_WORD, argument));
            return line;
        }
        if (LineProblems refused = switches.parse(argument); !refused.empty()) {
            for (Status& problem : refused)
                line.problems.push_back(std::move(problem));
            return line;
        }
    }
    if ((o.command == CommandCode::Send || o.command == CommandCode::Get) &&
        o.fileSpecCount() == 0) {
        line.problems.push_back(lineProblem(LINE_NO_FILES));
        return line;
    }
    if (o.recipientCount() == 0) {
        line.problems.push_back(lineProblem(LINE_NO_RECIPIENTS));
        return line;
    }
    adjustForCommand(o);
    line.outcome = ParseOutcome::Accepted;
    return line;
}
