// Busy flags as the real fx meets them in a binkd node's outbound: every kind
// of thing in a flag's place ends the wait within its bound, a signal ends it
// at once, and a stale flag met by many runs at the same moment goes to one
// of them only, so that no message any run reported written is lost.
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "msg/msg_decode.h"
#include "outbound/packet_format.h"

namespace binkd_busy_e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// fx waits this long for a flag another process holds.
constexpr double BUSY_WAIT_SECONDS = 5;
// What a run that waits is given on top of its wait before it counts as hung:
// wide, so that a slow machine never fails a test.
constexpr double WAIT_MARGIN_SECONDS = 40;

// How a run that the test watched ended.
struct Watched {
    int code = -1;       // exit status, 128 + N after signal N
    bool hung = false;   // outlived its bound and was killed
    double seconds = 0;  // from its start to its end
    std::string out;     // its console
};

class BusyFlagTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        ConfigSpec spec = standardConfig();
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0}};
        writeConfig(spec);
        makeDir("BINKD/outb");
        writeFile("WG/BODY.TXT", "A line of text.\r\n");
        writeBinkd("kill-old-bsy 1h\n");
    }

    void TearDown() override
    {
        for (pid_t pid : running) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        running.clear();
        FxTest::TearDown();
    }

    // binkd.conf: the node's outbound, its address and a node line, then `extra`.
    void writeBinkd(const std::string& extra)
    {
        writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                                      "address 2:5020/1@fidonet\n"
                                      "node 2:5020/2@fidonet 127.0.0.1 -\n" + extra);
    }
    std::map<std::string, std::string> binkdEnv() const
    {
        return {{"FERROX_BINKD", hostPath("BINKD/binkd.conf")}};
    }
    std::string flag() const { return hostPath("BINKD/outb/139c0002.bsy"); }

    // Starts fx (through `prefix`, when given) with its console going to the
    // file `out` below the root.
    pid_t start(const std::vector<std::string>& args, const std::string& out,
                const std::vector<std::string>& prefix = {})
    {
        std::vector<std::string> argv = prefix;
        argv.push_back(FX_BINARY);
        argv.insert(argv.end(), args.begin(), args.end());
        ExecVectors exec(std::move(argv), testEnvironment(root, binkdEnv()));
        const std::string outPath = hostPath(out);
        const std::string dir = hostPath("");
        pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            int in = ::open("/dev/null", O_RDONLY);
            int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(o, 2) < 0 ||
                ::chdir(dir.c_str()) != 0)
                ::_exit(127);
            ::execve(exec.path(), exec.argv(), exec.envp());
            ::_exit(127);
        }
        EXPECT_GT(pid, 0) << std::strerror(errno);
        if (pid > 0)
            running.push_back(pid);
        started[pid] = Clock::now();
        outputs[pid] = out;
        return pid;
    }

    // Waits at most `limit` seconds for `pid` to end; one that is still
    // running then is killed and counts as hung.
    Watched finish(pid_t pid, double limit)
    {
        Watched w;
        for (;;) {
            int status = 0;
            pid_t got = ::waitpid(pid, &status, WNOHANG);
            double seconds = std::chrono::duration<double>(Clock::now() - started[pid]).count();
            if (got == pid) {
                w.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                w.seconds = seconds;
                break;
            }
            if (seconds > limit) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                w.hung = true;
                w.seconds = seconds;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        w.out = readFile(outputs[pid]);
        return w;
    }

    // Waits at most `limit` seconds until the console of `pid` holds `text`;
    // false when it never does or fx ends first.
    bool showsWhileRunning(pid_t pid, const std::string& text, double limit)
    {
        const auto begin = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - begin).count() < limit) {
            if (readWithoutWaiting(hostPath(outputs[pid])).find(text) != std::string::npos)
                return ::waitpid(pid, nullptr, WNOHANG) == 0;
            if (::waitpid(pid, nullptr, WNOHANG) != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Makes the times of `path` itself (not what a link names) `age` seconds old.
    void age(const std::string& path, int64_t seconds)
    {
        struct timespec times[2];
        times[0].tv_sec = ::time(nullptr) - seconds;
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW))
            << path << ": " << std::strerror(errno);
    }

    // A process ID that no process has now.
    static pid_t deadProcess()
    {
        pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        ::waitpid(gone, nullptr, 0);
        return gone;
    }

    std::vector<pid_t> running;
    std::map<pid_t, Clock::time_point> started;
    std::map<pid_t, std::string> outputs;
};

const char* const COMMAND_SHOWN =
    "Command-line: POLL /R2:5020/2\n\nPOLL\n\n";

