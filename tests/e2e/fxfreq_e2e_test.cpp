// fxfreq run as binkd runs it: an SRIF file, a request list, SETUP.WG's
// request files (or the variables of a node without one), and the response
// list, the log and the exit code it leaves.
#include "e2e/e2e_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "outbound/packet_format.h"

namespace fxfreq_e2e {

// The time is written out again in logLine, in LOG_HEADER and in the literal log lines and message
// date of the tests below, so a change here has to be made there too.
const char* const FROZEN_TIME = "2024-03-05 14:03:27";
// The line that opens a log: an empty line, then the day of FROZEN_TIME. Tests that compare a
// whole log expect it once, before the first entry, so they need a log that did not exist before
// the run.
const std::string LOG_HEADER = "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n";

// Builds a log entry as it stands in the file: logLine('?', "Request FIFO: not found") gives "?
// 14:03:27  Request FIFO: not found" and CR LF. As the line end is part of it, a search for the
// result also shows that nothing follows the text.
std::string logLine(char level, const std::string& text)
{
    return std::string(1, level) + " 14:03:27  " + text + "\r\n";
}

// Sets up a node whose folders differ in how a request may reach them, then plays binkd's part.
// FILES and MORE are the normal request directories, SECURE is the one for protected sessions, and
// ND and OUTSIDE can be reached through aliases alone. IN takes the request list, OUTB the SRIF
// file, the response list and the answer packets. A test calls freq() and then looks at
// response(), log() and the exit code; runs in one test add to the same log unless the test
// removes it.
class FxfreqTest : public FxTest {
protected:
    // Goes from the folders to the files in them, then to the lists that name them, and last to
    // the SETUP.WG that names the lists.
    void SetUp() override
    {
        // Has to come first: the helpers below work under `root`, and the standard SETUP.WG it
        // writes is replaced by writeConfig at the end.
        FxTest::SetUp();
        fakeTime = FROZEN_TIME;
        // The folders come before the files because writeFile does not create parents.
        for (const char* d : {"ND", "FILES", "FILES/SUB", "MORE", "SECURE", "OUTSIDE", "IN",
                              "OUTB"})
            makeDir(d);
        // A file holds "contents of " and its own path, so its size is 12 plus the length of the
        // path: FILES/REPORT.ZIP has 16 characters and 28 bytes. The byte counts expected in the
        // logs rest on this; renaming a file changes them.
        for (const char* f : {"ND/NODELIST.123", "ND/README.TXT", "ND/SECRET.TXT",
                              "FILES/REPORT.ZIP", "FILES/Mixed.Txt", "FILES/.hidden.zip",
                              "FILES/SUB/DEEP.ZIP", "MORE/REPORT.ZIP", "MORE/EXTRA.ZIP",
                              "SECURE/VIP.ZIP", "OUTSIDE/PRIVATE.TXT"})
            writeFile(f, std::string("contents of ") + f);
        // Two links that differ in where they lead: LINK.TXT leaves FILES and must not be sent,
        // CURRENT.ZIP stays below FILES and may be. The targets are relative to the folder of the
        // link.
        ASSERT_EQ(0, ::symlink("../OUTSIDE/PRIVATE.TXT", hostPath("FILES/LINK.TXT").c_str()));
        ASSERT_EQ(0, ::symlink("SUB/DEEP.ZIP", hostPath("FILES/CURRENT.ZIP").c_str()));
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // look-up that opened it that way would hang.
        ASSERT_EQ(0, ::mkfifo(hostPath("FILES/FIFO").c_str(), 0644));
        // The lines cover several files with a wildcard, a password after '!', an alias that names
        // no file, and a file outside the request directories.
        writeFile("WG/ALIAS.TXT",
                  "; request aliases\r\n"
                  "NODELIST C:\\ND\\NODELIST.* C:\\ND\\README.TXT\r\n"
                  "SECRET   C:\\ND\\SECRET.TXT !Sesame\r\n"
                  "NOTHING\r\n"
                  "OUTSIDE  C:\\OUTSIDE\\PRIVATE.TXT   ; an alias may name any file\r\n");
        // The order of the lines matters: R*.ZIP is expected to give the file in FILES before the
        // one in MORE. The two lines also differ in their slashes, and both forms have to work.
        writeFile("WG/DIRS.TXT", "C:\\FILES\r\nC:/MORE   ; more files\r\n");
        // SECURE stands alone here, which lets the tests show that a protected session uses this
        // list in place of the normal one, not in addition to it: REPORT.ZIP is not found there.
        writeFile("WG/SDIRS.TXT", "C:\\SECURE\r\n");
        ConfigSpec spec = standardConfig();
        spec.requestAlias = "C:\\WG\\ALIAS.TXT";
        spec.requestList = "C:\\WG\\DIRS.TXT";
        spec.secureRequestList = "C:\\WG\\SDIRS.TXT";
        writeConfig(spec);
    }

    // Writes the request list and an SRIF file as binkd does, and runs
    // fxfreq on them.
    RunResult freq(const std::string& requests, bool protectedSession,
                   const std::map<std::string, std::string>& env = {},
                   const std::vector<std::string>& unset = {})
    {
        // The request list and the SRIF file keep the same names from run to run and are
        // overwritten. The log is left alone, so a test that looks for a line of one particular
        // run removes the log first.
        writeFile("IN/9e86d07f.req", requests);
        writeFile("OUTB/139c0001.srf", srifText(protectedSession));
        // Without this, a run that writes no response list would leave the one of the run before
        // for response() to read.
        removeFile("OUTB/139c0001.rsp");
        // The frozen clock leaves the files' times as they are.
        std::map<std::string, std::string> withTimes = env;
        // Set by assignment, so it holds whatever `env` says, unlike the answer switch below.
        withTimes["NO_FAKE_STAT"] = "1";
        // emplace leaves a value alone that the test passed in `env`; the "0" is just the default
        // for tests that did not set `answers`.
        if (!answers)
            withTimes.emplace("FERROX_FREQ_ANSWER", "0");
        return runTool(FXFREQ_BINARY, {hostPath("OUTB/139c0001.srf")}, withTimes, unset);
    }

