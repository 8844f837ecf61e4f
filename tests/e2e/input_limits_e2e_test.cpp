// End-to-end tests of fx with long and hostile input: arguments, names,
// lines, paths and environment values of 10,000 characters and more; printf
// format characters in every text that fx prints; names files, lists and
// scripts with NUL bytes, lone CRs and no line end; and a SETUP.WG whose
// texts fill their fields without a NUL. Nothing may overrun or crash (the
// sanitizer build runs these too), and every text reaches the console and
// the log unchanged or cut where fx documents it: a report at 383
// characters, a log line at 273 with the rest in the next line.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "msg/msg_decode.h"

namespace hostile_test {

// Expected texts are built from these limits in one order: a report is cut to 383 characters first
// and then split for the log, so a report that is too long gives two log lines, of 273 and 110
// characters.
constexpr size_t REPORT_MAX = 383;
constexpr size_t LOG_TEXT_MAX = 273;
// The echo of the command line has its own limit, which is below LOG_TEXT_MAX: a cut echo of 255
// characters fills one log line and is never split.
constexpr size_t ECHO_MAX = 255;

// logLines checks the clock part of this time, 14:03:27, in the log lines it reads. Change both
// together.
const char* const FROZEN_TIME = "2024-03-05 14:03:27";
// Used as a printf format, this text could not come out as it went in: the conversions would take
// arguments that are not there, and the doubled percent sign at its end would shrink to one.
// Comparing it whole therefore shows that it was printed as data.
const std::string FORMAT_TEXT = "%s%n%x%%";

// Texts that are already short enough come back whole, so expected reports can go through here
// whatever their length. A text with a host path in it must be cut while it still holds the real
// root folder, because the tag that rootAsTag puts there has another length.
std::string cut(const std::string& text, size_t limit)
{
    return text.substr(0, limit);
}

// The log lines of a report: its text split into pieces of 273 characters,
// each as "L text".
std::vector<std::string> logged(char level, const std::string& text)
{
    std::vector<std::string> lines;
    size_t done = 0;
    // The test stands at the end so that an empty text still gives one line. A text of exactly 273
    // characters gives one line as well, since 273 is not less than 273; one of 274 gives a second
    // line with a single character.
    do {
        lines.push_back(std::string(1, level) + " " + text.substr(done, LOG_TEXT_MAX));
        done += LOG_TEXT_MAX;
    } while (done < text.size());
    return lines;
}

// Takes its left side by value, so a chain of logged() calls joins up in the order written without
// changing its parts. Lookup by argument type searches only std for these vectors, so the tests
// find this operator through the using directive for this namespace.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The log as "L text" lines, without headers, empty lines and times; fails
// the test for a line that is not whole.
std::vector<std::string> logLines(const std::string& log)
{
    // A line is a level character, the 11 characters of " 14:03:27  " and the text from position
    // 12 on: "+ 14:03:27  Sending" becomes "+ Sending". Failures are added with ADD_FAILURE
    // because the ASSERT macros cannot be used in a function that returns a value.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        // The loop must end here: npos + 2 wraps round to 1, so going on would set the start back
        // to the second character and read the same log again without end.
        if (end == std::string::npos) {
            ADD_FAILURE() << "log line without CR LF: " << log.substr(start, 80);
            break;
        }
        std::string line = log.substr(start, end - start);
        start = end + 2;
        if (line.empty() || line.rfind("----------  ", 0) == 0)
            continue;
        // The size is tested first so that position 12 exists when the text is taken. The search
        // for CR and LF finds a lone one inside the line, which the split at CR LF pairs leaves in
        // place. A bad line is reported and left out, and the lines after it are still checked.
        if (line.size() < 12 || line.compare(1, 11, " 14:03:27  ") != 0 ||
            line.find_first_of("\r\n") != std::string::npos) {
            ADD_FAILURE() << "not a whole log line: " << line.substr(0, 80);
            continue;
        }
        lines.push_back(line.substr(0, 1) + " " + line.substr(12));
    }
    return lines;
}

DecodedMsg decoded(const std::string& bytes)
{
    // A failed decode or bytes left behind the message fail the test but do not stop it; the
    // message comes back with whatever was decoded, so callers may see follow-up failures.
    DecodedMsg msg;
    Status decoded = decodeMessage(bytes, msg);
    EXPECT_TRUE(decoded.ok()) << decoded.item();
    EXPECT_EQ(0u, msg.trailingBytes);
    return msg;
}

// One run of fx and everything it must give.
struct Case {
    // Names the case in failure output through SCOPED_TRACE; it has no effect on the run.
    std::string what;
    std::vector<std::string> args;
    // Compared after rootAsTag has gone over the real output, so a path below the test's root must
    // be written here with <root>.
    std::string console;            // after the banner
    int exitCode = 0;
    // An empty list also stands for a run that leaves no log file at all, as when the
    // configuration cannot be loaded.
    std::vector<std::string> log;   // "L text" lines
    // The folder must hold exactly this many entries. As it is emptied before the run, numbering
    // starts at 1, and the messages are read as 1.MSG, 2.MSG and so on.
    size_t messages = 0;
    // Left empty when the contents do not matter. It gets the messages in the order of their
    // numbers, so m[0] is 1.MSG, and it may index up to the number given in `messages`.
    std::function<void(const std::vector<DecodedMsg>&)> checkMessages = {};
};

class HostileInputTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        // Needed by every test that reads the log through logLines, which refuses lines with
        // another time.
        fakeTime = FROZEN_TIME;
    }

    // Runs every case in a fresh netmail folder and log.
    void runCases(const std::vector<Case>& cases,
                  const std::map<std::string, std::string>& env = {},
                  const std::vector<std::string>& unsetEnv = {})
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Without this, message numbers and log lines of one case would run on into the next.
            // Neither removal minds a missing target. Other files, such as lists, names files and
            // the configuration, stay as they are, so the cases of one test share them.
            std::filesystem::remove_all(hostPath("WG/NETMAIL"));
            makeDir("WG/NETMAIL");
            std::filesystem::remove(hostPath("WG/WG.LOG"));
            RunResult r = runFx(c.args, env, unsetEnv);
            EXPECT_EQ(c.exitCode, r.exitCode);
            EXPECT_EQ("", r.err);
            EXPECT_EQ(c.console, rootAsTag(afterBanner(r.out)));
            // The log is looked for only under its standard name. Tests that configure another log
            // must read it themselves.
            std::vector<std::string> log =
                exists("WG/WG.LOG") ? logLines(rootAsTag(readFile("WG/WG.LOG")))
                                    : std::vector<std::string>{};
            EXPECT_EQ(c.log, log);
            std::vector<DecodedMsg> messages;
            // Reads the expected files by name, and the count below then catches extra ones: with
            // one message expected, a 2.MSG would fail the test although 1.MSG decodes well.
            for (size_t n = 1; n <= c.messages; ++n)
                messages.push_back(decoded(readFile("WG/NETMAIL/" + std::to_string(n) + ".MSG")));
            EXPECT_EQ(c.messages, listDir("WG/NETMAIL").size());
            if (c.checkMessages && messages.size() == c.messages)
                c.checkMessages(messages);
        }
    }

    // Runs fx in `depth` nested folders called `name` below the root, entered
    // one by one so that the path may be longer than the host lets a single
    // call take. Output as runFx gives it.
    RunResult runDeep(const std::string& name, int depth, const std::vector<std::string>& args)
    {
        RunResult result;
        // From here on the folders are reached through descriptors and never by their full path.
        // With 20 levels of 250 characters, each with a separator, that path has 20 * 251 = 5020
        // characters, which Linux would refuse in a single call.
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < depth && fd >= 0; ++i) {
            ::mkdirat(fd, name.c_str(), 0755);
            // The result of making the folder is not looked at, since a folder that is there
            // already serves as well. When it could not be made, this open fails instead, the
            // descriptor becomes negative and the loop ends.
            int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        // Covers a root that cannot be opened as well as any level below it. The result goes back
        // with its initial values, and the failure added here marks the test.
        if (fd < 0) {
            ADD_FAILURE() << "cannot make the nested folders: " << std::strerror(errno);
            return result;
        }

        ChildSetup setup;
        setup.argv = {FX_BINARY};
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.env = testEnvironment(root);
        // The child's current folder is given as a descriptor because its path may be too long to
        // pass as text.
        setup.dirFd = fd;
        // Output goes to files in the root, named by their full host path, since the child runs
        // far below that folder. They are read back under the same names after the run.
        setup.outFile = hostPath("deep.out");
        setup.errFile = hostPath("deep.err");
        int pid = startChild(setup);
        ::close(fd);
        if (pid < 0)
            return result;
        // Waiting comes before reading: until the child has ended, its output files may be
        // incomplete.
        result.exitCode = waitForChild(pid).exitCode;
        result.out = readFile("deep.out");
        result.err = readFile("deep.err");
        return result;
    }
};

}  // namespace hostile_test

using namespace hostile_test;

// ---------------------------------------------------------------------------
// Long arguments
// ---------------------------------------------------------------------------

TEST_F(HostileInputTest, LongArgumentsAreCutAsDocumented)
{
    // Two different letters keep the texts apart: the x runs and the y runs cannot be taken for
    // each other in the expected output.
    const std::string x(10000, 'x');
    const std::string y(10000, 'y');
    std::vector<std::string> manyArgs = {"POLL", "/R2:270/5"};
    for (int i = 0; i < 10000; ++i)
        manyArgs.push_back("/X" + std::to_string(i));
    // Built the way the echo is expected to look, with one blank before each argument, and cut
    // only when it is complete. Of the ten thousand switches just the first few fit into 255
    // characters.
    std::string manyEcho = "Command-line:";
    for (const std::string& a : manyArgs)
        manyEcho += " " + a;
    manyEcho = cut(manyEcho, ECHO_MAX);
    // Each unknown switch is passed over with a note that names it.
    std::string manyNotes;
    // Starts at 2 to pass over POLL and the recipient, which are known. The notes are expected on
    // the console alone: the case that uses them lists only the echo and the poll line for the
    // log.
    for (size_t i = 2; i < manyArgs.size(); ++i)
        manyNotes += "Unknown switch \"" + manyArgs[i] + "\" ignored\n";
    // Long enough to exceed the name field of a message by far, yet short enough to be accepted,
    // unlike the name of 10,000 characters that is refused below.
    const std::string longName(200, '_');

    // Builds a case for a command line that ends with code 254 before any command heading is
    // printed. With 10,000 characters in the argument the report loses its closing quote to the
    // cut at 383 and takes two log lines. The name of the case stays empty here and must be set on
    // cases.back() after each call.
    auto refused = [](const std::vector<std::string>& args, const std::string& report) {
        std::string echo = "Command-line:";
        for (const std::string& a : args)
            echo += " " + a;
        echo = cut(echo, ECHO_MAX);
        std::string shown = cut(report, REPORT_MAX);
        return Case{"", args, echo + "\n\n" + shown + "\n", 254,
                    logged('+', echo) + logged('?', shown)};
    };
    std::vector<Case> cases;
    cases.push_back(refused({"POLL", "/R" + x}, "Invalid format for \"/R" + x + "\""));
    cases.back().what = "recipient";
    cases.push_back(refused({"POLL", x}, "Don't know \"" + x + "\""));
    cases.back().what = "argument that is no switch";
    cases.push_back(refused({"POLL", "/R2:270/5", "/T" + x}, "Invalid format for \"/T" + x + "\""));
    cases.back().what = "text file";
    cases.push_back(refused({"SEND", "/R2:270/5", "/FA", "/A" + x}, "Invalid format for \"/A" + x + "\""));
    cases.back().what = "attach folder";
    // The address in front of the comma is valid, so the refusal can only come from the name
    // behind it.
    cases.push_back(refused({"POLL", "/R2:270/5," + x}, "Invalid format for \"/R2:270/5," + x + "\""));
    cases.back().what = "recipient name";
    cases.push_back(refused({"POLL", "/M" + x}, "Invalid format for \"/M" + x + "\""));
    cases.back().what = "message bits";

    // "Command-line: GET /R2:270/5 /F" takes 30 characters, which leaves 225 of the y run in the
    // echo. The file line below has its own limit of 383 and shows 381 of them behind its two
    // blanks.
    const std::string getEcho = cut("Command-line: GET /R2:270/5 /F" + y, ECHO_MAX);
    const std::string getLine = cut("  " + y, REPORT_MAX);
    cases.push_back({"file specification of GET",
                     {"GET", "/R2:270/5", "/F" + y},
                     getEcho + "\n\nGET\n\nRequesting from 2:270/5 (using 2:270/17)\n" + getLine +
                         "\n\nRescan semaphores updated\n",
                     0,
                     logged('+', getEcho) +
                         logged('+', "Requesting from 2:270/5 (using 2:270/17)") +
                         logged('-', getLine),
                     1,
                     [&](const std::vector<DecodedMsg>& m) {
                         // The message keeps fewer characters than the console shows: 71 of the
                         // specification, with no error and exit code 0.
                         EXPECT_EQ(std::string(71, 'y'), m[0].subject);
                     }});

    const std::string sendEcho = cut("Command-line: SEND /R2:270/5 /FC:\\" + y + "\\*.ZIP", ECHO_MAX);
    // The cut falls inside the folder name, so the pattern at the end is lost from the display and
    // not from the search.
    const std::string sendLine = cut("  File: C:\\" + y + "\\*.ZIP", REPORT_MAX);
    // The line that says where nothing was found is cut as every report.
    const std::string sendDetail =
        cut("    No file found: host path " + hostPath(y + "/*.ZIP"), REPORT_MAX);
    // Split into log pieces while the text still has the real root path, and tagged piece by piece
    // afterwards. Tagging first would move the point where the second piece begins, because fx
    // counts the characters of the real path.
    std::vector<std::string> sendDetailLog = logged('-', sendDetail);
    for (std::string& line : sendDetailLog)
        line = rootAsTag(line);
    // A search that finds nothing is no error here: the exit code is 0, no message is written, and
    // the line about the rescan semaphores does not appear.
    cases.push_back({"folder of SEND",
                     {"SEND", "/R2:270/5", "/FC:\\" + y + "\\*.ZIP"},
                     sendEcho + "\n\nSEND\n\nSending to 2:270/5 (using 2:270/17)\n" + sendLine +
                         "\n" + rootAsTag(sendDetail) + "\n",
                     0,
                     logged('+', sendEcho) + logged('+', "Sending to 2:270/5 (using 2:270/17)") +
                         logged('-', sendLine) + sendDetailLog,
                     0});

    makeDir("IN");
    // The LF of this line end is dropped on the way into the message, so the body checked below is
    // "Hello" and a CR.
    writeFile("IN/A.TXT", "Hello\r\n");
    const std::string textEcho = cut("Command-line: TEXT /R2:270/5 /FC:\\IN\\A.TXT /T" + x, ECHO_MAX);
    // The line with the found file is expected on the console but not in the log, which ends with
    // the file specification.
    cases.push_back({"subject of TEXT",
                     {"TEXT", "/R2:270/5", "/FC:\\IN\\A.TXT", "/T" + x},
                     textEcho + "\n\nTEXT\n\nSending to 2:270/5 (using 2:270/17)\n"
                                "  File: C:\\IN\\A.TXT\n    C:\\IN\\A.TXT\n"
                                "\nRescan semaphores updated\n",
                     0,
                     logged('+', textEcho) + logged('+', "Sending to 2:270/5 (using 2:270/17)") +
                         logged('-', "  File: C:\\IN\\A.TXT"),
                     1,
                     [&](const std::vector<DecodedMsg>& m) {
                         EXPECT_EQ(std::string(71, 'x'), m[0].subject);
                         EXPECT_EQ("Hello\r", m[0].body);
                     }});

    cases.push_back({"ten thousand arguments",
                     manyArgs,
                     manyEcho + "\n\n" + manyNotes + "POLL\n\nCreated poll message to 2:270/5 (using 2:270/17)\n"
                                "\nRescan semaphores updated\n",
                     0,
                     logged('+', manyEcho) +
                         logged('+', "Created poll message to 2:270/5 (using 2:270/17)"),
                     1});

    const std::string nameEcho = cut("Command-line: POLL /R2:270/5," + longName, ECHO_MAX);
    cases.push_back({"name of 200 characters",
                     {"POLL", "/R2:270/5," + longName},
                     nameEcho + "\n\nPOLL\n\nCreated poll message to 2:270/5 (using 2:270/17)\n"
                                "\nRescan semaphores updated\n",
                     0,
                     logged('+', nameEcho) +
                         logged('+', "Created poll message to 2:270/5 (using 2:270/17)"),
                     1,
                     [](const std::vector<DecodedMsg>& m) {
                         // Underscores in a recipient name stand for blanks, and the field keeps
                         // 35 characters: 200 underscores become 35 blanks.
                         EXPECT_EQ(std::string(35, ' '), m[0].toUserName);
                     }});
    runCases(cases);
}

