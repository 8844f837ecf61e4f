// Where fx holds to sound behaviour over the mailer's own rules: addresses
// read strictly, a run whose messages failed ends with 1, attach subjects
// that name exactly the file found, message numbers that never wrap, and a
// help screen in a script that still tells the mailer of the mail written.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/screens.h"
#include "msg/msg_decode.h"

namespace {

// The blank line that closes the command-line echo. afterEcho skips exactly its two characters, so
// the cut there must change with this string.
const char* const ECHO_END = "\n\n";

// Runs the real fx binary in a test root and judges it by exit code, console text and the files
// left behind. Most expectations lean on the frozen clock set here; tests that need real time
// clear fakeTime before starting fx.
class MendsTest : public FxTest {
protected:
    // The base set-up goes first, so that the frozen time assigned afterwards is the one in force
    // when a test starts fx.
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
    }

    std::vector<std::string> netmail() { return listDir("WG/NETMAIL"); }

    // Tests that run fx several times in one root call this between runs. A new message is
    // numbered after the highest one present, so a leftover 1.MSG would turn the expected 1.MSG
    // into 2.MSG.
    void clearNetmail()
    {
        for (const std::string& name : netmail())
            removeFile("WG/NETMAIL/" + name);
    }

    // The result of unlink is ignored on purpose of the callers: a file that is already gone is no
    // failure. A folder is not removed this way.
    void removeFile(const std::string& relative) { ::unlink(hostPath(relative).c_str()); }

    // The MSGID serial of every message in the netmail folder.
    std::vector<std::string> serials()
    {
        std::vector<std::string> found;
        for (const std::string& name : netmail()) {
            // The result and the damage text of decodeMessage are not looked at. A message without
            // a readable MSGID simply adds no serial, so callers compare the number of serials
            // with the number of messages they expect.
            DecodedMsg msg;
            std::string damage;
            decodeMessage(readFile("WG/NETMAIL/" + name), msg, damage);
            // The serial is the word after the last blank of the MSGID value: "2:270/17 208e0dd7"
            // gives "208e0dd7". Without a blank, rfind gives npos, npos + 1 wraps to 0, and the
            // whole value is taken.
            for (const MsgControlLine& line : msg.controlLines)
                if (line.keyword == "MSGID")
                    found.push_back(line.value.substr(line.value.rfind(' ') + 1));
        }
        return found;
    }

    // One POLL with `count` recipients on consecutive nodes of net 2:270. pollArgs(2, 100) gives
    // POLL /R2:270/100 /R2:270/101, which makes two messages.
    static std::vector<std::string> pollArgs(int count, int firstNode = 1)
    {
        std::vector<std::string> args = {"POLL"};
        for (int i = 0; i < count; ++i)
            args.push_back("/R2:270/" + std::to_string(firstNode + i));
        return args;
    }

    // Starts fx in the root without waiting for it; output goes nowhere.
    int startFx(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {FX_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        // Arguments and environment are laid out before the fork, so the child has only system
        // calls left to make between fork and execve.
        ExecVectors exec(std::move(argv), testEnvironment(root));
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child leaves by _exit with 127 if its streams, its folder or the exec fail. That
            // keeps it from running on as a second copy of the test program, and the caller sees a
            // code other than 0.
            int null = ::open("/dev/null", O_RDWR);
            if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
                ::chdir(root.c_str()) != 0)
                ::_exit(127);
            ::execve(exec.path(), exec.argv(), exec.envp());
            ::_exit(127);
        }
        // The caller owns the child and must reap it with waitForChild.
        return pid;
    }

    // The console after the command-line echo.
    static std::string afterEcho(const RunResult& r)
    {
        std::string text = afterBanner(r.out);
        // Text without a blank line is returned whole, so a run that printed no echo shows up in
        // the comparison instead of being cut to nothing.
        size_t end = text.find(ECHO_END);
        return end == std::string::npos ? text : text.substr(end + 2);
    }
};

// ---------------------------------------------------------------------------
// Addresses
// ---------------------------------------------------------------------------