// Whatever stands where the node's flag belongs, the wait ends within its
// bound and says what is in the way; nothing but the flag's own bytes is read.
TEST_F(BusyFlagTest, EveryKindOfFlagEndsTheWaitWithinItsBound)
{
    struct Case {
        const char* kind;
        std::function<bool(const std::string& path)> make;  // false: cannot here
        std::string said;  // after "<flag>: Node busy: its busy flag "
    };
    const std::string self = std::to_string(::getpid());
    const std::string target = hostPath("BINKD/holder");
    const Case cases[] = {
        {"live holder",
         [&](const std::string& p) { writeFile("BINKD/outb/139c0002.bsy", self + "\n"); return fs::exists(p); },
         "is held by process " + self + "; message not written"},
        {"link",
         [&](const std::string& p) {
             writeFile("BINKD/holder", self + "\n");
             return ::symlink(target.c_str(), p.c_str()) == 0;
         },
         "is a symbolic link, not a file: remove it if no program of the node uses it; "
         "message not written"},
        {"dangling link",
         [&](const std::string& p) { return ::symlink("/nonexistent/flag", p.c_str()) == 0; },
         "is a symbolic link, not a file: remove it if no program of the node uses it; "
         "message not written"},
        {"directory", [&](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
         "is a directory, not a file: remove it if no program of the node uses it; "
         "message not written"},
        {"FIFO", [&](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
         "is a FIFO, not a file: remove it if no program of the node uses it; "
         "message not written"},
        {"device",
         [&](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; },
         "is a device, not a file: remove it if no program of the node uses it; "
         "message not written"},
        {"socket",
         [&](const std::string& p) {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (p.size() >= sizeof address.sun_path)
                 return false;
             std::strcpy(address.sun_path, p.c_str());
             bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return made;
         },
         "is a socket, not a file: remove it if no program of the node uses it; "
         "message not written"},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove_all(flag(), ignored);
        if (!c.make(flag())) {
            std::cout << "[ skipped  ] " << c.kind << ": cannot be made here ("
                      << std::strerror(errno) << ")\n";
            continue;
        }
        // Far older than kill-old-bsy: a file would be stale, these are not
        // flags; the live holder's flag is fresh.
        if (std::string(c.kind) != "live holder")
            age(flag(), 7200);
        pid_t pid = start({"POLL", "/R2:5020/2"}, "out.txt");
        Watched w = finish(pid, BUSY_WAIT_SECONDS + WAIT_MARGIN_SECONDS);
        if (w.hung) {
            ADD_FAILURE() << c.kind << ": the wait did not end\n" << w.out;
            continue;
        }
        EXPECT_EQ(1, w.code) << c.kind << "\n" << w.out;
        EXPECT_GE(w.seconds, BUSY_WAIT_SECONDS - 0.5) << c.kind << ": gave up before the wait";
        EXPECT_EQ(std::string(COMMAND_SHOWN) + flag() + ": Node busy: its busy flag " + c.said +
                      "\n",
                  afterBanner(w.out))
            << c.kind;
        EXPECT_TRUE(fs::exists(fs::symlink_status(flag()))) << c.kind << ": left as it was";
        EXPECT_FALSE(exists("BINKD/outb/139c0002.dlo")) << c.kind;
    }
    EXPECT_EQ(self + "\n", readFile("BINKD/holder"));
}

// A flag of half a gigabyte is judged by its first bytes and its age: fx
// never reads it whole (it would not have the memory here).
TEST_F(BusyFlagTest, AHugeFlagIsNeverReadWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more memory than the limit leaves";
#endif
    if (::access("/usr/bin/prlimit", X_OK) != 0)
        GTEST_SKIP() << "needs prlimit to limit fx's memory";
    {
        int fd = ::open(flag().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, 512LL * 1024 * 1024));
        ::close(fd);
    }
    const std::vector<std::string> limited = {"/usr/bin/prlimit", "--data=67108864"};

    // Young: held by someone unknown, waited for, reported.
    pid_t pid = start({"POLL", "/R2:5020/2"}, "young.txt", limited);
    Watched young = finish(pid, BUSY_WAIT_SECONDS + WAIT_MARGIN_SECONDS);
    ASSERT_FALSE(young.hung) << young.out;
    EXPECT_EQ(1, young.code) << young.out;
    EXPECT_EQ(std::string(COMMAND_SHOWN) + flag() +
                  ": Node busy: its busy flag is held; message not written\n",
              afterBanner(young.out));

    // Older than kill-old-bsy: taken over whatever it holds.
    age(flag(), 7200);
    pid = start({"POLL", "/R2:5020/2"}, "old.txt", limited);
    Watched old = finish(pid, WAIT_MARGIN_SECONDS);
    ASSERT_FALSE(old.hung) << old.out;
    EXPECT_EQ(0, old.code) << old.out;
    EXPECT_NE(std::string::npos,
              old.out.find(flag() + ": stale busy flag taken over (untouched for over kill-old-bsy "
                                    "1h)\n"))
        << old.out;
    EXPECT_TRUE(exists("BINKD/outb/139c0002.dlo"));
    EXPECT_FALSE(fs::exists(flag()));
    EXPECT_EQ(std::vector<std::string>{"139c0002.dlo"}, listDir("BINKD/outb"));
}

// While fx waits for a flag it has shown the banner and the command, and
// SIGINT, SIGTERM and SIGHUP end the wait at once: the run never gets to
// report the node busy.
class BusyWaitSignalTest : public BusyFlagTest, public ::testing::WithParamInterface<int> {};

TEST_P(BusyWaitSignalTest, EndsTheWaitAtOnce)
{
    const int signal = GetParam();
    const std::string self = std::to_string(::getpid());
    for (const char* kind : {"live holder", "dangling link"}) {
        std::error_code ignored;
        fs::remove(flag(), ignored);
        if (std::string(kind) == "live holder") {
            writeFile("BINKD/outb/139c0002.bsy", self + "\n");
        } else {
            ASSERT_EQ(0, ::symlink("/nonexistent/flag", flag().c_str()));
            age(flag(), 7200);
        }
        pid_t pid = start({"POLL", "/R2:5020/2"}, "out.txt");
        ASSERT_TRUE(showsWhileRunning(pid, COMMAND_SHOWN, BUSY_WAIT_SECONDS))
            << kind << ": the banner and the command were not shown before the wait\n"
            << readWithoutWaiting(hostPath("out.txt"));
        ASSERT_EQ(0, ::kill(pid, signal));
        Watched w = finish(pid, WAIT_MARGIN_SECONDS);
        ASSERT_FALSE(w.hung) << kind << "\n" << w.out;
        EXPECT_EQ(128 + signal, w.code) << kind << "\n" << w.out;
        EXPECT_EQ(std::string(COMMAND_SHOWN) + "Run interrupted by signal " +
                      std::to_string(signal) + "\n",
                  afterBanner(w.out))
            << kind;
        EXPECT_TRUE(fs::exists(fs::symlink_status(flag()))) << kind;
        EXPECT_FALSE(exists("BINKD/outb/139c0002.dlo")) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BusyWaitSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

// Sixteen runs started together meet a flag whose process is gone: one of
// them takes it over, the others wait for their turn, and every netmail a
// run said it wrote is in the packet once.
TEST_F(BusyFlagTest, SixteenRunsAtAStaleFlagLoseNothing)
{
    constexpr int TRIALS = 8;
    constexpr int RUNS = 16;
    constexpr int LINES = 12;
    for (int run = 0; run < RUNS; ++run) {
        std::string script;
        for (int line = 0; line < LINES; ++line)
            script += "TEXT /R2:5020/2 /FC:\\WG\\BODY.TXT /TR" + std::to_string(run) + "L" +
                      std::to_string(line) + "\r\n";
        writeFile("WG/S" + std::to_string(run) + ".FX", script);
    }
    for (int trial = 0; trial < TRIALS; ++trial) {
        std::error_code ignored;
        fs::remove(hostPath("BINKD/outb/139c0002.out"), ignored);
        writeFile("BINKD/outb/139c0002.bsy", std::to_string(deadProcess()) + "\n");
        age(flag(), 3600);
        std::vector<pid_t> pids;
        for (int run = 0; run < RUNS; ++run)
            pids.push_back(start({"@C:\\WG\\S" + std::to_string(run) + ".FX"},
                                 "run" + std::to_string(run) + ".txt"));
        std::multiset<std::string> reported;
        int takers = 0;
        for (int run = 0; run < RUNS; ++run) {
            Watched w = finish(pids[run], 10 * BUSY_WAIT_SECONDS + WAIT_MARGIN_SECONDS);
            ASSERT_FALSE(w.hung) << "trial " << trial << " run " << run << "\n" << w.out;
            EXPECT_TRUE(w.code == 0 || w.code == 1) << w.out;
            for (size_t at = w.out.find("stale busy flag"); at != std::string::npos;
                 at = w.out.find("stale busy flag", at + 1))
                ++takers;
            // Each command line says where its message went once it is written.
            const std::string packetPath = hostPath("BINKD/outb/139c0002.out");
            for (size_t at = w.out.find("Command-line: TEXT"); at != std::string::npos;) {
                size_t next = w.out.find("Command-line: ", at + 1);
                const std::string section = w.out.substr(at, next - at);
                size_t subject = section.find("/T");
                if (section.find("-> " + packetPath + "\n") != std::string::npos &&
                    subject != std::string::npos)
                    reported.insert(section.substr(subject + 2, section.find('\n') - subject - 2));
                at = next;
            }
        }
        EXPECT_EQ(1, takers) << "trial " << trial << ": the stale flag went to more than one run";
        DecodedPacket packet = decodePacket(readFile("BINKD/outb/139c0002.out"));
        ASSERT_TRUE(packet.whole) << "trial " << trial << ": " << packet.damage;
        std::multiset<std::string> inPacket;
        for (const PackedMessage& m : packet.messages)
            inPacket.insert(m.subject);
        // Runs that waited too long report their messages as not written;
        // every one reported written is there, once.
        EXPECT_EQ(reported, inPacket) << "trial " << trial;
        EXPECT_FALSE(reported.empty()) << "trial " << trial;
        EXPECT_FALSE(fs::exists(flag())) << "trial " << trial;
    }
}

}  // namespace binkd_busy_e2e
