// End-to-end tests of SEND, TEXT and the requestable-directory search: the
// real fx runs on a temporary drive C: with its clock frozen, and every
// message it writes is compared byte for byte with one built here from the
// stored-message layout, together with the exact console text.
//
// The frozen time is Tuesday 5 March 2024, 14:03:27: day 65 of the year and
// (14 * 3600 + 3 * 60 + 27) * 182 / 10 = 921047 ticks since midnight, so the
// first MSGID serial of every run is 65 << 23 | 921047 and each further
// message carries the next number.
//
// The files found for a wildcard come in the host's directory order, which
// the tests do not assume: where a specification matches several files, the
// messages are matched to the files by their subjects (or texts), and the
// console lines are expected in the order the messages were written.

#include "e2e/e2e_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_platform.h"
#include "support/expected_message.h"
#include "support/fx_in_process.h"

namespace send_text_e2e {

// Checks fx from outside: each test lays out files below a temporary root, runs a command and
// compares the exit code, the console text and the stored messages with values put together by the
// helpers here. Where a wildcard finds several files, a test reads the order from the messages
// first and then builds the expected console lines from it. SendTextE2e holds the file and folder
// helpers, and RequestScanE2e adds request lists on top of it. SendTextWriteFailure runs fx inside
// the test process instead, so that a chosen platform call can be made to fail. Cases that share a
// folder must clear the netmail folder between runs, because messages() accepts no leftover file.
constexpr const char* FROZEN_TIME = "2024-03-05 14:03:27";
constexpr const char* DATE_TEXT = "05 Mar 24  14:03:27";
// The two parts never overlap: the last second of a day gives 86399 * 182 / 10 = 1572461, well
// below 1 << 23 = 8388608. The or therefore equals an addition, and tests can write the serial of
// a later message as FIRST_SERIAL + i.
constexpr uint32_t FIRST_SERIAL = (65u << 23) | ((14u * 3600 + 3 * 60 + 27) * 182 / 10);
// Private, file attach, kill/sent and local: the bits every SEND message has
// with the standard configuration and no /M.
constexpr uint16_t SEND_ATTRIBUTE = 0x0191;
// The same without file attach, as TEXT writes them.
constexpr uint16_t TEXT_ATTRIBUTE = 0x0181;

// A log that is compared whole must begin with this header and hold it once, so the log of an
// earlier run has to be removed before such a comparison.
const std::string LOG_HEADER = "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n";
// Expected once at the end of a run that wrote at least one message, even when a later message
// failed. The leading line feed is the blank line before it on the console; the log holds the
// sentence without that line feed.
const std::string RESCAN_LINES = "\nRescan semaphores updated\n";

// A recipient in two forms that must agree: messageBytes puts the numbers into the binary header,
// while the INTL line and the console line take `text` as it stands. Nothing here derives one from
// the other.
struct Destination {
    uint16_t zone, net, node;
    std::string text;
};
// In the main address's zone: no INTL line.
const Destination NEAR{2, 270, 5, "2:270/5"};
// In another zone: an INTL line.
const Destination FAR{1, 105, 42, "1:105/42"};

// A whole message file as fx writes it from the main address 2:270/17 to the
// sysop of `to`, without /N, /M or TZUTC.
std::string messageBytes(const Destination& to, const std::string& subject, uint16_t attribute,
                         uint32_t serial, const std::string& text = "")
{
    // The subject field has 72 bytes including its closing NUL, so 71 characters is the longest
    // that fits. This is an EXPECT because a googletest ASSERT returns without a value and cannot
    // be used in a function that returns a string.
    EXPECT_LT(subject.size(), 72u) << "the test's subject does not fit its field: " << subject;
    ExpectedHeader h;
    h.subject = subject;
    h.date = DATE_TEXT;
    h.destNode = to.node;
    h.destNet = to.net;
    h.attribute = attribute;
    // The order of the control lines is part of the byte comparison: MSGID, then INTL when there
    // is one, then PID, and the text after them.
    std::string lines = expectedMsgidLine("2:270/17", serial);
    // The 2 is the zone of the main address 2:270/17. NEAR is in zone 2 and gets no INTL line; FAR
    // is in zone 1 and gets "INTL 1:105/42 2:270/17".
    if (to.zone != 2)
        lines += controlLine("INTL " + to.text + " 2:270/17");
    return expectedMessage(h, lines + PID_LINE, text);
}

// Reads the subject back out of a stored message, so that a test can learn which file a message
// stands for when the directory order is unknown. The subject field covers bytes 72 to 143.
std::string subjectOf(const std::string& message)
{
    // A message that is missing or cut off arrives here as a short string, and reading at offset
    // 72 would then go past its end. The marker text makes the later comparison fail with a
    // readable value instead.
    if (message.size() < 144)
        return "<short message>";
    // Building the string from a char pointer stops at the first NUL, which drops the padding of
    // the field.
    return std::string(message.c_str() + 72);
}

// Joins with one blank and adds no quotes, as the echo shows the arguments. An empty list gives an
// empty string, which is what the trace of a case without switches shows.
std::string joinArgs(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// The command-line echo, at most 255 characters.
std::string echoText(const std::vector<std::string>& args)
{
    // The limit covers the whole line, not the arguments alone: "Command-line: " takes 14
    // characters, which leaves 241 for the arguments. Tests with folders of 200 characters reach
    // this cut.
    return ("Command-line: " + joinArgs(args)).substr(0, 255);
}

// The console text of a run after the banner: the command-line echo, then `body`.
std::string consoleText(const std::vector<std::string>& args, const std::string& body)
{
    // The body starts with the command's title, such as "SEND" and a blank line, so callers pass
    // that too.
    return echoText(args) + "\n\n" + body;
}

std::string sendingTo(const Destination& to)
{
    // The address in brackets is fixed, so this fits runs that write from the main address. NEAR
    // and FAR both get it, although FAR lies in another zone.
    return "Sending to " + to.text + " (using 2:270/17)\n";
}

// One log line at the frozen time.
std::string logLine(char level, const std::string& text)
{
    // The level has to become a string first: adding a string literal to a plain char would be
    // pointer arithmetic and not a joined text.
    return std::string(1, level) + " 14:03:27  " + text + "\r\n";
}

// Gives the indented lines that follow a "File:" line, in the order passed in. SEND tests pass
// subjects and TEXT tests pass full paths, since TEXT prints the path whatever the subject is.
std::string fileLines(const std::vector<std::string>& subjects)
{
    std::string text;
    for (const std::string& s : subjects)
        text += "    " + s + "\n";
    return text;
}

// Drops order and duplicates, so it proves a complete result only where the number is fixed as
// well: three subjects that equal a set of three names cannot contain a repeated one.
std::set<std::string> asSet(const std::vector<std::string>& v)
{
    return std::set<std::string>(v.begin(), v.end());
}

// The fixture for runs on a mapped drive C: whose root is the test's temporary folder, with the
// system folder WG below it. Paths passed to its helpers are relative to that root.
class SendTextE2e : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        // The dates in messages, the times in the log, the MSGID serials and the /D age limit are
        // all expected against this one clock, so changing it means changing the constants above
        // too.
        fakeTime = FROZEN_TIME;
    }

    // A file with a modification time; today (the frozen day) by default.
    void file(const std::string& relative, const std::string& bytes = "data",
              int year = 2024, int month = 3, int day = 5, int hour = 9)
    {
        writeFile(relative, bytes);
        // The time must be set after the write, because writing a file gives it the current time
        // of the host. Minutes and seconds are fixed at 0; a test that needs them calls setMtime
        // itself.
        setMtime(relative, year, month, day, hour, 0, 0);
    }

    // The message files of the netmail folder in number order. They must be
    // exactly 1.MSG to `count`.MSG: nothing else is there.
    std::vector<std::string> messages(size_t count)
    {
        std::vector<std::string> names;
        for (size_t i = 1; i <= count; ++i)
            names.push_back(std::to_string(i) + ".MSG");
        // The directory listing is compared in text order, where 10.MSG comes before 2.MSG. A
        // sorted copy serves for that comparison, while `names` keeps the number order in which
        // the messages were written and are returned.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        // With a count of 0 this demands an empty folder, which is why some tests call messages(0)
        // and ignore its result.
        EXPECT_EQ(sorted, listDir("WG/NETMAIL"));
        std::vector<std::string> contents;
        // A missing file becomes an empty string, so the result has `count` entries even after a
        // failed check above, and callers can index it without running past the end.
        for (const std::string& n : names)
            contents.push_back(exists("WG/NETMAIL/" + n) ? readFile("WG/NETMAIL/" + n) : "");
        return contents;
    }

    // Removes everything of a previous case: the netmail folder's files, the
    // log and every folder at the root but the system folder.
    void freshCase()
    {
        namespace fs = std::filesystem;
        // WG has to stay because it holds the configuration and the netmail folder that the next
        // run needs. Everything else at the root goes, so that a file of an earlier case cannot be
        // found by the wildcard of a later one.
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename() != "WG")
                fs::remove_all(e.path());
        clearNetmailAndLog();
    }

    // Removes the message files and the log of a previous case.
    void clearNetmailAndLog()
    {
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(hostPath("WG/NETMAIL")))
            fs::remove_all(e.path());
        // fx appends its runs to the log, so a whole-log comparison would otherwise meet the lines
        // of the run before. A run may also have left no log, and removing a file that does not
        // exist is no error for fs::remove.
        fs::remove(hostPath("WG/WG.LOG"));
    }

    // The configuration with the four request files in the system folder.
    void configureRequestFiles(bool secureAlias = true)
    {
        // Starts again from the standard configuration, which names none of the four files, so
        // settings of an earlier writeConfig do not carry over. With `secureAlias` false the
        // secure alias file stays unnamed although it exists on the disk, which makes /ZS fall
        // back to the normal one.
        ConfigSpec spec = standardConfig();
        spec.requestAlias = "C:\\WG\\ALIAS.TXT";
        spec.requestList = "C:\\WG\\DIRS.TXT";
        if (secureAlias)
            spec.secureRequestAlias = "C:\\WG\\SALIAS.TXT";
        spec.secureRequestList = "C:\\WG\\SDIRS.TXT";
        writeConfig(spec);
    }
};