TEST_F(HostileInputTest, LongEnvironmentValues)
{
    const std::string x(10000, 'x');
    const std::string poll = "Command-line: POLL /R2:270/5\n\nPOLL\n\n"
                             "Created poll message to 2:270/5 (using 2:270/17)\n"
                             "\nRescan semaphores updated\n";
    const std::vector<std::string> pollLog = {
        "+ Command-line: POLL /R2:270/5",
        "+ Created poll message to 2:270/5 (using 2:270/17)"};
    // Gives back a check that holds its own copy of the line, because it runs long after this call
    // has ended. One control line equal to the whole text is enough to pass.
    auto hasLine = [](const std::string& line) {
        return [line](const std::vector<DecodedMsg>& m) {
            bool found = false;
            for (const MsgControlLine& c : m[0].controlLines)
                found = found || c.raw == line;
            EXPECT_TRUE(found) << "no control line " << line;
        };
    };
    // The counterpart of hasLine: it compares keywords, not whole lines, and fails for each
    // control line that has the given one.
    auto lacks = [](const std::string& keyword) {
        return [keyword](const std::vector<DecodedMsg>& m) {
            for (const MsgControlLine& c : m[0].controlLines)
                EXPECT_NE(keyword, c.keyword) << c.raw;
        };
    };
    // Ties a case to the environment it needs. The last list names variables to remove: the WG
    // case takes WHARFGATE away so that the report is about WG.
    struct EnvCase {
        Case c;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
    };
    // For WGOPT the limit of 254 decides: behind 240 characters, " intl " ends at 246 and takes
    // effect; behind 250, the cut leaves only " int", so no INTL line may appear. For TZUTC,
    // digits are taken without the plus sign and five of them reach the message, while letters end
    // the run. The runs that stop with code 255 leave no log.
    const std::vector<EnvCase> cases = {
        {{"WHARFGATE", {"POLL", "/R2:270/5"},
          "Unable to retrieve Wharfgate configuration file\nWHARFGATE names a folder longer than 199 "
          "characters, which fx does not use; fxsetup doctor explains the set-up\n",
          255, {}, 0},
         {{"WHARFGATE", "C:\\" + x}}, {}},
        {{"WG", {"POLL", "/R2:270/5"},
          "Unable to retrieve Wharfgate configuration file\nWG names a folder longer than 199 "
          "characters, which fx does not use; fxsetup doctor explains the set-up\n",
          255, {}, 0},
         {{"WG", "C:\\" + x}}, {"WHARFGATE"}},
        {{"TZUTC of digits", {"POLL", "/R2:270/5"}, poll, 0, pollLog, 1, hasLine("TZUTC: 01000")},
         {{"TZUTC", "+0100" + std::string(10000, '0')}}, {}},
        {{"TZUTC of letters", {"POLL", "/R2:270/5"},
          "Incorrect format for TZUTC environment variable\n\nUsage: SET TZUTC=[-|+]hhmm\n", 255,
          {}, 0},
         {{"TZUTC", x}}, {}},
        {{"WGOPT with INTL inside its first 254 characters", {"POLL", "/R2:270/5"}, poll, 0,
          pollLog, 1, hasLine("INTL 2:270/5 2:270/17")},
         {{"WGOPT", std::string(240, 'x') + " intl " + x}}, {}},
        {{"WGOPT with INTL behind its first 254 characters", {"POLL", "/R2:270/5"}, poll, 0,
          pollLog, 1, lacks("INTL")},
         {{"WGOPT", std::string(250, 'x') + " intl " + x}}, {}},
    };
    // One call for each case, since runCases uses the same environment for all the cases it is
    // given.
    for (const EnvCase& e : cases)
        runCases({e.c}, e.env, e.unset);
}