TEST_F(MendsTest, InvalidAddressesAreRefusedWhereverTheyAreGiven)
{
    // Each entry breaks one rule: the letter O for a zero, a node that would wrap to 1 in 16 bits
    // (65537 - 65536), a second slash or a misplaced colon, trailing characters, an empty point or
    // domain, a zero zone, a blank inside the domain, a sign before a number, and a zone without a
    // net.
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
        // The message repeats the switch with its /R, and nothing else may follow the echo, not
        // even the POLL title.
        EXPECT_EQ(std::string("/R") + address + ": Invalid network address\n", afterEcho(r));
        EXPECT_TRUE(netmail().empty());
    }

    // A recipient list names the word as written.
    writeFile("LIST.TXT", "2:280/100 2:28O/100\n");
    // The first address of the list is valid, but one bad word refuses the whole command. The
    // check for an empty netmail folder at the end of the test covers this run too.
    RunResult list = runFx({"POLL", "/R@LIST.TXT"});
    EXPECT_EQ(254, list.exitCode);
    EXPECT_EQ("2:28O/100: Invalid network address\n", afterEcho(list));
    // The names file: the key's address decides.
    writeFile("WG/NAMES.WG", "BAD,Bad Address,2:280/65537\n");
    RunResult names = runFx({"POLL", "/R*BAD"});
    EXPECT_EQ(254, names.exitCode);
    // Two lines are expected: the first names the file and the key at fault, the second the switch
    // that led there.
    EXPECT_EQ("C:\\WG\\NAMES.WG: Key \"BAD\" has no valid address\n"
              "Invalid format for \"/R*BAD\"\n",
              afterEcho(names));
    EXPECT_TRUE(netmail().empty());
}

TEST_F(MendsTest, ValidAddressesReachTheirNode)
{
    struct Case {
        const char* given;
        const char* shown;
    };
    // A domain after @ is accepted but not shown, an empty node after the slash means node 0, and
    // 65535 is accepted in all four parts.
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
        clearNetmail();
        RunResult r = runFx({"POLL", std::string("/R") + c.given});
        EXPECT_EQ(0, r.exitCode);
        // The sender stays 2:270/17 for every recipient, including those in other zones, since no
        // other address is picked by these commands.
        EXPECT_EQ("POLL\n\nCreated poll message to " + std::string(c.shown) +
                      " (using 2:270/17)\n\nRescan semaphores updated\n",
                  afterEcho(r));
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmail());
    }

    // Blanks around an address in the names file are not part of it.
    clearNetmail();
    // The address field is " 100" with its blank. Once trimmed it is a short form, so it takes
    // zone and net from the main address and becomes 2:270/100.
    writeFile("WG/NAMES.WG", "JOE, Joe Bloggs, 100\n");
    RunResult r = runFx({"POLL", "/R*JOE"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("POLL\n\nCreated poll message to 2:270/100 (using 2:270/17)\n\n"
              "Rescan semaphores updated\n",
              afterEcho(r));
}

// ---------------------------------------------------------------------------
// Exit codes of failed messages
// ---------------------------------------------------------------------------

TEST_F(MendsTest, FailedMessageEndsTheRunWithOne)
{
    makeDir("OUT");
    writeFile("OUT/A.ZIP", "zip");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    };
    // Three outcomes are kept apart: 1 when a message was begun and failed, 0 when there was
    // simply nothing to send, and 254 when the command line itself is refused, here a SEND without
    // a file. C:\OUT is a folder, which is how the second case gets a text that exists but cannot
    // be read.
    const Case cases[] = {
        {"a missing /T file", {"POLL", "/R2:270/5", "/TC:\\NOPE.TXT"}, 1},
        {"a /T text that cannot be read", {"POLL", "/R2:270/5", "/TC:\\OUT"}, 1},
        {"a specification that matches no file", {"SEND", "/R2:270/5", "/FC:\\OUT\\*.ARC"}, 0},
        {"nothing to send after the scan", {"SEND", "/R2:270/5", "/FNOPE", "/ZN"}, 0},
        {"a refused command line", {"SEND", "/R2:270/5"}, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearNetmail();
        EXPECT_EQ(c.exitCode, runFx(c.args).exitCode);
    }

    // The netmail folder is gone.
    ConfigSpec spec = standardConfig();
    // This comes after the table because the rewritten configuration stays in force for every
    // later run in this root.
    spec.netmail = "C:\\NOSUCH\\";
    writeConfig(spec);
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(1, r.exitCode);
    // The missing folder counts as empty, so the run still picks number 1 and fails only when it
    // creates the file. No semaphore line follows, as no message was written.
    EXPECT_EQ("POLL\n\nC:\\NOSUCH\\1.MSG --> No such file or directory\n", afterEcho(r));
}

TEST_F(MendsTest, ScriptWithAFailedLineEndsWithOne)
{
    // The first line fails on its text and the second succeeds. The run goes on after the failure
    // but remembers it.
    writeFile("JOBS.TXT", "POLL /R2:270/5 /TC:\\NOPE.TXT\nPOLL /R2:270/6\n");
    RunResult failed = runFx({"@JOBS.TXT"});
    EXPECT_EQ(1, failed.exitCode);
    // The failed line left no file behind, so the second line gets number 1.
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmail());

    // A refused last line keeps its 254.
    clearNetmail();
    // A POLL without a recipient is refused. Its 254 wins over the 1 that the failed first line
    // would have given.
    writeFile("JOBS.TXT", "POLL /R2:270/5 /TC:\\NOPE.TXT\nPOLL\n");
    EXPECT_EQ(254, runFx({"@JOBS.TXT"}).exitCode);

    // Lines that all wrote their messages end with 0.
    clearNetmail();
    writeFile("JOBS.TXT", "POLL /R2:270/5\nPOLL /R2:270/6\n");
    EXPECT_EQ(0, runFx({"@JOBS.TXT"}).exitCode);
}