// ---------------------------------------------------------------------------
// The loops over recipients, specifications and found files.
// ---------------------------------------------------------------------------

TEST_F(SendTextE2e, TwoRecipientsTimesThreeFilesGiveSixMessagesEachWithItsOwnSerial)
{
    makeDir("OUT");
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
        file(std::string("OUT/") + name);
    // Lies in the same folder but does not match *.ZIP; a search that ignored the pattern would
    // give eight messages and fail the count of six.
    file("OUT/README.TXT");
    const std::vector<std::string> args = {"SEND", "/R2:270/5", "/R1:105/42",
                                           "/FC:\\OUT\\*.ZIP"};
    RunResult r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;

    std::vector<std::string> msgs = messages(6);
    ASSERT_EQ(6u, msgs.size());
    // The first three messages belong to the first recipient, so their subjects give the directory
    // order of this host. The second half must repeat it: for i = 4 the expected message goes to
    // FAR with order[1] and the serial FIRST_SERIAL + 4.
    std::vector<std::string> order;
    for (size_t i = 0; i < 3; ++i)
        order.push_back(subjectOf(msgs[i]));
    EXPECT_EQ((std::set<std::string>{"C:\\OUT\\A.ZIP", "C:\\OUT\\B.ZIP", "C:\\OUT\\C.ZIP"}),
              asSet(order));
    // Recipient by recipient, each in the same directory order; the serial
    // grows by one per message, also between messages to one recipient.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(messageBytes(i < 3 ? NEAR : FAR, order[i % 3], SEND_ATTRIBUTE,
                               FIRST_SERIAL + static_cast<uint32_t>(i)),
                  msgs[i])
            << "message " << i + 1;

    EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(NEAR) + "  File: C:\\OUT\\*.ZIP\n" +
                                    fileLines(order) + sendingTo(FAR) +
                                    "  File: C:\\OUT\\*.ZIP\n" + fileLines(order) + RESCAN_LINES),
              afterBanner(r.out));
    // Levels ! ? + - are logged: the subject lines (level ' ') are not.
    EXPECT_EQ(LOG_HEADER + logLine('+', echoText(args)) +
                  logLine('+', "Sending to 2:270/5 (using 2:270/17)") +
                  logLine('-', "  File: C:\\OUT\\*.ZIP") +
                  logLine('+', "Sending to 1:105/42 (using 2:270/17)") +
                  logLine('-', "  File: C:\\OUT\\*.ZIP"),
              readFile("WG/WG.LOG"));
}

TEST_F(SendTextE2e, SpecificationsAreTakenInOrderAndOneMatchingNothingSaysWhereItLooked)
{
    makeDir("OUT");
    file("OUT/A.ZIP");
    file("OUT/B.ARJ");
    const std::vector<std::string> args = {"SEND", "/R2:270/5", "/FC:\\OUT\\B.ARJ",
                                           "/FC:\\OUT\\*.LZH", "/FC:\\OUT\\A.ZIP",
                                           "/FC:\\NOWHERE\\*.*"};
    RunResult r = runFx(args);
    // Wildcards that match nothing are reported but leave the exit code at 0. A single file named
    // without a wildcard and not sent does count as a failure, as the TEXT test with a hidden file
    // shows.
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> msgs = messages(2);
    ASSERT_EQ(2u, msgs.size());
    EXPECT_EQ(messageBytes(NEAR, "C:\\OUT\\B.ARJ", SEND_ATTRIBUTE, FIRST_SERIAL), msgs[0]);
    // The specification between the two files found nothing and used up no serial, so this message
    // carries the very next number.
    EXPECT_EQ(messageBytes(NEAR, "C:\\OUT\\A.ZIP", SEND_ATTRIBUTE, FIRST_SERIAL + 1), msgs[1]);
    EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(NEAR) +
                                    "  File: C:\\OUT\\B.ARJ\n    C:\\OUT\\B.ARJ\n"
                                    "  File: C:\\OUT\\*.LZH\n"
                                    "    No file found: host path <root>/OUT/*.LZH\n"
                                    "  File: C:\\OUT\\A.ZIP\n    C:\\OUT\\A.ZIP\n"
                                    "  File: C:\\NOWHERE\\*.*\n"
                                    "    No file found: host path <root>/NOWHERE/*.*\n" +
                                    RESCAN_LINES),
              rootAsTag(afterBanner(r.out)));
}

TEST_F(SendTextE2e, NothingFoundWritesNothingAndLeavesTheSemaphoresAlone)
{
    // The folder OUT is not created here, so the search fails on the folder itself and still gives
    // the same line as a pattern without a match.
    const std::vector<std::string> args = {"SEND", "/R2:270/5", "/FC:\\OUT\\*.ZIP"};
    RunResult r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    messages(0);
    EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(NEAR) + "  File: C:\\OUT\\*.ZIP\n" +
                                    "    No file found: host path <root>/OUT/*.ZIP\n"),
              rootAsTag(afterBanner(r.out)));
    // Updating the semaphore tells other programs that there is new netmail, so a run that wrote
    // no message must not create it.
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
}

// ---------------------------------------------------------------------------
// The folder in front of the found names.
// ---------------------------------------------------------------------------

TEST_F(SendTextE2e, AttachFolderRules)
{
    // One rule for building the subject, with the folder fx is started in and the host file the
    // search should reach. The host file is the only one that may match, because the check expects
    // one message.
    struct Case {
        const char* rule;
        const char* cwd;                    // relative to the root, which is C:\ .
        std::vector<std::string> switches;  // after /R2:270/5
        const char* hostFile;               // the one file that the file specification finds
        const char* subject;
    };
    const Case cases[] = {
        {"no folder: the start directory", "OUT", {"/F*.ZIP"}, "OUT/A.ZIP", "C:\\OUT\\A.ZIP"},
        {"no folder at the drive's root", "", {"/F*.ZIP"}, "A.ZIP", "C:\\A.ZIP"},
        {"the current drive's letter", "OUT", {"/FC:*.ZIP"}, "OUT/A.ZIP", "C:\\OUT\\A.ZIP"},
        {"the current drive's letter in lower case", "OUT", {"/Fc:*.zip"}, "OUT/A.ZIP",
         "C:\\OUT\\A.ZIP"},
        {"another drive: its root", "OUT", {"/FD:*.ZIP"}, "DDRIVE/NAME.ZIP", "D:\\NAME.ZIP"},
        {"another drive in lower case", "", {"/Fd:*.zip"}, "DDRIVE/NAME.ZIP", "d:\\NAME.ZIP"},
        {"another drive's folder", "", {"/FD:\\SUB\\*.ZIP"}, "DDRIVE/SUB/NAME.ZIP",
         "D:\\SUB\\NAME.ZIP"},
        {"a root path without drive", "WG", {"/F\\OUT\\*.ZIP"}, "OUT/A.ZIP", "C:\\OUT\\A.ZIP"},
        {"a root path written with slashes", "WG", {"/F/out/*.zip"}, "OUT/A.ZIP",
         "C:\\out\\A.ZIP"},
        {"an absolute path", "WG", {"/FC:\\OUT\\*.ZIP"}, "OUT/A.ZIP", "C:\\OUT\\A.ZIP"},
        {"an absolute path with slashes", "WG", {"/FC:/out/*.zip"}, "out/a.zip", "C:\\out\\a.zip"},
        // A relative folder is made full: the mailer reads the subject against its
        // own current folder.
        {"a relative folder at the drive's root", "", {"/FSUB\\*.ZIP"}, "SUB/A.ZIP",
         "C:\\SUB\\A.ZIP"},
        {"a relative folder below the start directory", "OUT", {"/FSUB\\*.ZIP"},
         "OUT/SUB/A.ZIP", "C:\\OUT\\SUB\\A.ZIP"},
        {"a relative folder upwards", "WG", {"/F..\\OUT\\*.ZIP"}, "OUT/A.ZIP",
         "C:\\WG\\..\\OUT\\A.ZIP"},
        {"a relative folder with slashes", "", {"/Fout/*.zip"}, "out/a.zip", "C:\\out\\a.zip"},
        {"a folder on the current drive without a separator", "OUT", {"/FC:SUB\\*.ZIP"},
         "OUT/SUB/A.ZIP", "C:\\OUT\\SUB\\A.ZIP"},
        {"a folder on another drive without a separator", "OUT", {"/FD:SUB\\*.ZIP"},
         "DDRIVE/SUB/NAME.ZIP", "D:\\SUB\\NAME.ZIP"},
        {"/A replaces the folder", "", {"/FC:\\OUT\\*.ZIP", "/AE:\\SEND\\"}, "OUT/A.ZIP",
         "E:\\SEND\\A.ZIP"},
        {"/A gets its backslash", "", {"/AE:\\SEND", "/FC:\\OUT\\*.ZIP"}, "OUT/A.ZIP",
         "E:\\SEND\\A.ZIP"},
        {"/A with slashes is shown with backslashes", "", {"/FC:\\OUT\\*.ZIP", "/AE:/send/files"},
         "OUT/A.ZIP", "E:\\send\\files\\A.ZIP"},
        {"/A also for a specification without folder", "OUT", {"/F*.ZIP", "/A\\\\SRV\\OUT"},
         "OUT/A.ZIP", "\\\\SRV\\OUT\\A.ZIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        freshCase();
        std::string host = c.hostFile;
        size_t slash = host.rfind('/');
        // A host file at the root, such as A.ZIP, has no folder to create, and without this test
        // the missing slash would be used as a length.
        if (slash != std::string::npos)
            makeDir(host.substr(0, slash));
        file(host);
        // The start folder must exist before fx can be run in it, and freshCase has just removed
        // it unless it is WG. An empty string stands for the root, which is there already.
        if (*c.cwd)
            makeDir(c.cwd);
        std::vector<std::string> args = {"SEND", "/R2:270/5"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        RunResult r = runFxIn(c.cwd, args, {{"FERROX_DRIVE_D", hostPath("DDRIVE")}});
        ASSERT_EQ(0, r.exitCode) << r.err;
        std::string spec;
        for (const std::string& s : c.switches)
            if (s.rfind("/F", 0) == 0)
                spec = s.substr(2);
        EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(NEAR) + "  File: " + spec + "\n    " +
                                        c.subject + "\n" + RESCAN_LINES),
                  afterBanner(r.out));
        std::vector<std::string> msgs = messages(1);
        ASSERT_EQ(1u, msgs.size());
        EXPECT_EQ(messageBytes(NEAR, c.subject, SEND_ATTRIBUTE, FIRST_SERIAL), msgs[0]);
    }
}

