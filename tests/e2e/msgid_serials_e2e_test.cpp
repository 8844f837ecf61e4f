// End-to-end tests of the MSGID serials across runs of fx: runs in the same
// second and concurrent runs share no serial, a run killed between messages
// lets no later run repeat its serials, and a state file that cannot be kept
// is reported once while the mail still goes, numbered from the time of day.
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
#include "msg/msg_decode.h"

namespace {

class MsgidSerialsTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
    }

    std::vector<std::string> netmail() { return listDir("WG/NETMAIL"); }

    // The MSGID serial of every message in the netmail folder.
    std::vector<std::string> serials()
    {
        std::vector<std::string> found;
        for (const std::string& name : netmail()) {
            DecodedMsg msg;
            decodeMessage(readFile("WG/NETMAIL/" + name), msg).ignore();
            for (const MsgControlLine& line : msg.controlLines)
                if (line.keyword == "MSGID")
                    found.push_back(line.value.substr(line.value.rfind(' ') + 1));
        }
        return found;
    }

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
        ChildSetup setup;
        setup.argv = {FX_BINARY};
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.env = testEnvironment(root);
        setup.dir = root;
        return startChild(setup);
    }
};

TEST_F(MsgidSerialsTest, TwoRunsInTheSameSecondGiveDistinctSerials)
{
    keepMsgidState = true;
    ASSERT_EQ(0, runFx(pollArgs(60)).exitCode);
    // The first serial of the first run is the one of the time of day:
    // day 65 of 2024 above 14:03:27 in ticks.
    std::vector<std::string> first = serials();
    ASSERT_EQ(60u, first.size());
    EXPECT_EQ(1u, std::set<std::string>(first.begin(), first.end()).count("208e0dd7"));
    ASSERT_EQ(0, runFx(pollArgs(60, 100)).exitCode);
    std::vector<std::string> all = serials();
    ASSERT_EQ(120u, all.size());
    EXPECT_EQ(120u, std::set<std::string>(all.begin(), all.end()).size());
    // The state file holds the end of the last block reserved.
    EXPECT_EQ(9u, readFile("WG/FXMSGID.DAT").size());
}

TEST_F(MsgidSerialsTest, SixteenConcurrentRunsShareNoSerial)
{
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
    for (int pid : children)
        EXPECT_EQ(0, waitForChild(pid).exitCode);
    std::vector<std::string> all = serials();
    ASSERT_EQ(1600u, all.size());
    EXPECT_EQ(1600u, std::set<std::string>(all.begin(), all.end()).size());
}

TEST_F(MsgidSerialsTest, RunKilledBetweenMessagesLetsNoLaterRunRepeatItsSerials)
{
    fakeTime.clear();
    // Long texts make the run slow enough to be killed in the middle.
    writeFile("BIG.TXT", std::string(4 << 20, 'x'));
    int pid = startFx({"POLL", "/TC:\\BIG.TXT", "/R2:270/1", "/R2:270/2", "/R2:270/3",
                       "/R2:270/4", "/R2:270/5", "/R2:270/6", "/R2:270/7", "/R2:270/8",
                       "/R2:270/9", "/R2:270/10", "/R2:270/11", "/R2:270/12"});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (netmail().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGKILL);
    waitForChild(pid);
    size_t left = netmail().size();
    ASSERT_GE(left, 2u);
    keepMsgidState = true;
    ASSERT_EQ(0, runFx(pollArgs(60)).exitCode);
    std::vector<std::string> all = serials();
    ASSERT_EQ(left + 60, all.size());
    EXPECT_EQ(all.size(), std::set<std::string>(all.begin(), all.end()).size());
}

TEST_F(MsgidSerialsTest, StateFileThatCannotBeWrittenIsReportedOnceAndTheMailStillGoes)
{
    // A folder where the state file would be: it can be neither read nor
    // written, as in a system folder that is read-only for this user.
    keepMsgidState = true;
    makeDir("WG/FXMSGID.DAT");
    RunResult r = runFx(pollArgs(2));
    EXPECT_EQ(0, r.exitCode);
    const std::string note =
        "C:\\WG\\FXMSGID.DAT --> Is a directory; MSGID serials may repeat those of other runs";
    EXPECT_EQ("POLL\n\n" + note +
                  "\nCreated poll message to 2:270/1 (using 2:270/17)\n"
                  "Created poll message to 2:270/2 (using 2:270/17)\n\nRescan semaphores updated\n",
              afterEcho(r.out));
    EXPECT_EQ((std::vector<std::string>{"208e0dd7", "208e0dd8"}), serials());
    std::string log = readFile("WG/WG.LOG");
    EXPECT_NE(std::string::npos, log.find("! 14:03:27  " + note + "\r\n"));
    EXPECT_EQ(log.find(note), log.rfind(note));
}

TEST_F(MsgidSerialsTest, ReadOnlySystemFolderFallsBackToTheTimeOfDay)
{
    keepMsgidState = true;
    makeDir("WG/NETMAIL");
    ::chmod(hostPath("WG").c_str(), 0555);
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

}  // namespace