// Three lengths are tried: a path the host cannot name in one call, a start directory one
// character over the limit, and one that just fits. Each must end with code 1 and an empty netmail
// folder. The folder names of 252 and 251 characters stay within the 255 that Linux allows for a
// single name.
TEST_F(HostileInputTest, LongCurrentFolders)
{
    // The start directory holds at most 255 characters: from a longer current
    // folder a file specification without a folder of its own names nothing,
    // and its message is not written.
    const std::string noStart = "Command-line: SEND /R2:270/5 /FA.ZIP\n\nSEND\n\n"
                                "Sending to 2:270/5 (using 2:270/17)\n  File: A.ZIP\n"
                                "    A.ZIP: No drive holds the current directory\n";
    {
        SCOPED_TRACE("deeper than the host can name in one call");
        // 20 levels of 250 characters: more than the host's 4096 for a path.
        RunResult r = runDeep(std::string(250, 'd'), 20, {"SEND", "/R2:270/5", "/FA.ZIP"});
        EXPECT_EQ(1, r.exitCode) << r.err;
        EXPECT_EQ(noStart, afterBanner(r.out));
        EXPECT_TRUE(listDir("WG/NETMAIL").empty());
    }
    {
        SCOPED_TRACE("one character too long for the start directory");
        const std::string name(252, 'f');  // C:\ + 252 + \ = 256
        makeDir(name);
        // The file is really there, so the report can only come from the length of the folder and
        // not from a search that found nothing.
        writeFile(name + "/A.ZIP", "zip");
        RunResult r = runFxIn(name, {"SEND", "/R2:270/5", "/FA.ZIP"});
        EXPECT_EQ(1, r.exitCode) << r.err;
        EXPECT_EQ(noStart, afterBanner(r.out));
        EXPECT_TRUE(listDir("WG/NETMAIL").empty());
    }
    {
        SCOPED_TRACE("start directory of 255 characters, found path longer than 255");
        const std::string name(251, 'e');  // C:\ + 251 + \ = 255
        makeDir(name);
        writeFile(name + "/A.ZIP", "zip");
        RunResult r = runFxIn(name, {"SEND", "/R2:270/5", "/FA.ZIP"});
        EXPECT_EQ(1, r.exitCode) << r.err;
        // The start directory fits, but with the five characters of A.ZIP the path has 260 and is
        // refused. The whole report line has 279 characters, below the limit of 383, so the folder
        // name is expected uncut.
        EXPECT_EQ("Command-line: SEND /R2:270/5 /FA.ZIP\n\nSEND\n\n"
                  "Sending to 2:270/5 (using 2:270/17)\n  File: A.ZIP\n"
                  "    C:\\" + name + "\\A.ZIP: Path too long\n",
                  afterBanner(r.out));
        EXPECT_TRUE(listDir("WG/NETMAIL").empty());
    }
}

// ---------------------------------------------------------------------------
// Long lines in the files that fx reads
// ---------------------------------------------------------------------------

TEST_F(HostileInputTest, LongLinesAreRefusedInListsAndScripts)
{
    // Lines are read up to 254 characters. In the names file the rest of a
    // line is dropped; a list or script line that loses more than blanks
    // could name another file, node or command, and is refused.
    writeFile("WG/NAMES.WG", "JOE," + std::string(10000, 'n') + ",2:270/5\r\n"
                             "ANN,Ann,2:270/6," + std::string(10000, 'z') + "\r\n" +
                             std::string(10000, 'K') + ",Kay,2:270/7\r\n"
                             "BOB,Bob,2:270/8\r\n");
    writeFile("FILES.LST", std::string(10000, 'L') + "\r\nB.ZIP\r\n");
    // The first 254 characters hold one good address and 247 blanks, so the kept part alone looks
    // like a complete line. Only what is lost, the second address, gives a reason to refuse it.
    writeFile("NODES.LST", "2:270/5" + std::string(10000, ' ') + "2:270/6\r\n2:270/7\r\n");
    // A refused script line does not end the script: the second line still runs and writes its
    // message, but the exit code stays 254.
    writeFile("JOBS.TXT", "POLL /R2:270/5 /X" + std::string(10000, 'x') + " /R2:270/6\r\n"
                          "POLL /R2:270/7\r\n");
    const std::string created = "Created poll message to 2:270/";
    // Quotes the kept 254 characters with their blanks. For FILES.LST the report has 44 + 254 =
    // 298 characters: whole on the console, but two lines of 273 and 25 in the log, which is why
    // the cases pass it through logged().
    auto tooLong = [](const std::string& file, const std::string& line) {
        return file + ": Line longer than 254 characters: " + cut(line, 254);
    };
    const std::string files = tooLong("FILES.LST", std::string(10000, 'L'));
    const std::string nodes = tooLong("NODES.LST", "2:270/5" + std::string(10000, ' '));
    const std::string jobs = tooLong("JOBS.TXT", "POLL /R2:270/5 /X" + std::string(10000, 'x'));
    // Does the work of the operator above for lists written in braces, which C++ does not accept
    // as an operand of +.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Case> cases = {
        {"names-file line whose address lies behind the cut",
         {"POLL", "/R*JOE"},
         "Command-line: POLL /R*JOE\n\nC:\\WG\\NAMES.WG: Key \"JOE\" has no valid address\n"
         "Invalid format for \"/R*JOE\"\n",
         254,
         {"+ Command-line: POLL /R*JOE", "? C:\\WG\\NAMES.WG: Key \"JOE\" has no valid address",
          "? Invalid format for \"/R*JOE\""},
         0},
        {"names-file lines behind long ones",
         {"POLL", "/R*ANN", "/R*BOB"},
         "Command-line: POLL /R*ANN /R*BOB\n\nPOLL\n\n" + created + "6 (using 2:270/17)\n" +
             created + "8 (using 2:270/17)\n\nRescan semaphores updated\n",
         0,
         {"+ Command-line: POLL /R*ANN /R*BOB", "+ " + created + "6 (using 2:270/17)",
          "+ " + created + "8 (using 2:270/17)"},
         2,
         [](const std::vector<DecodedMsg>& m) {
             // Ann's address stands before the cut, so losing the tail of her line does no harm,
             // and the overlong key between the two entries does not keep Bob's line from being
             // found.
             EXPECT_EQ("Ann", m[0].toUserName);
             EXPECT_EQ("Bob", m[1].toUserName);
         }},
        {"file list",
         {"GET", "/R2:270/5", "/F@FILES.LST"},
         "Command-line: GET /R2:270/5 /F@FILES.LST\n\n" + files + "\n",
         254,
         with({"+ Command-line: GET /R2:270/5 /F@FILES.LST"}, logged('?', files)),
         0},
        // The cut would have lost the second address without a word.
        {"recipient list",
         {"POLL", "/R@NODES.LST"},
         "Command-line: POLL /R@NODES.LST\n\n" + nodes + "\n",
         254,
         with({"+ Command-line: POLL /R@NODES.LST"}, logged('?', nodes)),
         0},
        {"script",
         {"@JOBS.TXT"},
         jobs + "\nCommand-line: POLL /R2:270/7\n\nPOLL\n\n" + created +
             "7 (using 2:270/17)\n\n\nRescan semaphores updated\n",
         254,
         with(logged('?', jobs), {"+ Command-line: POLL /R2:270/7",
                                  "+ " + created + "7 (using 2:270/17)"}),
         1},
    };
    runCases(cases);
}

