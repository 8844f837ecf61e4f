// End-to-end tests of fx's command line: the usage and help screens, the
// messages of a rejected command line with their exit code, the command-line
// line of the log, and arguments far longer than any buffer of the parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/screens.h"

namespace {

// The frozen time of each run. LOG_HEADER repeats its date and logLine its time of day, so all
// three have to change together.
const char* const CLOCK = "2024-03-05 14:03:27";
// The header line of a log block written at CLOCK.
const char* const LOG_HEADER = "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n";

// Builds a line as the log holds it: level, blank, time, two blanks, text and CR LF. logLine('?',
// "No files specified") gives "? 14:03:27  No files specified" and the line end.
std::string logLine(char level, const std::string& text)
{
    return std::string(1, level) + " 14:03:27  " + text + "\r\n";
}

const char* const SWITCHES_SCREEN =
    "SWITCHES (prefix with / or -):\n"
    "\n"
    "/A<path>     Alternate attach path (instead of where file(s) reside).\n"
    "/D<days>     Maximum age of file to send it.\n"
    "/F<file>     File to send or fetch (placed in Re: field for TEXT command).\n"
    "/I           Force use of INTL addressing.\n"
    "/M<bit>[+|-] Set or reset message bit. Use MSGBITS for a list of <bits>.\n"
    "/N<1-10>     Use specified username in messages' \"By:\" field.\n"
    "/NL          Disable logging to Wharfgate's logfile.\n"
    "/NR          Don't update the Wharfgate rescan semaphore (WGRESCAN.NOW).\n"
    "/NI          Don't ignore files with SYSTEM or HIDDEN attribute when sending.\n"
    "/O<1-10>     Use specified AKA as originating address (disables AKA matching).\n"
    "/R<address>  Recipient's network address (multiple supported).\n"
    "/T<file>     Used for message text.\n"
    "/U           Update request (GET).\n"
    "/ZN          Scan (normal) requestable directories for files (/F).\n"
    "/ZS          Scan (secure) requestable directories for files (/F).\n";

// N and Q are not among the letters, which is why the rejection cases below use /MN+ and /MC+Q- as
// bad bits.
const char* const MSGBITS_SCREEN =
    "MSGBITS:\n"
    "\n"
    "A  Force pickup         (FPU flag)   :   K  Kill/Sent\n"
    "B  Fax cover message    (FAX flag)   :   L  Local                (*)\n"
    "C  Crash                             :   M  Return receipt       (RRQ flag)\n"
    "D  Direct               (DIR flag)   :   O  Orphan\n"
    "E  Del/Sent (file)      (KFS flag)   :   P  Private\n"
    "F  File attach                       :   R  File request\n"
    "G  Trunc/Sent (file)    (TFS flag)   :   S  Sent\n"
    "H  Hold                              :   U  File update request\n"
    "I  Immediate            (IMM flag)   :   X  In-transit\n"
    "J  Confirmation receipt (CFM flag)   :   Y  Received\n"
    "\n"
    "(*) This message status bit cannot be disabled.\n";

const char* const COMMANDS_SCREEN =
    "COMMANDS:\n"
    "\n"
    "SEND      Send file(s).\n"
    "GET       Fetch (request) file(s).\n"
    "POLL      Create empty (\"poll\") message(s).\n"
    "TEXT      Send message(s).\n"
    "MSGBITS   Display allowed values for /M parameter.\n";

// The names file, a recipient list and a file specification list that the
// cases refer to. Fx runs in the root, so the lists are found by their bare
// names (in any case).
const char* const NAMES_FILE = "JOE,Joe Bloggs,2:280/100\r\nNOADDR,No Address\r\n";
const char* const RECIPIENT_LIST =
    ":A\r\n"
    "2:280/100 2:280/101,Jim\r\n"
    ":B\r\n"
    "*JOE\r\n"
    ":BAD\r\n"
    "2:0/5 2:280/102\r\n"
    "2:280/103\r\n"
    ":UNKNOWN\r\n"
    "*nobody 2:280/104\r\n";
// Read whole, the list gives two file specifications, and either section gives one. The limit
// tests count on these numbers. The words after nodes.zip do not count as further files.
const char* const FILE_LIST =
    ":NODES\r\n"
    "nodes.zip the node list\r\n"
    ":POINTS\r\n"
    "points.zip\r\n";

// Freezes the clock and puts the names file and both lists in place before each test. A test that
// needs one of them absent or different removes or rewrites it itself.
class CmdlineTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = CLOCK;
        writeFile("WG/NAMES.WG", NAMES_FILE);
        writeFile("LIST.TXT", RECIPIENT_LIST);
        writeFile("FILES.LST", FILE_LIST);
    }

    // A log that was never created reads as empty, so a test can compare the text without asking
    // first whether the file exists.
    std::string logText() const { return exists("WG/WG.LOG") ? readFile("WG/WG.LOG") : ""; }

    // Configures log levels other than the standard ! ? + -.
    void setLogLevels(uint16_t levels)
    {
        // Starts from the standard configuration, so the levels are the only difference. Bit
        // 0x0002 switches on '?' and 0x0004 '+', as the log-level test below shows.
        ConfigSpec spec = standardConfig();
        spec.logLevels = levels;
        writeConfig(spec);
    }
};

// "Command-line: " and the arguments after fx's own name, cut to 255
// characters as the parser does for long command lines.
std::string echoText(const std::vector<std::string>& args)
{
    std::string text = "Command-line: ";
    for (size_t i = 0; i < args.size(); ++i)
        text += (i ? " " : "") + args[i];
    // The limit includes the 14 characters of "Command-line: ", which leaves 241 for the
    // arguments. An empty argument still adds its blank, so {"POLL", ""} ends in a space.
    return text.substr(0, 255);
}

// ---------------------------------------------------------------------------
// Usage and help screens: printed after the banner, exit code 0, never logged.

struct ScreenCase {
    std::vector<std::string> args;
    const char* screen;
};

