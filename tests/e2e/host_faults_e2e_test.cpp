// What the host can do to a run from outside: entries of the netmail folder
// that cannot be examined, a folder that cannot be listed, standard
// descriptors closed at start, signals ignored at start, a memory limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

    // Runs fx as the user nobody (65534); false when the test runs without
    // root or without setpriv, which it needs for that.
    bool runFxAsNobody(const std::vector<std::string>& args, RunResult& result)
    {
        if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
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
    if (!runFxAsNobody({"POLL", "/R2:270/5"}, r))
        GTEST_SKIP() << "needs root and setpriv to run fx as another user";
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

}  // namespace
