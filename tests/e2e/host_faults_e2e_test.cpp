// What the host can do to a run from outside: entries of the netmail folder
// that cannot be examined, a folder that cannot be listed, standard
// descriptors closed at start, signals ignored at start, a memory limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

class HostFaultTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
    }

    // Runs fx where permissions bind: as the user nobody (65534) when the
    // test runs as root, else as the test's own user. False when root has
    // no setpriv to change users with.
    bool runFxUnprivileged(const std::vector<std::string>& args, RunResult& result)
    {
        if (::geteuid() != 0) {
            result = runFx(args);
            return true;
        }
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            return false;
        std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                            FX_BINARY};
        command.insert(command.end(), args.begin(), args.end());
        result = runTool("/usr/bin/setpriv", command);
        return true;
    }
};

TEST_F(HostFaultTest, EntryThatCannotBeExaminedCountsByItsName)
{
    // Links whose target names are too long to follow, listed before or
    // after the highest message in the host's order: none ends the search.
    writeFile("WG/NETMAIL/1000.MSG", "theirs");
    const std::string tooLong(300, 'x');
    for (int i = 1; i <= 20; ++i) {
        const std::string link = hostPath("WG/NETMAIL/L" + std::to_string(i) + ".MSG");
        ASSERT_EQ(0, ::symlink(tooLong.c_str(), link.c_str()));
    }
    ASSERT_EQ(0, ::symlink(tooLong.c_str(), hostPath("WG/NETMAIL/2000.MSG").c_str()));
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(0, r.exitCode) << r.out;
    // The link numbered 2000 counts by its name, as a file would.
    EXPECT_TRUE(exists("WG/NETMAIL/2001.MSG")) << r.out;
    EXPECT_EQ(23u, listDir("WG/NETMAIL").size());
}

TEST_F(HostFaultTest, NetmailFolderThatCannotBeListedIsAnError)
{
    // A folder its user may write and enter but not list: the numbers in it
    // cannot be known, so no message is written beside names it cannot see.
    writeFile("WG/NETMAIL/2.msg", "theirs");
    ASSERT_EQ(0, ::chmod(root.c_str(), 0755));
    ASSERT_EQ(0, ::chmod(hostPath("WG").c_str(), 0777));
    ASSERT_EQ(0, ::chmod(hostPath("WG/SETUP.WG").c_str(), 0644));
    ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0333));
    RunResult r;
    if (!runFxUnprivileged({"POLL", "/R2:270/5"}, r))
        GTEST_SKIP() << "needs setpriv to run fx as another user than root";
    ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0755));
    EXPECT_EQ(1, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Command-line: POLL /R2:270/5\n\nPOLL\n\nC:\\WG\\NETMAIL\\ --> Permission denied\n",
              afterBanner(r.out));
    EXPECT_EQ((std::vector<std::string>{"2.msg"}), listDir("WG/NETMAIL"));
    EXPECT_NE(std::string::npos,
              readFile("WG/WG.LOG").find("C:\\WG\\NETMAIL\\ --> Permission denied"));
}