// A first word that is no command, an empty one, or none at all shows the usage screen, and the
// help words show their own screens. Each must give exit code 0 and leave neither a log nor a
// message.
TEST_F(CmdlineTest, UsageAndHelpScreensAreShownExactlyAndNotLogged)
{
    const std::string longWord(10000, 'S');
    // The words after the first are not examined here: /R2:0/5 and /MN+ would each be rejected
    // behind a real command, yet the screen appears with exit code 0.
    const ScreenCase cases[] = {
        {{}, USAGE_SCREEN},
        {{"HELP"}, USAGE_SCREEN},
        {{"frobnicate", "/R2:280/100"}, USAGE_SCREEN},
        {{""}, USAGE_SCREEN},
        {{"SENDX", "/Fa", "/R2:280/100"}, USAGE_SCREEN},
        {{longWord}, USAGE_SCREEN},
        {{"SWITCHES"}, SWITCHES_SCREEN},
        {{"switches", "abc", "/R2:0/5"}, SWITCHES_SCREEN},
        {{"MSGBITS"}, MSGBITS_SCREEN},
        {{"MsgBits", "/MN+"}, MSGBITS_SCREEN},
        {{"COMMANDS"}, COMMANDS_SCREEN},
        {{"commands", "%s%n"}, COMMANDS_SCREEN},
    };
    for (const ScreenCase& c : cases) {
        // Only 20 characters go into the trace, or a failure of the 10,000-character word would
        // fill the output.
        SCOPED_TRACE(c.args.empty() ? std::string("(no arguments)") : c.args[0].substr(0, 20));
        RunResult r = runFx(c.args);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(c.screen, afterBanner(r.out));
        EXPECT_EQ("", r.err);
        EXPECT_FALSE(exists("WG/WG.LOG")) << logText();
        EXPECT_EQ(std::vector<std::string>{}, listDir("WG/NETMAIL"));
    }
}

// ---------------------------------------------------------------------------
// Rejected command lines: the console text after the banner, exit code 254,
// and the same messages in the log. Every message of the parser, the
// recipient readers and the file lists that a command line can cause is a
// '?' message, so the log holds the command line at '+' and every further
// console line at '?'.

struct RejectCase {
    // Becomes the name of the generated test, so it has to be unique within the table and made of
    // letters and digits.
    const char* name;
    std::vector<std::string> args;
    // The complete console text after the banner: the echoed command line, an empty line, and the
    // messages. The expected log is worked out from it, so it has to end with a newline.
    const char* console;
    // Only cases that need NAMES.WG to be absent set this to false; the others leave it out.
    bool namesFile = true;
};

// Lets googletest print a failing case by its name; without it the parameter would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const RejectCase& c)
{
    return out << c.name;
}