// ---------------------------------------------------------------------------
// Attach subjects
// ---------------------------------------------------------------------------

TEST_F(MendsTest, NamesThatAnAttachCannotHoldAreRefused)
{
    makeDir("OUT");
    // Put into a subject, this name would read as two files, C:\OUT\a.zip and C:\WG\SETUP.WG, and
    // would attach the setup file as well. The backslashes are ordinary characters of a single
    // host file name.
    writeFile("OUT/a.zip C:\\WG\\SETUP.WG", "trap");
    writeFile("OUT/B\rC.ZIP", "cr");
    writeFile("OUT/GOOD.ZIP", "good");
    RunResult r = runFx({"SEND", "/R2:270/5", "/FC:\\OUT\\a.zip*", "/FC:\\OUT\\B*.ZIP",
                         "/FC:\\OUT\\GOOD.ZIP"});
    // The two refused names make the run end with 1, yet they do not stop it: the good file after
    // them is still sent.
    EXPECT_EQ(1, r.exitCode);
    // The CR in the second name is printed as a backslash and an r, so that it cannot break the
    // console line.
    EXPECT_EQ("SEND\n\nSending to 2:270/5 (using 2:270/17)\n"
              "  File: C:\\OUT\\a.zip*\n"
              "    C:\\OUT\\a.zip C:\\WG\\SETUP.WG: Name not allowed in a file attach\n"
              "  File: C:\\OUT\\B*.ZIP\n"
              "    C:\\OUT\\B\\rC.ZIP: Name not allowed in a file attach\n"
              "  File: C:\\OUT\\GOOD.ZIP\n"
              "    C:\\OUT\\GOOD.ZIP\n"
              "\nRescan semaphores updated\n",
              afterEcho(r));
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmail());
    EXPECT_NE(std::string::npos, readFile("WG/NETMAIL/1.MSG").find("C:\\OUT\\GOOD.ZIP"));

    // TEXT copies such a file; its subject is the /T text.
    clearNetmail();
    // The blank in this name is no obstacle for TEXT, because the name never reaches a subject.
    writeFile("OUT/TWO WORDS.TXT", "text");
    RunResult text = runFx({"TEXT", "/R2:270/5", "/FC:\\OUT\\TWO*.TXT", "/Tnote"});
    EXPECT_EQ(0, text.exitCode);
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmail());
}

// ---------------------------------------------------------------------------
// MSGID serials across runs
// ---------------------------------------------------------------------------