// ---------------------------------------------------------------------------
// Format characters
// ---------------------------------------------------------------------------

TEST_F(HostileInputTest, FormatCharactersReachTheConsoleUnchanged)
{
    // The text has no blank, so it stays one word in lists and one argument in the echo. It is
    // also a valid file name on the host, which lets the searches find files that are called so.
    const std::string F = FORMAT_TEXT;
    makeDir("IN");
    makeDir("OUT");
    writeFile("IN/" + F + ".TXT", "Text\r\n");
    writeFile("OUT/" + F + ".ZIP", "zip");
    // The key is written in capitals and asked for as %s%n in the last cases but one, so the match
    // must ignore case. The key %x%n is left out on purpose, to have one that is not found.
    writeFile("WG/NAMES.WG", "%S%N,Joe %s %n %x %%,2:270/5\r\n");
    // This list and the script below have no labels, so asking for any label fails. The reports
    // show the label in capitals, as %S%N%X%%.
    writeFile("L.LST", "A.ZIP\r\n");
    writeFile("R.LST", "0:%s/%n\r\n");
    writeFile("JOBS.TXT", "POLL /R2:270/5\r\n");

    // Like the helper of the same name for long arguments, but for short texts: nothing is cut or
    // split, and several reports may follow one another.
    auto refused = [](std::string what, const std::vector<std::string>& args,
                      const std::vector<std::pair<char, std::string>>& reports) {
        std::string echo = "Command-line:";
        for (const std::string& a : args)
            echo += " " + a;
        Case c{what, args, echo + "\n\n", 254, {"+ " + echo}, 0};
        // Each report gives one console line and one log line, so both expectations grow in step
        // and keep the same order.
        for (const auto& [level, text] : reports) {
            c.console += text + "\n";
            c.log.push_back(std::string(1, level) + " " + text);
        }
        return c;
    };
    const std::string created = "Created poll message to 2:270/5 (using 2:270/17)";
    // The codes differ by the time of the failure: bad arguments and lists end with 254 before the
    // command starts, while a missing text file for /T is noticed after the POLL heading and gives
    // 1. A script that is missing or lacks its label is reported on the console alone, so those
    // two cases expect an empty log.
    std::vector<Case> cases = {
        refused("argument", {"POLL", "/R2:270/5", F}, {{'?', "Don't know \"" + F + "\""}}),
        refused("message bits", {"POLL", "/R2:270/5", "/M" + F},
                {{'?', "Invalid format for \"/M" + F + "\""}}),
        refused("origin address", {"POLL", "/R2:270/5", "/O" + F},
                {{'?', "Invalid format for \"/O" + F + "\""}}),
        refused("user number", {"POLL", "/R2:270/5", "/N" + F},
                {{'?', "Invalid format for \"/N" + F + "\""}}),
        refused("scan switch", {"SEND", "/R2:270/5", "/FA", "/Z" + F},
                {{'?', "Invalid format for \"/Z" + F + "\""}}),
        refused("names-file key", {"POLL", "/R*%x%n"},
                {{'?', "C:\\WG\\NAMES.WG: Key \"%x%n\" not found"},
                 {'?', "Invalid format for \"/R*%x%n\""}}),
        refused("recipient list word", {"POLL", "/R@R.LST"},
                {{'?', "0:%s/%n: Invalid network address"}}),
        refused("missing recipient list", {"POLL", "/R@C:\\" + F + ".LST"},
                {{'?', "C:\\" + F + ".LST: Unable to process file"},
                 {'?', "    No such file or directory: host path <root>/" + F + ".LST"}}),
        refused("missing file list", {"GET", "/R2:270/5", "/F@C:\\" + F + ".LST"},
                {{'?', "C:\\" + F + ".LST: Unable to process file"},
                 {'?', "    No such file or directory: host path <root>/" + F + ".LST"}}),
        refused("file-list label", {"GET", "/R2:270/5", "/F@L.LST@" + F},
                {{'?', "L.LST: Label '%S%N%X%%' not found"}}),
        {"missing script",
         {"@C:\\" + F + ".TXT"},
         "C:\\" + F + ".TXT: Unable to process file\n"
         "    No such file or directory: host path <root>/" + F + ".TXT\n",
         254,
         {},
         0},
        {"script label",
         {"@JOBS.TXT@" + F},
         "JOBS.TXT: Label '%S%N%X%%' not found\n",
         254,
         {},
         0},
        {"text file of /T",
         {"POLL", "/R2:270/5", "/TC:\\" + F + ".TXT"},
         "Command-line: POLL /R2:270/5 /TC:\\" + F + ".TXT\n\nPOLL\n\nC:\\" + F +
             ".TXT --> No such file or directory\n    host path <root>/" + F + ".TXT\n",
         1,
         {"+ Command-line: POLL /R2:270/5 /TC:\\" + F + ".TXT",
          "? C:\\" + F + ".TXT --> No such file or directory",
          "?     host path <root>/" + F + ".TXT"},
         0},
        {"found text file",
         {"TEXT", "/R2:270/5", "/FC:\\IN\\*.TXT", "/T" + F},
         "Command-line: TEXT /R2:270/5 /FC:\\IN\\*.TXT /T" + F +
             "\n\nTEXT\n\nSending to 2:270/5 (using 2:270/17)\n  File: C:\\IN\\*.TXT\n"
             "    C:\\IN\\" + F + ".TXT\n\nRescan semaphores updated\n",
         0,
         {"+ Command-line: TEXT /R2:270/5 /FC:\\IN\\*.TXT /T" + F,
          "+ Sending to 2:270/5 (using 2:270/17)", "-   File: C:\\IN\\*.TXT"},
         1,
         [&](const std::vector<DecodedMsg>& m) { EXPECT_EQ(F, m[0].subject); }},
        {"found file to send",
         {"SEND", "/R2:270/5", "/FC:\\OUT\\*.ZIP"},
         "Command-line: SEND /R2:270/5 /FC:\\OUT\\*.ZIP\n\nSEND\n\n"
         "Sending to 2:270/5 (using 2:270/17)\n  File: C:\\OUT\\*.ZIP\n"
         "    C:\\OUT\\" + F + ".ZIP\n\nRescan semaphores updated\n",
         0,
         {"+ Command-line: SEND /R2:270/5 /FC:\\OUT\\*.ZIP",
          "+ Sending to 2:270/5 (using 2:270/17)", "-   File: C:\\OUT\\*.ZIP"},
         1,
         [&](const std::vector<DecodedMsg>& m) {
             // The subject of a sent file is its full DOS path, so the name has to pass through
             // the search, the console line and the message without change.
             EXPECT_EQ("C:\\OUT\\" + F + ".ZIP", m[0].subject);
         }},
        {"file specification of GET",
         {"GET", "/R2:270/5", "/F" + F},
         "Command-line: GET /R2:270/5 /F" + F +
             "\n\nGET\n\nRequesting from 2:270/5 (using 2:270/17)\n  " + F +
             "\n\nRescan semaphores updated\n",
         0,
         {"+ Command-line: GET /R2:270/5 /F" + F, "+ Requesting from 2:270/5 (using 2:270/17)",
          "-   " + F},
         1,
         [&](const std::vector<DecodedMsg>& m) { EXPECT_EQ(F, m[0].subject); }},
        {"names-file fields",
         {"POLL", "/R*%s%n"},
         "Command-line: POLL /R*%s%n\n\nPOLL\n\n" + created + "\n\nRescan semaphores updated\n",
         0,
         {"+ Command-line: POLL /R*%s%n", "+ " + created},
         1,
         [](const std::vector<DecodedMsg>& m) { EXPECT_EQ("Joe %s %n %x %%", m[0].toUserName); }},
        {"recipient name",
         {"POLL", "/R2:270/5,%s_%n"},
         "Command-line: POLL /R2:270/5,%s_%n\n\nPOLL\n\n" + created +
             "\n\nRescan semaphores updated\n",
         0,
         {"+ Command-line: POLL /R2:270/5,%s_%n", "+ " + created},
         1,
         [](const std::vector<DecodedMsg>& m) { EXPECT_EQ("%s %n", m[0].toUserName); }},
    };
    runCases(cases);
}