// Messages quote an argument as typed, with its own prefix and letter case, while a list label is
// shown in upper case. The cases with % check that text from the command line comes out unchanged
// where a format string would alter it. A list without a name is rejected with no message at all.
const RejectCase REJECT_CASES[] = {
    // Arguments that are no switch.
    {"WordWithoutPrefix", {"POLL", "/R2:280/100", "abc"},
     "Command-line: POLL /R2:280/100 abc\n\nDon't know \"abc\"\n"},
    {"EmptyArgument", {"POLL", "/R2:280/100", ""},
     "Command-line: POLL /R2:280/100 \n\nDon't know \"\"\n"},
    {"PercentInWord", {"POLL", "/R2:280/100", "100%s%n%d"},
     "Command-line: POLL /R2:280/100 100%s%n%d\n\nDon't know \"100%s%n%d\"\n"},
    {"BackslashIsNoPrefix", {"POLL", "\\R2:280/100"},
     "Command-line: POLL \\R2:280/100\n\nDon't know \"\\R2:280/100\"\n"},
    // /A
    {"AttachPathEmpty", {"SEND", "/F*.ZIP", "/R2:280/100", "/A"},
     "Command-line: SEND /F*.ZIP /R2:280/100 /A\n\nInvalid format for \"/A\"\n"},
    {"AttachPathEmptyDash", {"SEND", "/F*.ZIP", "/R2:280/100", "-a"},
     "Command-line: SEND /F*.ZIP /R2:280/100 -a\n\nInvalid format for \"-a\"\n"},
    // /N
    {"UserZero", {"POLL", "/R2:280/100", "/N0"},
     "Command-line: POLL /R2:280/100 /N0\n\nInvalid format for \"/N0\"\n"},
    {"UserEleven", {"POLL", "/R2:280/100", "/N11"},
     "Command-line: POLL /R2:280/100 /N11\n\nInvalid format for \"/N11\"\n"},
    {"UserNotANumber", {"POLL", "/R2:280/100", "/Nabc"},
     "Command-line: POLL /R2:280/100 /Nabc\n\nInvalid format for \"/Nabc\"\n"},
    {"UserNegative", {"POLL", "/R2:280/100", "-n-3"},
     "Command-line: POLL /R2:280/100 -n-3\n\nInvalid format for \"-n-3\"\n"},
    {"UserEmpty", {"POLL", "/R2:280/100", "/N"},
     "Command-line: POLL /R2:280/100 /N\n\nInvalid format for \"/N\"\n"},
    // /O
    {"OriginZero", {"POLL", "/R2:280/100", "/O0"},
     "Command-line: POLL /R2:280/100 /O0\n\nInvalid format for \"/O0\"\n"},
    {"OriginEleven", {"POLL", "/R2:280/100", "/O11"},
     "Command-line: POLL /R2:280/100 /O11\n\nInvalid format for \"/O11\"\n"},
    {"OriginWithoutAddress", {"POLL", "/R2:280/100", "/O2"},
     "Command-line: POLL /R2:280/100 /O2\n\nInvalid format for \"/O2\"\n"},
    {"OriginEmpty", {"POLL", "/R2:280/100", "/o"},
     "Command-line: POLL /R2:280/100 /o\n\nInvalid format for \"/o\"\n"},
    // /M
    {"BitWithoutSign", {"POLL", "/R2:280/100", "/MC"},
     "Command-line: POLL /R2:280/100 /MC\n\nInvalid format for \"/MC\"\n"},
    {"BitLetterN", {"POLL", "/R2:280/100", "/MN+"},
     "Command-line: POLL /R2:280/100 /MN+\n\nInvalid format for \"/MN+\"\n"},
    {"BitBadSecondPair", {"POLL", "/R2:280/100", "/MC+Q-"},
     "Command-line: POLL /R2:280/100 /MC+Q-\n\nInvalid format for \"/MC+Q-\"\n"},
    {"BitBadSign", {"POLL", "/R2:280/100", "/Mc*"},
     "Command-line: POLL /R2:280/100 /Mc*\n\nInvalid format for \"/Mc*\"\n"},
    {"BitSignOnly", {"POLL", "/R2:280/100", "-M+"},
     "Command-line: POLL /R2:280/100 -M+\n\nInvalid format for \"-M+\"\n"},
    {"BitPercent", {"POLL", "/R2:280/100", "/M%s"},
     "Command-line: POLL /R2:280/100 /M%s\n\nInvalid format for \"/M%s\"\n"},
    // /Z
    {"ScanEmpty", {"SEND", "/Fa.zip", "/R2:280/100", "/Z"},
     "Command-line: SEND /Fa.zip /R2:280/100 /Z\n\nInvalid format for \"/Z\"\n"},
    {"ScanUnknown", {"SEND", "/Fa.zip", "/R2:280/100", "/zx"},
     "Command-line: SEND /Fa.zip /R2:280/100 /zx\n\nInvalid format for \"/zx\"\n"},
    // /R with an address
    {"RecipientNetZero", {"POLL", "/R2:0/5"},
     "Command-line: POLL /R2:0/5\n\n/R2:0/5: Invalid network address\n"},
    {"RecipientZoneZero", {"POLL", "-R0:280/5,Joe"},
     "Command-line: POLL -R0:280/5,Joe\n\n-R0:280/5,Joe: Invalid network address\n"},
    {"RecipientEmpty", {"POLL", "/R"},
     "Command-line: POLL /R\n\n/R: Invalid network address\n"},
    {"RecipientTooLongAddress", {"POLL", "/R2:280/100.000000000000000001"},
     "Command-line: POLL /R2:280/100.000000000000000001\n\n"
     "/R2:280/100.000000000000000001: Invalid network address\n"},
    {"RecipientPercent", {"POLL", "/R%s:%n/1"},
     "Command-line: POLL /R%s:%n/1\n\n/R%s:%n/1: Invalid network address\n"},
    // /R with a names-file key
    {"KeyNotFound", {"POLL", "/R*nobody"},
     "Command-line: POLL /R*nobody\n\nC:\\WG\\NAMES.WG: Key \"nobody\" not found\n"
     "Invalid format for \"/R*nobody\"\n"},
    {"KeyWithoutAddress", {"POLL", "/R*noaddr"},
     "Command-line: POLL /R*noaddr\n\nC:\\WG\\NAMES.WG: Key \"noaddr\" has no valid address\n"
     "Invalid format for \"/R*noaddr\"\n"},
    {"KeyEmpty", {"POLL", "/R*"}, "Command-line: POLL /R*\n\nInvalid format for \"/R*\"\n"},
    {"KeyWithoutNamesFile", {"POLL", "/R*joe"},
     "Command-line: POLL /R*joe\n\nC:\\WG\\NAMES.WG: Unable to process file\n"
     "    No such file or directory: host path <root>/WG/NAMES.WG\n\n"
     "Invalid format for \"/R*joe\"\n",
     false},
    // /R with a recipient list
    {"ListMissing", {"POLL", "/R@NOLIST.TXT"},
     "Command-line: POLL /R@NOLIST.TXT\n\nNOLIST.TXT: Unable to process file\n"
     "    No such file or directory: host path <root>/NOLIST.TXT\n"},
    {"ListPercentName", {"POLL", "/R@L%s.TXT"},
     "Command-line: POLL /R@L%s.TXT\n\nL%s.TXT: Unable to process file\n"
     "    No such file or directory: host path <root>/L%s.TXT\n"},
    {"ListWithoutName", {"POLL", "/R@"}, "Command-line: POLL /R@\n\n"},
    {"ListEmptyName", {"POLL", "/R@@"}, "Command-line: POLL /R@@\n\n: Unable to process file\n"
     "    No such file or directory: no host path\n"},
    {"ListLabelMissing", {"POLL", "/R@list.txt@c"},
     "Command-line: POLL /R@list.txt@c\n\nlist.txt: Label 'C' not found\n"},
    {"ListLabelPercent", {"POLL", "/R@list.txt@%s"},
     "Command-line: POLL /R@list.txt@%s\n\nlist.txt: Label '%S' not found\n"},
    {"ListInvalidWord", {"POLL", "/R@LIST.TXT@bad"},
     "Command-line: POLL /R@LIST.TXT@bad\n\n2:0/5: Invalid network address\n"},
    {"ListWholeFileStopsAtInvalidWord", {"POLL", "/R@LIST.TXT"},
     "Command-line: POLL /R@LIST.TXT\n\n2:0/5: Invalid network address\n"},
    {"ListUnknownKey", {"POLL", "/R@LIST.TXT@Unknown"},
     "Command-line: POLL /R@LIST.TXT@Unknown\n\nC:\\WG\\NAMES.WG: Key \"nobody\" not found\n"
     "*nobody: Invalid network address\n"},
    {"ListKeyWithoutNamesFile", {"POLL", "/R@LIST.TXT@B"},
     "Command-line: POLL /R@LIST.TXT@B\n\nC:\\WG\\NAMES.WG: Unable to process file\n"
     "    No such file or directory: host path <root>/WG/NAMES.WG\n\n"
     "*JOE: Invalid network address\n",
     false},
    // /F lists
    {"FileListWithoutName", {"POLL", "/R2:280/100", "/F@"},
     "Command-line: POLL /R2:280/100 /F@\n\n"},
    {"FileListEmptyName", {"POLL", "/R2:280/100", "/F@@"},
     "Command-line: POLL /R2:280/100 /F@@\n\n: Unable to process file\n"
     "    No such file or directory: no host path\n"},
    {"FileListMissing", {"GET", "/R2:280/100", "/F@MISSING.LST"},
     "Command-line: GET /R2:280/100 /F@MISSING.LST\n\nMISSING.LST: Unable to process file\n"
     "    No such file or directory: host path <root>/MISSING.LST\n"},
    {"FileListMissingAfterDoubleAt", {"GET", "/R2:280/100", "-f@@MISSING.LST@nodes"},
     "Command-line: GET /R2:280/100 -f@@MISSING.LST@nodes\n\n"
     "MISSING.LST: Unable to process file\n"
     "    No such file or directory: host path <root>/MISSING.LST\n"},
    {"FileListPercentName", {"GET", "/R2:280/100", "/F@%s%n.LST"},
     "Command-line: GET /R2:280/100 /F@%s%n.LST\n\n%s%n.LST: Unable to process file\n"
     "    No such file or directory: host path <root>/%s%n.LST\n"},
    {"FileListLabelMissing", {"GET", "/R2:280/100", "/F@files.lst@hubs"},
     "Command-line: GET /R2:280/100 /F@files.lst@hubs\n\nfiles.lst: Label 'HUBS' not found\n"},
    // Missing files or recipients
    {"SendWithoutFiles", {"SEND", "/R2:280/100"},
     "Command-line: SEND /R2:280/100\n\nNo files specified\n"},
    {"SendWithEmptyFile", {"send", "/F", "/R2:280/100"},
     "Command-line: send /F /R2:280/100\n\nNo files specified\n"},
    {"GetWithoutFiles", {"Get", "/R2:280/100", "/U"},
     "Command-line: Get /R2:280/100 /U\n\nNo files specified\n"},
    {"SendWithoutFilesOrRecipients", {"SEND"}, "Command-line: SEND\n\nNo files specified\n"},
    {"PollWithoutRecipients", {"POLL"},
     "Command-line: POLL\n\nNo target systems (recipients) specified\n"},
    {"TextWithoutRecipients", {"TEXT", "/Fnotes.txt", "/Tsubject"},
     "Command-line: TEXT /Fnotes.txt /Tsubject\n\nNo target systems (recipients) specified\n"},
    {"GetWithoutRecipients", {"GET", "/F@FILES.LST@nodes"},
     "Command-line: GET /F@FILES.LST@nodes\n\nNo target systems (recipients) specified\n"},
    // The first error ends the parse.
    {"FirstErrorWins", {"POLL", "/R2:0/5", "/N0", "abc"},
     "Command-line: POLL /R2:0/5 /N0 abc\n\n/R2:0/5: Invalid network address\n"},
};