TEST_F(MendsTest, TwoRunsInTheSameSecondGiveDistinctSerials)
{
    // Without this, separate runs within the same frozen second start from the same serial, and
    // the two runs below would collide.
    keepMsgidState = true;
    ASSERT_EQ(0, runFx(pollArgs(60)).exitCode);
    // The first serial of the first run is the one of the time of day:
    // day 65 of 2024 above 14:03:27 in ticks.
    std::vector<std::string> first = serials();
    ASSERT_EQ(60u, first.size());
    // Day 65 shifted left by 23 bits is 0x20800000. The time is 50607 seconds, times 182 / 10
    // gives 921047 ticks, or 0xe0dd7. Together they make 208e0dd7.
    EXPECT_EQ(1u, std::set<std::string>(first.begin(), first.end()).count("208e0dd7"));
    // The second run starts at node 100, clear of nodes 1 to 60. Its messages join those of the
    // first in the folder, so the next check sees the serials of both.
    ASSERT_EQ(0, runFx(pollArgs(60, 100)).exitCode);
    std::vector<std::string> all = serials();
    ASSERT_EQ(120u, all.size());
    EXPECT_EQ(120u, std::set<std::string>(all.begin(), all.end()).size());
    // The state file holds the end of the last block reserved.
    EXPECT_EQ(9u, readFile("WG/FXMSGID.DAT").size());
}

TEST_F(MendsTest, SixteenConcurrentRunsShareNoSerial)
{
    // The real clock is used, so the runs start from times of day that lie close together and
    // their serial ranges would overlap if nothing kept them apart.
    fakeTime.clear();
    // A hundred messages each: a script of ten lines of ten polls (a script
    // line holds at most 254 characters).
    std::vector<int> children;
    for (int i = 0; i < 16; ++i) {
        std::string script;
        for (int line = 0; line < 10; ++line) {
            std::vector<std::string> words = pollArgs(10, 1000 * (i + 1) + 10 * line);
            for (const std::string& w : words)
                script += w + " ";
            script += "\r\n";
        }
        std::string name = "JOBS" + std::to_string(i) + ".TXT";
        writeFile(name, script);
        children.push_back(startFx({"@" + name}));
    }
    // Waiting starts only after all sixteen runs have been launched, otherwise they would run one
    // after another.
    for (int pid : children)
        EXPECT_EQ(0, waitForChild(pid).exitCode);
    std::vector<std::string> all = serials();
    // 16 runs of 100 messages. A smaller count would mean that two runs took the same message
    // number and one file was lost.
    ASSERT_EQ(1600u, all.size());
    EXPECT_EQ(1600u, std::set<std::string>(all.begin(), all.end()).size());
}

TEST_F(MendsTest, RunKilledBetweenMessagesLetsNoLaterRunRepeatItsSerials)
{
    fakeTime.clear();
    // Long texts make the run slow enough to be killed in the middle.
    writeFile("BIG.TXT", std::string(4 << 20, 'x'));
    int pid = startFx({"POLL", "/TC:\\BIG.TXT", "/R2:270/1", "/R2:270/2", "/R2:270/3",
                       "/R2:270/4", "/R2:270/5", "/R2:270/6", "/R2:270/7", "/R2:270/8",
                       "/R2:270/9", "/R2:270/10", "/R2:270/11", "/R2:270/12"});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Two files prove that the run is past its first message. The deadline keeps the test from
    // hanging if fx never gets that far.
    while (netmail().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGKILL);
    // The child is reaped before the folder is counted, so no further message can appear between
    // the count and the later checks.
    waitForChild(pid);
    size_t left = netmail().size();
    ASSERT_GE(left, 2u);
    keepMsgidState = true;
    // Sixty messages ask for many more serials than the twelve of the killed run, so a restart at
    // or just below its first serial would run into those already used.
    ASSERT_EQ(0, runFx(pollArgs(60)).exitCode);
    std::vector<std::string> all = serials();
    // Every file the killed run left must still yield its MSGID, including the one it may have
    // been writing when it died.
    ASSERT_EQ(left + 60, all.size());
    EXPECT_EQ(all.size(), std::set<std::string>(all.begin(), all.end()).size());
}

TEST_F(MendsTest, StateFileThatCannotBeWrittenIsReportedOnceAndTheMailStillGoes)
{
    // A folder where the state file would be: it can be neither read nor
    // written, as in a system folder that is read-only for this user.
    keepMsgidState = true;
    makeDir("WG/FXMSGID.DAT");
    RunResult r = runFx(pollArgs(2));
    EXPECT_EQ(0, r.exitCode);
    const std::string note =
        "C:\\WG\\FXMSGID.DAT --> Is a directory; MSGID serials may repeat those of other runs";
    // The note stands before the first message and is not repeated for the second.
    EXPECT_EQ("POLL\n\n" + note +
                  "\nCreated poll message to 2:270/1 (using 2:270/17)\n"
                  "Created poll message to 2:270/2 (using 2:270/17)\n\nRescan semaphores updated\n",
              afterEcho(r));
    // Without a state file the serials start at the time of day and still count up within the run.
    EXPECT_EQ((std::vector<std::string>{"208e0dd7", "208e0dd8"}), serials());
    std::string log = readFile("WG/WG.LOG");
    EXPECT_NE(std::string::npos, log.find("! 14:03:27  " + note + "\r\n"));
    // The first and the last occurrence are at the same place, so the log holds the note exactly
    // once.
    EXPECT_EQ(log.find(note), log.rfind(note));
}

