// End-to-end tests of fx under faults, interrupts and company: a netmail
// folder on a small file system that fills up, folders and files that are
// missing or cannot be written, SIGINT, SIGTERM and SIGHUP while a long SEND
// or TEXT is writing, and sixteen fx processes writing into the same netmail
// folder and log at once. Every message file left behind must be whole and
// every log line must be whole.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "msg/msg_decode.h"

namespace reliability_test {

const char* const POLL_CONSOLE_START = "Command-line: POLL /R2:270/5\n\nPOLL\n\n";

// How a child process ended.
struct Ending {
    bool exited = false;  // it called exit; otherwise a signal killed it
    int code = -1;        // the exit code, or the number of the killing signal
};

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The log's lines, without their CR LF. Every line must be a dashed header
// line, an empty line before one, or "L HH:MM:SS  text"; anything else, a
// lone CR or LF, or a last line without its CR LF, fails the test.
std::vector<std::string> wholeLogLines(const std::string& log)
{
    static const std::regex HEADER(
        "-{10}  (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-3][0-9] "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{2}, Ferrox 3\\.00 \\(OS/2\\)");
    static const std::regex LINE("[!?+\\- ] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  [^\r\n]*");
    std::vector<std::string> lines;
    if (log.empty())
        return lines;
    EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0)
        << "the log does not end with a line end";
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        bool emptyBeforeHeader = line.empty() && log.compare(end + 2, 10, "----------") == 0;
        EXPECT_TRUE(emptyBeforeHeader || std::regex_match(line, HEADER) ||
                    std::regex_match(line, LINE))
            << "not a whole log line: \"" << line << "\"";
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The texts of the log lines of one level.
std::vector<std::string> logTexts(const std::vector<std::string>& lines, char level)
{
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        if (line.size() > 12 && line[0] == level && line[1] == ' ')
            texts.push_back(line.substr(12));
    return texts;
}

// The numbers of the N.MSG files of a folder; fails the test for any other name.
std::vector<unsigned long> messageNumbers(const std::vector<std::string>& names)
{
    static const std::regex MSG_NAME("[1-9][0-9]*\\.MSG");
    std::vector<unsigned long> numbers;
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, MSG_NAME)) << "unexpected file " << name;
        numbers.push_back(std::strtoul(name.c_str(), nullptr, 10));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

class ReliabilityTest : public FxTest {
protected:
    void TearDown() override
    {
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        children.clear();
        FxTest::TearDown();
    }

    // Starts a program in the root folder with fx's usual environment (see
    // runFx) plus `extraEnv`; its standard output and error go to the files
    // `outFile` and `outFile`.err below the root. With `gate` >= 0 the child
    // reads one byte from it before it starts the program, so that several
    // can be let go together.
    pid_t start(const std::vector<std::string>& args, const std::string& outFile,
                const std::map<std::string, std::string>& extraEnv = {}, int gate = -1,
                const std::string& binary = FX_BINARY)
    {
        ChildSetup setup;
        setup.argv = {binary};
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.env = testEnvironment(root, extraEnv);
        setup.dir = root;
        setup.outFile = hostPath(outFile);
        setup.errFile = setup.outFile + ".err";
        setup.gate = gate;
        pid_t pid = startChild(setup);
        if (pid < 0)
            return -1;
        children.push_back(pid);
        return pid;
    }