// Takes the files and the frozen clock from CmdlineTest and adds one table entry as the parameter,
// so each rejected command line runs in a fixture of its own.
class RejectTest : public CmdlineTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, ConsoleExitCodeAndLog)
{
    const RejectCase& c = GetParam();
    if (!c.namesFile) {
        // Fatal, because with the file still there the case would test the key and not the missing
        // file.
        ASSERT_EQ(0, ::remove(hostPath("WG/NAMES.WG").c_str()));
    }
    RunResult r = runFx(c.args);
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ(c.console, rootAsTag(afterBanner(r.out)));
    EXPECT_EQ("", r.err);
    EXPECT_EQ(std::vector<std::string>{}, listDir("WG/NETMAIL"));

    // The expected log is derived from the console text, so the table states each message once.
    // The first line is logged at '+', and the lines after it at '?'.
    std::string console = c.console;
    size_t echoEnd = console.find('\n');
    std::string expectedLog = LOG_HEADER + logLine('+', console.substr(0, echoEnd));
    size_t start = echoEnd + 1;
    // Takes one line per pass. A text without a final newline would make `end` npos and `start`
    // wrap round to 0, and the loop would never finish.
    while (start < console.size()) {
        size_t end = console.find('\n', start);
        // Empty console lines are not logged. For "Command-line: POLL /R@" and two newlines, start
        // and end are both 23, so nothing is added and the log holds the echo alone.
        if (end > start)
            expectedLog += logLine('?', console.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(expectedLog, rootAsTag(logText()));
}

// Names each test after its case, so a single one can be picked with a filter such as
// Cmdline/RejectTest.UserZero.
INSTANTIATE_TEST_SUITE_P(Cmdline, RejectTest, ::testing::ValuesIn(REJECT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits of 200 file specifications and 60 recipients, each reached by
// the command line alone and by a list behind it.
TEST_F(CmdlineTest, LimitsOfFileSpecificationsAndRecipients)
{
    // POLL stores /F like the other commands and writes one message a recipient.
    std::vector<std::string> specs200 = {"POLL", "/R2:280/100"};
    for (int i = 0; i < 200; ++i)
        specs200.push_back("/Ff" + std::to_string(i));
    // One short of the limit, so that a single further specification still fits and a list of two
    // does not.
    std::vector<std::string> specs199(specs200.begin(), specs200.end() - 1);
    std::vector<std::string> recipients60 = {"POLL"};
    for (int i = 0; i < 60; ++i)
        recipients60.push_back("/R2:280/" + std::to_string(i + 1));
    std::vector<std::string> recipients59(recipients60.begin(), recipients60.end() - 1);
    // With 59 recipients taken, the first address becomes the sixtieth and the next two are
    // refused, one message each. The fourth, on the next line, gives no third message, so reading
    // stops at the end of the line with the refusals.
    writeFile("THREE.TXT", "2:281/1 2:281/2 2:281/3\r\n2:281/4\r\n");

    struct LimitCase {
        const char* name;
        std::vector<std::string> args;
        const char* messages;
    };
    // Takes the list by value, so the argument is appended to a copy and the four base lists stay
    // at 200, 199, 60 and 59 entries.
    auto with = [](std::vector<std::string> args, const std::string& extra) {
        args.push_back(extra);
        return args;
    };
    // At the limit even an empty /F is refused, so the count is checked before the value. A list
    // named after 60 recipients is refused once, not once for each address in it.
    const LimitCase cases[] = {
        {"201st /F", with(specs200, "/Fone.more"),
         "Maximum number of file specifications exceeded\n"},
        {"/F@ after 200", with(specs200, "/F@FILES.LST"),
         "Maximum number of file specifications exceeded\n"},
        {"empty /F after 200", with(specs200, "/F"),
         "Maximum number of file specifications exceeded\n"},
        {"list of two after 199", with(specs199, "/F@FILES.LST"),
         "Maximum number of file specifications exceeded\n"},
        {"61st /R", with(recipients60, "/R2:280/999"),
         "Maximum number of destination addresses exceeded\n"},
        {"list after 60", with(recipients60, "/R@LIST.TXT"),
         "Maximum number of destination addresses exceeded\n"},
        {"three words after 59", with(recipients59, "/R@THREE.TXT"),
         "Maximum number of destination addresses exceeded\n"
         "Maximum number of destination addresses exceeded\n"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::remove(hostPath("WG/WG.LOG").c_str());
        RunResult r = runFx(c.args);
        EXPECT_EQ(254, r.exitCode);
        // These command lines are far longer than 255 characters, so the echo expected on the
        // console and in the log is the cut one.
        std::string echo = echoText(c.args);
        EXPECT_EQ(echo + "\n\n" + c.messages, afterBanner(r.out));
        std::string expectedLog = LOG_HEADER + logLine('+', echo);
        // Splits the messages at their newlines, one '?' line each. The search cannot come back
        // empty-handed, because each text in the table ends with a newline.
        for (const char* line = c.messages; *line;) {
            const char* end = std::strchr(line, '\n');
            expectedLog += logLine('?', std::string(line, end));
            line = end + 1;
        }
        EXPECT_EQ(expectedLog, logText());
        EXPECT_EQ(std::vector<std::string>{}, listDir("WG/NETMAIL"));
    }

    // Exactly at the limits the command line is accepted.
    RunResult r = runFx(with(specs199, "/Flast"));
    EXPECT_EQ(0, r.exitCode) << afterBanner(r.out);
    // The netmail area is not cleared between these runs, so the counts add up. POLL writes one
    // message for each recipient, however many files are given: 1, then 2, then 2 + 60 = 62.
    EXPECT_EQ(1u, listDir("WG/NETMAIL").size());
    // Section POINTS holds one specification, the two hundredth; the whole list would be one too
    // many.
    r = runFx(with(specs199, "/F@FILES.LST@points"));
    EXPECT_EQ(0, r.exitCode) << afterBanner(r.out);
    EXPECT_EQ(2u, listDir("WG/NETMAIL").size());
    r = runFx(recipients60);
    EXPECT_EQ(0, r.exitCode) << afterBanner(r.out);
    EXPECT_EQ(62u, listDir("WG/NETMAIL").size());
    r = runFx(with(recipients59, "/R@LIST.TXT@B"));
    EXPECT_EQ(0, r.exitCode) << afterBanner(r.out);
    // The 59 addresses and the one recipient that key JOE stands for make 60, and 62 + 60 = 122.
    EXPECT_EQ(122u, listDir("WG/NETMAIL").size());
}

// ---------------------------------------------------------------------------
// The command-line line of the log: logged at '+' before any switch is read;
// /NL stops everything after it.

TEST_F(CmdlineTest, NoLogKeepsOnlyTheCommandLineInTheLog)
{
    struct NoLogCase {
        std::vector<std::string> args;
        int exitCode;
        const char* console;  // after the command line and its empty line
    };
    // /NLOG counts as /NL, and the letter case and the prefix do not matter. The last case is an
    // accepted poll, to show that the report of a created message stays out of the log as well.
    const NoLogCase cases[] = {
        {{"POLL", "/NL", "/R2:0/5"}, 254, "/R2:0/5: Invalid network address\n"},
        {{"POLL", "/R2:280/100", "-nl", "abc"}, 254, "Don't know \"abc\"\n"},
        {{"GET", "/NLOG", "/R2:280/100", "/F@MISSING.LST"}, 254,
         "MISSING.LST: Unable to process file\n"
         "    No such file or directory: host path <root>/MISSING.LST\n"},
        {{"SEND", "/Nl", "/R2:280/100"}, 254, "No files specified\n"},
        {{"POLL", "/R2:280/100", "/NL"}, 0,
         "POLL\n\nCreated poll message to 2:280/100 (using 2:270/17)\n\n"
         "Rescan semaphores updated\n"},
    };
    for (const NoLogCase& c : cases) {
        std::string echo = echoText(c.args);
        SCOPED_TRACE(echo);
        ::remove(hostPath("WG/WG.LOG").c_str());
        RunResult r = runFx(c.args);
        EXPECT_EQ(c.exitCode, r.exitCode);
        // /NL silences the log and not the console, which still shows each message.
        EXPECT_EQ(echo + "\n\n" + c.console, rootAsTag(afterBanner(r.out)));
        EXPECT_EQ(LOG_HEADER + logLine('+', echo), logText());
    }
}

// The first error ends the parse, so a /NL behind it has no effect and the message reaches the
// log.
TEST_F(CmdlineTest, NoLogAfterTheFailingSwitchIsNeverRead)
{
    RunResult r = runFx({"POLL", "/R2:0/5", "/NL"});
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ(std::string(LOG_HEADER) + logLine('+', "Command-line: POLL /R2:0/5 /NL") +
                  logLine('?', "/R2:0/5: Invalid network address"),
              logText());
}

// Runs the same rejected command under three sets of log levels. The console text must be the same
// each time; only the lines in the log change.
TEST_F(CmdlineTest, CommandLineIsLoggedOnlyWhenPlusIsEnabled)
{
    const std::vector<std::string> args = {"POLL", "/R2:280/100", "%s%n"};
    // The argument is made of format directives, so both the echo and the quoted word must show it
    // unchanged.
    const std::string console = "Command-line: POLL /R2:280/100 %s%n\n\nDon't know \"%s%n\"\n";

    setLogLevels(0x0002);  // '?' only
    RunResult r = runFx(args);
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ(console, afterBanner(r.out));
    // The header is still written once, in front of the first line that passes the filter,
    // although the echo was left out.
    EXPECT_EQ(LOG_HEADER + logLine('?', "Don't know \"%s%n\""), logText());

    ::remove(hostPath("WG/WG.LOG").c_str());
    // The old log is deleted before the levels change, or the block of the previous run would
    // stand in front of the expected one.
    setLogLevels(0x0004);  // '+' only
    r = runFx(args);
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ(console, afterBanner(r.out));
    EXPECT_EQ(LOG_HEADER + logLine('+', "Command-line: POLL /R2:280/100 %s%n"), logText());

    ::remove(hostPath("WG/WG.LOG").c_str());
    setLogLevels(0x0000);
    r = runFx(args);
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ(console, afterBanner(r.out));
    // With no level enabled there is not even a header: the file is not created.
    EXPECT_FALSE(exists("WG/WG.LOG"));
}

// Arguments that the parser passes over: an unknown switch with a note.
TEST_F(CmdlineTest, PassedOverAndHarmlessArgumentsLeaveAnAcceptedCommandLine)
{
    // Four unknown switches each get a note, a bare prefix included, and are then ignored. /U and
    // /D-5 mean nothing to a poll and pass without a note.
    RunResult r = runFx({"poll", "/", "-", "/X1", "-q%s", "/R2:280/100", "/U", "/D-5"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(
        "Command-line: poll / - /X1 -q%s /R2:280/100 /U /D-5\n\n"
        "Unknown switch \"/\" ignored\n"
        "Unknown switch \"-\" ignored\n"
        "Unknown switch \"/X1\" ignored\n"
        "Unknown switch \"-q%s\" ignored\n"
        "POLL\n\n"
        "Created poll message to 2:280/100 (using 2:270/17)\n\n"
        "Rescan semaphores updated\n",
        afterBanner(r.out));
    // The four notes are on the console only. The log holds the command line and the created
    // message, both at '+'.
    EXPECT_EQ(std::string(LOG_HEADER) +
                  logLine('+', "Command-line: poll / - /X1 -q%s /R2:280/100 /U /D-5") +
                  logLine('+', "Created poll message to 2:280/100 (using 2:270/17)"),
              logText());
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
}

// ---------------------------------------------------------------------------
// Arguments of 10,000 characters: the command-line text is cut to 255
// characters, a report text to 383, a log line holds 273 characters of text
// and a longer report continues on the next line of the same level.

class LongInputTest : public CmdlineTest {
protected:
    // 9990 times x and ten digits make 10,000 characters. The end differs from the filling, so the
    // tail can be told apart if it turns up somewhere.
    const std::string longText = std::string(9990, 'x') + "0123456789";

    // The log lines of one report text at `level`.
    static std::string logLines(char level, const std::string& text)
    {
        std::string lines;
        // A report at the full 383 characters takes two lines, one of 273 characters and one of
        // 110. An empty text gives no line.
        for (size_t i = 0; i < text.size(); i += 273)
            lines += logLine(level, text.substr(i, 273));
        return lines;
    }

    // Runs a rejected command line whose last argument gives `message`, and
    // `detail` on the next line when it is not empty, with a fresh log.
    void expectRejected(const std::vector<std::string>& args, const std::string& message,
                        const std::string& detail = "")
    {
        ::remove(hostPath("WG/WG.LOG").c_str());
        RunResult r = runFx(args);
        EXPECT_EQ(254, r.exitCode);
        // The cut falls on the finished message, so a long argument also loses the closing quote
        // and the words after it. The detail is cut separately and keeps its own 383 characters.
        std::string shown = message.substr(0, 383);
        std::string shownDetail = detail.substr(0, 383);
        EXPECT_EQ(echoText(args) + "\n\n" + shown + "\n" +
                      (detail.empty() ? "" : shownDetail + "\n"),
                  afterBanner(r.out));
        EXPECT_EQ("", r.err);
        // The echo fits into one log line because 255 is below 273; only the messages may need a
        // second one.
        EXPECT_EQ(LOG_HEADER + logLine('+', echoText(args)) + logLines('?', shown) +
                      (detail.empty() ? "" : logLines('?', shownDetail)),
                  logText());
        EXPECT_EQ(std::vector<std::string>{}, listDir("WG/NETMAIL"));
    }
};

// The echo is cut, but the arguments are not: each of the hundred unknown switches still gets its
// note, and the poll is carried out.
TEST_F(LongInputTest, EchoOfLongCommandLinesIsCutAt255)
{
    // Many short arguments: the echo stops inside one of them.
    std::vector<std::string> args = {"POLL", "/R2:280/100"};
    // Uncut, the echo would be 620 characters: 30 up to the address, 10 switches of 5 with their
    // blank, and 90 of 6.
    for (int i = 0; i < 100; ++i)
        args.push_back("/X%" + std::to_string(i));
    RunResult r = runFx(args);
    EXPECT_EQ(0, r.exitCode);
    std::string echo = echoText(args);
    // Makes sure that the input was long enough to be cut; a shorter one would let the test pass
    // without trying the limit.
    ASSERT_EQ(255u, echo.size());
    std::string notes;
    // Starts at 2 to leave out the command and the recipient, which get no note.
    for (size_t i = 2; i < args.size(); ++i)
        notes += "Unknown switch \"" + args[i] + "\" ignored\n";
    EXPECT_EQ(echo + "\n\n" + notes + "POLL\n\nCreated poll message to 2:280/100 (using 2:270/17)\n\n"
                     "Rescan semaphores updated\n",
              afterBanner(r.out));
    // Only the start of the log is compared: the header and the cut echo have to come first.
    EXPECT_EQ(0u, logText().find(LOG_HEADER + logLine('+', echo)));
}

// Too long a value does not turn an unknown switch into an error: it is still only noted, and the
// poll is written.
TEST_F(LongInputTest, LongUnknownSwitchIsPassedOver)
{
    std::vector<std::string> args = {"POLL", "/R2:280/100", "/X" + longText};
    RunResult r = runFx(args);
    EXPECT_EQ(0, r.exitCode);
    // The cut at 383 takes away the closing quote and the word "ignored" as well.
    std::string note = ("Unknown switch \"/X" + longText).substr(0, 383);
    EXPECT_EQ(echoText(args) + "\n\n" + note +
                  "\nPOLL\n\nCreated poll message to 2:280/100 (using 2:270/17)\n\n"
                  "Rescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
}

TEST_F(LongInputTest, LongValuesAreRejectedWithTheirMessageCut)
{
    expectRejected({"POLL", "/R2:280/100", longText}, "Don't know \"" + longText + "\"");
    // The same length once more with a format directive in front, which must be printed and not
    // interpreted.
    expectRejected({"POLL", "/R2:280/100", "%n" + longText}, "Don't know \"%n" + longText + "\"");
}

TEST_F(LongInputTest, LongRecipientIsRejected)
{
    // A value this long is refused for its length, so the message speaks of the format and not, as
    // for a short bad address, of an invalid network address.
    expectRejected({"POLL", "/R" + longText}, "Invalid format for \"/R" + longText + "\"");
}

TEST_F(LongInputTest, LongNamesFileKeyIsRejectedWithoutReadingTheFile)
{
    // With the file gone, an attempt to read it would add an "Unable to process file" message. Its
    // absence from the expected text shows that the key is refused first.
    ASSERT_EQ(0, ::remove(hostPath("WG/NAMES.WG").c_str()));
    expectRejected({"POLL", "/R*" + longText}, "Invalid format for \"/R*" + longText + "\"");
}

TEST_F(LongInputTest, LongRecipientListNameIsRejected)
{
    // The length is checked before the list is opened, so no file error is expected. A /F@ name of
    // the same length does reach the file system, as a later test shows.
    expectRejected({"POLL", "/R@" + longText}, "Invalid format for \"/R@" + longText + "\"");
}

TEST_F(LongInputTest, RecipientValueOf255IsStillRead)
{
    // 255 characters: not refused as too long, but no address.
    std::string value = "2:280/100," + std::string(245, 'n');
    // "2:280/100," is 10 characters and the name 245, so the value is 255 long, and the added x
    // makes it 256, one too many.
    RunResult r = runFx({"POLL", "/R" + value + "x"});
    EXPECT_EQ(254, r.exitCode);
    EXPECT_NE(std::string::npos, afterBanner(r.out).find("Invalid format for \"/R" + value));
    r = runFx({"POLL", "/R" + value});
    // At 255 characters the value is read as the address 2:280/100 with a name behind it, and the
    // message is written.
    EXPECT_EQ(0, r.exitCode) << afterBanner(r.out);
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
}

TEST_F(LongInputTest, LongAttachPathIsRejected)
{
    expectRejected({"SEND", "/Fa.zip", "/R2:280/100", "/A" + longText},
                   "Invalid format for \"/A" + longText + "\"");
    // 199 characters, the trailing separator included, are the longest path
    // taken: 199 without a separator would be 200 with it.
    std::string path199(199, 'p');
    expectRejected({"GET", "/Fa.zip", "/R2:280/100", "/A" + path199},
                   "Invalid format for \"/A" + path199 + "\"");
    // substr(1) leaves 198 characters. With the separator added that is 199 and is taken; the
    // second run supplies the separator itself and ends at the same length.
    RunResult r = runFx({"GET", "/Fa.zip", "/R2:280/100", "/A" + path199.substr(1)});
    EXPECT_EQ(0, r.exitCode) << afterBanner(r.out);
    r = runFx({"GET", "/Fa.zip", "/R2:280/100", "/A" + path199.substr(1) + "\\"});
    EXPECT_EQ(0, r.exitCode) << afterBanner(r.out);
}

// What /T means depends on the command: a file name for POLL, where the length is an error, and
// the subject for TEXT, where it is not.
TEST_F(LongInputTest, LongTextFileIsRejectedExceptForText)
{
    expectRejected({"POLL", "/R2:280/100", "/T" + longText},
                   "Invalid format for \"/T" + longText + "\"");

    // For TEXT the value is the subject and is cut; without /F nothing is written.
    std::vector<std::string> args = {"TEXT", "/R2:280/100", "/T" + longText};
    RunResult r = runFx(args);
    EXPECT_EQ(0, r.exitCode);
    // The run names the recipient, but no rescan is reported because no message was created.
    EXPECT_EQ(echoText(args) + "\n\nTEXT\n\nSending to 2:280/100 (using 2:270/17)\n",
              afterBanner(r.out));
    EXPECT_EQ(std::vector<std::string>{}, listDir("WG/NETMAIL"));
}

// A file specification has no length limit of its own: GET accepts it, and it is shortened only
// where it is shown and where it is stored.
TEST_F(LongInputTest, LongFileSpecificationIsStored)
{
    std::string fileSpec = "f%s" + longText;
    std::vector<std::string> args = {"GET", "/R2:280/100", "/F" + fileSpec};
    RunResult r = runFx(args);
    EXPECT_EQ(0, r.exitCode);
    // The two leading blanks count towards the 383 characters, so 381 of the specification are
    // visible.
    EXPECT_EQ(echoText(args) + "\n\nGET\n\nRequesting from 2:280/100 (using 2:270/17)\n" +
                  ("  " + fileSpec).substr(0, 383) + "\n\nRescan semaphores updated\n",
              afterBanner(r.out));
    ASSERT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    // The subject field holds the first 71 characters and its NUL.
    std::string msg = readFile("WG/NETMAIL/1.MSG");
    // Fatal, because substr throws when its start lies beyond the end of the string, and a short
    // field would give a confusing comparison.
    ASSERT_GE(msg.size(), 144u);
    // The subject field starts at byte 72 and is 72 bytes long. The % directive must be in it
    // exactly as given.
    EXPECT_EQ(fileSpec.substr(0, 71) + std::string(1, '\0'), msg.substr(72, 72));
}

TEST_F(LongInputTest, LongFileListNameIsReportedCut)
{
    // The name reaches the file system, which refuses it, so the system's own reason follows on a
    // second line. Both lines are longer than 383 characters and are cut separately.
    expectRejected({"GET", "/R2:280/100", "/F@" + longText},
                   longText + ": Unable to process file",
                   "    File name too long: host path " + hostPath(longText));
}

TEST_F(LongInputTest, LongListLabelIsReportedCut)
{
    // The label is cut to 254 characters and upper-cased.
    std::string label(300, 'q');
    std::string shownLabel(254, 'Q');
    // 300 characters go in and 254 come out, in upper case. The message is shorter than 383
    // characters, so this is the label's own limit and not that of the report.
    expectRejected({"GET", "/R2:280/100", "/F@FILES.LST@" + label},
                   "FILES.LST: Label '" + shownLabel + "' not found");
    // Only 200 characters here, because a /R value above 255 is refused before its list is looked
    // at; with "@LIST.TXT@" in front this one has 210.
    expectRejected({"POLL", "/R@LIST.TXT@" + std::string(200, 'q')},
                   "LIST.TXT: Label '" + std::string(200, 'Q') + "' not found");
}

// Addresses are read strictly wherever they are given: a list, the names
// file or the command line.
TEST_F(CmdlineTest, InvalidAddressesAreRefusedWhereverTheyAreGiven)
{
    // Each entry breaks one rule of an address: the letter O among digits, a node above 65535, a
    // second slash or colon, text or a bare dot at the end, a zero zone or net, an empty or
    // blank-holding domain, a sign, or a missing node.
    const char* const invalid[] = {
        "2:28O/100",   "2:280/65537", "2:280/100/7", "2:280:5/100", "abc",
        "2:280/100x",  "2:280/100.",  "2:0/5",       "0:280/5",     "2:280/100@",
        "2:280/100@a b", "2:280/-5",  "2:+280/5",    "3:5",
    };
    for (const char* address : invalid) {
        SCOPED_TRACE(address);
        clearNetmail();
        RunResult r = runFx({"POLL", std::string("/R") + address});
        EXPECT_EQ(254, r.exitCode);
        EXPECT_EQ(std::string("/R") + address + ": Invalid network address\n", afterEcho(r.out));
        // A refused address must not leave a message behind, for instance to a node that a too
        // large number was wrapped to.
        EXPECT_TRUE(listDir("WG/NETMAIL").empty());
    }

    // A recipient list names the word as written.
    writeFile("LIST.TXT", "2:280/100 2:28O/100\n");
    // The first word is a valid address, yet the run is rejected for the second, so no part of the
    // list may be polled. The check at the end of the test covers this run as well.
    RunResult list = runFx({"POLL", "/R@LIST.TXT"});
    EXPECT_EQ(254, list.exitCode);
    EXPECT_EQ("2:28O/100: Invalid network address\n", afterEcho(list.out));
    // The names file: the key's address decides.
    writeFile("WG/NAMES.WG", "BAD,Bad Address,2:280/65537\n");
    RunResult names = runFx({"POLL", "/R*BAD"});
    EXPECT_EQ(254, names.exitCode);
    // The key is found, but its node 65537 is out of range. The message therefore differs from
    // that of an unknown key, and a second line names the switch.
    EXPECT_EQ("C:\\WG\\NAMES.WG: Key \"BAD\" has no valid address\n"
              "Invalid format for \"/R*BAD\"\n",
              afterEcho(names.out));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
}

// Each accepted form is polled and the completed address read back from the console. A domain is
// accepted but not shown, and an empty node means node 0.
TEST_F(CmdlineTest, ValidAddressesReachTheirNode)
{
    struct Case {
        const char* given;
        const char* shown;
    };
    // 65535 is the largest value taken for each of the four parts; the test above refuses a node
    // of 65537.
    const Case cases[] = {
        {"2:280/100", "2:280/100"},
        {"2:280/100.7", "2:280/100.7"},
        {"2:270/", "2:270/0"},
        {"2:280/100@fidonet", "2:280/100"},
        {"1:105/42.3@fido-net_2.org", "1:105/42.3"},
        {"65535:65535/65535.65535", "65535:65535/65535.65535"},
        // The short forms complete against the main address 2:270/17.
        {".5", "2:270/17.5"},
        {"17", "2:270/17"},
        {"17.5", "2:270/17.5"},
        {"280/3", "2:280/3"},
        {"280/3.1", "2:280/3.1"},
        {"280/3@fidonet", "2:280/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Cleared before each run, so that the new message is 1.MSG and a leftover cannot pass for
        // it.
        clearNetmail();
        RunResult r = runFx({"POLL", std::string("/R") + c.given});
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("POLL\n\nCreated poll message to " + std::string(c.shown) +
                      " (using 2:270/17)\n\nRescan semaphores updated\n",
                  afterEcho(r.out));
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    }

    // Blanks around an address in the names file are not part of it.
    clearNetmail();
    // The address is the short form 100 behind a blank. With the blank dropped it completes to
    // 2:270/100, just as it would on the command line.
    writeFile("WG/NAMES.WG", "JOE, Joe Bloggs, 100\n");
    RunResult r = runFx({"POLL", "/R*JOE"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("POLL\n\nCreated poll message to 2:270/100 (using 2:270/17)\n\n"
              "Rescan semaphores updated\n",
              afterEcho(r.out));
}

}  // namespace