// Where no mapped drive holds the current directory, the start directory is
// empty: a specification whose folder would come from it is refused as a
// message not written, with the setting that would give the folder a drive,
// and the next one is taken; absolute folders and drive letters still work.
TEST_F(SendTextE2e, WithoutStartDirectoryOnlyAbsoluteFoldersAreSent)
{
    // Drive C: is moved to a subfolder here, while fx still starts in the root above it. The
    // current folder is then on no mapped drive, and the system folder must be laid out a second
    // time below CDRIVE.
    makeDir("CDRIVE/WG/NETMAIL");
    writeFile("CDRIVE/WG/SETUP.WG", readFile("WG/SETUP.WG"));
    makeDir("CDRIVE/OUT");
    file("CDRIVE/OUT/A.ZIP");
    file("CDRIVE/B.ZIP");
    // Files where the refused specifications would find something relative
    // to the host's current directory (the root, which is outside drive C:).
    makeDir("OUT");
    makeDir("SUB");
    file("C.ZIP");
    file("OUT/C.ZIP");
    file("SUB/C.ZIP");
    const std::map<std::string, std::string> env = {{"FERROX_DRIVE_C", hostPath("CDRIVE")}};

    // The hint names the host folder fx was started in, here the root of the test, together with a
    // drive letter that would give it a place.
    const std::string setIt =
        "    Set FERROX_DRIVE_D=" + hostPath("") + ", or start fx in a folder on a drive\n";
    // Three specifications need the start directory and are refused, even the one that begins with
    // a backslash, because it lacks a drive. C:\OUT\*.ZIP is complete, and C:*.ZIP falls back to
    // the root of C:, where it finds B.ZIP.
    const std::vector<std::string> send = {
        "SEND", "/R2:270/5", "/F*.ZIP", "/F\\OUT\\*.ZIP", "/FSUB\\*.ZIP", "/FC:\\OUT\\*.ZIP",
        "/FC:*.ZIP"};
    RunResult r = runFx(send, env);
    // The refusals make the exit code 1 although two messages were written; the command goes on
    // after each of them.
    ASSERT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(consoleText(send, "SEND\n\n" + sendingTo(NEAR) +
                                    "  File: *.ZIP\n"
                                    "    *.ZIP: No drive holds the current directory\n" +
                                    setIt +
                                    "  File: \\OUT\\*.ZIP\n"
                                    "    \\OUT\\*.ZIP: No drive holds the current directory\n" +
                                    setIt +
                                    "  File: SUB\\*.ZIP\n"
                                    "    SUB\\*.ZIP: No drive holds the current directory\n" +
                                    setIt +
                                    "  File: C:\\OUT\\*.ZIP\n    C:\\OUT\\A.ZIP\n"
                                    "  File: C:*.ZIP\n    C:\\B.ZIP\n" +
                                    RESCAN_LINES),
              afterBanner(r.out));
    // messages() looks below the normal root, but this run stores its netmail under CDRIVE, so the
    // files are read directly.
    auto netmail = [&](const std::string& n) { return readFile("CDRIVE/WG/NETMAIL/" + n); };
    EXPECT_EQ(messageBytes(NEAR, "C:\\OUT\\A.ZIP", SEND_ATTRIBUTE, FIRST_SERIAL), netmail("1.MSG"));
    EXPECT_EQ(messageBytes(NEAR, "C:\\B.ZIP", SEND_ATTRIBUTE, FIRST_SERIAL + 1), netmail("2.MSG"));
    EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), listDir("CDRIVE/WG/NETMAIL"));
    // The refusal is an error of the file specification and reaches the log.
    EXPECT_NE(std::string::npos,
              readFile("CDRIVE/WG/WG.LOG")
                  .find(logLine('?', "    *.ZIP: No drive holds the current directory")));

    const std::vector<std::string> text = {"TEXT", "/R2:270/5", "/F*.ZIP", "/FC:\\OUT\\A.ZIP"};
    std::filesystem::remove(hostPath("CDRIVE/WG/FXMSGID.DAT"));  // a first run again
    // The netmail folder was not cleared, so the message of this run becomes 3.MSG, while its
    // serial starts at FIRST_SERIAL again because the stored state was removed.
    r = runFx(text, env);
    ASSERT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(consoleText(text, "TEXT\n\n" + sendingTo(NEAR) +
                                    "  File: *.ZIP\n"
                                    "    *.ZIP: No drive holds the current directory\n" +
                                    setIt +
                                    "  File: C:\\OUT\\A.ZIP\n    C:\\OUT\\A.ZIP\n" +
                                    RESCAN_LINES),
              afterBanner(r.out));
    // "data" is the default content that file() writes; the subject is empty because no /T was
    // given.
    EXPECT_EQ(messageBytes(NEAR, "", TEXT_ATTRIBUTE, FIRST_SERIAL, "data"), netmail("3.MSG"));
}

// ---------------------------------------------------------------------------
// Which entries a search gives: hidden and system files only with /NI,
// folders never, read-only files always.
// ---------------------------------------------------------------------------