TEST_F(HostFaultTest, ClosedStandardOutputNeverMakesTheLogTheConsole)
{
    // Started with standard output closed, fx must not open the log (or any
    // other file) where its console was: the console text, more than one
    // block of it while the log is open, goes nowhere and fails nothing.
    fakeTime.clear();  // the clock's library opens files of its own first
    const int LINES = 100;
    std::string script;
    for (int node = 1; node <= LINES; ++node)
        script += "POLL /R2:270/" + std::to_string(node) + "\r\n";
    writeFile("JOBS.FX", script);
    RunResult r = runTool("/bin/sh", {"-c", "exec \"$0\" \"$@\" >&-", FX_BINARY, "@JOBS.FX"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ(static_cast<size_t>(LINES), wholeMessages().size());
    // The log holds its own lines, four for each command line, and nothing
    // of the console's.
    const std::string log = readFile("WG/WG.LOG");
    size_t lines = 0;
    for (char c : log)
        lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(static_cast<size_t>(4 * LINES), lines) << log;
    EXPECT_NE(std::string::npos, log.find("Created poll message to 2:270/100 (using 2:270/17)\r\n"));
    for (const char* console : {"Made by", "POLL\n", "Rescan semaphores updated"})
        EXPECT_EQ(std::string::npos, log.find(console)) << console;
}

// The process that waits for the lock on the file `inode` (from
// /proc/locks), or 0 when none does.
int lockWaiter(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string key = ":" + std::to_string(inode) + " ";
    while (std::getline(locks, line)) {
        if (line.find("->") == std::string::npos || line.find(key) == std::string::npos)
            continue;
        // "1: -> FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
        std::istringstream words(line.substr(line.find("->") + 2));
        std::string type, kind, mode;
        int pid = 0;
        words >> type >> kind >> mode >> pid;
        return pid;
    }
    return 0;
}

// The signal mask named `field` ("SigIgn", "SigCgt") of the process `pid`.
unsigned long long signalMask(int pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    return 0;
}

unsigned long long bit(int signal)
{
    return 1ULL << (signal - 1);
}

TEST_F(HostFaultTest, SignalsIgnoredAtStartStayIgnored)
{
    // As under nohup, and for a job a shell starts in the background: SIGHUP
    // and SIGINT ignored. fx waits for the lock of the MSGID state file,
    // which the test holds, while it gets both; it goes on and writes its
    // message once the lock is free.
    keepMsgidState = true;
    writeFile("WG/FXMSGID.DAT", "");
    int state = ::open(hostPath("WG/FXMSGID.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(state, 0);
    struct stat st;
    ASSERT_EQ(0, ::fstat(state, &st));
    ASSERT_EQ(0, ::flock(state, LOCK_EX));

    RunResult r;
    std::thread run([&] {
        r = runTool("/bin/sh", {"-c", "trap '' HUP INT; exec \"$0\" \"$@\"", FX_BINARY, "POLL",
                                "/R2:270/5"});
    });
    int pid = 0;
    for (int i = 0; i < 2000 && pid == 0; ++i) {
        pid = lockWaiter(st.st_ino);
        if (pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    unsigned long long ignored = 0;
    unsigned long long caught = 0;
    if (pid != 0) {
        ignored = signalMask(pid, "SigIgn");
        caught = signalMask(pid, "SigCgt");
        EXPECT_EQ(0, ::kill(pid, SIGHUP));
        EXPECT_EQ(0, ::kill(pid, SIGINT));
    }
    ::close(state);
    run.join();
    ASSERT_NE(0, pid) << "fx never waited for the lock of the MSGID state file";
    EXPECT_EQ(bit(SIGHUP) | bit(SIGINT), ignored & (bit(SIGHUP) | bit(SIGINT)));
    // The signals it was started with are still caught as ever.
    EXPECT_EQ(bit(SIGTERM) | bit(SIGXCPU), caught & (bit(SIGTERM) | bit(SIGXCPU) | bit(SIGHUP)));
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Created poll message to 2:270/5 (using 2:270/17)\n"));
    EXPECT_EQ((std::vector<std::string>{"1.MSG"}), wholeMessages());
}

TEST_F(HostFaultTest, RunningOutOfMemoryIsReportedAndEndsTheRun)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more memory than the limit leaves";
#endif
    if (::access("/usr/bin/prlimit", X_OK) != 0)
        GTEST_SKIP() << "needs prlimit to limit fx's memory";
    // fx starts in far less than 3 MiB of data. A search that SEND makes
    // holds every name it finds, which here take more: names of one file,
    // as links are the quickest to make. No message is under way yet.
    makeDir("OUT");
    writeFile("OUT/A.ZIP", "zip");
    const std::string first = hostPath("OUT/A.ZIP");
    const std::string longName(240, 'N');
    for (int i = 0; i < 14000; ++i) {
        const std::string name = hostPath("OUT/" + std::to_string(i) + longName);
        ASSERT_EQ(0, ::link(first.c_str(), name.c_str()));
    }
    fakeTime.clear();  // the clock's library needs memory of its own
    RunResult r = runTool("/usr/bin/prlimit",
                          {"--data=3145728", FX_BINARY, "SEND", "/R2:270/5", "/FC:\\OUT\\*"});
    EXPECT_EQ(252, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Command-line: SEND /R2:270/5 /FC:\\OUT\\*\n\n"
              "SEND\n\nSending to 2:270/5 (using 2:270/17)\n"
              "  File: C:\\OUT\\*\n"
              "Insufficient memory\n",
              afterBanner(r.out));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
    EXPECT_EQ("", r.err);
    const std::string log = readFile("WG/WG.LOG");
    EXPECT_NE(std::string::npos, log.find("! ")) << log;
    EXPECT_NE(std::string::npos, log.find("Insufficient memory\r\n")) << log;
}

}  // namespace