// Here the format characters come from SETUP.WG instead of the command line. The netmail folder,
// the system folder and the log name are tried in separate configurations, each started from the
// standard one.
TEST_F(HostileInputTest, FormatCharactersInConfiguredPaths)
{
    const std::string F = FORMAT_TEXT;
    {
        SCOPED_TRACE("netmail folder");
        ConfigSpec spec = standardConfig();
        spec.netmail = "C:\\NET" + F + "\\";
        writeConfig(spec);
        // The configured folder does not exist yet, and the run must fail with its name shown
        // unchanged. The message count of 0 is taken in the standard netmail folder, since that is
        // where runCases looks.
        runCases({{"missing", {"POLL", "/R2:270/5"},
                   "Command-line: POLL /R2:270/5\n\nPOLL\n\nC:\\NET" + F +
                       "\\1.MSG --> No such file or directory\n",
                   1,
                   {"+ Command-line: POLL /R2:270/5",
                    "? C:\\NET" + F + "\\1.MSG --> No such file or directory"},
                   0}});
        // With the folder made, the same command succeeds. It is run directly because the message
        // now lands outside the folder that runCases examines.
        makeDir("NET" + F);
        RunResult r = runFx({"POLL", "/R2:270/5"});
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("NET" + F));
    }
    {
        SCOPED_TRACE("system folder and log");
        makeDir("SYS" + F);
        ConfigSpec spec = standardConfig();
        spec.system = "C:\\SYS" + F;
        spec.log = "C:\\WG\\" + F + ".LOG";
        writeConfig(spec);
        // A key from the names file makes fx read NAMES.WG in the configured system folder. The
        // file is not there, so both the report and its detail line must show the folder name.
        RunResult r = runFx({"POLL", "/R*JOE"});
        EXPECT_EQ(254, r.exitCode);
        const std::string detail = "    No such file or directory: host path <root>/SYS" + F +
                                   "/NAMES.WG";
        // The console has an empty line between the detail and the refusal of the argument. The
        // log has none, as the list below shows.
        EXPECT_EQ("Command-line: POLL /R*JOE\n\nC:\\SYS" + F +
                      "\\NAMES.WG: Unable to process file\n" + detail +
                      "\n\nInvalid format for \"/R*JOE\"\n",
                  rootAsTag(afterBanner(r.out)));
        EXPECT_EQ((std::vector<std::string>{"+ Command-line: POLL /R*JOE",
                                            "? C:\\SYS" + F + "\\NAMES.WG: Unable to process file",
                                            "? " + detail, "? Invalid format for \"/R*JOE\""}),
                  logLines(rootAsTag(readFile("WG/" + F + ".LOG"))));
    }
}

// ---------------------------------------------------------------------------
// NUL bytes, lone CRs and no line end
// ---------------------------------------------------------------------------