TEST_F(SendTextE2e, HiddenAndSystemFilesOnlyWithNiAndFoldersNever)
{
    makeDir("OUT");
    file("OUT/A.ZIP");
    file("OUT/.B.ZIP");  // hidden
    // A FIFO is neither a regular file nor a folder, which makes it stand for a system file. It
    // serves for SEND, which puts just the path into the message; opening a FIFO to read its text
    // would wait for a writer.
    ASSERT_EQ(0, ::mkfifo(hostPath("OUT/C.ZIP").c_str(), 0644)) << std::strerror(errno);  // system
    // Matches *.ZIP by its name but is a folder, so it must be missing from both lists, also with
    // /NI.
    makeDir("OUT/D.ZIP");
    file("OUT/E.ZIP");
    ASSERT_EQ(0, ::chmod(hostPath("OUT/E.ZIP").c_str(), 0444));  // read-only
    const struct {
        std::vector<std::string> switches;
        std::set<std::string> sent;
    } cases[] = {
        {{}, {"C:\\OUT\\A.ZIP", "C:\\OUT\\E.ZIP"}},
        {{"/NI"},
         {"C:\\OUT\\A.ZIP", "C:\\OUT\\.B.ZIP", "C:\\OUT\\C.ZIP", "C:\\OUT\\E.ZIP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joinArgs(c.switches));
        // Only the messages and the log are removed, as both cases search the same OUT folder and
        // freshCase would delete it.
        clearNetmailAndLog();
        std::vector<std::string> args = {"SEND", "/R2:270/5", "/FC:\\OUT\\*.ZIP"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        RunResult r = runFx(args);
        ASSERT_EQ(0, r.exitCode) << r.err;
        std::vector<std::string> msgs = messages(c.sent.size());
        std::vector<std::string> order;
        for (size_t i = 0; i < msgs.size(); ++i) {
            order.push_back(subjectOf(msgs[i]));
            // The file order is taken from the messages themselves, so this checks all bytes but
            // the choice of files; the set comparison after the loop covers that choice.
            EXPECT_EQ(messageBytes(NEAR, order.back(), SEND_ATTRIBUTE,
                                   FIRST_SERIAL + static_cast<uint32_t>(i)),
                      msgs[i]);
        }
        EXPECT_EQ(c.sent, asSet(order));
        EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(NEAR) + "  File: C:\\OUT\\*.ZIP\n" +
                                        fileLines(order) + RESCAN_LINES),
                  afterBanner(r.out));
    }
}

// ---------------------------------------------------------------------------
// The /D age limit against the frozen day, 5 March 2024.
// ---------------------------------------------------------------------------

TEST_F(SendTextE2e, AgeLimitSkipsOlderFilesOnTheConsoleOnly)
{
    // Logging every level shows which lines reach the log.
    ConfigSpec spec = standardConfig();
    spec.logLevels = 0x8000;
    writeConfig(spec);
    makeDir("OUT");
    // The limit counts calendar days and not hours. YDAY is dated 4 March 00:00, over 38 hours
    // before the frozen time, and still passes /D1. OLD is one second older, on 3 March, and so is
    // two days old: /D1 skips it and /D2 sends it.
    file("OUT/TODAY.ZIP", "t", 2024, 3, 5, 0);
    file("OUT/YDAY.ZIP", "y", 2024, 3, 4, 0);
    // file() sets minutes and seconds to 0, but this case needs the last second of the day, hence
    // the two separate calls.
    writeFile("OUT/OLD.ZIP", "o");
    setMtime("OUT/OLD.ZIP", 2024, 3, 3, 23, 59, 59);
    file("OUT/LATER.ZIP", "l", 2024, 3, 9, 12);  // dated after today: always sent
    const std::vector<std::string> specs = {"C:\\OUT\\TODAY.ZIP", "C:\\OUT\\YDAY.ZIP",
                                            "C:\\OUT\\OLD.ZIP", "C:\\OUT\\LATER.ZIP"};
    // /D0 means no limit at all, not "today only": the file from 3 March is sent with it.
    const struct {
        const char* limit;
        bool oldSent;
    } cases[] = {{"/D1", false}, {"/D2", true}, {"/D0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        clearNetmailAndLog();
        std::vector<std::string> args = {"SEND", "/R2:270/5", c.limit};
        for (const std::string& s : specs)
            args.push_back("/F" + s);
        RunResult r = runFx(args);
        ASSERT_EQ(0, r.exitCode) << r.err;

        std::string body = "SEND\n\n" + sendingTo(NEAR);
        std::string log = LOG_HEADER + logLine('+', echoText(args)) +
                          logLine('+', "Sending to 2:270/5 (using 2:270/17)");
        std::vector<std::string> sent;
        for (const std::string& s : specs) {
            body += "  File: " + s + "\n";
            log += logLine('-', "  File: " + s);
            // The skipped file gets its line on the console but none in the log, even with all
            // levels logged, so only `body` grows here. The fixed "1 day(s)" fits because /D1 is
            // the one case that skips.
            if (s == "C:\\OUT\\OLD.ZIP" && !c.oldSent) {
                body += "    " + s + " older than 1 day(s)\n";
                continue;
            }
            body += "    " + s + "\n";
            // These lines have level ' ' and reach the log only through the changed level setting
            // of this test; the standard configuration leaves them out.
            log += logLine(' ', "    " + s);
            sent.push_back(s);
        }
        log += logLine(' ', "Rescan semaphores updated");
        EXPECT_EQ(consoleText(args, body + RESCAN_LINES), afterBanner(r.out));
        EXPECT_EQ(log, readFile("WG/WG.LOG"));
        std::vector<std::string> msgs = messages(sent.size());
        for (size_t i = 0; i < sent.size() && i < msgs.size(); ++i)
            EXPECT_EQ(messageBytes(NEAR, sent[i], SEND_ATTRIBUTE,
                                   FIRST_SERIAL + static_cast<uint32_t>(i)),
                      msgs[i]);
    }
}

// ---------------------------------------------------------------------------
// Long paths: attach subjects hold 71 characters, full paths at most 255.
// ---------------------------------------------------------------------------

// A path that does not fit the subject is refused, not cut: the cut text can
// name another file, which Del/Sent would then delete.
TEST_F(SendTextE2e, AttachPathOver71CharactersIsRefused)
{
    // C:\ + folder + \A.ZIP: 71 characters with a 62-character folder, 72 with 63.
    const std::string fits = std::string(62, 'M');
    // Counted out: "C:\" is 3 characters, the folder 63, "\A.ZIP" 6, together 72. The folder above
    // is one shorter and gives 71, the most the subject field holds beside its NUL.
    const std::string over = std::string(63, 'N');
    makeDir(fits);
    makeDir(over);
    file(fits + "/A.ZIP");
    file(over + "/A.ZIP");
    // Cutting the last character of the 72 would leave a path to this existing file. The pattern
    // *.ZIP does not match it, so it can only appear in a message through such a cut.
    file(over + "/A.ZI");  // the name the cut subject would give
    const std::string fitsPath = "C:\\" + fits + "\\A.ZIP";
    const std::string overPath = "C:\\" + over + "\\A.ZIP";
    ASSERT_EQ(71u, fitsPath.size());
    ASSERT_EQ(72u, overPath.size());

    const std::vector<std::string> args = {"SEND", "/R2:270/5", "/FC:\\" + over + "\\*.ZIP",
                                           "/FC:\\" + fits + "\\*.ZIP"};
    RunResult r = runFx(args);
    // The path that is too long comes first, so the message for the second folder shows that the
    // command went on, while the exit code still tells of the refusal.
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(NEAR) + "  File: C:\\" + over +
                                    "\\*.ZIP\n    " + overPath +
                                    ": Path too long for a file attach\n  File: C:\\" + fits +
                                    "\\*.ZIP\n    " + fitsPath + "\n" + RESCAN_LINES),
              afterBanner(r.out));
    std::vector<std::string> msgs = messages(1);
    ASSERT_EQ(1u, msgs.size());
    EXPECT_EQ(messageBytes(NEAR, fitsPath, SEND_ATTRIBUTE, FIRST_SERIAL), msgs[0]);
    EXPECT_NE(std::string::npos,
              readFile("WG/WG.LOG").find(logLine('?', "    " + overPath +
                                                           ": Path too long for a file attach")));

    // A long /A with a short name goes over the limit the same way.
    clearNetmailAndLog();
    makeDir("OUT");
    file("OUT/A.ZIP");
    // The limit applies to the finished subject and not to the path that was found: C:\OUT\A.ZIP
    // is short, but "E:\" with 63 letters and a backslash is 67 characters, and A.ZIP makes it 72.
    const std::string attach = "E:\\" + std::string(63, 'S') + "\\";  // 72 with A.ZIP
    const std::vector<std::string> withA = {"SEND", "/R2:270/5", "/A" + attach,
                                            "/FC:\\OUT\\A.ZIP"};
    r = runFx(withA);
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(consoleText(withA, "SEND\n\n" + sendingTo(NEAR) + "  File: C:\\OUT\\A.ZIP\n    " +
                                     attach + "A.ZIP: Path too long for a file attach\n"),
              afterBanner(r.out));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
}

// A found path over 255 characters is refused with its own line and the next
// file is taken; 255 characters are still copied (TEXT: the path is no subject).
TEST_F(SendTextE2e, FullPathOver255CharactersIsRefused)
{
    // The length is spread over a folder and a name, because a single name on common Linux file
    // systems can have at most 255 bytes and could not make a path this long by itself.
    const std::string dirA = std::string(200, 'P');
    const std::string dirB = std::string(200, 'Q');
    makeDir(dirA);
    makeDir(dirB);
    const std::string name255 = std::string(47, 'F') + ".TXT";  // C:\ + 200 + \ + 51 = 255
    const std::string name256 = std::string(48, 'G') + ".TXT";
    file(dirA + "/" + name255, "two fifty-five");
    file(dirB + "/" + name256, "two fifty-six");
    const std::string path255 = "C:\\" + dirA + "\\" + name255;
    const std::string path256 = "C:\\" + dirB + "\\" + name256;
    ASSERT_EQ(255u, path255.size());
    ASSERT_EQ(256u, path256.size());

    const std::vector<std::string> args = {"TEXT", "/R2:270/5", "/FC:\\" + dirB + "\\*.TXT",
                                           "/FC:\\" + dirA + "\\*.TXT"};
    RunResult r = runFx(args);
    EXPECT_EQ(1, r.exitCode) << r.err;
    // The refused path is printed whole, all 256 characters, and the specification after it is
    // still taken. TEXT is used because SEND would refuse both paths for their subjects long
    // before this limit.
    EXPECT_EQ(consoleText(args, "TEXT\n\n" + sendingTo(NEAR) + "  File: C:\\" + dirB +
                                    "\\*.TXT\n    " + path256 + ": Path too long\n" +
                                    "  File: C:\\" + dirA + "\\*.TXT\n    " + path255 + "\n" +
                                    RESCAN_LINES),
              afterBanner(r.out));
    std::vector<std::string> msgs = messages(1);
    ASSERT_EQ(1u, msgs.size());
    EXPECT_EQ(messageBytes(NEAR, "", TEXT_ATTRIBUTE, FIRST_SERIAL, "two fifty-five"), msgs[0]);
}

// ---------------------------------------------------------------------------
// /T: one text file in every message.
// ---------------------------------------------------------------------------

TEST_F(SendTextE2e, TextFileGoesIntoEveryMessage)
{
    makeDir("OUT");
    file("OUT/A.ZIP");
    file("OUT/B.ZIP");
    file("WG/NOTE.TXT", "First line\r\nSecond\tline\r\n");
    // Stored text ends its lines with a carriage return alone, so each line feed is dropped; the
    // tab is kept as it is.
    const std::string converted = "First line\rSecond\tline\r";
    const std::vector<std::string> args = {"SEND", "/R1:105/42", "/R2:270/5", "/FC:\\OUT\\*.ZIP",
                                           "/TC:\\WG\\NOTE.TXT"};
    RunResult r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> msgs = messages(4);
    ASSERT_EQ(4u, msgs.size());
    // The far recipient is named first here, so messages 1 and 2 go to FAR and show the directory
    // order, and messages 3 and 4 repeat it for NEAR.
    std::vector<std::string> order = {subjectOf(msgs[0]), subjectOf(msgs[1])};
    EXPECT_EQ((std::set<std::string>{"C:\\OUT\\A.ZIP", "C:\\OUT\\B.ZIP"}), asSet(order));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(messageBytes(i < 2 ? FAR : NEAR, order[i % 2], SEND_ATTRIBUTE,
                               FIRST_SERIAL + static_cast<uint32_t>(i), converted),
                  msgs[i])
            << "message " << i + 1;
    EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(FAR) + "  File: C:\\OUT\\*.ZIP\n" +
                                    fileLines(order) + sendingTo(NEAR) +
                                    "  File: C:\\OUT\\*.ZIP\n" + fileLines(order) + RESCAN_LINES),
              afterBanner(r.out));
}

