// End-to-end tests of fx where a Linux host differs from the system fx was
// made for: FIFOs and terminals in every role of a file that fx reads, a
// console whose reader stopped reading, file-size and CPU-time limits, a
// reader of the netmail folder that must never see half a message, a message
// under way that another program moves, semaphores that are symbolic links,
// ".." at a drive's root, and a descriptor limit below the number of folders
// searched. Every run has a time limit: a run that hangs is killed and fails
// its test instead of stopping the whole suite.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "msg/msg_decode.h"

namespace posix_host_test {

using Clock = std::chrono::steady_clock;

// How a child process ended.
struct Ending {
    bool exited = false;  // it called exit; otherwise a signal killed it
    int code = -1;        // the exit code, or the number of the killing signal
    bool hung = false;    // it outlived its time and was killed
};

std::string describe(const Ending& e)
{
    if (e.hung)
        return "hung and was killed";
    return e.exited ? "exited with " + std::to_string(e.code)
                    : "was killed by signal " + std::to_string(e.code);
}

bool isMessageName(const std::string& name)
{
    static const std::regex MSG_NAME("[0-9]+\\.MSG", std::regex::icase);
    return std::regex_match(name, MSG_NAME);
}

// The log's last line without its CR LF; "" when there is none.
std::string lastLogLine(const std::string& log)
{
    if (log.size() < 2)
        return "";
    size_t end = log.size() - 2;
    size_t start = log.rfind("\r\n", end - 1);
    start = start == std::string::npos ? 0 : start + 2;
    return log.substr(start, end - start);
}

// How a child is started.
struct Launch {
    std::map<std::string, std::string> env;  // added to fx's usual environment
    std::string limits;     // shell commands run before fx ("ulimit -f 0")
    int stdoutFd = -1;      // else standard output goes to `outFile`
    std::string outFile = "out.txt";  // below the root; errors go to outFile.err
    // Standard output goes to a pipe that finish() reads into `console`,
    // for runs whose limits a file would be subject to.
    bool consolePipe = false;
};

Launch withEnv(const std::map<std::string, std::string>& env)
{
    Launch how;
    how.env = env;
    return how;
}

Launch limitedBy(const std::string& limits, const std::map<std::string, std::string>& env = {},
                 bool consolePipe = false)
{
    Launch how;
    how.limits = limits;
    how.env = env;
    how.consolePipe = consolePipe;
    return how;
}

class HazardTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    }

    void TearDown() override
    {
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        children.clear();
        for (int fd : heldFds)
            ::close(fd);
        heldFds.clear();
        std::signal(SIGPIPE, previousPipeAction);
        FxTest::TearDown();
    }

    // Starts fx with `args` in the usual environment of the tests (see
    // runFx); with `how.limits`, through the shell that sets them.
    pid_t launch(const std::vector<std::string>& args, const Launch& how = Launch())
    {
        ChildSetup setup;
        if (!how.limits.empty())
            setup.argv = {"/bin/sh", "-c", how.limits + "; exec \"$0\" \"$@\""};
        setup.argv.push_back(FX_BINARY);
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.env = testEnvironment(root, how.env);
        setup.dir = hostPath("");
        setup.outFile = hostPath(how.outFile);
        setup.errFile = setup.outFile + ".err";
        setup.outFd = how.stdoutFd;
        int pipeFds[2] = {-1, -1};
        if (how.consolePipe) {
            if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
                ADD_FAILURE() << "pipe: " << std::strerror(errno);
                return -1;
            }
            setup.outFd = pipeFds[1];
        }

        pid_t pid = startChild(setup);
        if (pid < 0)
            return -1;
        children.push_back(pid);
        if (how.consolePipe) {
            ::close(pipeFds[1]);
            ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
            consoleFd = hold(pipeFds[0]);
            console.clear();
        }
        return pid;
    }

    // Takes what the console pipe holds now.
    void drainConsole()
    {
        char buffer[65536];
        ssize_t n;
        while (consoleFd >= 0 && (n = ::read(consoleFd, buffer, sizeof buffer)) > 0)
            console.append(buffer, static_cast<size_t>(n));
    }

    // True once the child has ended (it is then reaped into `ending`).
    bool ended(pid_t pid, Ending& ending)
    {
        int status = 0;
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got != pid)
            return false;
        children.erase(std::remove(children.begin(), children.end(), pid), children.end());
        ending.exited = WIFEXITED(status);
        ending.code = ending.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        return true;
    }

    // Waits for the child to end. When it still runs after `signalAfter`
    // seconds (0: never), it gets `signal` once; after `limit` seconds it is
    // killed and counts as hung.
    Ending finish(pid_t pid, double limit = 60, double signalAfter = 0, int signal = SIGTERM)
    {
        Ending ending;
        const auto start = Clock::now();
        bool signalled = false;
        while (!ended(pid, ending)) {
            drainConsole();
            double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (signalAfter > 0 && !signalled && elapsed >= signalAfter) {
                ::kill(pid, signal);
                signalled = true;
            }
            if (elapsed >= limit) {
                ::kill(pid, SIGKILL);
                ::kill(pid, SIGCONT);
                while (!ended(pid, ending)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ending.hung = true;
                return ending;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        drainConsole();
        return ending;
    }

    // Waits up to `limit` seconds until the child has `hostFile` open; false
    // when it ended first or the time ran out.
    bool waitForOpenFile(pid_t pid, const std::string& hostFile, Ending& ending, double limit = 60)
    {
        const auto start = Clock::now();
        while (!processHasOpen(pid, hostFile)) {
            if (ended(pid, ending) ||
                std::chrono::duration<double>(Clock::now() - start).count() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A file descriptor closed at the end of the test.
    int hold(int fd)
    {
        if (fd >= 0)
            heldFds.push_back(fd);
        return fd;
    }

    std::vector<pid_t> children;
    std::vector<int> heldFds;
    int consoleFd = -1;
    std::string console;  // what the last run with a console pipe wrote
    void (*previousPipeAction)(int) = SIG_DFL;
};

// ---------------------------------------------------------------------------
// A FIFO in every role of a file that fx reads
// ---------------------------------------------------------------------------

// One role: where the FIFO goes, what else the configuration says, the run
// and what it must show. Every FIFO is refused at once, with or without a
// writer, so no signal is needed; a run still going after 10 seconds gets
// SIGTERM, and one still going after 60 is killed.
struct FifoRole {
    const char* name;
    const char* fifo;  // host path below the root
    std::function<void(ConfigSpec&)> configure;
    std::vector<std::string> args;
    std::string console;  // after the banner; <root> stands for the root folder
    int exitCode;
    std::vector<std::string> messages;  // names left in the netmail folder
};

void PrintTo(const FifoRole& role, std::ostream* out)
{
    *out << role.name;
}

std::vector<FifoRole> fifoRoles()
{
    auto none = [](ConfigSpec&) {};
    const std::string poll = "Command-line: POLL /R2:270/5\n\nPOLL\n\n";
    return {
        {"TextOfPoll", "IN/PIPE", none, {"POLL", "/R2:270/5", "/TC:\\IN\\PIPE"},
         "Command-line: POLL /R2:270/5 /TC:\\IN\\PIPE\n\nPOLL\n\n"
         "C:\\IN\\PIPE --> Not a regular file\n"
         "    host path <root>/IN/PIPE\n",
         1, {}},
        {"TextOfGet", "IN/PIPE", none, {"GET", "/R2:270/5", "/FA.ZIP", "/TC:\\IN\\PIPE"},
         "Command-line: GET /R2:270/5 /FA.ZIP /TC:\\IN\\PIPE\n\nGET\n\n"
         "Requesting from 2:270/5 (using 2:270/17)\nC:\\IN\\PIPE --> Not a regular file\n"
         "    host path <root>/IN/PIPE\n",
         1, {}},
        {"TextOfSend", "IN/PIPE", none, {"SEND", "/R2:270/5", "/FC:\\OUT\\A.ZIP", "/TC:\\IN\\PIPE"},
         "Command-line: SEND /R2:270/5 /FC:\\OUT\\A.ZIP /TC:\\IN\\PIPE\n\nSEND\n\n"
         "Sending to 2:270/5 (using 2:270/17)\n  File: C:\\OUT\\A.ZIP\n"
         "C:\\IN\\PIPE --> Not a regular file\n"
         "    host path <root>/IN/PIPE\n",
         1, {}},
        {"FileOfText", "IN/PIPE", none, {"TEXT", "/R2:270/5", "/NI", "/FC:\\IN\\PIPE", "/TSubject"},
         "Command-line: TEXT /R2:270/5 /NI /FC:\\IN\\PIPE /TSubject\n\nTEXT\n\n"
         "Sending to 2:270/5 (using 2:270/17)\n  File: C:\\IN\\PIPE\n"
         "C:\\IN\\PIPE --> Not a regular file\n"
         "    host path <root>/IN/PIPE\n",
         1, {}},
        {"NamesFile", "WG/NAMES.WG", none, {"POLL", "/R*JOE"},
         "Command-line: POLL /R*JOE\n\nC:\\WG\\NAMES.WG: Unable to process file\n"
         "    Not a regular file: host path <root>/WG/NAMES.WG\n\n"
         "Invalid format for \"/R*JOE\"\n",
         254, {}},
        {"RecipientList", "IN/PIPE", none, {"POLL", "/R@C:\\IN\\PIPE"},
         "Command-line: POLL /R@C:\\IN\\PIPE\n\nC:\\IN\\PIPE: Unable to process file\n"
         "    Not a regular file: host path <root>/IN/PIPE\n", 254, {}},
        {"FileList", "IN/PIPE", none, {"GET", "/R2:270/5", "/F@C:\\IN\\PIPE"},
         "Command-line: GET /R2:270/5 /F@C:\\IN\\PIPE\n\nC:\\IN\\PIPE: Unable to process file\n"
         "    Not a regular file: host path <root>/IN/PIPE\n",
         254, {}},
        {"Script", "IN/PIPE", none, {"@C:\\IN\\PIPE"}, "C:\\IN\\PIPE: Unable to process file\n"
         "    Not a regular file: host path <root>/IN/PIPE\n", 254,
         {}},
        {"RequestAliases", "IN/PIPE",
         [](ConfigSpec& spec) {
             spec.requestAlias = "C:\\IN\\PIPE";
             spec.requestList = "C:\\WG\\DIRS.TXT";
         },
         {"SEND", "/R2:270/5", "/ZN", "/FA.ZIP"},
         "Command-line: SEND /R2:270/5 /ZN /FA.ZIP\n\nSEND\n\n"
         "C:\\IN\\PIPE: Unable to process file\n"
         "    Not a regular file: host path <root>/IN/PIPE\n",
         0, {}},
        {"RequestDirectories", "IN/PIPE", [](ConfigSpec& spec) { spec.requestList = "C:\\IN\\PIPE"; },
         {"SEND", "/R2:270/5", "/ZN", "/FA.ZIP"},
         "Command-line: SEND /R2:270/5 /ZN /FA.ZIP\n\nSEND\n\n"
         "C:\\IN\\PIPE: Unable to process file\n"
         "    Not a regular file: host path <root>/IN/PIPE\n",
         0, {}},
        // The log is not worth a report: the run goes on without it.
        {"Log", "IN/PIPE", [](ConfigSpec& spec) { spec.log = "C:\\IN\\PIPE"; },
         {"POLL", "/R2:270/5"},
         poll + "Created poll message to 2:270/5 (using 2:270/17)\n\nRescan semaphores updated\n", 0,
         {"1.MSG"}},
        {"Configuration", "WG/SETUP.WG", none, {"POLL", "/R2:270/5"},
         "Unable to retrieve Wharfgate configuration file\n"
         "C:\\WG\\SETUP.WG (on this host <root>/WG/SETUP.WG): Not a regular file; fxsetup doctor "
         "explains the set-up\n",
         255, {}},
    };
}

class FifoRoleTest : public HazardTest,
                     public ::testing::WithParamInterface<std::tuple<FifoRole, bool>> {};

TEST_P(FifoRoleTest, IsRefusedAtOnce)
{
    const FifoRole& role = std::get<0>(GetParam());
    const bool writerHoldsIt = std::get<1>(GetParam());
    makeDir("IN");
    makeDir("OUT");
    writeFile("OUT/A.ZIP", "a");
    writeFile("WG/DIRS.TXT", "C:\\OUT\\\r\n");
    ConfigSpec spec = standardConfig();
    role.configure(spec);
    writeConfig(spec);
    std::filesystem::remove(hostPath(role.fifo));
    ASSERT_EQ(0, ::mkfifo(hostPath(role.fifo).c_str(), 0644)) << std::strerror(errno);
    // A writer that keeps the FIFO open and writes nothing: an open for
    // reading would not wait, but every read would.
    if (writerHoldsIt) {
        ASSERT_GE(hold(::open(hostPath(role.fifo).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)), 0);
    }

    pid_t pid = launch(role.args);
    ASSERT_GT(pid, 0);
    Ending ending = finish(pid, 60, 10);
    ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
    EXPECT_EQ(role.exitCode, ending.code);
    EXPECT_EQ(role.console, rootAsTag(afterBanner(readFile("out.txt"))));
    EXPECT_EQ("", readFile("out.txt.err"));
    EXPECT_EQ(role.messages, wholeMessages());
    EXPECT_EQ(!role.messages.empty(), exists("WG/WGRESCAN.NOW"));
}

INSTANTIATE_TEST_SUITE_P(
    Roles, FifoRoleTest, ::testing::Combine(::testing::ValuesIn(fifoRoles()), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<FifoRole, bool>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "WithAWriterThatWritesNothing" : "WithoutAWriter");
    });

TEST_F(HazardTest, TerminalAsTextFileIsRefusedAtOnce)
{
    // A terminal that nobody types on: a read from it would wait for ever.
    int master = hold(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal can be made here (" << std::strerror(errno) << ")";
    const char* slave = ::ptsname(master);
    ASSERT_NE(nullptr, slave);
    std::filesystem::path terminal(slave);
    const std::string name = terminal.filename().string();
    const std::string text = "T:\\" + name;
    pid_t pid = launch({"POLL", "/R2:270/5", "/T" + text},
                       withEnv({{"FERROX_DRIVE_T", terminal.parent_path().string()}}));
    ASSERT_GT(pid, 0);
    Ending ending = finish(pid, 60, 10);
    ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
    EXPECT_EQ(1, ending.code);
    EXPECT_EQ("Command-line: POLL /R2:270/5 /T" + text + "\n\nPOLL\n\n" + text +
                  " --> Not a regular file\n    host path " + slave + "\n",
              afterBanner(readFile("out.txt")));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
}

// ---------------------------------------------------------------------------
// A console whose reader stopped reading
// ---------------------------------------------------------------------------

class StoppedConsoleTest : public HazardTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoppedConsoleTest, EndsOnTheFirstSignal)
{
    const int signal = GetParam();
    // 2,000 files to send: far more console text than the pipe and fx's own
    // buffer hold.
    constexpr int FILES = 2000;
    makeDir("OUT");
    for (int f = 0; f < FILES; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "OUT/F%04d.ZIP", f);
        writeFile(name, "");
    }
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe2(pipeFds, O_CLOEXEC));
    hold(pipeFds[0]);
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    const int capacity = ::fcntl(pipeFds[1], F_GETPIPE_SZ);
    Launch how;
    how.stdoutFd = pipeFds[1];
    pid_t pid = launch({"SEND", "/R2:270/5", "/FC:\\OUT\\*.ZIP"}, how);
    ::close(pipeFds[1]);
    ASSERT_GT(pid, 0);

    // Nobody reads: once the pipe is full, fx waits in a console write. The
    // lines go out one by one, so the pipe is full once the next line, far
    // shorter than 256 bytes, no longer fits.
    Ending ending;
    const auto start = Clock::now();
    int queued = 0;
    while (::ioctl(pipeFds[0], FIONREAD, &queued) == 0 && queued < capacity - 256) {
        ASSERT_FALSE(ended(pid, ending)) << "fx " << describe(ending) << " before the pipe was full";
        ASSERT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 60)
            << "the console pipe did not fill";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(ended(pid, ending)) << "fx " << describe(ending) << " with the pipe full";
    const size_t before = listDir("WG/NETMAIL").size();
    ASSERT_EQ(0, ::kill(pid, signal));
    ending = finish(pid, 60);

    ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
    EXPECT_EQ(128 + signal, ending.code);
    // The console is given up; the log has the end of the run.
    const std::string last = lastLogLine(readFile("WG/WG.LOG"));
    ASSERT_GT(last.size(), 12u);
    EXPECT_EQ('!', last[0]);
    EXPECT_EQ("Run interrupted by signal " + std::to_string(signal), last.substr(12));
    // At most the message under way was finished after the signal.
    std::vector<std::string> names = wholeMessages();
    EXPECT_FALSE(names.empty());
    EXPECT_LE(names.size(), before + 1);
    EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
    EXPECT_EQ("", readFile("out.txt.err"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedConsoleTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

// ---------------------------------------------------------------------------
// File-size and CPU-time limits
// ---------------------------------------------------------------------------

TEST_F(HazardTest, FileSizeLimitFailsTheMessageAndIsReported)
{
    // Limits in blocks of 512 or 1024 bytes, as the shell counts them: the
    // header of a message never fits in 0, 100 KiB of text never in 20.
    std::string text;
    while (text.size() < 100 * 1024)
        text += "A line of text for a message that is too large.\r\n";
    writeFile("WG/BODY.TXT", text);
    struct Case {
        const char* what;
        std::string limits;
        std::vector<std::string> args;
        std::string console;
    };
    const std::vector<Case> cases = {
        // Nor the MSGID state, which is then said once.
        {"no byte may be written", "ulimit -c 0; ulimit -f 0", {"POLL", "/R2:270/5", "/R2:270/6"},
         "Command-line: POLL /R2:270/5 /R2:270/6\n\nPOLL\n\n"
         "C:\\WG\\FXMSGID.DAT --> File too large; MSGID serials may repeat those of other runs\n"
         "C:\\WG\\NETMAIL\\1.MSG --> File too large\n"},
        {"the text does not fit", "ulimit -c 0; ulimit -f 20",
         {"POLL", "/R2:270/5", "/R2:270/6", "/TC:\\WG\\BODY.TXT"},
         "Command-line: POLL /R2:270/5 /R2:270/6 /TC:\\WG\\BODY.TXT\n\nPOLL\n\n"
         "C:\\WG\\NETMAIL\\1.MSG: Unable to process file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(hostPath("WG/WG.LOG"));
        // Each case is the first run on its system: the state file that the
        // first case could not write is no valid one.
        std::filesystem::remove(hostPath("WG/FXMSGID.DAT"));
        // The limit holds for files only, so the console goes to a pipe.
        pid_t pid = launch(c.args, limitedBy(c.limits, {}, true));
        ASSERT_GT(pid, 0);
        Ending ending = finish(pid);
        ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
        EXPECT_EQ(1, ending.code);
        EXPECT_EQ(c.console, afterBanner(console));
        EXPECT_TRUE(listDir("WG/NETMAIL").empty());
        EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    }
}

TEST_F(HazardTest, FileSizeLimitOnTheLogIsIgnoredLikeAnyLogFailure)
{
    // The log is larger than the limit already: every line fails to append.
    const std::string log(64 * 1024, 'L');
    writeFile("WG/WG.LOG", log);
    pid_t pid = launch({"POLL", "/R2:270/5", "/R2:270/6"},
                       limitedBy("ulimit -c 0; ulimit -f 20", {}, true));
    ASSERT_GT(pid, 0);
    Ending ending = finish(pid);
    ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
    EXPECT_EQ(0, ending.code);
    EXPECT_EQ("Command-line: POLL /R2:270/5 /R2:270/6\n\nPOLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n"
              "Created poll message to 2:270/6 (using 2:270/17)\n"
              "\nRescan semaphores updated\n",
              afterBanner(console));
    EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), wholeMessages());
    EXPECT_EQ(log, readFile("WG/WG.LOG"));
}

TEST_F(HazardTest, CpuTimeLimitEndsTheRunLikeSigterm)
{
    // A sparse file of 1 TiB of NUL bytes on a memory file system: reading it
    // costs CPU time and neither disk nor memory, and its NUL-only blocks add
    // nothing to the message.
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)
        GTEST_SKIP() << "/dev/shm is not a memory file system here";
    char pattern[] = "/dev/shm/ferrox-cpu-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string folder = pattern;
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } cleanup{folder};
    int fd = ::open((folder + "/ZERO.TXT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::ftruncate(fd, off_t(1) << 40)) << std::strerror(errno);
    ::close(fd);

    // Only the soft limit: at the hard one the kernel kills at once.
    pid_t pid = launch({"TEXT", "/R2:270/5", "/FZ:\\ZERO.TXT", "/TZero"},
                       limitedBy("ulimit -c 0; ulimit -S -t 1", {{"FERROX_DRIVE_Z", folder}}));
    ASSERT_GT(pid, 0);
    Ending ending = finish(pid, 120);
    ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
    EXPECT_EQ(128 + SIGXCPU, ending.code);
    EXPECT_EQ("Command-line: TEXT /R2:270/5 /FZ:\\ZERO.TXT /TZero\n\nTEXT\n\n"
              "Sending to 2:270/5 (using 2:270/17)\n  File: Z:\\ZERO.TXT\n"
              "Run interrupted by signal " + std::to_string(SIGXCPU) + "\n",
              afterBanner(readFile("out.txt")));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
    const std::string last = lastLogLine(readFile("WG/WG.LOG"));
    ASSERT_GT(last.size(), 12u);
    EXPECT_EQ("Run interrupted by signal " + std::to_string(SIGXCPU), last.substr(12));
}

// ---------------------------------------------------------------------------
// A message appears whole or not at all
// ---------------------------------------------------------------------------

TEST_F(HazardTest, ReaderOfTheNetmailFolderNeverSeesHalfAMessage)
{
    // 16 writers of 10 messages with 20 KiB of text each, and two readers
    // that read every message file the moment they see it: one told by the
    // kernel of every new name, one that lists the folder over and over.
    constexpr int WRITERS = 16;
    constexpr int RECIPIENTS = 10;
    std::string text;
    while (text.size() < 20 * 1024)
        text += "Text that takes several writes to copy into a message.\r\n";
    writeFile("WG/BODY.TXT", text);
    const std::string netmail = hostPath("WG/NETMAIL");

    int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    hold(notify);
    ASSERT_GE(::inotify_add_watch(notify, netmail.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE),
              0);
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::vector<std::string> damaged;
    std::atomic<int> looks{0};
    auto check = [&](const std::string& name) {
        if (!isMessageName(name))
            return;
        std::string bytes = readWithoutWaiting(netmail + "/" + name);
        // A name that went again between seeing it and reading it is no
        // message seen; none is removed in this test.
        std::string damage = messageDamage(bytes);
        ++looks;
        if (!damage.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            damaged.push_back(name + ": " + damage + " (" + std::to_string(bytes.size()) +
                              " bytes)");
        }
    };
    std::thread told([&] {
        alignas(struct inotify_event) char buffer[65536];
        for (;;) {
            struct pollfd ready = {notify, POLLIN, 0};
            ::poll(&ready, 1, 5);
            ssize_t n = ::read(notify, buffer, sizeof buffer);
            if (n <= 0) {
                if (done)
                    return;
                continue;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                if (event->len > 0)
                    check(event->name);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    });
    std::thread lister([&] {
        while (!done) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(netmail, ec))
                check(entry.path().filename().string());
        }
    });

    std::vector<pid_t> writers;
    for (int w = 0; w < WRITERS; ++w) {
        std::vector<std::string> args = {"POLL"};
        for (int r = 0; r < RECIPIENTS; ++r)
            args.push_back("/R2:270/" + std::to_string(100 + w * RECIPIENTS + r));
        args.push_back("/TC:\\WG\\BODY.TXT");
        Launch how;
        how.outFile = "out" + std::to_string(w) + ".txt";
        writers.push_back(launch(args, how));
        ASSERT_GT(writers.back(), 0);
    }
    for (pid_t pid : writers) {
        Ending ending = finish(pid, 120);
        EXPECT_TRUE(ending.exited && ending.code == 0) << "a writer " << describe(ending);
    }
    done = true;
    told.join();
    lister.join();

    EXPECT_TRUE(damaged.empty()) << damaged.size() << " partial messages seen, the first: "
                                 << damaged.front();
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(static_cast<size_t>(WRITERS * RECIPIENTS), wholeMessages().size());
}

TEST_F(HazardTest, MessageUnderWayIsNeverAnotherProgramsFile)
{
    // While fx copies a long text, another program takes away every message
    // file it finds beyond the first and puts its own message in the place
    // of the second. The interrupted run must drop its own message only.
    std::string chunk;
    while (chunk.size() < (1u << 20))
        chunk += "A long text that takes a while to copy into a message.\r\n";
    makeDir("IN");
    {
        int fd = ::open(hostPath("IN/BIG.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        0644);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(static_cast<ssize_t>(chunk.size()), ::write(fd, chunk.data(), chunk.size()));
        ::close(fd);
    }
    writeFile("IN/FIRST.TXT", "The first text.\r\n");
    pid_t pid = launch({"TEXT", "/R2:270/5", "/FC:\\IN\\FIRST.TXT", "/FC:\\IN\\BIG.TXT", "/TText"});
    ASSERT_GT(pid, 0);
    Ending ending;
    const std::string big = hostPath("IN/BIG.TXT");
    ASSERT_TRUE(waitForOpenFile(pid, big, ending)) << "fx " << describe(ending)
                                                   << " before it read the long text";
    ASSERT_EQ(0, ::kill(pid, SIGSTOP));
    if (!processHasOpen(pid, big)) {
        ::kill(pid, SIGCONT);
        GTEST_SKIP() << "the copy ended before fx could be stopped";
    }
    makeDir("MOVED");
    std::map<std::string, std::string> moved;
    for (const std::string& name : listDir("WG/NETMAIL")) {
        if (name == "1.MSG")
            continue;
        moved[name] = readFile("WG/NETMAIL/" + name);
        std::filesystem::rename(hostPath("WG/NETMAIL/" + name), hostPath("MOVED/" + name));
    }
    const std::string theirs = "another program's message";
    writeFile("WG/NETMAIL/2.MSG", theirs);
    ASSERT_EQ(0, ::kill(pid, SIGTERM));
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    ending = finish(pid);

    ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
    EXPECT_EQ(128 + SIGTERM, ending.code);
    // The message under way had no name to move; had it had one, whatever
    // was moved stays as it was.
    EXPECT_TRUE(moved.empty()) << moved.size() << " files were visible while fx wrote";
    for (const auto& [name, bytes] : moved)
        EXPECT_EQ(bytes, readFile("MOVED/" + name)) << name;
    EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), listDir("WG/NETMAIL"));
    EXPECT_EQ(theirs, readFile("WG/NETMAIL/2.MSG"));
    EXPECT_EQ("", messageDamage(readFile("WG/NETMAIL/1.MSG")));
}

// ---------------------------------------------------------------------------
// Semaphores, drives and descriptors
// ---------------------------------------------------------------------------

TEST_F(HazardTest, SemaphoreThatIsASymbolicLinkIsNeverFollowed)
{
    writeFile("WG/PRECIOUS.DAT", "a file of the mailer's");
    ASSERT_EQ(0, ::symlink("PRECIOUS.DAT", hostPath("WG/WGRESCAN.NOW").c_str()));
    ASSERT_EQ(0, ::symlink("NOTHERE.DAT", hostPath("WG/WMRESCAN.NOW").c_str()));
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // Not touching a semaphore is not worth a report, as ever.
    EXPECT_EQ("Command-line: POLL /R2:270/5\n\nPOLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n\nRescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_EQ("a file of the mailer's", readFile("WG/PRECIOUS.DAT"));
    EXPECT_FALSE(exists("WG/NOTHERE.DAT"));
    struct stat st;
    ASSERT_EQ(0, ::lstat(hostPath("WG/WGRESCAN.NOW").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, ::lstat(hostPath("WG/WMRESCAN.NOW").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(HazardTest, ExistingSemaphoreGetsANewTime)
{
    // Empty already, so that only the time tells the mailer to rescan.
    writeFile("WG/WGRESCAN.NOW", "");
    writeFile("WG/WMRESCAN.NOW", "old");
    setMtime("WG/WGRESCAN.NOW", 2001, 1, 1, 0, 0, 0);
    setMtime("WG/WMRESCAN.NOW", 2001, 1, 1, 0, 0, 0);
    const time_t before = std::time(nullptr);
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    for (const char* name : {"WG/WGRESCAN.NOW", "WG/WMRESCAN.NOW"}) {
        struct stat st;
        ASSERT_EQ(0, ::stat(hostPath(name).c_str(), &st)) << name;
        EXPECT_GE(st.st_mtime, before - 1) << name;
        EXPECT_EQ(0, st.st_size) << name;
    }
}

TEST_F(HazardTest, DotsNeverClimbAboveADrive)
{
    // Drive D: is a folder inside drive C:'s; beside it lies a file that no
    // path on D: may reach.
    makeDir("DDRIVE");
    makeDir("etc");
    writeFile("OUTSIDE.TXT", "outside drive D\r\n");
    writeFile("DDRIVE/OUTSIDE.TXT", "inside drive D\r\n");
    writeFile("etc/hostname", "inside drive C\r\n");
    const std::map<std::string, std::string> driveD = {{"FERROX_DRIVE_D", hostPath("DDRIVE")}};
    struct Case {
        const char* what;
        std::string text;  // the /T argument
        std::string cwd;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"above C:", "C:\\..\\..\\etc\\hostname", "", "inside drive C\r"},
        {"above D:", "D:\\..\\OUTSIDE.TXT", "", "inside drive D\r"},
        {"D: without a folder", "D:..\\..\\OUTSIDE.TXT", "", "inside drive D\r"},
        {"from the current folder", "..\\..\\..\\..\\etc\\hostname", "WG/NETMAIL",
         "inside drive C\r"},
        {"down and up again", "C:\\WG\\NETMAIL\\..\\..\\..\\etc\\.\\hostname", "",
         "inside drive C\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : listDir("WG/NETMAIL"))
            std::filesystem::remove(hostPath("WG/NETMAIL/" + name));
        RunResult r = runFxIn(c.cwd, {"POLL", "/R2:270/5", "/NL", "/T" + c.text}, driveD);
        EXPECT_EQ(0, r.exitCode) << r.err;
        std::vector<std::string> names = listDir("WG/NETMAIL");
        ASSERT_EQ(std::vector<std::string>{"1.MSG"}, names) << r.out;
        DecodedMsg msg;
        Status decoded = decodeMessage(readFile("WG/NETMAIL/1.MSG"), msg);
        ASSERT_TRUE(decoded.ok()) << decoded.item();
        EXPECT_NE(std::string::npos, msg.body.find(c.body)) << msg.body;
    }
    // The configuration's own place climbs no higher either.
    RunResult r = runFx({"POLL", "/R2:270/5", "/NL"}, {{"WHARFGATE", "C:\\..\\..\\WG"}});
    EXPECT_EQ(0, r.exitCode) << r.out;
}

TEST_F(HazardTest, TwoHundredFoldersWithinADescriptorLimitOf128)
{
    // Every folder searched is kept for the run, but not as a descriptor.
    constexpr int FOLDERS = 200;
    std::vector<std::string> args = {"SEND", "/R2:270/5", "/NL"};
    for (int f = 0; f < FOLDERS; ++f) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "D%03d", f);
        makeDir(std::string("OUT/") + folder);
        writeFile(std::string("OUT/") + folder + "/A.ZIP", "a");
        args.push_back(std::string("/FC:\\OUT\\") + folder + "\\*.ZIP");
    }
    pid_t pid = launch(args, limitedBy("ulimit -n 128"));
    ASSERT_GT(pid, 0);
    Ending ending = finish(pid, 120);
    ASSERT_TRUE(ending.exited && !ending.hung) << "fx " << describe(ending);
    EXPECT_EQ(0, ending.code);
    const std::string console = readFile("out.txt");
    EXPECT_EQ(std::string::npos, console.find("-->")) << console;
    EXPECT_EQ(static_cast<size_t>(FOLDERS), wholeMessages().size());
}

// ---------------------------------------------------------------------------
// The netmail folder as a source, search errors, names shown safely, and a
// console that cannot be written
// ---------------------------------------------------------------------------

TEST_F(HazardTest, SendOverTheNetmailFolderAttachesOnlyWhatWasThere)
{
    fakeTime = "2024-03-05 14:03:27";
    // Enough names that a search reads the folder in several parts, so that
    // names made meanwhile could come up in a later part.
    constexpr size_t FILES = 3000;
    for (size_t i = 0; i < FILES; ++i)
        writeFile("WG/NETMAIL/F" + std::to_string(i) + ".TXT", "x");
    RunResult r = runFx({"SEND", "/R2:270/5", "/FC:\\WG\\NETMAIL\\*", "/NL"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The files that were there when the search began, one message each,
    // none of which is attached again.
    EXPECT_EQ(2 * FILES, listDir("WG/NETMAIL").size());
    EXPECT_EQ(std::string::npos, r.out.find(".MSG\n")) << "a message was attached";
}

TEST_F(HazardTest, TextThatIsTheNewMessageIsRefused)
{
    RunResult r = runFx({"POLL", "/R2:270/5", "/TC:\\WG\\NETMAIL\\1.MSG"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find("C:\\WG\\NETMAIL\\1.MSG --> No such file or directory\n"))
        << r.out;
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
}

TEST_F(HazardTest, FolderThatCannotBeSearchedIsReportedNotEmpty)
{
    writeFile("PLAIN.TXT", "a file, not a folder");
    makeDir("OUT");
    writeFile("OUT/A.ZIP", "a");
    RunResult r = runFx({"SEND", "/R2:270/5", "/FC:\\PLAIN.TXT\\*.ZIP", "/FC:\\OUT\\*.ZIP"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find("  File: C:\\PLAIN.TXT\\*.ZIP\n"
                         "    C:\\PLAIN.TXT\\*.ZIP --> Not a directory\n"
                         "  File: C:\\OUT\\*.ZIP\n    C:\\OUT\\A.ZIP\n"))
        << r.out;
    EXPECT_EQ(1u, listDir("WG/NETMAIL").size());
    // Where the system lets permissions bind, a folder without them too.
    makeDir("LOCKED");
    writeFile("LOCKED/B.ZIP", "b");
    ::chmod(hostPath("LOCKED").c_str(), 0);
    if (::access(hostPath("LOCKED").c_str(), R_OK) != 0) {
        r = runFx({"SEND", "/R2:270/5", "/FC:\\LOCKED\\*.ZIP"});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos,
                  r.out.find("    C:\\LOCKED\\*.ZIP --> Permission denied\n"))
            << r.out;
    }
    ::chmod(hostPath("LOCKED").c_str(), 0755);
}

TEST_F(HazardTest, ControlCharactersInNamesAreShownEscaped)
{
    makeDir("IN");
    writeFile("IN/A\r\n+ 11:25:12  FORGED.TXT", "text one\r\n");
    writeFile("IN/B\x1b[31mRED.TXT", "text two\r\n");
    RunResult r = runFx({"TEXT", "/R2:270/5", "/FC:\\IN\\*.TXT", "/TNote"});
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find('\x1b')) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("    C:\\IN\\A\\r\\n+ 11:25:12  FORGED.TXT\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("    C:\\IN\\B\\x1b[31mRED.TXT\n")) << r.out;
    // No log line begins with the forged text.
    const std::string log = readFile("WG/WG.LOG");
    EXPECT_EQ(std::string::npos, log.find("\r\n+ 11:25:12  FORGED")) << log;
    EXPECT_EQ(std::string::npos, log.find('\x1b')) << log;
    // The messages themselves carry the texts unchanged.
    std::vector<std::string> names = wholeMessages();
    ASSERT_EQ(2u, names.size());
    std::string bodies;
    for (const std::string& name : names)
        bodies += readFile("WG/NETMAIL/" + name);
    EXPECT_NE(std::string::npos, bodies.find("text one\r")) << bodies;
    EXPECT_NE(std::string::npos, bodies.find("text two\r")) << bodies;
}

TEST_F(HazardTest, ConsoleThatCannotBeWrittenEndsTheRunWithOne)
{
    RunResult r = runTool("/bin/sh", {"-c", "exec \"$0\" POLL /R2:270/5 > /dev/full", FX_BINARY});
    EXPECT_EQ(1, r.exitCode) << r.err;
    // The message itself was written.
    EXPECT_EQ(1u, listDir("WG/NETMAIL").size());
    r = runTool("/bin/sh", {"-c", "exec \"$0\" POLL /R2:270/6 > /dev/null", FX_BINARY});
    EXPECT_EQ(0, r.exitCode) << r.err;
}

}  // namespace posix_host_test