TEST_F(HostileInputTest, NulBytesLoneCrsAndMissingLineEnds)
{
    using namespace std::string_literals;
    // A NUL ends the content of its line; CR, LF, CR LF and LF CR end lines;
    // the last line needs no line end.
    writeFile("WG/NAMES.WG", "ANN,Ann\0 Smith,2:270/5\r\n"s
                             "BOB,Bob,2:270/6\r"
                             "CAT,Cat,2:270/7\r\r\n"
                             "DAN,Dan,2:270/8\n\r"
                             "\0\0\r\n"s
                             "EVE,Eve,2:270/9"s);
    // The s suffix makes a std::string with the length of the literal, so the NUL bytes and what
    // follows them reach the file. A plain literal would be taken as ending at the first NUL.
    writeFile("FILES.LST", "A.ZIP\0B.ZIP\rC.ZIP\rD.ZIP\n\0\0\0\r\nE.ZIP"s);
    // The blank after the first NUL matters in the source too: a digit directly behind \0 would be
    // read as part of the escape, so that "\02" is one byte of value 2.
    writeFile("NODES.LST", "2:270/5\0 2:270/6\r2:270/7\r\n\0\n2:270/8"s);
    writeFile("JOBS.TXT", "POLL /R2:270/5\0 /R2:270/6\rPOLL /R2:270/7"s);
    // Behind the NUL stand blanks and a comment, and the address 2:270/6 is part of that comment.
    // Nodes 5 and 8 must get messages, and node 6 must not.
    writeFile("BLANKS.LST", "2:270/5\0  \t ; 2:270/6\r\n\0\n2:270/8"s);
    const std::string created = "Created poll message to 2:270/";
    // Checks the destinations in the order of message numbers: the first node belongs to 1.MSG.
    // The case must expect at least as many messages as there are nodes in the list, because the
    // index is not checked.
    auto toNodes = [](std::vector<uint16_t> nodes) {
        return [nodes](const std::vector<DecodedMsg>& m) {
            for (size_t i = 0; i < nodes.size(); ++i)
                EXPECT_EQ(nodes[i], m[i].destNode) << "message " << i + 1;
        };
    };
    // Ann's address stands behind the NUL and is lost with the rest of the line, so her key is
    // found but has no address. In a names file this counts as a bad entry, while lists and
    // scripts report the cut itself.
    std::vector<Case> cases = {
        {"names-file line cut by a NUL",
         {"POLL", "/R*ANN"},
         "Command-line: POLL /R*ANN\n\nC:\\WG\\NAMES.WG: Key \"ANN\" has no valid address\n"
         "Invalid format for \"/R*ANN\"\n",
         254,
         {"+ Command-line: POLL /R*ANN", "? C:\\WG\\NAMES.WG: Key \"ANN\" has no valid address",
          "? Invalid format for \"/R*ANN\""},
         0},
        {"names-file lines after odd line ends",
         {"POLL", "/R*BOB", "/R*CAT", "/R*DAN", "/R*EVE"},
         "Command-line: POLL /R*BOB /R*CAT /R*DAN /R*EVE\n\nPOLL\n\n" + created +
             "6 (using 2:270/17)\n" + created + "7 (using 2:270/17)\n" + created +
             "8 (using 2:270/17)\n" + created + "9 (using 2:270/17)\n"
             "\nRescan semaphores updated\n",
         0,
         {"+ Command-line: POLL /R*BOB /R*CAT /R*DAN /R*EVE",
          "+ " + created + "6 (using 2:270/17)", "+ " + created + "7 (using 2:270/17)",
          "+ " + created + "8 (using 2:270/17)", "+ " + created + "9 (using 2:270/17)"},
         4,
         [](const std::vector<DecodedMsg>& m) {
             // Each of the four entries stands next to a different line end: a lone CR, CR CR LF,
             // LF CR and the end of the file. All four names coming out whole shows that no line
             // was joined to its neighbour.
             EXPECT_EQ("Bob", m[0].toUserName);
             EXPECT_EQ("Cat", m[1].toUserName);
             EXPECT_EQ("Dan", m[2].toUserName);
             EXPECT_EQ("Eve", m[3].toUserName);
         }},
        // A NUL that hides more than blanks refuses its list or script line.
        {"file list",
         {"GET", "/R2:270/5", "/F@FILES.LST"},
         "Command-line: GET /R2:270/5 /F@FILES.LST\n\nFILES.LST: Line cut by a NUL byte: A.ZIP\n",
         254,
         {"+ Command-line: GET /R2:270/5 /F@FILES.LST", "? FILES.LST: Line cut by a NUL byte: A.ZIP"},
         0},
        {"recipient list",
         {"POLL", "/R@NODES.LST"},
         "Command-line: POLL /R@NODES.LST\n\nNODES.LST: Line cut by a NUL byte: 2:270/5\n",
         254,
         {"+ Command-line: POLL /R@NODES.LST", "? NODES.LST: Line cut by a NUL byte: 2:270/5"},
         0},
        {"script",
         {"@JOBS.TXT"},
         "JOBS.TXT: Line cut by a NUL byte: POLL /R2:270/5\n"
             "Command-line: POLL /R2:270/7\n\nPOLL\n\n" + created + "7 (using 2:270/17)\n\n"
             "\nRescan semaphores updated\n",
         254,
         {"? JOBS.TXT: Line cut by a NUL byte: POLL /R2:270/5", "+ Command-line: POLL /R2:270/7",
          "+ " + created + "7 (using 2:270/17)"},
         1,
         toNodes({7})},
        // A NUL before blanks or a comment hides nothing: the lines are read.
        {"recipient list with a NUL before blanks",
         {"POLL", "/R@BLANKS.LST"},
         "Command-line: POLL /R@BLANKS.LST\n\nPOLL\n\n" + created + "5 (using 2:270/17)\n" +
             created + "8 (using 2:270/17)\n\nRescan semaphores updated\n",
         0,
         {"+ Command-line: POLL /R@BLANKS.LST", "+ " + created + "5 (using 2:270/17)",
          "+ " + created + "8 (using 2:270/17)"},
         2,
         toNodes({5, 8})},
    };
    runCases(cases);
}

// ---------------------------------------------------------------------------
// A configuration whose texts fill their fields
// ---------------------------------------------------------------------------

namespace hostile_test {

// The standard image with every text field filled to its last byte.
MailerConfig fullFieldImage(bool semaphoreSet)
{
    // One domain and one user with short names give the image entries in use. Their names are then
    // overwritten in place up to the last byte of the field.
    ConfigSpec spec = standardConfig();
    spec.domains = std::vector<DomainEntry>{DomainEntry{2, "x"}};
    spec.users = std::vector<std::string>{"x"};
    MailerConfig image;
    std::string error;
    EXPECT_TRUE(makeImage(spec, image).ok());
    // Writes over any NUL inside the field, so a reader that looks for one would run on into the
    // next field. Neighbours get different letters, so that such an overrun shows in the text.
    auto fill = [&](size_t offset, size_t size, char c) {
        std::memset(image.image + offset, c, size);
    };
    fill(CFG_LOG_PATH, CFG_PATH_FIELD, 'L');
    fill(CFG_SYSTEM_PATH, CFG_PATH_FIELD, 'S');
    // A netmail path that ends in its separator, so that loading adds none.
    fill(CFG_NETMAIL_PATH, CFG_PATH_FIELD - 1, 'N');
    image.image[CFG_NETMAIL_PATH + CFG_PATH_FIELD - 1] = '\\';
    if (semaphoreSet)
        fill(CFG_SEMAPHORE_PATH, CFG_PATH_FIELD, 'M');
    fill(CFG_REQUEST_LIST, CFG_PATH_FIELD, 'Q');
    // The size is the distance to the next field, so the fill ends right where that field begins
    // and leaves no byte between them. For this field the test below expects a name of 2945
    // characters.
    fill(CFG_REQUEST_ALIAS, CFG_SECURE_REQUEST_LIST - CFG_REQUEST_ALIAS, 'R');
    fill(CFG_SECURE_REQUEST_LIST, CFG_SECURE_REQUEST_ALIAS - CFG_SECURE_REQUEST_LIST, 'T');
    fill(CFG_SECURE_REQUEST_ALIAS, CFG_DEFAULT_ATTR - CFG_SECURE_REQUEST_ALIAS, 'V');
    fill(CFG_USER_NAMES, CFG_USER_SLOT, 'U');
    // The name starts 4 bytes into the domain entry; the bytes before it keep the values that
    // makeImage gave them.
    fill(CFG_DOMAINS + 4, CFG_DOMAIN_NAME, 'D');
    // Must come after all the fills, because the CRC values have to match the finished bytes. A
    // test that changes the image afterwards has to seal it again.
    sealImage(image);
    return image;
}

}  // namespace hostile_test