    Ending wait(pid_t pid)
    {
        Ending ending;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        children.erase(std::remove(children.begin(), children.end(), pid), children.end());
        if (WIFEXITED(status)) {
            ending.exited = true;
            ending.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            ending.code = WTERMSIG(status);
        }
        return ending;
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

    // Waits until `relative` exists while the child runs; false when the
    // child ended first (its ending is then in `ending`).
    bool waitForFile(pid_t pid, const std::string& relative, Ending& ending)
    {
        while (!exists(relative)) {
            if (ended(pid, ending))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits until the child has `hostFile` open; false when it ended first
    // (its ending is then in `ending`).
    bool waitForOpenFile(pid_t pid, const std::string& hostFile, Ending& ending)
    {
        while (!processHasOpen(pid, hostFile)) {
            if (ended(pid, ending))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<pid_t> children;
};

}  // namespace reliability_test

using namespace reliability_test;

// ---------------------------------------------------------------------------
// A netmail folder on a file system that fills up
// ---------------------------------------------------------------------------

namespace reliability_test {

// A 64 KiB tmpfs as the netmail folder, drive N:. Mounting needs the right to
// mount; where it is refused the tests say so and are skipped.
class SmallDiskTest : public ReliabilityTest {
protected:
    void SetUp() override
    {
        ReliabilityTest::SetUp();
        makeDir("NET");
        if (::mount("tmpfs", hostPath("NET").c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "mounting a 64 KiB tmpfs was refused (" << std::strerror(errno)
                         << "); a full file system cannot be tested on this machine";
        mounted = true;
        ConfigSpec spec = standardConfig();
        spec.netmail = "N:\\";
        writeConfig(spec);
    }

    void TearDown() override
    {
        if (mounted && ::umount2(hostPath("NET").c_str(), MNT_DETACH) != 0)
            ADD_FAILURE() << "cannot unmount " << hostPath("NET") << ": " << std::strerror(errno);
        mounted = false;
        ReliabilityTest::TearDown();
    }

    std::map<std::string, std::string> netDrive() const
    {
        return {{"FERROX_DRIVE_N", hostPath("NET")}};
    }

    bool mounted = false;
};

}  // namespace reliability_test

TEST_F(SmallDiskTest, PollUntilTheDiskIsFull)
{
    // 60 poll messages take a page each, more than 64 KiB hold.
    std::vector<std::string> args = {"POLL"};
    for (int node = 1; node <= 60; ++node)
        args.push_back("/R2:270/" + std::to_string(node));
    RunResult r = runFx(args, netDrive());
    EXPECT_EQ(1, r.exitCode) << r.err;

    std::vector<unsigned long> numbers = messageNumbers(wholeMessages("NET"));
    ASSERT_FALSE(numbers.empty());
    ASSERT_LT(numbers.size(), 60u);
    const unsigned long failed = numbers.size() + 1;
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(i + 1, numbers[i]);
    // Every message written is the poll of its recipient, in order.
    for (unsigned long n : numbers) {
        DecodedMsg msg;
        decodeMessage(readFile("NET/" + std::to_string(n) + ".MSG"), msg).ignore();
        EXPECT_EQ(n, msg.destNode);
    }

    std::string console = afterBanner(r.out);
    std::string expectedEnd = "Created poll message to 2:270/" + std::to_string(failed - 1) +
                              " (using 2:270/17)\nN:\\" + std::to_string(failed) +
                              ".MSG --> No space left on device\n\nRescan semaphores updated\n";
    ASSERT_GE(console.size(), expectedEnd.size());
    EXPECT_EQ(expectedEnd, console.substr(console.size() - expectedEnd.size()));
    EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
    EXPECT_TRUE(exists("WG/WMRESCAN.NOW"));
    std::vector<std::string> failures = logTexts(wholeLogLines(readFile("WG/WG.LOG")), '?');
    EXPECT_EQ(std::vector<std::string>{"N:\\" + std::to_string(failed) +
                                       ".MSG --> No space left on device"},
              failures);
}

TEST_F(SmallDiskTest, LongTextsUntilTheDiskIsFull)
{
    // Messages of 24 KiB of text: the third cannot be whole.
    std::string text;
    while (text.size() < 3 * 8191 - 100)
        text += "A line of text that fills the disk.\r\n";
    writeFile("WG/BODY.TXT", text);
    RunResult r = runFx({"POLL", "/R2:270/5", "/R2:270/6", "/R2:270/7", "/R2:270/8",
                         "/TC:\\WG\\BODY.TXT"},
                        netDrive());
    EXPECT_EQ(1, r.exitCode) << r.err;
    std::vector<unsigned long> numbers = messageNumbers(wholeMessages("NET"));
    ASSERT_FALSE(numbers.empty());
    ASSERT_LT(numbers.size(), 4u);
    const std::string failed = "N:\\" + std::to_string(numbers.size() + 1) + ".MSG";
    // Where the disk ran full decides the form of the report: inside the
    // text, or at a write of fx's own.
    std::vector<std::string> failures = logTexts(wholeLogLines(readFile("WG/WG.LOG")), '?');
    ASSERT_EQ(1u, failures.size()) << r.out;
    EXPECT_TRUE(failures[0] == failed + ": Unable to process file" ||
                failures[0] == failed + " --> No space left on device" ||
                failures[0] == failed + " --> Write incomplete")
        << failures[0];
    EXPECT_NE(std::string::npos, r.out.find(failures[0] + "\n\nRescan semaphores updated\n"));
}

TEST_F(SmallDiskTest, FullBeforeTheFirstMessage)
{
    // Fill the file system with a file of the mailer's.
    std::string filler(4096, 'x');
    int fd = ::open(hostPath("NET/FILLER.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    while (::write(fd, filler.data(), filler.size()) > 0) {
    }
    ::close(fd);
    RunResult r = runFx({"POLL", "/R2:270/5"}, netDrive());
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(std::string(POLL_CONSOLE_START) + "N:\\1.MSG --> No space left on device\n",
              afterBanner(r.out));
    EXPECT_EQ(std::vector<std::string>{"FILLER.DAT"}, listDir("NET"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    EXPECT_FALSE(exists("WG/WMRESCAN.NOW"));
}

TEST_F(SmallDiskTest, LogOnAFullDiskLeavesTheConsoleAndTheMessages)
{
    ConfigSpec spec = standardConfig();
    spec.log = "N:\\WG.LOG";
    writeConfig(spec);
    // Not even the header line of the log finds room.
    std::string filler(4096, 'x');
    int fd = ::open(hostPath("NET/FILLER.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    while (::write(fd, filler.data(), filler.size()) > 0) {
    }
    ::close(fd);
    RunResult r = runFx({"POLL", "/R2:270/5", "/R2:270/6"}, netDrive());
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("Command-line: POLL /R2:270/5 /R2:270/6\n\nPOLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n"
              "Created poll message to 2:270/6 (using 2:270/17)\n"
              "\nRescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), wholeMessages());
    EXPECT_EQ("", exists("NET/WG.LOG") ? readFile("NET/WG.LOG") : std::string());
}

// ---------------------------------------------------------------------------
// Folders and files that are missing or cannot be written
// ---------------------------------------------------------------------------

TEST_F(ReliabilityTest, MissingNetmailFolder)
{
    std::filesystem::remove_all(hostPath("WG/NETMAIL"));
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(std::string(POLL_CONSOLE_START) +
                  "C:\\WG\\NETMAIL\\1.MSG --> No such file or directory\n",
              afterBanner(r.out));
    EXPECT_FALSE(exists("WG/NETMAIL"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    EXPECT_EQ(std::vector<std::string>{"C:\\WG\\NETMAIL\\1.MSG --> No such file or directory"},
              logTexts(wholeLogLines(readFile("WG/WG.LOG")), '?'));
}

TEST_F(ReliabilityTest, ReadOnlyNetmailFolder)
{
    // Permission bits do not stop root, so a read-only file system is taken
    // where mounting is allowed.
    std::string reason;
    bool mounted = false;
    if (::geteuid() != 0) {
        ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0555));
        reason = std::strerror(EACCES);
    } else if (::mount("tmpfs", hostPath("WG/NETMAIL").c_str(), "tmpfs", MS_RDONLY,
                       "size=16k") == 0) {
        mounted = true;
        reason = std::strerror(EROFS);
    } else {
        GTEST_SKIP() << "running as root and mounting a read-only tmpfs was refused ("
                     << std::strerror(errno) << ")";
    }
    RunResult r = runFx({"POLL", "/R2:270/5"});
    if (mounted)
        ::umount2(hostPath("WG/NETMAIL").c_str(), MNT_DETACH);
    else
        ::chmod(hostPath("WG/NETMAIL").c_str(), 0755);
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(std::string(POLL_CONSOLE_START) + "C:\\WG\\NETMAIL\\1.MSG --> " + reason + "\n",
              afterBanner(r.out));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
}

TEST_F(ReliabilityTest, LogThatCannotBeWrittenLeavesTheConsoleAndTheMessages)
{
    const std::string console = std::string(POLL_CONSOLE_START) +
                                "Created poll message to 2:270/5 (using 2:270/17)\n"
                                "\nRescan semaphores updated\n";
    struct Case {
        const char* what;
        std::string log;
    };
    for (const Case& c : {Case{"log in a missing folder", "C:\\NOLOG\\WG.LOG"},
                          Case{"log path is a folder", "C:\\WG\\NETMAIL"},
                          Case{"log on a missing drive", "Q:\\WG.LOG"}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(hostPath("WG/NETMAIL"));
        makeDir("WG/NETMAIL");
        ConfigSpec spec = standardConfig();
        spec.log = c.log;
        writeConfig(spec);
        RunResult r = runFx({"POLL", "/R2:270/5"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(console, afterBanner(r.out));
        EXPECT_EQ("", r.err);
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, wholeMessages());
        EXPECT_FALSE(exists("NOLOG"));
        EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
    }
}

TEST_F(ReliabilityTest, MissingSemaphoreFolder)
{
    ConfigSpec spec = standardConfig();
    spec.semaphore = "C:\\SEM";
    writeConfig(spec);
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The mailer rescans on its own too: a semaphore that cannot be made is
    // not reported.
    EXPECT_EQ(std::string(POLL_CONSOLE_START) +
                  "Created poll message to 2:270/5 (using 2:270/17)\n"
                  "\nRescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_FALSE(exists("SEM"));
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, wholeMessages());
}

TEST_F(ReliabilityTest, MissingFilesThatFxReads)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string console;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"names file",
         {"POLL", "/R*JOE"},
         "Command-line: POLL /R*JOE\n\nC:\\WG\\NAMES.WG: Unable to process file\n"
         "    No such file or directory: host path <root>/WG/NAMES.WG\n\n"
         "Invalid format for \"/R*JOE\"\n",
         254},
        {"recipient list",
         {"POLL", "/R@C:\\LISTS\\NODES.LST"},
         "Command-line: POLL /R@C:\\LISTS\\NODES.LST\n\n"
         "C:\\LISTS\\NODES.LST: Unable to process file\n"
         "    No such file or directory: host path <root>/LISTS/NODES.LST\n",
         254},
        {"file list",
         {"GET", "/R2:270/5", "/F@C:\\LISTS\\FILES.LST"},
         "Command-line: GET /R2:270/5 /F@C:\\LISTS\\FILES.LST\n\n"
         "C:\\LISTS\\FILES.LST: Unable to process file\n"
         "    No such file or directory: host path <root>/LISTS/FILES.LST\n",
         254},
        {"script", {"@C:\\JOBS.TXT"},
         "C:\\JOBS.TXT: Unable to process file\n"
         "    No such file or directory: host path <root>/JOBS.TXT\n",
         254},
        {"text file of /T",
         {"POLL", "/R2:270/5", "/TC:\\WG\\NOPE.TXT"},
         "Command-line: POLL /R2:270/5 /TC:\\WG\\NOPE.TXT\n\nPOLL\n\n"
         "C:\\WG\\NOPE.TXT --> No such file or directory\n    host path <root>/WG/NOPE.TXT\n",
         1},
        {"folder of files to send",
         {"SEND", "/R2:270/5", "/FC:\\NOPE\\*.ZIP"},
         "Command-line: SEND /R2:270/5 /FC:\\NOPE\\*.ZIP\n\nSEND\n\n"
         "Sending to 2:270/5 (using 2:270/17)\n  File: C:\\NOPE\\*.ZIP\n"
         "    No file found: host path <root>/NOPE/*.ZIP\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = runFx(c.args);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
        EXPECT_EQ(c.console, rootAsTag(afterBanner(r.out)));
        EXPECT_TRUE(listDir("WG/NETMAIL").empty());
        EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    }
    wholeLogLines(readFile("WG/WG.LOG"));
}

// ---------------------------------------------------------------------------
// Interrupts while a long SEND or TEXT is writing
// ---------------------------------------------------------------------------

namespace reliability_test {

// The big inputs live in one folder for all interrupt tests of a process,
// drive D:, each made when a test first needs it.
class InterruptTest : public ReliabilityTest, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int MANY_FILES = 20000;

    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/ferrox-interrupt-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        // Resolved, as the host shows the paths of open files.
        bigInputs = std::filesystem::canonical(pattern).string();
    }

    // D:\OUT holds 20,000 empty files F00000.ZIP and on.
    static void makeManyFiles()
    {
        if (std::filesystem::exists(bigInputs + "/OUT"))
            return;
        std::filesystem::create_directories(bigInputs + "/OUT.tmp");
        for (int i = 0; i < MANY_FILES; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/OUT.tmp/F%05d.ZIP", i);
            int fd = ::open((bigInputs + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        std::filesystem::rename(bigInputs + "/OUT.tmp", bigInputs + "/OUT");
    }

    // D:\BIG.TXT is 64 MiB of text with CR LF line ends.
    static void makeBigText()
    {
        if (std::filesystem::exists(bigInputs + "/BIG.TXT"))
            return;
        std::string chunk;
        while (chunk.size() < (1u << 20) - 64)
            chunk += "A long text that takes a while to copy into a message.\r\n";
        chunk.resize(1u << 20, '.');
        const std::string tmp = bigInputs + "/BIG.tmp";
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(writeAll(fd, chunk));
        ::close(fd);
        std::filesystem::rename(tmp, bigInputs + "/BIG.TXT");
    }

    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!bigInputs.empty())
            std::filesystem::remove_all(bigInputs, ec);
        bigInputs.clear();
    }

    void SetUp() override
    {
        ReliabilityTest::SetUp();
        previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    }

    void TearDown() override
    {
        std::signal(SIGPIPE, previousPipeAction);
        ReliabilityTest::TearDown();
    }

    std::map<std::string, std::string> bigDrive() const
    {
        return {{"FERROX_DRIVE_D", bigInputs}};
    }

    // What every interrupted run must leave: an exit of its own with
    // 128 + the signal, whole messages only, and a whole log that ends with
    // the report of the signal.
    void checkInterruptedRun(const Ending& ending, int signal)
    {
        EXPECT_TRUE(ending.exited) << "fx was killed by signal " << ending.code
                                   << " instead of ending by itself";
        EXPECT_EQ(128 + signal, ending.code);
        wholeMessages();
        std::vector<std::string> lines = wholeLogLines(readFile("WG/WG.LOG"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("Run interrupted by signal " + std::to_string(signal), lines.back().substr(12));
        EXPECT_EQ('!', lines.back()[0]);
        EXPECT_TRUE(logTexts(lines, '?').empty());
    }

    // True when fx said that it was interrupted.
    bool interruptReported() const
    {
        return readFile("out.txt").find("Run interrupted by signal") != std::string::npos;
    }

    static std::string bigInputs;
    void (*previousPipeAction)(int) = SIG_DFL;
};

std::string InterruptTest::bigInputs;

}  // namespace reliability_test

TEST_P(InterruptTest, TextIsDroppedWhenInterruptedWhileCopying)
{
    // fx is stopped while it copies a long text, so that the signal is
    // certain to arrive while the message is being written.
    const int signal = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeBigText());
    makeDir("IN");
    writeFile("IN/FIRST.TXT", "The first text.\r\n");
    pid_t pid = start({"TEXT", "/R2:270/5", "/FC:\\IN\\FIRST.TXT", "/FD:\\BIG.TXT", "/TLong_text"},
                      "out.txt", bigDrive());
    ASSERT_GT(pid, 0);
    Ending ending;
    const std::string big = bigInputs + "/BIG.TXT";
    if (!waitForOpenFile(pid, big, ending))
        FAIL() << "fx ended before reading the long text:\n" << readFile("out.txt");
    ASSERT_EQ(0, ::kill(pid, SIGSTOP));
    if (!processHasOpen(pid, big)) {
        ::kill(pid, SIGCONT);
        GTEST_SKIP() << "the copy ended before fx could be stopped";
    }
    // The message under way has no name yet: only the first one is there.
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    ASSERT_EQ(0, ::kill(pid, signal));
    ASSERT_EQ(0, ::kill(pid, SIGCONT));
    ending = wait(pid);

    checkInterruptedRun(ending, signal);
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    EXPECT_EQ("Command-line: TEXT /R2:270/5 /FC:\\IN\\FIRST.TXT /FD:\\BIG.TXT "
              "/TLong_text\n\nTEXT\n\n"
              "Sending to 2:270/5 (using 2:270/17)\n"
              "  File: C:\\IN\\FIRST.TXT\n    C:\\IN\\FIRST.TXT\n"
              "  File: D:\\BIG.TXT\n"
              "Run interrupted by signal " +
                  std::to_string(signal) + "\n\nRescan semaphores updated\n",
              afterBanner(readFile("out.txt")));
    EXPECT_EQ("", readFile("out.txt.err"));
    EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
}

TEST_P(InterruptTest, LongTextFileIsFinishedOrDeleted)
{
    const int signal = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeBigText());
    pid_t pid = start({"TEXT", "/R2:270/5", "/FD:\\BIG.TXT", "/TBig"}, "out.txt", bigDrive());
    ASSERT_GT(pid, 0);
    Ending ending;
    if (!waitForOpenFile(pid, bigInputs + "/BIG.TXT", ending) || ended(pid, ending)) {
        if (ending.exited && ending.code == 0 && exists("WG/NETMAIL/1.MSG"))
            GTEST_SKIP() << "the copy ended before the signal could be sent";
        FAIL() << "fx ended without writing: " << readFile("out.txt");
    }
    ASSERT_EQ(0, ::kill(pid, signal));
    ending = wait(pid);
    if (ending.exited && ending.code == 0 && !interruptReported() &&
        listDir("WG/NETMAIL") == std::vector<std::string>{"1.MSG"})
        GTEST_SKIP() << "the copy ended before the signal arrived";

    checkInterruptedRun(ending, signal);
    // The message under way is deleted, or was whole before the signal came.
    std::vector<std::string> names = listDir("WG/NETMAIL");
    EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"1.MSG"});
    EXPECT_EQ(!names.empty(), exists("WG/WGRESCAN.NOW"));
}

TEST_P(InterruptTest, SendOfManyFilesStopsAfterAWholeMessage)
{
    const int signal = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeManyFiles());
    pid_t pid = start({"SEND", "/R2:270/5", "/FD:\\OUT\\*.ZIP"}, "out.txt", bigDrive());
    ASSERT_GT(pid, 0);
    Ending ending;
    if (!waitForFile(pid, "WG/NETMAIL/1.MSG", ending))
        FAIL() << "fx ended without writing: " << readFile("out.txt");
    if (!ended(pid, ending)) {
        ASSERT_EQ(0, ::kill(pid, signal));
        ending = wait(pid);
    }
    if (ending.exited && ending.code == 0 && !interruptReported() &&
        listDir("WG/NETMAIL").size() == static_cast<size_t>(MANY_FILES))
        GTEST_SKIP() << "all " << MANY_FILES << " messages were written before the signal";

    checkInterruptedRun(ending, signal);
    std::vector<unsigned long> numbers = messageNumbers(listDir("WG/NETMAIL"));
    ASSERT_FALSE(numbers.empty());
    ASSERT_LT(numbers.size(), static_cast<size_t>(MANY_FILES));
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(i + 1, numbers[i]);
    // Every message on disk was reported, and nothing else.
    std::string console = afterBanner(readFile("out.txt"));
    size_t reported = 0;
    for (size_t at = console.find("    D:\\OUT\\F"); at != std::string::npos;
         at = console.find("    D:\\OUT\\F", at + 1))
        ++reported;
    EXPECT_EQ(numbers.size(), reported);
    const std::string end = "Run interrupted by signal " + std::to_string(signal) +
                            "\n\nRescan semaphores updated\n";
    ASSERT_GE(console.size(), end.size());
    EXPECT_EQ(end, console.substr(console.size() - end.size()));
    EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

// ---------------------------------------------------------------------------
// SIGKILL at any moment of a long script
// ---------------------------------------------------------------------------

TEST_F(ReliabilityTest, KilledAnywhereInAScriptLeavesWholeLogLinesAndShowsEveryMessage)
{
    // 200 lines of 10 polls each, with the log on: killed after a different
    // number of messages in each round, the run leaves only whole log lines,
    // and the console and the log name every message made but at most the
    // last, whose line the kill may have come before.
    constexpr int LINES = 200;
    constexpr int PER_LINE = 10;
    std::string script;
    for (int l = 0; l < LINES; ++l) {
        script += "POLL";
        for (int r = 0; r < PER_LINE; ++r)
            script += " /R2:270/" + std::to_string(100 + r);
        script += "\r\n";
    }
    writeFile("JOBS.TXT", script);
    const std::string created = "Created poll message to 2:270/";
    for (size_t round = 0; round < 12; ++round) {
        const size_t killAfter = 1 + round * 149;
        SCOPED_TRACE("killed after " + std::to_string(killAfter) + " messages or more");
        clearNetmail();
        removeFile("WG/WG.LOG");
        pid_t pid = start({"@C:\\JOBS.TXT"}, "out.txt");
        ASSERT_GT(pid, 0);
        Ending ending;
        while (listDir("WG/NETMAIL").size() < killAfter) {
            if (ended(pid, ending))
                FAIL() << "fx ended before it was killed: " << readFile("out.txt");
        }
        ASSERT_EQ(0, ::kill(pid, SIGKILL));
        ending = wait(pid);
        ASSERT_FALSE(ending.exited);
        ASSERT_EQ(SIGKILL, ending.code);

        const size_t messages = wholeMessages().size();
        ASSERT_GE(messages, killAfter);
        size_t logged = 0;
        for (const std::string& text : logTexts(wholeLogLines(readFile("WG/WG.LOG")), '+'))
            logged += text.rfind(created, 0) == 0 ? 1 : 0;
        EXPECT_LE(logged, messages);
        EXPECT_GE(logged + 1, messages) << "log lines of messages made are missing";
        // Only whole console lines count.
        size_t shown = 0;
        const std::string console = readFile("out.txt");
        for (size_t at = 0, end; (end = console.find('\n', at)) != std::string::npos;
             at = end + 1)
            shown += console.compare(at, created.size(), created) == 0 ? 1 : 0;
        EXPECT_LE(shown, logged);
        EXPECT_GE(shown + 1, messages) << "lines of messages made are missing on the console";
    }
}

// ---------------------------------------------------------------------------
// Sixteen writers at once
// ---------------------------------------------------------------------------

TEST_F(ReliabilityTest, SixteenProcessesShareTheNetmailFolderAndTheLog)
{
    constexpr int PROCESSES = 16;
    constexpr int RECIPIENTS = 10;
    constexpr int FILES = 10;
    auto node = [](int p, int i) { return 100 + p * RECIPIENTS + i; };
    auto fileName = [](int p, int f) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02dF%d.ZIP", p, f);
        return std::string(name);
    };

    int gate[2];
    ASSERT_EQ(0, ::pipe2(gate, O_CLOEXEC));
    std::vector<pid_t> pids;
    std::vector<std::vector<std::string>> argsOf;
    for (int p = 0; p < PROCESSES; ++p) {
        std::vector<std::string> args = {"GET"};
        for (int i = 0; i < RECIPIENTS; ++i)
            args.push_back("/R2:270/" + std::to_string(node(p, i)));
        for (int f = 0; f < FILES; ++f)
            args.push_back("/F" + fileName(p, f));
        argsOf.push_back(args);
        pids.push_back(start(args, "out" + std::to_string(p) + ".txt", {}, gate[0]));
        ASSERT_GT(pids.back(), 0);
    }
    // One byte for each lets all of them go at once.
    ASSERT_TRUE(writeAll(gate[1], std::string(PROCESSES, 'g')));
    ::close(gate[0]);
    ::close(gate[1]);

    std::multiset<std::string> expectedDetails;
    std::multiset<std::string> expectedActions;
    std::multiset<std::pair<unsigned, std::string>> expectedMessages;
    for (int p = 0; p < PROCESSES; ++p) {
        Ending ending = wait(pids[p]);
        EXPECT_TRUE(ending.exited && ending.code == 0)
            << "process " << p << (ending.exited ? " exited with " : " was killed by ")
            << ending.code << "\n" << readFile("out" + std::to_string(p) + ".txt.err");

        std::string commandLine = "Command-line:";
        for (const std::string& a : argsOf[p])
            commandLine += " " + a;
        commandLine = commandLine.substr(0, 255);
        expectedActions.insert(commandLine);
        std::string console = commandLine + "\n\nGET\n\n";
        for (int i = 0; i < RECIPIENTS; ++i) {
            std::string requesting =
                "Requesting from 2:270/" + std::to_string(node(p, i)) + " (using 2:270/17)";
            console += requesting + "\n";
            expectedActions.insert(requesting);
            for (int f = 0; f < FILES; ++f) {
                console += "  " + fileName(p, f) + "\n";
                expectedDetails.insert("  " + fileName(p, f));
                expectedMessages.insert({static_cast<unsigned>(node(p, i)), fileName(p, f)});
            }
        }
        console += "\nRescan semaphores updated\n";
        EXPECT_EQ(console, afterBanner(readFile("out" + std::to_string(p) + ".txt")))
            << "process " << p;
    }

    // 1,600 whole messages numbered 1 to 1,600, each request exactly once.
    std::vector<std::string> names = listDir("WG/NETMAIL");
    std::vector<unsigned long> numbers = messageNumbers(names);
    ASSERT_EQ(static_cast<size_t>(PROCESSES * RECIPIENTS * FILES), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(i + 1, numbers[i]);
    std::multiset<std::pair<unsigned, std::string>> messages;
    for (const std::string& name : names) {
        std::string bytes = readFile("WG/NETMAIL/" + name);
        ASSERT_EQ("", messageDamage(bytes)) << name;
        DecodedMsg msg;
        decodeMessage(bytes, msg).ignore();
        messages.insert({msg.destNode, msg.subject});
    }
    EXPECT_TRUE(expectedMessages == messages);

    // Every log line whole, each process's lines all there, nothing else.
    std::vector<std::string> lines = wholeLogLines(readFile("WG/WG.LOG"));
    std::vector<std::string> actions = logTexts(lines, '+');
    std::vector<std::string> details = logTexts(lines, '-');
    EXPECT_TRUE(expectedActions == std::multiset<std::string>(actions.begin(), actions.end()));
    EXPECT_TRUE(expectedDetails == std::multiset<std::string>(details.begin(), details.end()));
    size_t headers = std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("----------", 0) == 0; });
    EXPECT_EQ(static_cast<size_t>(PROCESSES), headers);
    // Besides those: one empty line before each header, and nothing else.
    EXPECT_EQ(2 * static_cast<size_t>(PROCESSES) + actions.size() + details.size(), lines.size());
}

// A run in which a message failed ends with 1, a script too.
TEST_F(ReliabilityTest, FailedMessageEndsTheRunWithOne)
{
    makeDir("OUT");
    writeFile("OUT/A.ZIP", "zip");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    };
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
    spec.netmail = "C:\\NOSUCH\\";
    writeConfig(spec);
    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("POLL\n\nC:\\NOSUCH\\1.MSG --> No such file or directory\n", afterEcho(r.out));
}

TEST_F(ReliabilityTest, ScriptWithAFailedLineEndsWithOne)
{
    writeFile("JOBS.TXT", "POLL /R2:270/5 /TC:\\NOPE.TXT\nPOLL /R2:270/6\n");
    RunResult failed = runFx({"@JOBS.TXT"});
    EXPECT_EQ(1, failed.exitCode);
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));

    // A refused last line keeps its 254.
    clearNetmail();
    writeFile("JOBS.TXT", "POLL /R2:270/5 /TC:\\NOPE.TXT\nPOLL\n");
    EXPECT_EQ(254, runFx({"@JOBS.TXT"}).exitCode);

    // Lines that all wrote their messages end with 0.
    clearNetmail();
    writeFile("JOBS.TXT", "POLL /R2:270/5\nPOLL /R2:270/6\n");
    EXPECT_EQ(0, runFx({"@JOBS.TXT"}).exitCode);
}