TEST_F(MendsTest, ReadOnlySystemFolderFallsBackToTheTimeOfDay)
{
    keepMsgidState = true;
    // The netmail folder must exist before WG becomes read-only, since nothing can be created in
    // WG after that.
    makeDir("WG/NETMAIL");
    ::chmod(hostPath("WG").c_str(), 0555);
    // A privileged user may write in spite of mode 0555. access tells whether the mode really
    // binds this user; if not, the test has nothing to show and is skipped. The mode is restored
    // before the skip and before any check, so the root can be cleaned up.
    bool binds = ::access(hostPath("WG").c_str(), W_OK) != 0;
    RunResult r = runFx(pollArgs(1));
    ::chmod(hostPath("WG").c_str(), 0755);
    if (!binds)
        GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find("C:\\WG\\FXMSGID.DAT --> Permission denied; MSGID serials may repeat"))
        << r.out;
    EXPECT_EQ(std::vector<std::string>{"208e0dd7"}, serials());
}

// ---------------------------------------------------------------------------
// Message numbers
// ---------------------------------------------------------------------------

TEST_F(MendsTest, NumbersNeverWrapToZeroNorBelowTheHighest)
{
    struct Case {
        const char* stray;
        std::vector<std::string> written;
    };
    // 4294967295 is the largest 32-bit number. After 4294967294 one number is left, so the first
    // message takes it and the second starts again at 1.
    const Case cases[] = {
        // Beyond 32 bits: no number of ours, so it does not count.
        {"99999999999.MSG", {"1.MSG", "2.MSG"}},
        // The largest number: the search goes on from 1.
        {"4294967295.MSG", {"1.MSG", "2.MSG"}},
        {"4294967294.MSG", {"4294967295.MSG", "1.MSG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stray);
        clearNetmail();
        writeFile(std::string("WG/NETMAIL/") + c.stray, "stray");
        RunResult r = runFx({"POLL", "/R2:270/5", "/R2:270/6"});
        EXPECT_EQ(0, r.exitCode);
        for (const std::string& name : c.written)
            EXPECT_TRUE(exists("WG/NETMAIL/" + name)) << name;
        EXPECT_FALSE(exists("WG/NETMAIL/0.MSG"));
        // The stray file plus the messages written: nothing else may have appeared.
        EXPECT_EQ(c.written.size() + 1, netmail().size());
        // The stray file keeps its content, so no message was written over it.
        EXPECT_EQ("stray", readFile(std::string("WG/NETMAIL/") + c.stray));
    }
}

// ---------------------------------------------------------------------------
// A screen inside a script
// ---------------------------------------------------------------------------

TEST_F(MendsTest, ScreenAfterWrittenMailStillTouchesTheSemaphores)
{
    // POLLX is no command, so its line brings up the usage screen and ends the script. The third
    // line must not run.
    writeFile("JOBS.TXT", "POLL /R2:270/5\nPOLLX /R2:270/6\nPOLL /R2:270/7\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    // The semaphore line has to follow the screen directly, because the first line had already
    // written a message.
    EXPECT_NE(std::string::npos,
              r.out.find(std::string(USAGE_SCREEN) + "\nRescan semaphores updated\n"))
        << r.out;
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmail());
    EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
    EXPECT_TRUE(exists("WG/WMRESCAN.NOW"));

    // Without mail written first, nothing is touched.
    clearNetmail();
    // The first half of the test created both files. They must go, or the check below would find
    // the old ones.
    removeFile("WG/WGRESCAN.NOW");
    removeFile("WG/WMRESCAN.NOW");
    writeFile("JOBS.TXT", "POLLX /R2:270/6\nPOLL /R2:270/7\n");
    r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(std::string::npos, r.out.find("Rescan semaphores"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    EXPECT_TRUE(netmail().empty());
}

}  // namespace