TEST_F(SendTextE2e, MissingTextFileRemovesTheFirstMessageAndStopsTheCommand)
{
    makeDir("OUT");
    file("OUT/A.ZIP");
    file("OUT/B.ZIP");
    const std::vector<std::string> args = {"SEND", "/R2:270/5", "/R1:105/42", "/FC:\\OUT\\*.ZIP",
                                           "/FC:\\OUT\\A.ZIP", "/TC:\\WG\\NOPE.TXT"};
    RunResult r = runFx(args);
    ASSERT_EQ(1, r.exitCode) << r.err;
    // The message is created before the text file is read, so it has to be taken away again when
    // that fails. The console shows no subject line for it either, as that line stands for a
    // finished message.
    messages(0);
    // No further file, specification or recipient after the failure.
    EXPECT_EQ(consoleText(args, "SEND\n\n" + sendingTo(NEAR) + "  File: C:\\OUT\\*.ZIP\n" +
                                    "C:\\WG\\NOPE.TXT --> No such file or directory\n"
                                    "    host path <root>/WG/NOPE.TXT\n"),
              rootAsTag(afterBanner(r.out)));
    EXPECT_EQ(LOG_HEADER + logLine('+', echoText(args)) +
                  logLine('+', "Sending to 2:270/5 (using 2:270/17)") +
                  logLine('-', "  File: C:\\OUT\\*.ZIP") +
                  logLine('?', "C:\\WG\\NOPE.TXT --> No such file or directory") +
                  logLine('?', "    host path <root>/WG/NOPE.TXT"),
              rootAsTag(readFile("WG/WG.LOG")));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
}

// ---------------------------------------------------------------------------
// /ZN and /ZS: the request alias file and the requestable directories.
// ---------------------------------------------------------------------------

class RequestScanE2e : public SendTextE2e {
protected:
    // The names overlap on purpose. NODELIST is an alias and also a file in a listed folder, and
    // REPORT.ZIP lies in three folders, so the path that is sent shows which list was used and in
    // which order. README.TXT can be reached only through an alias, and ONLY.ZIP lies below a
    // listed folder.
    void SetUp() override
    {
        SendTextE2e::SetUp();
        for (const char* d : {"ND", "FILES", "FILES/SUB", "MORE", "SECURE"})
            makeDir(d);
        for (const char* f : {"ND/NODELIST.123", "ND/NODEDIFF.123", "ND/README.TXT",
                              "ND/SECRET.TXT", "FILES/REPORT.ZIP", "FILES/NODELIST",
                              "FILES/SUB/ONLY.ZIP", "MORE/REPORT.ZIP", "SECURE/REPORT.ZIP"})
            file(f);
        // Covers the forms a line can take: comments, an alias with two files, an alias without
        // any, a blank line, a tab as separator and a lower-case name.
        writeFile("WG/ALIAS.TXT",
                  "; request aliases\r\n"
                  "NODELIST  C:\\ND\\NODELIST.* C:\\ND\\README.TXT   ; the nodelist\r\n"
                  "NOTHING\r\n"
                  "\r\n"
                  "readme\tC:\\ND\\README.TXT");  // the last line has no line end
        // The first word of a line is the folder and the rest is passed over, with or without a
        // semicolon. One folder is written with a slash and no end mark, the other behind a tab
        // and with a closing backslash, and both must give the same form of path.
        writeFile("WG/DIRS.TXT", "C:/FILES   ; the public files\n\tC:\\MORE\\ more words\n");
        // The same alias name as in the normal file but with another target, so a scan with /ZS
        // that read the wrong file would send the nodelist instead of SECRET.TXT.
        writeFile("WG/SALIAS.TXT", "NODELIST C:\\ND\\SECRET.TXT\r\n");
        writeFile("WG/SDIRS.TXT", "C:\\SECURE\r\n");
    }

    // One specification that comes out of the scan. It may be a wildcard, as C:\ND\NODELIST.* is,
    // but it has to find exactly one file, since one subject line is expected for each.
    struct Sent {
        std::string spec;
        std::string subject;  // the one file it finds
    };

    // Runs SEND and checks the console and the messages: the scanning lines,
    // then for each rebuilt specification its line and its one file.
    void expectSent(const std::vector<std::string>& switches,
                    const std::vector<std::string>& scanned, const std::vector<Sent>& sent)
    {
        clearNetmailAndLog();
        std::vector<std::string> args = {"SEND", "/R2:270/5"};
        args.insert(args.end(), switches.begin(), switches.end());
        RunResult r = runFx(args);
        ASSERT_EQ(0, r.exitCode) << r.err;
        std::string body = "SEND\n\n";
        // The scanning lines come before the first recipient: the lists are worked through once,
        // and their result then serves as the file specifications of the run.
        for (const std::string& s : scanned)
            body += "Scanning '" + s + "' for files\n";
        body += sendingTo(NEAR);
        for (const Sent& s : sent)
            body += "  File: " + s.spec + "\n    " + s.subject + "\n";
        EXPECT_EQ(consoleText(args, body + RESCAN_LINES), afterBanner(r.out));
        std::vector<std::string> msgs = messages(sent.size());
        for (size_t i = 0; i < sent.size() && i < msgs.size(); ++i)
            EXPECT_EQ(messageBytes(NEAR, sent[i].subject, SEND_ATTRIBUTE,
                                   FIRST_SERIAL + static_cast<uint32_t>(i)),
                      msgs[i])
                << "message " << i + 1;
    }

    // Runs SEND and checks that it wrote nothing and printed `body` after its title.
    void expectNothing(const std::vector<std::string>& switches, const std::string& body)
    {
        clearNetmailAndLog();
        std::vector<std::string> args = {"SEND", "/R2:270/5"};
        args.insert(args.end(), switches.begin(), switches.end());
        RunResult r = runFx(args);
        // Even a scan that stops on an unreadable list ends with exit code 0, so the console text
        // is what tells the outcomes apart.
        ASSERT_EQ(0, r.exitCode) << r.err;
        // There is no "Sending to" line in the body, because fx stops after the scan when it has
        // nothing to send.
        EXPECT_EQ(consoleText(args, "SEND\n\n" + body), rootAsTag(afterBanner(r.out)));
        messages(0);
    }
};

TEST_F(RequestScanE2e, AliasesFirstThenEveryListedDirectory)
{
    configureRequestFiles();
    const std::string alias = "C:\\WG\\ALIAS.TXT", dirs = "C:\\WG\\DIRS.TXT";
    const std::string salias = "C:\\WG\\SALIAS.TXT", sdirs = "C:\\WG\\SDIRS.TXT";
    {
        SCOPED_TRACE("/ZN: the folder of a request plays no part, names keep no case");
        // The first request becomes the two files of its alias, and the second, being no alias, is
        // found in FILES and in MORE. NOTHING is an alias without files: it counts as answered and
        // is not searched for in the folders. That makes four specifications, aliases first.
        expectSent({"/FC:\\ANY\\nodelist", "/Freport.zip", "/FNOTHING", "/ZN"}, {alias, dirs},
                   {{"C:\\ND\\NODELIST.*", "C:\\ND\\NODELIST.123"},
                    {"C:\\ND\\README.TXT", "C:\\ND\\README.TXT"},
                    {"C:\\FILES\\REPORT.ZIP", "C:\\FILES\\REPORT.ZIP"},
                    {"C:\\MORE\\REPORT.ZIP", "C:\\MORE\\REPORT.ZIP"}});
    }
    {
        SCOPED_TRACE("a folder written with slashes plays no part either");
        // Only the last part of a request is looked up, so PUB/report.zip is treated as
        // report.zip, and PUB need not exist.
        expectSent({"/FC:/ANY/nodelist", "/FPUB/report.zip", "/ZN"}, {alias, dirs},
                   {{"C:\\ND\\NODELIST.*", "C:\\ND\\NODELIST.123"},
                    {"C:\\ND\\README.TXT", "C:\\ND\\README.TXT"},
                    {"C:\\FILES\\REPORT.ZIP", "C:\\FILES\\REPORT.ZIP"},
                    {"C:\\MORE\\REPORT.ZIP", "C:\\MORE\\REPORT.ZIP"}});
        // ONLY.ZIP lies in a folder below a listed one, so it is not found.
        expectNothing({"/FSUB/ONLY.ZIP", "/ZN"}, "Scanning '" + alias + "' for files\nScanning '" +
                                                     dirs + "' for files\nNothing to send\n");
    }
    {
        SCOPED_TRACE("/ZS takes the secure files");
        expectSent({"/Fnodelist", "/FREPORT.ZIP", "/ZS"}, {salias, sdirs},
                   {{"C:\\ND\\SECRET.TXT", "C:\\ND\\SECRET.TXT"},
                    {"C:\\SECURE\\REPORT.ZIP", "C:\\SECURE\\REPORT.ZIP"}});
    }
    {
        SCOPED_TRACE("/ZN and /ZS together are /ZS");
        expectSent({"/ZN", "/Fnodelist", "/FREPORT.ZIP", "/ZS"}, {salias, sdirs},
                   {{"C:\\ND\\SECRET.TXT", "C:\\ND\\SECRET.TXT"},
                    {"C:\\SECURE\\REPORT.ZIP", "C:\\SECURE\\REPORT.ZIP"}});
    }
    {
        SCOPED_TRACE("every name an alias: the directory list is not read");
        // FILES/NODELIST exists but is not sent, as the alias has answered the name. Both aliases
        // name README.TXT, and it is sent twice: the scan does not remove duplicates.
        expectSent({"/FNODELIST", "/FREADME", "/ZN"}, {alias},
                   {{"C:\\ND\\NODELIST.*", "C:\\ND\\NODELIST.123"},
                    {"C:\\ND\\README.TXT", "C:\\ND\\README.TXT"},
                    {"C:\\ND\\README.TXT", "C:\\ND\\README.TXT"}});
    }
    {
        SCOPED_TRACE("a wildcard is never an alias; /A has no effect");
        // The pattern is applied in each listed folder and gives one full path per file found. The
        // subjects keep these folders although /A names another one.
        expectSent({"/F*.ZIP", "/AE:\\ELSEWHERE", "/ZN"}, {alias, dirs},
                   {{"C:\\FILES\\REPORT.ZIP", "C:\\FILES\\REPORT.ZIP"},
                    {"C:\\MORE\\REPORT.ZIP", "C:\\MORE\\REPORT.ZIP"}});
    }
    {
        SCOPED_TRACE("a name found nowhere and one that an alias resolves to nothing");
        // MISSING.ZIP is no alias, so the directory list is read for it. Without it, in the next
        // call, NOTHING alone leaves no open name and the second scanning line disappears.
        expectNothing({"/FNOTHING", "/FMISSING.ZIP", "/ZN"},
                      "Scanning '" + alias + "' for files\nScanning '" + dirs +
                          "' for files\nNothing to send\n");
        expectNothing({"/FNOTHING", "/ZN"},
                      "Scanning '" + alias + "' for files\nNothing to send\n");
    }
}

