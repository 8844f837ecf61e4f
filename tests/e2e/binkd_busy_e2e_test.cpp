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

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/binkd_bench.h"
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
    // file `out` below the root; with `gate` >= 0 it starts once a byte can
    // be read from it.
    pid_t start(const std::vector<std::string>& args, const std::string& out,
                const std::vector<std::string>& prefix = {}, int gate = -1)
    {
        ChildSetup setup;
        setup.argv = prefix;
        setup.argv.push_back(FX_BINARY);
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.env = testEnvironment(root, binkdEnv());
        setup.dir = hostPath("");
        setup.outFile = hostPath(out);
        setup.errFile = hostPath(out + ".err");
        setup.gate = gate;
        // The child makes its console file anew; one left by an earlier run
        // must not be read as this run's meanwhile.
        std::error_code ignored;
        fs::remove(setup.outFile, ignored);
        fs::remove(setup.errFile, ignored);
        pid_t pid = startChild(setup);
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

// A flag that fx may not read holds no ID it can see: young, it is waited
// for; older than kill-old-bsy, it is taken over.
TEST_F(BusyFlagTest, AnUnreadableFlagIsJudgedByItsAge)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file: no flag is unreadable";
    writeFile("BINKD/outb/139c0002.bsy", std::to_string(::getpid()) + "\n");
    ASSERT_EQ(0, ::chmod(flag().c_str(), 0));
    pid_t pid = start({"POLL", "/R2:5020/2"}, "young.txt");
    Watched young = finish(pid, BUSY_WAIT_SECONDS + WAIT_MARGIN_SECONDS);
    ASSERT_FALSE(young.hung) << young.out;
    EXPECT_EQ(1, young.code) << young.out;
    EXPECT_EQ(std::string(COMMAND_SHOWN) + flag() +
                  ": Node busy: its busy flag is held; message not written\n",
              afterBanner(young.out));
    age(flag(), 7200);
    pid = start({"POLL", "/R2:5020/2"}, "old.txt");
    Watched old = finish(pid, WAIT_MARGIN_SECONDS);
    ASSERT_FALSE(old.hung) << old.out;
    EXPECT_EQ(0, old.code) << old.out;
    EXPECT_NE(std::string::npos,
              old.out.find(flag() + ": stale busy flag taken over (untouched for over kill-old-bsy "
                                    "1h)\n"))
        << old.out;
    EXPECT_FALSE(fs::exists(flag()));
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
        ASSERT_TRUE(showsWhileRunning(pid, COMMAND_SHOWN, WAIT_MARGIN_SECONDS))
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
        // All let go at the same moment.
        int gate[2];
        ASSERT_EQ(0, ::pipe2(gate, O_CLOEXEC));
        std::vector<pid_t> pids;
        for (int run = 0; run < RUNS; ++run)
            pids.push_back(start({"@C:\\WG\\S" + std::to_string(run) + ".FX"},
                                 "run" + std::to_string(run) + ".txt", {}, gate[0]));
        ::close(gate[0]);
        const std::string go(RUNS, 'g');
        ASSERT_EQ(RUNS, ::write(gate[1], go.data(), go.size()));
        ::close(gate[1]);
        for (auto& [pid, when] : started)
            when = Clock::now();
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

namespace binkd_busy_e2e {

// fx writing into node 1's outbound of the bench of two binkd nodes, while
// node 1's binkd sends from it.
class BusyPeerTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        std::string missing = BinkdBench::missingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ConfigSpec spec = standardConfig();
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0}, NetAddress{3, 633, 1, 0},
                                                 NetAddress{21, 1, 1, 0}};
        writeConfig(spec);
        writeFile("WG/BODY.TXT", "To the other node.\r\n");
        makeDir("bench");
        bench = std::make_unique<BinkdBench>(hostPath("bench"));
    }

    std::map<std::string, std::string> binkdEnv() const
    {
        return {{"FERROX_BINKD", bench->node1Dir() + "/binkd.conf"}};
    }
    std::string flag() const { return bench->node1Dir() + "/outb/139c0002.bsy"; }

    // The subjects of the netmails crashmail tossed on node 2.
    std::multiset<std::string> tossed()
    {
        BenchRun toss = bench->toss();
        EXPECT_FALSE(toss.timedOut);
        EXPECT_EQ(0, toss.exitCode) << toss.output;
        std::multiset<std::string> subjects;
        for (const auto& entry : fs::directory_iterator(bench->netmailArea())) {
            DecodedMsg msg;
            Status decoded = decodeMessage(readWithoutWaiting(entry.path().string()), msg);
            EXPECT_TRUE(decoded.ok()) << entry.path() << ": " << decoded.item();
            subjects.insert(msg.subject);
        }
        return subjects;
    }

    // Nothing node 2 received was damaged: no packet crashmail set aside.
    void expectNothingBad()
    {
        for (const auto& entry : fs::directory_iterator(bench->node2Inbound()))
            EXPECT_NE(".bad", entry.path().extension()) << entry.path();
        EXPECT_TRUE(fs::is_empty(hostPath("bench/n2/bad")));
    }

    std::unique_ptr<BinkdBench> bench;
};