    // Names the files by host paths, not by paths on drive C:. The two AKAs are there to show
    // which one counts: the log and the answer netmail are expected to use the first, 2:5020/1.
    // The RemoteStatus line is what makes the session protected or not.
    std::string srifText(bool protectedSession) const
    {
        return "Sysop S n1\r\nAKA 2:5020/1@fidonet\r\nAKA 3:633/1@fidonet\r\nBaud 115200\r\n"
               "Time -1\r\nRequestList " + hostPath("IN/9e86d07f.req") + "\r\n"
               "ResponseList " + hostPath("OUTB/139c0001.rsp") + "\r\n"
               "RemoteStatus " + (protectedSession ? "PROTECTED" : "UNPROTECTED") + "\r\n"
               "SystemStatus LISTED\r\nCallerID 127.0.0.1\r\nSessionType OTHER\r\n";
    }

    // The response list with the root written as <root>.
    std::string response() { return rootAsTag(readFile("OUTB/139c0001.rsp")); }

    // Whether fxfreq writes its answer netmail; the tests of what is sent
    // leave it out.
    bool answers = false;
    // readFile fails the test when there is no log, so this also checks that one was written. Runs
    // that log elsewhere through FERROX_LOG read that file themselves.
    std::string log() { return rootAsTag(readFile("WG/WG.LOG")); }
};

// Covers the ways a name is matched (by alias, by pattern, without regard to case) next to the
// ways it is turned down. A form that could lead out of the directories is refused with its
// reason, while a hidden file, a FIFO and a folder that do exist are reported as not found.
TEST_F(FxfreqTest, LooksNamesUpAsSendDoesAndRefusesWhatCouldLeaveTheDirectories)
{
    // Fifteen requests; the response list and the log are expected in this same order, so a new
    // line here needs its place in both.
    RunResult r = freq("nodelist\r\n"
                       "R*.ZIP\r\n"
                       "mixed.TXT\r\n"
                       "CURRENT.ZIP\r\n"
                       "LINK.TXT\r\n"
                       "../OUTSIDE/PRIVATE.TXT\r\n"
                       "/etc/passwd\r\n"
                       "C:\\WG\\SETUP.WG\r\n"
                       "SUB\\DEEP.ZIP\r\n"
                       ".hidden.zip\r\n"
                       "FIFO\r\n"
                       "SUB\r\n"
                       "NOTHING\r\n"
                       "OUTSIDE\r\n"
                       "MISSING.ZIP\r\n",
                       false);
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The '+' before a path tells the mailer to keep the file after sending. CURRENT.ZIP is listed
    // under the name of the link, not under that of the file it leads to.
    EXPECT_EQ("+<root>/ND/NODELIST.123\n"
              "+<root>/ND/README.TXT\n"
              "+<root>/FILES/REPORT.ZIP\n"
              "+<root>/MORE/REPORT.ZIP\n"
              "+<root>/FILES/Mixed.Txt\n"
              "+<root>/FILES/CURRENT.ZIP\n"
              "+<root>/OUTSIDE/PRIVATE.TXT\n",
              response());
    // Works out the size from the path, as SetUp made the content: ND/NODELIST.123 has 15
    // characters, so 27 bytes. This does not hold for CURRENT.ZIP, whose bytes are those of
    // FILES/SUB/DEEP.ZIP (12 + 18 = 30); its line is written out below.
    const auto sent = [](const std::string& request, const std::string& file) {
        return logLine('+', "Request " + request + ": sent <root>/" + file + ", " +
                                std::to_string(12 + file.size()) + " bytes");
    };
    // Compares the whole log, so an extra line fails the test too. The totals follow from the
    // sizes: 27 + 25 + 28 + 27 + 27 + 30 + 31 = 195 bytes in 7 files. Five of the 15 requests send
    // something, two of them two files each, which leaves 10 that send nothing.
    EXPECT_EQ(LOG_HEADER + logLine('+', "File requests from 2:5020/1@fidonet, unprotected session") +
                  sent("nodelist", "ND/NODELIST.123") + sent("nodelist", "ND/README.TXT") +
                  sent("R*.ZIP", "FILES/REPORT.ZIP") + sent("R*.ZIP", "MORE/REPORT.ZIP") +
                  sent("mixed.TXT", "FILES/Mixed.Txt") +
                  logLine('+', "Request CURRENT.ZIP: sent <root>/FILES/CURRENT.ZIP, 30 bytes") +
                  logLine('?', "Request LINK.TXT: <root>/FILES/LINK.TXT not sent: it leads out of "
                               "the requestable directory") +
                  logLine('?', "Request ../OUTSIDE/PRIVATE.TXT: refused: it holds '..'") +
                  logLine('?', "Request /etc/passwd: refused: it is an absolute path") +
                  logLine('?', "Request C:\\WG\\SETUP.WG: refused: it names a drive") +
                  logLine('?', "Request SUB\\DEEP.ZIP: refused: it names a folder") +
                  logLine('?', "Request .hidden.zip: not found") +
                  logLine('?', "Request FIFO: not found") + logLine('?', "Request SUB: not found") +
                  logLine('?', "Request NOTHING: not found") +
                  sent("OUTSIDE", "OUTSIDE/PRIVATE.TXT") +
                  logLine('?', "Request MISSING.ZIP: not found") +
                  logLine('+', "Answered 15 requests: 7 files, 195 bytes; 10 requests send "
                               "nothing"),
              log());
    // The console shows what the log shows.
    EXPECT_NE(std::string::npos, r.out.find("Request LINK.TXT: ")) << r.out;
}

// The kind of session is judged before the password: in an unprotected one the right password gets
// the same refusal as none. In a protected one the password must match in case, and one given for
// a file that has none is an error, not something to ignore.
TEST_F(FxfreqTest, APasswordIsTakenOnlyForItsAliasAndOnlyInAProtectedSession)
{
    // `sent` is compared with the whole response list. `logged` has no line end; the loop adds it,
    // so the match runs to the end of the log line.
    struct Case {
        const char* request;
        bool protectedSession;
        const char* sent;    // the response list
        const char* logged;  // the request's log line
    };
    // "SECRET !" counts as a wrong password, not as a missing one, so its log line differs from
    // that of plain "SECRET". VIP.ZIP stands in SECURE and is sent when asked for plainly, yet
    // refused when a password comes with it.
    const Case cases[] = {
        {"SECRET !Sesame", true, "+<root>/ND/SECRET.TXT\n",
         "+ 14:03:27  Request SECRET !***: sent <root>/ND/SECRET.TXT, 25 bytes"},
        {"SECRET !sesame", true, "", "? 14:03:27  Request SECRET !***: wrong password"},
        {"SECRET !", true, "", "? 14:03:27  Request SECRET !***: wrong password"},
        {"SECRET", true, "", "? 14:03:27  Request SECRET: the file needs a password"},
        {"SECRET !Sesame", false, "",
         "? 14:03:27  Request SECRET !***: a password is taken only in a session with a session "
         "password"},
        {"SECRET", false, "",
         "? 14:03:27  Request SECRET: a password is taken only in a session with a session "
         "password"},
        {"VIP.ZIP !Sesame", true, "",
         "? 14:03:27  Request VIP.ZIP !***: no file of that name takes a password"},
        // A protected session uses the secure list of directories and,
        // SETUP.WG naming no secure alias file, the normal one.
        {"VIP.ZIP", true, "+<root>/SECURE/VIP.ZIP\n",
         "+ 14:03:27  Request VIP.ZIP: sent <root>/SECURE/VIP.ZIP, 26 bytes"},
        {"REPORT.ZIP", true, "", "? 14:03:27  Request REPORT.ZIP: not found"},
        {"VIP.ZIP", false, "", "? 14:03:27  Request VIP.ZIP: not found"},
    };
    for (const Case& c : cases) {
        // With the log of the case before still there, a line could be found that this run did not
        // write.
        removeFile("WG/WG.LOG");
        RunResult r = freq(std::string(c.request) + "\r\n", c.protectedSession);
        EXPECT_EQ(0, r.exitCode) << c.request;
        EXPECT_EQ(c.sent, response()) << c.request << (c.protectedSession ? " protected" : "");
        EXPECT_NE(std::string::npos, log().find(std::string(c.logged) + "\r\n"))
            << c.request << (c.protectedSession ? " protected" : "") << "\n" << log();
        // The password itself is never written down.
        EXPECT_EQ(std::string::npos, log().find("esame")) << log();
    }
}

// '+' and a time asks for a file newer than that time, '-' for an older one, both in seconds since
// 1970. The two dated files lie 100 seconds apart, so the tests can ask at and between their
// times.
TEST_F(FxfreqTest, AnUpdateRequestSendsOnlyANewerOrAnOlderFile)
{
    writeFile("FILES/NEW.TXT", "newer");
    writeFile("FILES/OLD.TXT", "older");
    writeFile("FILES/PLAIN.TXT", "plain");
    // The times are set after the files are written, since writing would change them again.
    setMtime("FILES/NEW.TXT", 2023, 11, 14, 22, 15, 0);  // 1700000100
    setMtime("FILES/OLD.TXT", 2023, 11, 14, 22, 13, 20);  // 1700000000
    // OLD.TXT is exactly as old as the time in its '+' request and is still not sent: equal is not
    // newer. 1700000050 lies between the two files, so the '-' requests send OLD.TXT and hold back
    // NEW.TXT.
    RunResult r = freq("NEW.TXT +1700000000\r\n"
                       "OLD.TXT +1700000000\r\n"
                       "OLD.TXT -1700000050\r\n"
                       "NEW.TXT -1700000050\r\n"
                       "PLAIN.TXT +SOON\r\n",
                       false);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("+<root>/FILES/NEW.TXT\n+<root>/FILES/OLD.TXT\n+<root>/FILES/PLAIN.TXT\n",
              response());
    // PLAIN.TXT gets two log lines, one for the update part that is dropped and one for the file,
    // but counts as one request in the total.
    EXPECT_EQ(LOG_HEADER + logLine('+', "File requests from 2:5020/1@fidonet, unprotected session") +
                  logLine('+', "Request NEW.TXT +1700000000: sent <root>/FILES/NEW.TXT, 5 bytes") +
                  logLine('?', "Request OLD.TXT +1700000000: <root>/FILES/OLD.TXT not sent: not "
                               "newer than the requester's copy") +
                  logLine('+', "Request OLD.TXT -1700000050: sent <root>/FILES/OLD.TXT, 5 bytes") +
                  logLine('?', "Request NEW.TXT -1700000050: <root>/FILES/NEW.TXT not sent: not "
                               "older than the time asked for") +
                  logLine('-', "Request PLAIN.TXT: the update part is no time; taken as a plain "
                               "request") +
                  logLine('+', "Request PLAIN.TXT: sent <root>/FILES/PLAIN.TXT, 5 bytes") +
                  logLine('+', "Answered 5 requests: 3 files, 15 bytes; 2 requests send nothing"),
              log());
}

// The two limits act differently. A file that would exceed the bytes is passed over and the
// requests after it are still tried; once the number of files is reached, the remaining requests
// are not even looked up.
TEST_F(FxfreqTest, TheLimitsCountFilesAndBytesInRequestOrder)
{
    // The sizes are chosen for the limit of 10 bytes: A brings the sum to 4, B would make it 12
    // and is left out, C makes it 8 and fits.
    writeFile("FILES/A.BIN", "1234");
    writeFile("FILES/B.BIN", "12345678");
    writeFile("FILES/C.BIN", "1234");
    const std::string list = "A.BIN\r\nB.BIN\r\nC.BIN\r\nA.BIN\r\n";
    {
        SCOPED_TRACE("bytes: B does not fit after A, C still does");
        RunResult r = freq(list, false, {{"FERROX_FREQ_BYTES", "10"}});
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("+<root>/FILES/A.BIN\n+<root>/FILES/C.BIN\n", response());
        EXPECT_NE(std::string::npos,
                  log().find(logLine('?', "Request B.BIN: <root>/FILES/B.BIN not sent: over the "
                                          "session's limit of bytes")))
            << log();
        // The list asks for A.BIN a second time at its end. It is logged with '-' and not listed
        // again.
        EXPECT_NE(std::string::npos,
                  log().find(logLine('-', "Request A.BIN: <root>/FILES/A.BIN sent for an earlier "
                                          "request")));
    }
    {
        SCOPED_TRACE("files: once two are chosen, no request is looked up");
        // The log still holds the lines of the first block, which asked for the same names.
        removeFile("WG/WG.LOG");
        RunResult r = freq(list, false, {{"FERROX_FREQ_FILES", "2"}});
        EXPECT_EQ("+<root>/FILES/A.BIN\n+<root>/FILES/B.BIN\n", response());
        // C.BIN would fit the bytes, but A and B already make two files. The message names both
        // limits, and as only the number of files was set, the bytes shown are the default.
        EXPECT_NE(std::string::npos,
                  log().find(logLine('?', "Request C.BIN: not looked up: the session's 2 files or "
                                          "104857600 bytes are reached")))
            << log();
    }
    {
        SCOPED_TRACE("files: a pattern's files past the limit");
        removeFile("WG/WG.LOG");
        // Three files match and one is allowed, so two are reported as left out. Which one is sent
        // is not checked, so the test does not depend on the order in which the folder is read.
        RunResult r = freq("*.BIN\r\n", false, {{"FERROX_FREQ_FILES", "1"}});
        const std::string sent = response();
        EXPECT_EQ(1, std::count(sent.begin(), sent.end(), '\n')) << sent;
        EXPECT_NE(std::string::npos,
                  log().find(logLine('?', "Request *.BIN: 2 more files not sent: over the "
                                          "session's limit of 1 files")))
            << log();
    }
    {
        SCOPED_TRACE("a limit that is no number keeps its default");
        removeFile("WG/WG.LOG");
        // A value that cannot be used does not stop the run: the default of 50 applies and the log
        // says so.
        RunResult r = freq("A.BIN\r\n", false, {{"FERROX_FREQ_FILES", "many"}});
        EXPECT_EQ("+<root>/FILES/A.BIN\n", response());
        EXPECT_NE(std::string::npos,
                  log().find(logLine('?', "FERROX_FREQ_FILES is no number of 18 digits or fewer "
                                          "(\"many\"): 50 taken")))
            << log();
    }
    {
        SCOPED_TRACE("no files at all");
        // Zero is a valid limit, unlike "many" above: it sends nothing instead of falling back to
        // the default.
        RunResult r = freq("A.BIN\r\n", false, {{"FERROX_FREQ_FILES", "0"}});
        EXPECT_EQ("", response());
    }
}

TEST_F(FxfreqTest, OnlyAnSrifFileThatCannotBeReadFailsTheRun)
{
    {
        SCOPED_TRACE("no SRIF file");
        RunResult r = runTool(FXFREQ_BINARY, {hostPath("OUTB/none.srf")});
        EXPECT_EQ(1, r.exitCode);
        // SETUP.WG is read even though the SRIF file is not there, so the reason reaches the
        // normal log.
        EXPECT_NE(std::string::npos,
                  log().find(logLine('!', "SRIF file <root>/OUTB/none.srf: No such file or "
                                          "directory")))
            << log();
    }
    {
        SCOPED_TRACE("a FIFO in its place is refused at once");
        ASSERT_EQ(0, ::mkfifo(hostPath("OUTB/fifo.srf").c_str(), 0644));
        // The test itself has no time limit for this: if fxfreq waited for a writer, the run would
        // not come back.
        RunResult r = runTool(FXFREQ_BINARY, {hostPath("OUTB/fifo.srf")});
        EXPECT_EQ(1, r.exitCode);
    }
    {
        SCOPED_TRACE("no ResponseList: nothing can be written");
        writeFile("OUTB/139c0001.srf", "AKA 2:5020/1@fidonet\r\nRequestList /x.req\r\n");
        removeFile("OUTB/139c0001.rsp");
        RunResult r = runTool(FXFREQ_BINARY, {hostPath("OUTB/139c0001.srf")});
        EXPECT_EQ(0, r.exitCode);
        // Listing the folder shows that no response list or other file was made under any name.
        // fifo.srf is left from the block before.
        EXPECT_EQ((std::vector<std::string>{"139c0001.srf", "fifo.srf"}), listDir("OUTB"));
    }
    {
        SCOPED_TRACE("no RequestList, no RemoteStatus, no AKA: an empty answer");
        writeFile("OUTB/139c0001.srf", "ResponseList " + hostPath("OUTB/139c0001.rsp") + "\r\n");
        removeFile("WG/WG.LOG");
        RunResult r = runTool(FXFREQ_BINARY, {hostPath("OUTB/139c0001.srf")});
        EXPECT_EQ(0, r.exitCode);
        // An empty answer is a response list with nothing in it, not a missing one: readFile would
        // fail the test if the file were not there.
        EXPECT_EQ("", response());
        // Without a RemoteStatus line the session counts as unprotected, the stricter of the two
        // for aliases with a password.
        EXPECT_EQ(LOG_HEADER + logLine('+', "File requests from an unnamed caller, unprotected "
                                            "session") +
                      logLine('?', "SRIF file <root>/OUTB/139c0001.srf names no RequestList: "
                                   "nothing is sent"),
                  log());
    }
    {
        SCOPED_TRACE("the command line");
        // One argument, the SRIF file, is what fxfreq takes; none, two or an unknown option is a
        // usage error.
        EXPECT_EQ(2, runTool(FXFREQ_BINARY, {}).exitCode);
        EXPECT_EQ(2, runTool(FXFREQ_BINARY, {"a", "b"}).exitCode);
        EXPECT_EQ(2, runTool(FXFREQ_BINARY, {"--bogus"}).exitCode);
        RunResult help = runTool(FXFREQ_BINARY, {"--help"});
        EXPECT_EQ(0, help.exitCode);
        EXPECT_NE(std::string::npos, help.out.find("exec \"fxfreq *S\" *.req"));
        EXPECT_EQ("fxfreq 3.00\n", runTool(FXFREQ_BINARY, {"--version"}).out);
    }
}

// The request list comes from the caller, so its kind, its number of lines and its size are each
// bounded. None of these limits fails the run: what was read before the limit is still answered.
TEST_F(FxfreqTest, AnyRequestListEndsInBoundedWork)
{
    {
        SCOPED_TRACE("a FIFO is refused, and the answer is empty");
        removeFile("IN/9e86d07f.req");
        ASSERT_EQ(0, ::mkfifo(hostPath("IN/fifo.req").c_str(), 0644));
        std::string srif = srifText(false);
        // 12 is the length of "9e86d07f.req"; the folder part of the path stays as it is.
        srif.replace(srif.find("9e86d07f.req"), 12, "fifo.req");
        writeFile("OUTB/139c0001.srf", srif);
        RunResult r = runTool(FXFREQ_BINARY, {hostPath("OUTB/139c0001.srf")});
        // Here the run succeeds with an empty answer, whereas a FIFO in place of the SRIF file
        // gives exit code 1.
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("", response());
        EXPECT_NE(std::string::npos,
                  log().find(logLine('?', "Request list <root>/IN/fifo.req: not a regular file")))
            << log();
    }
    {
        SCOPED_TRACE("10000 lines: the first 1000 are answered");
        std::string list;
        // The last line names a file that exists, so a look-up that went on to the end would show
        // in the response list.
        for (int i = 0; i < 10000; ++i)
            list += (i == 9999 ? "REPORT.ZIP" : "MISSING" + std::to_string(i) + ".ZIP") + "\r\n";
        // With this line in front the list has 10001 requests. The 1000 answered are EXTRA.ZIP and
        // MISSING0 to MISSING998, and 9001 are left over.
        list = "EXTRA.ZIP\r\n" + list;
        removeFile("WG/WG.LOG");
        RunResult r = freq(list, false);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("+<root>/MORE/EXTRA.ZIP\n", response());
        EXPECT_NE(std::string::npos,
                  log().find(logLine('?', "Request list <root>/IN/9e86d07f.req: 9001 more "
                                          "requests not answered (at most 1000 a session)")))
            << log().substr(0, 2000);
        // The two checks stand on either side of the limit: MISSING998 is the 1000th request and
        // MISSING999 the first one not answered.
        EXPECT_NE(std::string::npos, log().find("Request MISSING998.ZIP: not found"));
        EXPECT_EQ(std::string::npos, log().find("Request MISSING999.ZIP"));
    }
    {
        SCOPED_TRACE("a list beyond 1 MiB is read to its first MiB, in whole lines");
        // The long line of blanks runs across the 1048576-byte limit, so the cut falls inside a
        // line. The whole line before it is still answered.
        std::string list = "EXTRA.ZIP\r\n" + std::string(2 * 1024 * 1024, ' ') + "\r\nVIP.ZIP\r\n";
        removeFile("WG/WG.LOG");
        RunResult r = freq(list, false);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("+<root>/MORE/EXTRA.ZIP\n", response());
        EXPECT_NE(std::string::npos,
                  log().find(logLine('?', "Request list <root>/IN/9e86d07f.req: only its first "
                                          "1048576 bytes are read")));
    }
}

// On a node without SETUP.WG the variables take its place, with host paths in the files they name
// and plain LF line ends.
TEST_F(FxfreqTest, WithoutSetupWgTheVariablesNameTheRequestFilesAndTheLog)
{
    writeFile("ALIAS.LST", "OUTSIDE " + hostPath("OUTSIDE/PRIVATE.TXT") + "\n");
    writeFile("DIRS.LST", hostPath("MORE") + "\n");
    removeFile("WG/SETUP.WG");
    const std::map<std::string, std::string> env = {
        {"FERROX_REQUEST_ALIAS", hostPath("ALIAS.LST")},
        {"FERROX_REQUEST_DIRS", hostPath("DIRS.LST")},
        {"FERROX_LOG", hostPath("fxfreq.log")},
    };
    // A node without SETUP.WG maps no drive: C is the host's root.
    const std::vector<std::string> unset = {"WHARFGATE", "FERROX_DRIVE_C"};
    // The variables set here name no separate secure lists, and both kinds of session get the same
    // files. REPORT.ZIP comes from MORE alone, as FILES is not in DIRS.LST.
    for (bool protectedSession : {false, true}) {
        removeFile("fxfreq.log");
        RunResult r = freq("OUTSIDE\r\nEXTRA.ZIP\r\nREPORT.ZIP\r\n", protectedSession, env, unset);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_EQ("+<root>/OUTSIDE/PRIVATE.TXT\n+<root>/MORE/EXTRA.ZIP\n+<root>/MORE/REPORT.ZIP\n",
                  response());
        std::string logged = rootAsTag(readFile("fxfreq.log"));
        EXPECT_NE(std::string::npos,
                  logged.find(logLine('+', "Request EXTRA.ZIP: sent <root>/MORE/EXTRA.ZIP, 26 "
                                           "bytes")))
            << logged;
        // The log goes to the place FERROX_LOG names, and none appears where SETUP.WG would have
        // put it.
        EXPECT_FALSE(exists("WG/WG.LOG"));
    }
    {
        SCOPED_TRACE("FERROX_LOG_LEVELS chooses what is logged");
        removeFile("fxfreq.log");
        std::map<std::string, std::string> quiet = env;
        quiet["FERROX_LOG_LEVELS"] = "0002";
        // One request that sends a file and one that finds nothing: with this setting the '?' line
        // is written while the '+' lines for the session and the sent file are left out. The
        // header stands in either case.
        freq("OUTSIDE\r\nNONE.ZIP\r\n", false, quiet, unset);
        EXPECT_EQ(LOG_HEADER + logLine('?', "Request NONE.ZIP: not found"),
                  readFile("fxfreq.log"));
    }
    {
        SCOPED_TRACE("with none of them, nothing is found and the log says why");
        // FERROX_LOG is not set either, so the reason is looked for on the console.
        RunResult r = freq("EXTRA.ZIP\r\n", false, {}, unset);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("", response());
        EXPECT_NE(std::string::npos,
                  r.out.find("No request alias file and no list of requestable directories: "
                             "neither SETUP.WG nor FERROX_REQUEST_ALIAS or FERROX_REQUEST_DIRS "
                             "names one"))
            << r.out;
    }
}

// A damaged SETUP.WG is not treated like a missing one: fxfreq does not go on to look for request
// files by other means. EXTRA.ZIP could otherwise be sent, and the caller gets an empty answer
// instead.
TEST_F(FxfreqTest, ASetupWgThatCannotBeUsedSendsNothing)
{
    writeConfigBytes("too short");
    // The place of the log would come from SETUP.WG, which cannot be used here, so FERROX_LOG has
    // to give it.
    RunResult r = freq("EXTRA.ZIP\r\n", false, {{"FERROX_LOG", hostPath("fxfreq.log")}});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("", response());
    EXPECT_EQ(LOG_HEADER + logLine('+', "File requests from 2:5020/1@fidonet, unprotected session") +
                  logLine('!', "SETUP.WG: C:\\WG\\SETUP.WG (<root>/WG/SETUP.WG): shorter than a "
                               "configuration file; nothing is sent"),
              rootAsTag(readFile("fxfreq.log")));
}


// The doctor reads binkd's configuration and the same settings as fxfreq, and reports both. The
// three blocks change the exec line and the source of the request files; the second removes
// SDIRS.TXT and the third SETUP.WG, so they cannot change places freely.
TEST_F(FxfreqTest, TheDoctorSaysWhetherBinkdRunsARequestProcessorAndWhatFxfreqReads)
{
    makeDir("BINKD/outb");
    const std::string conf = hostPath("BINKD/binkd.conf");
    const std::string base = "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                             "address 2:270/17@fidonet\n";
    const std::map<std::string, std::string> env = {{"FERROX_BINKD", conf}};
    {
        SCOPED_TRACE("no exec line for .req files");
        // There is an exec line, but for .pkt files, and it must not be taken for a request
        // processor.
        writeFile("BINKD/binkd.conf", base + "exec \"/bin/true *S\" *.pkt\n");
        RunResult r = runTool(FXSETUP_BINARY, {"doctor"}, env);
        EXPECT_EQ(0, r.exitCode) << r.out;
        const std::string out = rootAsTag(r.out);
        // One search for the whole section checks the order and the spacing of its lines as well.
        // The secure alias is shown as the normal one because SETUP.WG names none, which is also
        // how fxfreq treats it.
        EXPECT_NE(std::string::npos,
                  out.find("\nFile requests (fxfreq, with this environment)\n"
                           "  exec line             none for .req files\n"
                           "  request files         from SETUP.WG\n"
                           "  request alias         C:\\WG\\ALIAS.TXT -> <root>/WG/ALIAS.TXT, "
                           "readable\n"
                           "  request dirs          C:\\WG\\DIRS.TXT -> <root>/WG/DIRS.TXT, "
                           "readable\n"
                           "  secure alias          the normal one\n"
                           "  secure dirs           C:\\WG\\SDIRS.TXT -> <root>/WG/SDIRS.TXT, "
                           "readable\n"
                           "  log                   C:\\WG\\WG.LOG\n"
                           "  limits                50 files, 104857600 bytes a session\n"))
            << out;
        EXPECT_NE(std::string::npos,
                  out.find("warning: binkd runs no request processor, so no file request to this "
                           "node is answered: add the line exec \"fxfreq *S\" *.req to <root>/"
                           "BINKD/binkd.conf\n"))
            << out;
    }
    {
        SCOPED_TRACE("an exec line in an included file; a list fxfreq cannot read");
        writeFile("BINKD/binkd.conf", base + "include " + hostPath("BINKD/exec.inc") + "\n");
        writeFile("BINKD/exec.inc", "# requests\nexec \"/usr/bin/fxfreq *S\" *.pkt *.REQ\n");
        removeFile("WG/SDIRS.TXT");
        RunResult r = runTool(FXSETUP_BINARY, {"doctor"}, env);
        const std::string out = rootAsTag(r.out);
        EXPECT_NE(std::string::npos,
                  out.find("  exec line             <root>/BINKD/exec.inc line 2: exec "
                           "\"/usr/bin/fxfreq *S\" *.REQ\n"))
            << out;
        EXPECT_EQ(std::string::npos, out.find("binkd runs no request processor")) << out;
        EXPECT_NE(std::string::npos,
                  out.find("warning: fxfreq cannot read secure dirs <root>/WG/SDIRS.TXT (No such "
                           "file or directory): requests find nothing there\n"))
            << out;
    }
    {
        SCOPED_TRACE("no SETUP.WG: the variables");
        writeFile("BINKD/binkd.conf", base + "exec \"fxfreq *S\" *.req\n");
        removeFile("WG/SETUP.WG");
        RunResult r = runTool(FXSETUP_BINARY, {"doctor"},
                              {{"FERROX_BINKD", conf},
                               {"FERROX_REQUEST_DIRS", hostPath("WG/DIRS.TXT")},
                               {"FERROX_FREQ_FILES", "5"}},
                              {"WHARFGATE", "FERROX_DRIVE_C"});
        const std::string out = rootAsTag(r.out);
        // With no drive mapped, C: is the host's root, so a host path /tmp/t/WG/DIRS.TXT is
        // reported as C:\tmp\t\WG\DIRS.TXT. rootAsTag looks for the root written with '/', so this
        // form keeps the full path and has to be built here.
        std::string onDriveC = "C:" + hostPath("WG/DIRS.TXT");
        std::replace(onDriveC.begin(), onDriveC.end(), '/', '\\');
        EXPECT_NE(std::string::npos,
                  out.find("  request files         from FERROX_REQUEST_ALIAS and "
                           "FERROX_REQUEST_DIRS (no SETUP.WG)\n"
                           "  request alias         none\n"
                           "  request dirs          " + onDriveC +
                           " -> <root>/WG/DIRS.TXT, readable\n"))
            << out;
        EXPECT_NE(std::string::npos, out.find("  limits                5 files, 104857600 bytes"))
            << out;
    }
}

// Takes the exec line apart: whether it passes *S, and whether the program it names exists, can be
// run and is found on PATH. Every line used here is for .req files and names fxfreq, so the
// reports of a missing or different request processor must not appear.
TEST_F(FxfreqTest, TheDoctorChecksTheProgramAndTheSrifOfTheExecLine)
{
    makeDir("BINKD/outb");
    makeDir("BIN");
    const std::string conf = hostPath("BINKD/binkd.conf");
    const std::string base = "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                             "address 2:270/17@fidonet\n";
    const std::string fxfreq = FXFREQ_BINARY;
    // Has the right name but cannot be executed. The fifth case names it by its full path and
    // expects "Permission denied"; the last finds its folder on PATH and expects it to be passed
    // over.
    writeFile("BIN/fxfreq", "#!/bin/sh\n");
    const std::string notRunnable = hostPath("BIN/fxfreq");
    struct Case {
        std::string exec;
        std::string path;     // PATH for the doctor
        std::string finding;  // "" when the line is sound
    };
    // In the second case fxfreq stands behind "env" and a variable, and still has to be recognised
    // and looked up on PATH, which for that reason holds the folder of the built program.
    const Case cases[] = {
        {"exec \"" + fxfreq + " *S\" *.req", "/usr/bin:/bin", ""},
        {"exec \"env FERROX_FREQ_FILES=5 fxfreq *S\" *.req", std::filesystem::path(fxfreq).parent_path().string() + ":/bin", ""},
        {"exec \"" + fxfreq + "\" *.req", "/usr/bin:/bin",
         "warning: binkd's exec line runs \"" + fxfreq + "\" without *S, so fxfreq is given no "
         "SRIF file and answers nothing: write exec \"fxfreq *S\" *.req"},
        {"exec \"" + hostPath("nowhere/fxfreq") + " *S\" *.req", "/usr/bin:/bin",
         "warning: binkd's exec line runs <root>/nowhere/fxfreq, which does not exist: no file "
         "request is answered"},
        {"exec \"" + notRunnable + " *S\" *.req", "/usr/bin:/bin",
         "warning: binkd's exec line runs <root>/BIN/fxfreq, which cannot be run (Permission "
         "denied): no file request is answered"},
        {"exec \"fxfreq *S\" *.req", hostPath("BIN") + ":/nonexistent",
         "warning: binkd's exec line runs fxfreq, which is on no folder of this PATH: give its "
         "full path in the exec line (binkd runs it with its own PATH)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        writeFile("BINKD/binkd.conf", base + c.exec + "\n");
        // The PATH of the case replaces the one of the test run. Starting the doctor does not
        // depend on it, as its own path is given.
        RunResult r = runTool(FXSETUP_BINARY, {"doctor"},
                              {{"FERROX_BINKD", conf}, {"PATH", c.path}});
        const std::string out = rootAsTag(r.out);
        EXPECT_EQ(std::string::npos, out.find("binkd runs no request processor")) << out;
        EXPECT_EQ(std::string::npos, out.find("not with fxfreq")) << out;
        // The findings in the table share the words "binkd's exec line runs", so their absence
        // shows that a sound line drew none of them.
        if (c.finding.empty())
            EXPECT_EQ(std::string::npos, out.find("binkd's exec line runs")) << out;
        else
            EXPECT_NE(std::string::npos, out.find(c.finding + "\n")) << out;
    }
}


// The packets in the outbound folder of the response list.
std::vector<std::string> packetsIn(const std::vector<std::string>& names)
{
    std::vector<std::string> packets;
    // Takes names of eight characters and a lower-case ".pkt". The length is tested first because
    // compare throws when its start lies beyond the end of the string.
    for (const std::string& name : names)
        if (name.size() == 12 && name.compare(8, 4, ".pkt") == 0)
            packets.push_back(name);
    return packets;
}

// Follows one answer from the response list to the packed message. What the caller reads is
// shorter than the log: no folders, and SECRET without any sign of the password that came with it.
TEST_F(FxfreqTest, TheAnswerNetmailTellsTheCallerWhatWasNotSentAndWhy)
{
    answers = true;
    // REPORT.ZIP matches a file of 28 bytes in FILES and one of 27 in MORE. With a limit of 30 the
    // first is sent and the second is not, which with the three other requests makes the four
    // entries of the answer.
    RunResult r = freq("REPORT.ZIP\r\n"
                       "../OUTSIDE/PRIVATE.TXT\r\n"
                       "SECRET !Sesame\r\n"
                       "MISSING.ZIP +1700000000\r\n",
                       false, {{"FERROX_FREQ_BYTES", "30"}});
    EXPECT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> packets = packetsIn(listDir("OUTB"));
    ASSERT_EQ(1u, packets.size()) << r.out;
    // The answer goes in this session and is gone at its end, sent or not.
    EXPECT_EQ("+<root>/FILES/REPORT.ZIP\n-<root>/OUTB/" + packets[0] + "\n", response());
    EXPECT_NE(std::string::npos,
              log().find(logLine('+', "Answer netmail to 2:5020/1, from 2:270/17, on 4 requests "
                                      "and files not sent: <root>/OUTB/" + packets[0])))
        << log();

    DecodedPacket packet = decodePacket(readFile("OUTB/" + packets[0]));
    ASSERT_TRUE(packet.whole) << packet.damage;
    EXPECT_EQ(270, packet.header.origNet);
    EXPECT_EQ(17, packet.header.origNode);
    EXPECT_EQ(5020, packet.header.destNet);
    EXPECT_EQ(1, packet.header.destNode);
    ASSERT_EQ(1u, packet.messages.size());
    const PackedMessage& m = packet.messages[0];
    EXPECT_EQ("S n1", m.toName);  // the SRIF file's Sysop
    EXPECT_EQ("Ferrox 3.00 (OS/2)", m.fromName);
    EXPECT_EQ("Your file request", m.subject);
    EXPECT_EQ("05 Mar 24  14:03:27", m.dateTime);
    // Position 0, not just anywhere: the MSGID line must open the text. Its serial is left out of
    // the comparison.
    EXPECT_EQ(0u, m.text.find("\x01MSGID: 2:270/17 ")) << m.text;
    EXPECT_NE(std::string::npos, m.text.find("\x01INTL 2:5020/1 2:270/17\r")) << m.text;
    EXPECT_NE(std::string::npos, m.text.find("\x01PID: Ferrox-OS2 3\r")) << m.text;
    // Control lines start with the byte 0x01, so the last such byte marks the last of them, and
    // the readable text starts after its CR.
    const std::string body = m.text.substr(m.text.rfind('\x01'));
    // The last control line is copied from the message itself, so it always matches here; what
    // follows it is compared exactly. The total at the end counts the requested file alone, not
    // the packet.
    EXPECT_EQ(body.substr(0, body.find('\r') + 1) +
                  "Of what you requested from 2:270/17 in this session, this is not sent:\r\r"
                  // The file's name only: the requester learns nothing of our folders.
                  "  REPORT.ZIP: REPORT.ZIP not sent: over the session's limit of bytes\r"
                  "  ../OUTSIDE/PRIVATE.TXT: refused: it holds '..'\r"
                  "  SECRET: a password is taken only in a session with a session password\r"
                  "  MISSING.ZIP +1700000000: not found\r"
                  "\rThis session sends you 1 files, 28 bytes.\r",
              body)
        << body;
    // The serial is fx's, from its state file.
    EXPECT_TRUE(exists("WG/FXMSGID.DAT"));
}

// A caller's tosser checks the packet password of its link and refuses a
// packet without it: the answer carries the one binkd has for the caller's
// first AKA, as fx's packets do, and no console or log line names it.
TEST_F(FxfreqTest, TheAnswerCarriesThePacketPasswordBinkdHasForTheCaller)
{
    answers = true;
    // `linkLines` goes at the end of binkd.conf, with <root> standing for the drive's host folder;
    // `password` is what the packet header must then hold.
    struct Case {
        const char* name;
        std::string linkLines;
        std::string password;
    };
    // In a node line the session password comes first and the packet password after the comma.
    // Without a comma the session password is used, while ",-" means none at all and does not fall
    // back to it. The header has room for 8 characters, so "PkTpW12345" becomes "PkTpW123".
    const std::vector<Case> cases = {
        {"a node line's packet password", "node 2:5020/1@fidonet 127.0.0.1 SeSs,PkTpW\n", "PkTpW"},
        {"the session password stands for it", "node 2:5020/1@fidonet 127.0.0.1 SeSs\n", "SeSs"},
        {"cut to 8", "node 2:5020/1@fidonet 127.0.0.1 SeSs,PkTpW12345\n", "PkTpW123"},
        {"none given", "node 2:5020/1@fidonet 127.0.0.1 SeSs,-\n", ""},
        {"from the passwords file", "node 2:5020/1@fidonet 127.0.0.1 -\n"
                                    "passwords <root>/BINKD/passwords\n", "FiLePw"},
        {"another node's password is not the caller's", "node 2:5020/9@fidonet - SeSs\n", ""},
    };
    makeDir("BINKD");
    writeFile("BINKD/passwords", "2:5020/1@fidonet SeSs,FiLePw\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The packet of the case before would otherwise be counted and perhaps decoded in place of
        // the new one.
        for (const std::string& name : packetsIn(listDir("OUTB")))
            removeFile("OUTB/" + name);
        std::string lines = c.linkLines;
        if (size_t at = lines.find("<root>"); at != std::string::npos)
            lines.replace(at, 6, hostPath(""));
        writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("OUTB") + " 2\n"
                                      "address 2:270/17@fidonet\n" + lines);
        // A request that finds nothing, because an answer is written only when something was not
        // sent.
        RunResult r = freq("MISSING.ZIP\r\n", true,
                           {{"FERROX_BINKD", hostPath("BINKD/binkd.conf")}});
        EXPECT_EQ(0, r.exitCode) << r.err;
        std::vector<std::string> packets = packetsIn(listDir("OUTB"));
        ASSERT_EQ(1u, packets.size()) << r.out;
        DecodedPacket packet = decodePacket(readFile("OUTB/" + packets[0]));
        ASSERT_TRUE(packet.whole) << packet.damage;
        EXPECT_EQ(c.password, packet.header.password);
        // The log is not removed between the cases, so this searches the lines of the earlier runs
        // again as well. "PkTpW" also covers the longer password that is cut.
        for (const char* secret : {"PkTpW", "FiLePw", "SeSs"}) {
            EXPECT_EQ(std::string::npos, (r.out + r.err).find(secret)) << r.out << r.err;
            EXPECT_EQ(std::string::npos, log().find(secret)) << log();
        }
    }
}

TEST_F(FxfreqTest, NoAnswerWhenAllIsSentOrWhenNoneIsWanted)
{
    answers = true;
    // Both files of that name are sent, so there is nothing to tell the caller.
    freq("REPORT.ZIP\r\n", false);
    EXPECT_EQ(std::vector<std::string>{}, packetsIn(listDir("OUTB")));
    EXPECT_EQ("+<root>/FILES/REPORT.ZIP\n+<root>/MORE/REPORT.ZIP\n", response());

    // The same request without the variable would give an answer, as the last block's not-found
    // names do.
    freq("MISSING.ZIP\r\n", false, {{"FERROX_FREQ_ANSWER", "0"}});
    EXPECT_EQ(std::vector<std::string>{}, packetsIn(listDir("OUTB")));
    EXPECT_EQ("", response());

    {
        SCOPED_TRACE("a thousand names not found: the first hundred are named");
        std::string list;
        for (int i = 0; i < 1000; ++i)
            list += "NONE" + std::to_string(i) + "\r\n";
        freq(list, false);
        std::vector<std::string> packets = packetsIn(listDir("OUTB"));
        ASSERT_EQ(1u, packets.size());
        DecodedPacket packet = decodePacket(readFile("OUTB/" + packets[0]));
        ASSERT_EQ(1u, packet.messages.size());
        const std::string& text = packet.messages[0].text;
        // The names count from 0, so the hundredth is NONE99 and 1000 - 100 = 900 are summed up in
        // one line.
        EXPECT_NE(std::string::npos, text.find("  NONE99: not found\r  ... and 900 more\r"))
            << text;
        EXPECT_EQ(std::string::npos, text.find("NONE100:"));
    }
    {
        SCOPED_TRACE("without SETUP.WG and FERROX_BINKD no address of ours is known");
        // The packet of the block above has to go, or the check for an empty list would find it.
        // Indexing with [0] relies on that block having ended with exactly one packet.
        removeFile("OUTB/" + packetsIn(listDir("OUTB"))[0]);
        writeFile("DIRS.LST", hostPath("MORE") + "\n");
        // SETUP.WG is still on the disk; without WHARFGATE fxfreq does not find it, and so has no
        // address to send from. The request lists come from the variables, so the missing address
        // is the one thing that stops the answer.
        freq("NONE.ZIP\r\n", false,
             {{"FERROX_REQUEST_DIRS", hostPath("DIRS.LST")}, {"FERROX_LOG", hostPath("f.log")}},
             {"WHARFGATE", "FERROX_DRIVE_C"});
        EXPECT_EQ(std::vector<std::string>{}, packetsIn(listDir("OUTB")));
        EXPECT_NE(std::string::npos,
                  readFile("f.log").find(logLine('?', "No answer netmail: neither SETUP.WG nor "
                                                      "binkd's configuration (FERROX_BINKD) gives "
                                                      "an address of this node")))
            << readFile("f.log");
    }
}


// Aliases are looked up before the directories, so "nodelist" is answered although the list of
// directories is gone. The failure shows when REPORT.ZIP needs that list, and what was found by
// then is kept.
TEST_F(FxfreqTest, AListThatCannotBeReadStopsTheLookUpAndWhatWasFoundIsSent)
{
    // SETUP.WG still names the file, which makes this an error and not a node without request
    // directories.
    removeFile("WG/DIRS.TXT");
    RunResult r = freq("nodelist\r\nREPORT.ZIP\r\n", false);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("+<root>/ND/NODELIST.123\n+<root>/ND/README.TXT\n", response());
    // The two lines are searched for as one string, so the reason must follow directly after the
    // message it belongs to.
    EXPECT_NE(std::string::npos,
              log().find(logLine('?', "C:\\WG\\DIRS.TXT: Unable to process file") +
                         logLine('?', "    No such file or directory: host path "
                                      "<root>/WG/DIRS.TXT")))
        << log();
    // The caller's file may well exist, so the log says that it was not looked up instead of "not
    // found".
    EXPECT_NE(std::string::npos,
              log().find(logLine('?', "Request REPORT.ZIP: not looked up: the request lists "
                                      "could not be read")))
        << log();
}

}  // namespace fxfreq_e2e