TEST_F(RequestScanE2e, SecureScanWithoutSecureAliasFileTakesTheNormalOne)
{
    // Only the alias file falls back to the normal one. The directory list stays the secure one,
    // so REPORT.ZIP comes from SECURE and not from FILES or MORE.
    configureRequestFiles(false);
    expectSent({"/Fnodelist", "/FREPORT.ZIP", "/ZS"}, {"C:\\WG\\ALIAS.TXT", "C:\\WG\\SDIRS.TXT"},
               {{"C:\\ND\\NODELIST.*", "C:\\ND\\NODELIST.123"},
                {"C:\\ND\\README.TXT", "C:\\ND\\README.TXT"},
                {"C:\\SECURE\\REPORT.ZIP", "C:\\SECURE\\REPORT.ZIP"}});
}

TEST_F(RequestScanE2e, NeitherFileConfiguredGivesNothingToSend)
{
    // The list files written in SetUp are on the disk, but the standard configuration names none
    // of them, so they must not be read. Both switches give the same two lines.
    for (const char* scan : {"/ZN", "/ZS"}) {
        SCOPED_TRACE(scan);
        // Without either file the scan cannot find anything, and says why.
        expectNothing({"/FREPORT.ZIP", "/FNODELIST", scan},
                      "SETUP.WG names no request alias file\n"
                      "SETUP.WG names no list of requestable directories\n"
                      "Nothing to send\n");
    }
}

TEST_F(RequestScanE2e, OnlyADirectoryListOrOnlyAnAliasFile)
{
    ConfigSpec spec = standardConfig();
    spec.requestList = "C:\\WG\\DIRS.TXT";
    writeConfig(spec);
    // Without an alias file NODELIST is an ordinary file name and is found in FILES. The second
    // half of the test turns this round.
    expectSent({"/FNODELIST", "/FREPORT.ZIP", "/ZN"}, {"C:\\WG\\DIRS.TXT"},
               {{"C:\\FILES\\NODELIST", "C:\\FILES\\NODELIST"},
                {"C:\\FILES\\REPORT.ZIP", "C:\\FILES\\REPORT.ZIP"},
                {"C:\\MORE\\REPORT.ZIP", "C:\\MORE\\REPORT.ZIP"}});

    spec = standardConfig();
    spec.requestAlias = "C:\\WG\\ALIAS.TXT";
    writeConfig(spec);
    // With aliases only, REPORT.ZIP cannot be looked up anywhere. It is dropped without a line of
    // its own, and the run still succeeds with the files of the other name.
    expectSent({"/FNODELIST", "/FREPORT.ZIP", "/ZN"}, {"C:\\WG\\ALIAS.TXT"},
               {{"C:\\ND\\NODELIST.*", "C:\\ND\\NODELIST.123"},
                {"C:\\ND\\README.TXT", "C:\\ND\\README.TXT"}});
}

// The password that fxfreq asks a requester for ends an alias line; SEND,
// run by the sysop, passes it over and sends the alias's files.
TEST_F(RequestScanE2e, AnAliasPasswordIsNoFileToSend)
{
    configureRequestFiles();
    // A last word that begins with an exclamation mark is the password. LOCKED has nothing else on
    // its line, so it behaves like an alias without files.
    writeFile("WG/ALIAS.TXT", "SECRET C:\\ND\\SECRET.TXT !Sesame\r\nLOCKED !Sesame\r\n");
    expectSent({"/FSECRET", "/ZN"}, {"C:\\WG\\ALIAS.TXT"},
               {{"C:\\ND\\SECRET.TXT", "C:\\ND\\SECRET.TXT"}});
    expectNothing({"/FLOCKED", "/ZN"}, "Scanning 'C:\\WG\\ALIAS.TXT' for files\nNothing to send\n");
}

TEST_F(RequestScanE2e, MissingListFilesStopTheCommand)
{
    configureRequestFiles();
    std::filesystem::remove(hostPath("WG/ALIAS.TXT"));
    // The line about the unreadable file takes the place of its "Scanning" line, so that line
    // appears only for a list that could be opened.
    expectNothing({"/FNODELIST", "/ZN"},
                  "C:\\WG\\ALIAS.TXT: Unable to process file\n"
                  "    No such file or directory: host path <root>/WG/ALIAS.TXT\n");
    std::filesystem::remove(hostPath("WG/SDIRS.TXT"));
    // /ZS reads SALIAS.TXT, which still exists, and so does not mind that ALIAS.TXT was removed.
    // REPORT.ZIP is not in it, which sends the scan on to the missing directory list.
    expectNothing({"/FREPORT.ZIP", "/ZS"}, "Scanning 'C:\\WG\\SALIAS.TXT' for files\n"
                                           "C:\\WG\\SDIRS.TXT: Unable to process file\n"
                                           "    No such file or directory: host path "
                                           "<root>/WG/SDIRS.TXT\n");
}

// At most 200 file specifications come out of the scan: 150 and 50 found
// files are sent, one more stops the command before any message.
TEST_F(RequestScanE2e, TheDirectoryPassStopsAtThe201stFile)
{
    // No alias file is configured, so all specifications counted here come from the directory
    // pass, where each file found by *.ZIP takes up one place.
    ConfigSpec spec = standardConfig();
    spec.requestList = "C:\\WG\\MANY.TXT";
    writeConfig(spec);
    writeFile("WG/MANY.TXT", "C:\\MANY1\nC:\\MANY2\n");
    makeDir("MANY1");
    makeDir("MANY2");
    std::set<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        std::string name = "F" + std::to_string(1000 + i) + ".ZIP";
        writeFile("MANY1/" + name, "x");
        expected.insert("C:\\MANY1\\" + name);
    }
    for (int i = 0; i < 50; ++i) {
        std::string name = "G" + std::to_string(1000 + i) + ".ZIP";
        writeFile("MANY2/" + name, "x");
        expected.insert("C:\\MANY2\\" + name);
    }
    const std::vector<std::string> args = {"SEND", "/R2:270/5", "/F*.ZIP", "/ZN"};
    RunResult r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> msgs = messages(200);
    std::set<std::string> subjects;
    for (const std::string& m : msgs)
        subjects.insert(subjectOf(m));
    // Exactly 200 messages and a set of 200 different names together prove that each file was sent
    // once. The numbers start at 1000 so that all names have the same length.
    EXPECT_EQ(expected, subjects);
    EXPECT_EQ(std::string::npos, r.out.find("Maximum"));

    clearNetmailAndLog();
    // 150 + 50 + 1 = 201. The limit is met in the second folder, yet none of the 200 files before
    // it is sent: the scan must finish before the first message is written.
    writeFile("MANY2/H.ZIP", "x");
    r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(consoleText(args, "SEND\n\nScanning 'C:\\WG\\MANY.TXT' for files\n"
                                "Maximum number of file specifications exceeded\n"
                                "C:\\WG\\MANY.TXT: Unable to process file\n"),
              afterBanner(r.out));
    messages(0);
    EXPECT_EQ(LOG_HEADER + logLine('+', echoText(args)) +
                  logLine('?', "Maximum number of file specifications exceeded") +
                  logLine('?', "C:\\WG\\MANY.TXT: Unable to process file"),
              readFile("WG/WG.LOG"));
}

