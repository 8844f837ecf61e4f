// The MSGID state file FXMSGID.DAT when it is damaged or no file at all: said
// once, never a restart of the serials that repeats an earlier run's, never a
// wait on a FIFO in its place.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "msg/msgid_serials.h"

namespace {

using namespace std::string_literals;

const std::string STATE = "WG/FXMSGID.DAT";
const std::string DAMAGE_NOTE =
    "C:\\WG\\FXMSGID.DAT: Not a valid MSGID state file; the serials of this run may repeat "
    "those of earlier runs, and the file is written anew\n";

class MsgidStateTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
        keepMsgidState = true;
    }

    // The MSGID serials of every message in the netmail folder.
    std::vector<std::string> serials()
    {
        std::vector<std::string> found;
        for (const std::string& name : listDir("WG/NETMAIL")) {
            std::string bytes = readFile("WG/NETMAIL/" + name);
            size_t at = bytes.find("\x01MSGID: ");
            EXPECT_NE(std::string::npos, at) << name;
            if (at == std::string::npos)
                continue;
            size_t end = bytes.find('\r', at);
            size_t blank = bytes.rfind(' ', end);
            found.push_back(bytes.substr(blank + 1, end - blank - 1));
        }
        return found;
    }

    // Runs fx, without a frozen clock, with its console in files and gives
    // it `seconds` to end; a run that waits longer is killed, by its PID,
    // and fails the test.
    RunResult runBounded(const std::vector<std::string>& args, int seconds)
    {
        const char* other = std::getenv("FERROX_E2E_FX");
        ChildSetup setup;
        setup.argv = {other && *other ? other : FX_BINARY};
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.env = testEnvironment(root);
        setup.dir = root;
        setup.outFile = hostPath("bounded.out");
        setup.errFile = hostPath("bounded.err");
        RunResult result;
        pid_t pid = startChild(setup);
        if (pid < 0)
            return result;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "fx did not end within " << seconds << " seconds";
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readFile("bounded.out");
        result.err = readFile("bounded.err");
        return result;
    }
};

// A state file whose contents are not valid is said once; the serials go on
// from the time-based value, the file is written valid, and later runs keep
// their serials apart from this run's again.
TEST_F(MsgidStateTest, DamagedStateIsSaidOnceAndWrittenValid)
{
    const std::string damaged[] = {"4c0bf", "garbage!", "ffffffff", "", std::string(64, '\0'),
                                   "ffffffff\n", "0000abcd\n0000abcd\n", "0000ABCZ\n"};
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        std::filesystem::remove_all(hostPath("WG/NETMAIL"));
        makeDir("WG/NETMAIL");
        writeFile(STATE, bytes);
        RunResult first = runFx({"POLL", "/R2:270/5", "/R2:270/6"});
        EXPECT_EQ(0, first.exitCode);
        EXPECT_EQ("Command-line: POLL /R2:270/5 /R2:270/6\n\nPOLL\n\n" + DAMAGE_NOTE +
                      "Created poll message to 2:270/5 (using 2:270/17)\n"
                      "Created poll message to 2:270/6 (using 2:270/17)\n\n"
                      "Rescan semaphores updated\n",
                  afterBanner(first.out));
        EXPECT_NE(std::string::npos, readFile("WG/WG.LOG").find("! 14:03:27  " +
                                                               DAMAGE_NOTE.substr(0, 40)));
        std::optional<uint32_t> stored = storedMsgidSerial(readFile(STATE));
        ASSERT_TRUE(stored) << readFile(STATE);

        // The next run is told nothing and repeats no serial.
        RunResult second = runFx({"POLL", "/R2:270/7"});
        EXPECT_EQ(0, second.exitCode);
        EXPECT_EQ(std::string::npos, second.out.find("MSGID"));
        std::vector<std::string> all = serials();
        ASSERT_EQ(3u, all.size());
        EXPECT_EQ(3u, std::set<std::string>(all.begin(), all.end()).size());
        EXPECT_GT(std::stoul(all[2], nullptr, 16), *stored);
    }
}

// A state file made by this run is empty until it is written: no note.
TEST_F(MsgidStateTest, FirstRunMakesTheStateWithoutANote)
{
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(std::string::npos, r.out.find("MSGID"));
    EXPECT_TRUE(msgidStateValid(readFile(STATE)));
}

// A FIFO in its place is said once and passed over: the run never waits.
TEST_F(MsgidStateTest, FifoInItsPlaceIsSaidOnceAndNeverWaitedOn)
{
    ASSERT_EQ(0, ::mkfifo(hostPath(STATE).c_str(), 0644));
    RunResult r = runBounded({"POLL", "/R2:270/5", "/R2:270/6"}, 30);
    EXPECT_EQ(0, r.exitCode);
    const std::string note =
        "C:\\WG\\FXMSGID.DAT --> Not a regular file; MSGID serials may repeat those of other runs\n";
    EXPECT_EQ("Command-line: POLL /R2:270/5 /R2:270/6\n\nPOLL\n\n" + note +
                  "Created poll message to 2:270/5 (using 2:270/17)\n"
                  "Created poll message to 2:270/6 (using 2:270/17)\n\n"
                  "Rescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_EQ(2u, wholeMessages().size());
    struct stat st;
    ASSERT_EQ(0, ::lstat(hostPath(STATE).c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