bool processAlive(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// binkd in a PID namespace of its own holds its flags with IDs that mean
// nothing on this host. While it sends, fx waits for the node and reports it
// busy instead of taking the flag over and adding to the packet being sent.
TEST_F(BusyPeerTest, BinkdInAnotherPidNamespaceKeepsItsNodeWhileItSends)
{
    const std::string unshare = BinkdBench::programPath("unshare");
    if (unshare.empty())
        GTEST_SKIP() << "unshare is not installed";
    std::vector<std::string> inNamespace = {unshare, "--pid", "--fork"};
    if (::geteuid() != 0)
        inNamespace.push_back("--map-root-user");
    std::vector<std::string> probe(inNamespace.begin() + 1, inNamespace.end());
    probe.push_back("/bin/true");
    RunResult tried = runTool(unshare, probe);
    if (tried.exitCode != 0)
        GTEST_SKIP() << "no PID namespace can be made here: " << tried.err;
    // A stretch of IDs that no process of this host has: binkd's session
    // gets the first of them inside its namespace, after the shell there
    // has used up the ones below.
    long first = 0;
    for (long p = 50; p < 30000 && first == 0; ++p) {
        long k = 0;
        while (k < 40 && !processAlive(p + k))
            ++k;
        if (k == 40)
            first = p;
        else
            p += k;
    }
    ASSERT_GT(first, 0) << "no 40 unused process IDs in a row on this host";
    std::vector<std::string> prefix = inNamespace;
    prefix.insert(prefix.end(), {"/bin/sh", "-c",
                                 "n=2; while [ $n -lt " + std::to_string(first) +
                                     " ]; do /bin/true; n=$((n+1)); done; exec \"$0\" \"$@\""});
    bench->setCallerPrefix(prefix);
    // Slow enough that sending the packet takes binkd about ten seconds.
    bench->setNode1Extra("limit-rate all 20k *\n");
    std::string big;
    for (int i = 0; big.size() < 200 * 1024; ++i)
        big += "Line " + std::to_string(i) + " of a long netmail.\r\n";
    writeFile("WG/BIG.TXT", big);
    RunResult before = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BIG.TXT", "/TBig"}, binkdEnv());
    ASSERT_EQ(0, before.exitCode) << before.out;

    BenchRun session;
    std::atomic<bool> sessionOver{false};
    std::thread sending([&] {
        session = bench->deliver();
        sessionOver = true;
    });
    long holder = 0;
    for (int waited = 0; waited < 20000 && holder == 0; waited += 10) {
        const std::string text = readWithoutWaiting(flag());
        holder = std::atol(text.c_str());
        if (holder == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (holder == 0 || processAlive(holder)) {
        sending.join();
        if (holder == 0)
            FAIL() << "binkd never held the node's flag\n" << bench->node1Log();
        GTEST_SKIP() << "binkd's ID in its namespace, " << holder << ", is a process here too";
    }
    RunResult during = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TDuring"}, binkdEnv());
    const bool stillSending = !sessionOver;
    sending.join();
    ASSERT_FALSE(session.timedOut) << bench->node1Log();
    if (!stillSending)
        GTEST_SKIP() << "binkd's session ended before fx was done waiting (a slow machine), so "
                        "the run shows nothing";
    EXPECT_EQ(1, during.exitCode) << during.out;
    EXPECT_NE(std::string::npos,
              during.out.find(flag() + ": Node busy: its busy flag is held by process " +
                              std::to_string(holder) + "; message not written"))
        << during.out;
    EXPECT_FALSE(fs::exists(flag())) << "binkd could not remove its own flag";

    bench->setCallerPrefix({});
    RunResult after = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TAfter"}, binkdEnv());
    EXPECT_EQ(0, after.exitCode) << after.out;
    BenchRun rest = bench->deliver();
    ASSERT_FALSE(rest.timedOut) << bench->node1Log();
    EXPECT_EQ((std::multiset<std::string>{"Big", "After"}), tossed()) << bench->node1Log();
    expectNothingBad();
}

// With binkd's kill-old-bsy at 2 seconds, fx keeps its flag fresh through
// a long script while binkd calls again and again: binkd never takes the
// node from under fx, and every netmail arrives whole.
TEST_F(BusyPeerTest, AShortKillOldBsyNeverTakesTheNodeFromALongScript)
{
    constexpr int LINES = 8000;
    bench->setNode1Extra("kill-old-bsy 2s\n");
    std::string script;
    for (int line = 0; line < LINES; ++line)
        script += "TEXT /R2:5020/2 /FC:\\WG\\BODY.TXT /TL" + std::to_string(line) + "\r\n";
    writeFile("WG/LONG.FX", script);

    RunResult run;
    std::atomic<bool> done{false};
    std::thread writing([&] {
        run = runFx({"@C:\\WG\\LONG.FX"}, binkdEnv());
        done = true;
    });
    int calls = 0;
    while (!done) {
        BenchRun call = bench->deliver();
        EXPECT_FALSE(call.timedOut) << bench->node1Log();
        ++calls;
    }
    writing.join();
    EXPECT_EQ(0, run.exitCode) << run.out.substr(0, 2000);
    BenchRun rest = bench->deliver();
    ASSERT_FALSE(rest.timedOut) << bench->node1Log();

    std::multiset<std::string> expected;
    for (int line = 0; line < LINES; ++line)
        expected.insert("L" + std::to_string(line));
    std::multiset<std::string> got = tossed();
    EXPECT_EQ(expected.size(), got.size()) << "binkd called " << calls << " times";
    EXPECT_TRUE(expected == got) << "binkd called " << calls << " times";
    expectNothingBad();
}

// Six runs, each followed by a session, within a second of the calling
// binkd's clock: binkd sends each packet under the same name, and the
// receiving binkd skips one whose size and time match one it has. fx never
// gives two packets of a node the same time, so all six arrive.
TEST_F(BusyPeerTest, SixRunsInOneSecondDeliverSixNetmails)
{
    const std::string faketime = BinkdBench::programPath("faketime");
    if (faketime.empty())
        GTEST_SKIP() << "faketime is not installed";
    bench->setCallerPrefix({faketime, "-f", "2026-06-01 12:00:00"});
    std::multiset<std::string> sent;
    for (int run = 0; run < 6; ++run) {
        const std::string subject = "Six" + std::to_string(run);
        RunResult r = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/T" + subject},
                            binkdEnv());
        ASSERT_EQ(0, r.exitCode) << r.out;
        sent.insert(subject);
        BenchRun call = bench->deliver();
        ASSERT_FALSE(call.timedOut) << bench->node1Log();
    }
    EXPECT_EQ(std::string::npos, bench->node2Log().find("already have")) << bench->node2Log();
    EXPECT_EQ(sent, tossed()) << bench->node2Log();
    expectNothingBad();
}

}  // namespace binkd_busy_e2e