TEST_F(RequestScanE2e, TheAliasPassStopsAtThe201stFile)
{
    ConfigSpec spec = standardConfig();
    spec.requestAlias = "C:\\WG\\MANY.TXT";
    writeConfig(spec);
    // One alias of 40 files, requested five times, gives exactly 200; a
    // sixth request gives the 201st.
    std::string line = "MANY";
    // Gives \M10 to \M49, 40 names on one line. Paths in an alias line are taken over as written,
    // here without a drive.
    for (int i = 0; i < 40; ++i)
        line += " \\M" + std::to_string(10 + i);
    writeFile("WG/MANY.TXT", line + "\r\n");
    std::vector<std::string> args = {"SEND", "/R2:270/5", "/ZN"};
    for (int i = 0; i < 5; ++i)
        args.push_back("/FMANY");
    RunResult r = runFx(args);
    // The aliases name files that are not there: no message is written.
    ASSERT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("Maximum"));
    // \M49 is the last name of the alias line, so its presence shows that the long line was read
    // to the end.
    EXPECT_NE(std::string::npos, r.out.find("  File: \\M49\n"));

    args.push_back("/FMANY");
    // The sixth request passes the limit: 6 * 40 = 240. The exit code falls back to 0, because the
    // command now stops in the scan and no file is looked for.
    r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(consoleText(args, "SEND\n\nScanning 'C:\\WG\\MANY.TXT' for files\n"
                                "Maximum number of file specifications exceeded\n"
                                "C:\\WG\\MANY.TXT: Unable to process file\n"),
              afterBanner(r.out));
    messages(0);
}

// ---------------------------------------------------------------------------
// TEXT
// ---------------------------------------------------------------------------