TEST_F(HostileInputTest, ConfigTextsWithoutNulInsideTheirFields)
{
    // Relative paths: below the start directory C:\.
    const std::string netmail(70, 'N');
    // The lengths are those of the filled fields: 71 characters, and 70 for netmail, whose last
    // byte is the separator. One character more or less in fx would name a folder or file that
    // does not exist here.
    const std::string system(71, 'S');
    const std::string log(71, 'L');
    const std::string semaphore(71, 'M');
    makeDir(netmail);
    makeDir(system);
    makeDir(semaphore);
    MailerConfig image = fullFieldImage(true);
    // The length is given explicitly because the image has NUL bytes in it; as a C string it would
    // end at the first one.
    writeConfigBytes(std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE));
    {
        SCOPED_TRACE("message");
        // /N1 chooses the first user, whose name fills its slot, so that this text is used in the
        // message too. The 35 characters checked below are the length of the name in the message.
        RunResult r = runFx({"POLL", "/R2:270/5", "/N1"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("Command-line: POLL /R2:270/5 /N1\n\nPOLL\n\n"
                  "Created poll message to 2:270/5 (using 2:270/17)\n"
                  "\nRescan semaphores updated\n",
                  afterBanner(r.out));
        ASSERT_EQ(std::vector<std::string>{"1.MSG"}, listDir(netmail));
        DecodedMsg msg = decoded(readFile(netmail + "/1.MSG"));
        EXPECT_EQ(std::string(35, 'U'), msg.fromUserName);
        ASSERT_FALSE(msg.controlLines.empty());
        // A position of 0 means that the line begins with this text. The blank behind the 28
        // letters is part of the check: a domain read past its field would have something else
        // there.
        EXPECT_EQ(0u, msg.controlLines[0].raw.find("MSGID: 2:270/17@" + std::string(28, 'D') + " "))
            << msg.controlLines[0].raw;
        EXPECT_EQ((std::vector<std::string>{"+ Command-line: POLL /R2:270/5 /N1",
                                            "+ Created poll message to 2:270/5 (using 2:270/17)"}),
                  logLines(readFile(log)));
        EXPECT_EQ((std::vector<std::string>{"WGRESCAN.NOW", "WMRESCAN.NOW"}), listDir(semaphore));
    }
    {
        SCOPED_TRACE("names file");
        RunResult r = runFx({"POLL", "/R*JOE"});
        EXPECT_EQ(254, r.exitCode) << r.err;
        EXPECT_EQ("Command-line: POLL /R*JOE\n\n" + system +
                      "\\NAMES.WG: Unable to process file\n"
                      "    No such file or directory: host path <root>/" + system +
                      "/NAMES.WG\n\nInvalid format for \"/R*JOE\"\n",
                  rootAsTag(afterBanner(r.out)));
    }
    {
        SCOPED_TRACE("request alias file of 2945 characters");
        // This run adds to the log that the two blocks before it have written, since nothing is
        // removed in between.
        RunResult r = runFx({"SEND", "/R2:270/5", "/ZN", "/FA.ZIP"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        const std::string report = cut(std::string(2945, 'R') + ": Unable to process file", REPORT_MAX);
        // Cut with the real root path in it, and compared with output that has not gone through
        // rootAsTag. The host refuses the name because it is far longer than the 255 characters
        // allowed for one.
        const std::string detail =
            cut("    File name too long: host path " + hostPath(std::string(2945, 'R')), REPORT_MAX);
        EXPECT_EQ("Command-line: SEND /R2:270/5 /ZN /FA.ZIP\n\nSEND\n\n" + report + "\n" + detail +
                      "\n",
                  afterBanner(r.out));
        std::vector<std::string> lines = logLines(readFile(log));
        std::vector<std::string> expected = logged('?', report);
        for (const std::string& line : logged('?', detail))
            expected.push_back(line);
        // Report and detail both reach 383 characters and take two log lines each, so the last
        // four lines are compared. The size must be checked first, or the step back from the end
        // could pass the beginning of the list.
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(expected, std::vector<std::string>(lines.end() - static_cast<long>(expected.size()),
                                                     lines.end()));
    }
}

// With no semaphore path filled in, the semaphore files must appear in the system folder, whose
// name takes up its whole field of 71 characters.
TEST_F(HostileInputTest, DefaultSemaphoreFolderIsTheWholeSystemPath)
{
    const std::string netmail(70, 'N');
    const std::string system(71, 'S');
    makeDir(netmail);
    makeDir(system);
    // A folder whose name lacks the last character of the system path. If fx dropped that
    // character, its files would land here, and the check at the end would find them.
    makeDir(system.substr(0, 70));
    MailerConfig image = fullFieldImage(false);
    writeConfigBytes(std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE));
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The MSGID state file lives in the system folder too.
    EXPECT_EQ((std::vector<std::string>{"FXMSGID.DAT", "WGRESCAN.NOW", "WMRESCAN.NOW"}),
              listDir(system));
    EXPECT_TRUE(listDir(system.substr(0, 70)).empty());
}

TEST_F(HostileInputTest, NetmailPathFillingItsFieldWithoutSeparatorFailsTheChecks)
{
    // fx adds the backslash when it loads the file, behind the full field:
    // the stored CRC values then no longer match.
    MailerConfig image = fullFieldImage(true);
    // Puts the last N where the image had its backslash, so the path fills all 71 bytes and has no
    // separator.
    std::memset(image.image + CFG_NETMAIL_PATH, 'N', CFG_PATH_FIELD);
    // Sealed again so that the file is valid as it lies on disk. The failure with code 253 then
    // comes from what loading changes and not from the edit above.
    sealImage(image);
    writeConfigBytes(std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE));
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(253, r.exitCode) << r.err;
    EXPECT_EQ("Insufficient or missing data in SETUP.WG (CRC check failed)\n\nProgram aborted\n",
              afterBanner(r.out));
}