TEST_F(SendTextE2e, TextSendsEachFoundFileToEveryRecipient)
{
    makeDir("TXT");
    // The third text holds a control character that the copy must replace by @. Its literal is in
    // two parts because a hex escape takes in every hex digit that follows, and the "e" of "end"
    // would become part of it.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"ONE.TXT", "text of one\r\n"}, {"TWO.TXT", "text of two\r\n"},
        {"THREE.TXT", "text of three\r\n\x01" "end"}};
    for (const auto& [name, bytes] : texts)
        file("TXT/" + name, bytes);
    file("TXT/OTHER.DOC");
    const std::vector<std::string> args = {"TEXT", "/R2:270/5", "/R1:105/42",
                                           "/FC:\\TXT\\*.TXT", "/THello_from_the__point_"};
    // Each underscore of /T becomes one blank, also a doubled one and one at the end; nothing is
    // trimmed.
    const std::string subject = "Hello from the  point ";
    RunResult r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> msgs = messages(6);
    ASSERT_EQ(6u, msgs.size());
    // The texts tell which file each message carries.
    std::vector<std::string> order;
    // The subjects are all equal here, so they cannot show the file order. Each message is
    // compared with the expected bytes for all three texts instead, and the one that fits tells
    // the file.
    for (size_t i = 0; i < 6; ++i) {
        bool matched = false;
        for (const auto& [name, bytes] : texts) {
            std::string converted = bytes;
            // Repeats the conversion of fx for these samples: line feeds go away, so CR LF becomes
            // CR, and the byte 1 that would mark a control line becomes @.
            converted.erase(std::remove(converted.begin(), converted.end(), '\n'),
                            converted.end());
            std::replace(converted.begin(), converted.end(), '\x01', '@');
            if (msgs[i] == messageBytes(i < 3 ? NEAR : FAR, subject, TEXT_ATTRIBUTE,
                                        FIRST_SERIAL + static_cast<uint32_t>(i), converted)) {
                order.push_back("C:\\TXT\\" + name);
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << "message " << i + 1 << " is none of the expected ones";
    }
    // A message that matched nothing adds no entry, so the size has to be certain before the list
    // is split at position 3.
    ASSERT_EQ(6u, order.size());
    EXPECT_EQ((std::set<std::string>{"C:\\TXT\\ONE.TXT", "C:\\TXT\\TWO.TXT",
                                     "C:\\TXT\\THREE.TXT"}),
              asSet(order));
    std::vector<std::string> first(order.begin(), order.begin() + 3);
    // Both recipients must get the files in the same order. With the set check above, this also
    // proves that each half holds all three names.
    EXPECT_EQ(first, std::vector<std::string>(order.begin() + 3, order.end()));
    EXPECT_EQ(consoleText(args, "TEXT\n\n" + sendingTo(NEAR) + "  File: C:\\TXT\\*.TXT\n" +
                                    fileLines(first) + sendingTo(FAR) +
                                    "  File: C:\\TXT\\*.TXT\n" + fileLines(first) + RESCAN_LINES),
              afterBanner(r.out));
}

// The subject comes from /T alone; the success line shows the whole path;
// /A, /ZN and /ZS change nothing.
TEST_F(SendTextE2e, TextSubjectAndSuccessLine)
{
    // The path comes to 3 + 70 + 1 + 8 = 82 characters, more than a subject holds. TEXT sends it
    // all the same, as the path is shown on the console only.
    const std::string folder = std::string(70, 'T');
    makeDir(folder);
    file(folder + "/NOTE.TXT", "note\r\n");
    const std::string path = "C:\\" + folder + "\\NOTE.TXT";
    const std::string long80 = "A_subject_of_eighty_characters_" + std::string(49, 'x');
    ASSERT_EQ(80u, long80.size());
    // A subject from /T is cut to 71 characters without an error, unlike the path of a file
    // attach. Of the 80 characters here, the 31 of the opening words and 40 of the 49 letters x
    // remain.
    std::string long80Subject = long80.substr(0, 71);
    std::replace(long80Subject.begin(), long80Subject.end(), '_', ' ');
    const std::string long250 = std::string(250, 'y');
    const struct {
        std::vector<std::string> switches;
        std::string subject;
    } cases[] = {
        {{}, ""},
        {{"/AE:\\ELSEWHERE", "/ZN", "/ZS"}, ""},
        {{"/T" + long80}, long80Subject},
        {{"/T" + long250}, long250.substr(0, 71)},
        {{"/T_"}, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joinArgs(c.switches).substr(0, 40));
        clearNetmailAndLog();
        std::vector<std::string> args = {"TEXT", "/R2:270/5", "/F" + path};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        RunResult r = runFx(args);
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(consoleText(args, "TEXT\n\n" + sendingTo(NEAR) + "  File: " + path + "\n    " +
                                        path + "\n" + RESCAN_LINES),
                  afterBanner(r.out));
        std::vector<std::string> msgs = messages(1);
        ASSERT_EQ(1u, msgs.size());
        EXPECT_EQ(messageBytes(NEAR, c.subject, TEXT_ATTRIBUTE, FIRST_SERIAL, "note\r"), msgs[0]);
    }
}

TEST_F(SendTextE2e, TextWithoutFilesOnlyNamesTheRecipients)
{
    const std::vector<std::string> args = {"TEXT", "/R2:270/5", "/R1:105/42", "/TNothing"};
    RunResult r = runFx(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    // Without /F there is nothing to loop over inside a recipient, so only the headings appear.
    // This counts as success and leaves no message and no semaphore.
    EXPECT_EQ(consoleText(args, "TEXT\n\n" + sendingTo(NEAR) + sendingTo(FAR)),
              afterBanner(r.out));
    messages(0);
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    EXPECT_EQ(LOG_HEADER + logLine('+', echoText(args)) +
                  logLine('+', "Sending to 2:270/5 (using 2:270/17)") +
                  logLine('+', "Sending to 1:105/42 (using 2:270/17)"),
              readFile("WG/WG.LOG"));
}

TEST_F(SendTextE2e, TextSkipsHiddenFilesWithoutNiAndOldFilesBeyondTheLimit)
{
    makeDir("TXT");
    file("TXT/.HIDDEN.TXT", "hidden\r\n");
    // From 1 February to 5 March 2024 are 33 days, as that February has 29. The file is therefore
    // beyond /D30, and is sent when there is no limit.
    file("TXT/OLD.TXT", "old\r\n", 2024, 2, 1);
    const std::vector<std::string> specs = {"C:\\TXT\\.HIDDEN.TXT", "C:\\TXT\\OLD.TXT"};
    const struct {
        std::vector<std::string> switches;
        bool hiddenSent;
        bool oldSent;
    } cases[] = {
        {{}, false, true},
        {{"/NI"}, true, true},
        {{"/NI", "/D30"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joinArgs(c.switches));
        clearNetmailAndLog();
        std::vector<std::string> args = {"TEXT", "/R2:270/5", "/F" + specs[0], "/F" + specs[1]};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        RunResult r = runFx(args);
        // A file named on its own that is not sent is a message not written.
        ASSERT_EQ(c.hiddenSent ? 0 : 1, r.exitCode) << r.err;
        std::string body = "TEXT\n\n" + sendingTo(NEAR) + "  File: " + specs[0] + "\n";
        std::vector<std::string> expected;
        if (c.hiddenSent) {
            body += "    " + specs[0] + "\n";
            expected.push_back("hidden\r");
        } else {
            body += "    Hidden or system file, sent only with /NI\n";
        }
        // The path is printed in both cases, and only the end of the line differs: nothing for a
        // file that was sent, the age note for one that was skipped.
        body += "  File: " + specs[1] + "\n    " + specs[1];
        if (c.oldSent)
            expected.push_back("old\r");
        body += c.oldSent ? "\n" : " older than 30 day(s)\n";
        EXPECT_EQ(consoleText(args, body + (expected.empty() ? "" : RESCAN_LINES)),
                  afterBanner(r.out));
        std::vector<std::string> msgs = messages(expected.size());
        for (size_t i = 0; i < expected.size() && i < msgs.size(); ++i)
            EXPECT_EQ(messageBytes(NEAR, "", TEXT_ATTRIBUTE,
                                   FIRST_SERIAL + static_cast<uint32_t>(i), expected[i]),
                      msgs[i]);
    }
}

// A found text file that cannot be opened removes its message and stops the
// command. The host name holds a backslash, so the search finds it but its
// path names a folder that does not exist; unlike a file without read
// permission this also fails when the tests run as root.
TEST_F(SendTextE2e, TextFileThatCannotBeOpenedStopsTheCommand)
{
    makeDir("TXT");
    // The C++ escape gives one backslash, so this is a single file in TXT on the host. Seen from
    // fx the same path reads as NAME.TXT in a folder BAD, which is why the search succeeds and the
    // opening fails.
    file("TXT/BAD\\NAME.TXT", "unreachable\r\n");
    file("TXT/GOOD.TXT", "good\r\n");
    const std::vector<std::string> args = {"TEXT", "/R2:270/5", "/R1:105/42",
                                           "/FC:\\TXT\\BAD*.TXT", "/FC:\\TXT\\GOOD.TXT"};
    RunResult r = runFx(args);
    ASSERT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(consoleText(args, "TEXT\n\n" + sendingTo(NEAR) + "  File: C:\\TXT\\BAD*.TXT\n" +
                                    "C:\\TXT\\BAD\\NAME.TXT --> No such file or directory\n"
                                    "    host path <root>/TXT/BAD/NAME.TXT\n"),
              rootAsTag(afterBanner(r.out)));
    // GOOD.TXT and the second recipient are not reached, so not even a message that could have
    // been written is there.
    messages(0);
    EXPECT_NE(std::string::npos,
              readFile("WG/WG.LOG")
                  .find(logLine('?', "C:\\TXT\\BAD\\NAME.TXT --> No such file or directory")));
}

// ---------------------------------------------------------------------------
// Failed writes, made with the platform test double in this process.
// ---------------------------------------------------------------------------

class SendTextWriteFailure : public FxTest {
protected:
    // fx runs inside the test process here, so it reads the process environment and the platform
    // double. The drive, the system folder, the clock and the start directory must all be set by
    // hand.
    void SetUp() override
    {
        FxTest::SetUp();
        // Nothing is logged, so every write counted is one of a message.
        ConfigSpec spec = standardConfig();
        spec.logLevels = 0;
        writeConfig(spec);
        makeDir("OUT");
        writeFile("OUT/A.ZIP", "a");
        writeFile("OUT/B.ZIP", "b");
        ::setenv("FERROX_DRIVE_C", root.c_str(), 1);
        ::setenv("WHARFGATE", "C:\\WG", 1);
        // Values from the shell that started the tests would otherwise take part in the run;
        // TZUTC, for one, would change the expected message bytes.
        for (const char* name : {"WG", "WGOPT", "TZUTC"})
            ::unsetenv(name);
        // The same moment as FROZEN_TIME, given to the double, so the expected serials and date
        // text hold for these runs as well.
        fake.setClock(LocalDateTime{2024, 3, 5, 14, 3, 27});
        fake.setTimeSeparator(':');
        fake.setStartDirectory("C:\\");
    }

    void TearDown() override
    {
        ::unsetenv("FERROX_DRIVE_C");
        ::unsetenv("WHARFGATE");
        // The variables are taken back first because they live as long as the process, and a later
        // test would otherwise find drive C: pointing to the folder of this one.
        FxTest::TearDown();
    }

    // Runs fx in this process; its exit code.
    int runHere(const std::vector<std::string>& args) { return runFxInProcess(fake, args); }

    // One double serves all runs of a test, so planned failures and console text stay in it until
    // they are cleared.
    FaultPlatform fake;
};

TEST_F(SendTextWriteFailure, FailedWriteRemovesTheMessageAndStopsTheCommand)
{
    // The text comes from the real platform and is not spelled out, because the wording for an
    // error number depends on the host.
    const std::string noSpace = fake.real().errorText(ENOSPC);
    const std::string shortText = "Write incomplete";
    // A run first writes the MSGID state; SEND writes each message in one
    // write; TEXT writes the header with the control lines, the copied text
    // and the NUL. The second message of each is hit.
    const struct {
        const char* what;
        const char* command;
        FaultCall call;
        // Counts the calls of this kind from the start of the run. Write 1 is the MSGID state.
        // SEND then uses write 2 for the first message and 3 for the second; TEXT uses 2 to 4 for
        // the first, and 5, 6 and 7 for the header, text and NUL of the second.
        int nth;
        bool shortWrite;
        std::string report;
    } cases[] = {
        {"SEND message", "SEND", FaultCall::WRITE, 3, false,
         "    C:\\WG\\NETMAIL\\2.MSG --> " + noSpace},
        {"SEND message written short", "SEND", FaultCall::WRITE, 3, true,
         "    C:\\WG\\NETMAIL\\2.MSG --> " + shortText},
        {"TEXT header and control lines", "TEXT", FaultCall::WRITE, 5, false,
         "    C:\\WG\\NETMAIL\\2.MSG --> " + noSpace},
        {"TEXT header and control lines written short", "TEXT", FaultCall::WRITE, 5, true,
         "    C:\\WG\\NETMAIL\\2.MSG --> " + shortText},
        {"TEXT closing NUL", "TEXT", FaultCall::WRITE, 7, false,
         "    C:\\WG\\NETMAIL\\2.MSG --> " + noSpace},
        {"TEXT copied text", "TEXT", FaultCall::WRITE, 6, false,
         "C:\\WG\\NETMAIL\\2.MSG: Unable to process file"},
        {"SEND creation", "SEND", FaultCall::CREATE_NEW, 2, false,
         "C:\\WG\\NETMAIL\\2.MSG --> " + fake.real().errorText(EACCES)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& n : listDir("WG/NETMAIL"))
            std::filesystem::remove(hostPath("WG/NETMAIL/" + n));
        std::filesystem::remove(hostPath("WG/FXMSGID.DAT"));  // each case a first run
        // Must come before the next failure is planned, so that the one of the last case is not
        // still waiting.
        fake.clearFailures();
        fake.clearConsole();
        // A short write is no failed call: it reports fewer bytes than asked and sets no error, so
        // fx has to notice it by the count and has its own text for it.
        if (c.shortWrite)
            fake.shortWrite(c.nth);
        else
            fake.failCall(c.call, c.nth, c.call == FaultCall::CREATE_NEW ? EACCES : ENOSPC);
        const std::vector<std::string> args = {c.command, "/R2:270/5", "/R1:105/42",
                                               "/FC:\\OUT\\A.ZIP", "/FC:\\OUT\\B.ZIP"};
        EXPECT_EQ(1, runHere(args));
        std::string title = std::string(c.command) + "\n\n";
        // The failure of the second message ends the run before the second recipient, but the
        // first message is on the disk and so the semaphores are still updated.
        EXPECT_EQ(consoleText(args, title + sendingTo(NEAR) + "  File: C:\\OUT\\A.ZIP\n" +
                                        "    C:\\OUT\\A.ZIP\n  File: C:\\OUT\\B.ZIP\n" +
                                        c.report + "\n" + RESCAN_LINES),
                  afterBanner(fake.consoleText()));
        // The first message stays whole; the second is gone.
        EXPECT_EQ((std::vector<std::string>{"1.MSG"}), listDir("WG/NETMAIL"));
        if (std::string(c.command) == "SEND")
            EXPECT_EQ(messageBytes(NEAR, "C:\\OUT\\A.ZIP", SEND_ATTRIBUTE, FIRST_SERIAL),
                      readFile("WG/NETMAIL/1.MSG"));
        else
            EXPECT_EQ(messageBytes(NEAR, "", TEXT_ATTRIBUTE, FIRST_SERIAL, "a"),
                      readFile("WG/NETMAIL/1.MSG"));
    }
}

// Attach subjects name exactly the file found.
TEST_F(SendTextE2e, NamesThatAnAttachCannotHoldAreRefused)
{
    makeDir("OUT");
    // The host allows blanks and backslashes in a name, so this is one file in OUT. Written as a
    // subject it would read as two paths, the second being the setup file, and a mailer that
    // splits the subject at blanks could act on that one.
    writeFile("OUT/a.zip C:\\WG\\SETUP.WG", "trap");
    // A raw carriage return in the name would break the console line, so the refusal is expected
    // to show it as a backslash and the letter r.
    writeFile("OUT/B\rC.ZIP", "cr");
    writeFile("OUT/GOOD.ZIP", "good");
    RunResult r = runFx({"SEND", "/R2:270/5", "/FC:\\OUT\\a.zip*", "/FC:\\OUT\\B*.ZIP",
                         "/FC:\\OUT\\GOOD.ZIP"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("SEND\n\nSending to 2:270/5 (using 2:270/17)\n"
              "  File: C:\\OUT\\a.zip*\n"
              "    C:\\OUT\\a.zip C:\\WG\\SETUP.WG: Name not allowed in a file attach\n"
              "  File: C:\\OUT\\B*.ZIP\n"
              "    C:\\OUT\\B\\rC.ZIP: Name not allowed in a file attach\n"
              "  File: C:\\OUT\\GOOD.ZIP\n"
              "    C:\\OUT\\GOOD.ZIP\n"
              "\nRescan semaphores updated\n",
              afterEcho(r.out));
    // The two refused names took no message number, so the file that was sent is 1.MSG.
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    EXPECT_NE(std::string::npos, readFile("WG/NETMAIL/1.MSG").find("C:\\OUT\\GOOD.ZIP"));

    // TEXT copies such a file; its subject is the /T text.
    clearNetmail();
    // The blank in this name would rule it out for SEND. TEXT accepts it, as the file's content
    // goes into the message and its name does not.
    writeFile("OUT/TWO WORDS.TXT", "text");
    RunResult text = runFx({"TEXT", "/R2:270/5", "/FC:\\OUT\\TWO*.TXT", "/Tnote"});
    EXPECT_EQ(0, text.exitCode);
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
}

}  // namespace send_text_e2e
