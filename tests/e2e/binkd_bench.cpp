// The bench of two binkd nodes; see binkd_bench.h.
#include "e2e/binkd_bench.h"

#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// No run of a bench program may take longer; a session of the bench takes a
// fraction of a second.
constexpr int BENCH_LIMIT_MILLIS = 20000;
// The pause between two looks at a process or a log. The waiting loops add up these pauses instead
// of reading a clock, so 20000 ms means 2000 rounds, and the time spent inside a round comes on
// top.
constexpr int BENCH_STEP_MILLIS = 10;

}  // namespace

namespace bench {

// PATH is searched first, so a program found there wins over one of the same name in the
// administrator's folders.
std::string findProgram(const std::string& name)
{
    std::string path;
    if (const char* value = std::getenv("PATH"))
        path = value;
    // binkd lies in the folders of programs for the administrator.
    path += ":/usr/sbin:/sbin:/usr/local/sbin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty parts are passed over. One arises at the front when PATH is unset, as the text
        // then begins with the colon of the added folders.
        if (dir.empty())
            continue;
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void writeText(const std::string& path, const std::string& text)
{
    // Replaces the whole content. setNode1Extra relies on this, since its lines must not pile up
    // from one call to the next.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    EXPECT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty string and no test failure. The sessions rely on
// that: before a server's first run its log does not exist, and its size counts as 0.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port of 127.0.0.1 that nothing listens on now.
int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then tells which one it chose. The
    // socket is closed before the return, so the number is not reserved for the caller.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    EXPECT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    EXPECT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size));
    ::close(fd);
    return ntohs(address.sin_port);
}

// Starts `argv` in a process group of its own with the environment `env`,
// its output into `outputFile`; the PID, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& outputFile)
{
    // Made before fork: the child calls only async-signal-safe functions.
    ExecVectors exec(argv, env);
    // The parent returns at once with the PID, or with -1 when fork failed. The child never
    // returns from this function: it becomes the program or exits with 127, which waitBounded then
    // reports as the exit code.
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::setpgid(0, 0);
    // Opened for appending, so output of earlier runs stays in the file. A caller that wants the
    // output of one run alone removes the file first.
    int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    // Standard output and error share one open file, so their text lands in the order in which it
    // was written. Input comes from /dev/null, so a program that asks for something meets the end
    // of input instead of waiting.
    if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
        ::_exit(127);
    ::execve(exec.path(), exec.argv(), exec.envp());
    ::_exit(127);
}

// The test's environment without what would give node 2's fxfreq a SETUP.WG
// or other files than the bench's own: WHARFGATE, WG and every FERROX_ variable.
std::map<std::string, std::string> benchEnvironment(const std::map<std::string, std::string>& own)
{
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        // The split is at the first equals sign, so a value that contains more of them stays
        // whole: "A=b=c" gives A the value "b=c".
        std::string name = text.substr(0, equals);
        if (name == "WHARFGATE" || name == "WG" || name.rfind("FERROX_", 0) == 0)
            continue;
        env[name] = text.substr(equals + 1);
    }
    // Added last and not filtered: `own` replaces inherited values and is the way to give a
    // program FERROX_ variables after all.
    for (const auto& [name, value] : own)
        env[name] = value;
    return env;
}

// Ends the process `pid` (and the processes of its group) and collects it.
void endProcess(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    // SIGTERM goes to the group and to the process itself, which also reaches a child that has not
    // yet made its group. It then has about 3 seconds, 300 rounds, to end before SIGKILL follows.
    // The last waitpid blocks, so that no zombie stays behind.
    for (int waited = 0; waited < 3000; waited += BENCH_STEP_MILLIS) {
        // Once the process is collected, the group may still hold children of it; the SIGKILL is
        // for them.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            ::kill(-pid, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(BENCH_STEP_MILLIS));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Waits for `pid` to end, at most BENCH_LIMIT_MILLIS; a process that takes
// longer is ended.
BenchRun waitBounded(pid_t pid, const std::string& outputFile)
{
    BenchRun run;
    // The loop has no condition of its own. It ends when the process is collected, when waitpid
    // fails for good or when the limit is reached.
    for (int waited = 0;; waited += BENCH_STEP_MILLIS) {
        int status = 0;
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            // A program ended by a signal gets 128 plus the signal's number, as in a shell:
            // SIGKILL, 9, gives 137.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Whatever the program left running in its group goes with it.
            ::kill(-pid, SIGKILL);
            break;
        }
        // 0 means that the process still runs, and an interrupted call is simply repeated. After
        // another error there is nothing to wait for, and the exit code stays -1.
        if (got < 0 && errno != EINTR)
            break;
        if (waited >= BENCH_LIMIT_MILLIS) {
            // The exit code stays -1 here as well, because endProcess drops the status it
            // collects; `timedOut` tells this case from the others.
            run.timedOut = true;
            endProcess(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(BENCH_STEP_MILLIS));
    }
    // Read only after the wait is over. After a timeout it holds what the program had written
    // until then.
    run.output = readText(outputFile);
    return run;
}

// Waits, within the bench's limit, until the binkd server `server` says in
// its log `serverLog`, past `logStart`, the line `listening`. When it does
// not (a failure of the test, which names `name` and shows `output`), the
// server is ended and collected, and the answer is false.
bool serverListens(pid_t server, const std::string& serverLog, size_t logStart,
                   const std::string& listening, const std::string& name,
                   const std::string& output)
{
    bool ready = false;
    bool ended = false;
    for (int waited = 0; waited < BENCH_LIMIT_MILLIS && !ready && !ended;
         waited += BENCH_STEP_MILLIS) {
        // The log keeps the lines of earlier sessions, among them the same `listening` line.
        // Searching from `logStart` makes sure that the one found comes from this server.
        ready = readText(serverLog).find(listening, logStart) != std::string::npos;
        // Asked only while the line is missing. If this call returns the PID, the server has been
        // collected and must not be waited for again.
        ended = !ready && ::waitpid(server, nullptr, WNOHANG) == server;
        if (!ready && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(BENCH_STEP_MILLIS));
    }
    EXPECT_TRUE(ready) << "the binkd of " << name << " does not listen:\n"
                       << readText(serverLog) << readText(output);
    // A server that ended by itself is already collected, so only the rest of its group is killed.
    // One that still runs but stayed silent goes through endProcess.
    if (ended)
        ::kill(-server, SIGKILL);
    else if (!ready)
        endProcess(server);
    // With true the server is left running, and the caller has to end it.
    return ready;
}

}  // namespace bench

namespace {

using namespace bench;

// The settings both nodes have in common, with log and inbound folder below the node's own `dir`.
// The text ends with a line end, so the callers can append further lines directly. The log path
// must stay binkd.log, since session, node1Log and node2Log read that name.
std::string binkdCommon(const std::string& dir, const std::string& name)
{
    return "sysname \"bench " + name + "\"\n"
           "sysop \"Sysop " + name + "\"\n"
           "location bench\n"
           "nodeinfo 115200,TCP,BINKP\n"
           "log " + dir + "/binkd.log\n"
           "loglevel 6\n"
           "conlog 0\n"
           "inbound " + dir + "/in\n"
           "timeout 15s\n";
}

}  // namespace

std::string BinkdBench::missingPrograms()
{
    // Collects all missing names before answering, so one message can read "not installed: binkd,
    // crashmail".
    std::string missing;
    for (const char* name : {"binkd", "crashmail"})
        if (findProgram(name).empty())
            missing += std::string(missing.empty() ? "" : ", ") + name;
    return missing.empty() ? "" : "not installed: " + missing + " (tools/ensure-deps.sh)";
}

std::string BinkdBench::programPath(const std::string& name)
{
    return findProgram(name);
}

BenchRun BinkdBench::dumpConfig(const std::string& config)
{
    const std::string output = config + ".dump";
    // spawn appends, so a dump of an earlier call for the same configuration would otherwise stand
    // in front of the new one.
    std::filesystem::remove(output);
    pid_t pid = spawn({findProgram("binkd"), "-d", config}, benchEnvironment({}), output);
    // When the fork failed, the result is the default one: exit code -1, no timeout, no output.
    return pid < 0 ? BenchRun{} : waitBounded(pid, output);
}

// The order matters: the ports and folders come first because the configurations name them, and
// node 1's configuration is read back last, when its include file exists too.
BinkdBench::BinkdBench(const std::string& root, bool sessionPasswords) : base(root)
{
    port1 = freePort();
    // freePort gives its port back before it returns, so a second call may get the same number.
    // The loop repeats until the two differ.
    do
        port2 = freePort();
    while (port2 == port1);
    for (const char* dir : {"n1", "n1/outb", "n1/other", "n1/in", "n1/files", "n2", "n2/outb",
                            "n2/other", "n2/in", "n2/served", "n2/netmail", "n2/bad",
                            "n2/cmtmp", "n2/cmout"})
        std::filesystem::create_directories(base + "/" + dir);
    const std::string n1 = base + "/n1";
    const std::string n2 = base + "/n2";
    const std::string peer = "127.0.0.1:" + std::to_string(port2);
    const std::string peer1 = "127.0.0.1:" + std::to_string(port1);
    // The leading blank lets the field be appended to a node line. Both nodes' configurations use
    // the same value, as the two ends of a link have to agree on it.
    const std::string password = sessionPasswords ? " Bench2Pw" : " -";

    // All five addresses of node 2 lead to the same host and port, so whichever of them a queue
    // names, node 1 calls the one server.
    writeText(n1 + "/binkd.conf",
              "domain fidonet " + n1 + "/outb 2\n"
              "domain othernet " + n1 + "/other 21\n"
              "address 2:5020/1@fidonet 3:633/1@fidonet 21:1/1@othernet\n" +
                  binkdCommon(n1, "one") +
                  // Calls one at a time: node 2 answers for all its
                  // addresses, and calls at once would collide on its flags.
                  "maxclients 1\n"
                  "iport " + std::to_string(port1) + "\n"
                  "listen " + peer1 + "\n"
                  "node 2:5020/2@fidonet " + peer + password + "\n"
                  "node 2:5020/2.7@fidonet " + peer + password + "\n"
                  "node 3:633/2@fidonet " + peer + password + "\n"
                  "node 21:1/2@othernet " + peer + password + "\n"
                  "node 22:1/2@othernet " + peer + password + "\n"
                  "include " + n1 + "/extra.conf\n");
    // Node 1's configuration includes this file, so it is created empty before anything reads that
    // configuration.
    writeText(n1 + "/extra.conf", "");
    // Only 2:5020/1 has a host to call here, which is the address that collect polls. The other
    // two addresses of node 1 have "-" in place of a host.
    writeText(n2 + "/binkd.conf",
              "domain fidonet " + n2 + "/outb 2\n"
              "domain othernet " + n2 + "/other 21\n"
              "address 2:5020/2@fidonet 2:5020/2.7@fidonet 3:633/2@fidonet 21:1/2@othernet "
              "22:1/2@othernet\n" +
                  binkdCommon(n2, "two") +
                  "iport " + std::to_string(port2) + "\n"
                  "listen 127.0.0.1:" + std::to_string(port2) + "\n"
                  "exec \"" FXFREQ_BINARY " *S\" *.req\n"
                  "node 2:5020/1@fidonet " + peer1 + password + "\n"
                  "node 3:633/1@fidonet -" + password + "\n"
                  "node 21:1/1@othernet -" + password + "\n");
    // The request files of a node without SETUP.WG: no alias yet, the
    // served folder requestable.
    writeText(requestAliasFile(), "");
    writeText(requestDirsFile(), served() + "\n");
    // binkd's configuration gives fxfreq the node's addresses for its
    // answer netmail.
    env = {{"FERROX_REQUEST_ALIAS", requestAliasFile()},
           {"FERROX_REQUEST_DIRS", requestDirsFile()},
           {"FERROX_LOG", n2 + "/fxfreq.log"},
           {"FERROX_BINKD", n2 + "/binkd.conf"}};
    // The five AKA entries repeat the addresses of node 2's binkd and have to be kept in step with
    // them. INBOUND is the folder where binkd puts what it receives, so toss finds what deliver
    // brought.
    writeText(n2 + "/crashmail.prefs",
              "SYSOP \"Sysop two\"\n"
              "LOGFILE \"" + n2 + "/crashmail.log\"\n"
              "LOGLEVEL 6\n"
              "DUPEFILE \"" + n2 + "/dupes\" 200\n"
              "DUPEMODE IGNORE\n"
              "DEFAULTZONE 2\n"
              // A file attach's netmail has no text of its own.
              "IMPORTEMPTYNETMAIL\n"
              "INBOUND \"" + n2 + "/in\"\n"
              "OUTBOUND \"" + n2 + "/cmout\"\n"
              "TEMPDIR \"" + n2 + "/cmtmp\"\n"
              "CREATEPKTDIR \"" + n2 + "/cmtmp\"\n"
              "PACKETDIR \"" + n2 + "/cmtmp\"\n"
              "STATSFILE \"" + n2 + "/crashmail.stats\"\n"
              "AKA 2:5020/2.0\nDOMAIN \"fidonet\"\n"
              "AKA 2:5020/2.7\nDOMAIN \"fidonet\"\n"
              "AKA 3:633/2.0\nDOMAIN \"fidonet\"\n"
              "AKA 21:1/2.0\nDOMAIN \"othernet\"\n"
              "AKA 22:1/2.0\nDOMAIN \"othernet\"\n"
              "NODE 2:5020/1.0 \"\" \"\"\n"
              "NODE 2:5020/1.3 \"\" \"\"\n"
              "NODE 3:633/1.0 \"\" \"\"\n"
              "NODE 21:1/1.0 \"\" \"\"\n"
              "NETMAIL \"NETMAIL\" 2:5020/2.0 MSG \"" + netmailArea() + "\"\n"
              "AREA \"BAD\" 2:5020/2.0 MSG \"" + n2 + "/bad\"\n");

    PosixHostFiles files;
    // Tests get node 1's configuration through fx's own reader instead of a second description of
    // it. If reading fails, the test is marked as failed and node1Config stays at its default.
    Result<BinkdConfig> read = readBinkdConfig(files, n1 + "/binkd.conf");
    EXPECT_TRUE(read.ok()) << read.status().item();
    if (read.ok())
        node1Config = *read;
}

std::string BinkdBench::freqLog() const
{
    return readText(base + "/n2/fxfreq.log");
}

std::vector<std::string> BinkdBench::freqLogLines() const
{
    std::vector<std::string> lines;
    std::stringstream log(freqLog());
    std::string line;
    // "L HH:MM:SS  text", each line ended by CR LF.
    while (std::getline(log, line)) {
        // getline takes away the LF only.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // With the level at 0 and the time from 2 to 9, the text begins at 12: "+ 14:03:27  Done"
        // has a colon at 4 and a blank at 10 and becomes "+ Done". A line of another shape, or one
        // without text, is left out.
        if (line.size() > 12 && line[1] == ' ' && line[4] == ':' && line[10] == ' ')
            lines.push_back(line.substr(0, 2) + line.substr(12));
    }
    return lines;
}

int BinkdBench::start(const std::vector<std::string>& argv, const std::string& outputFile) const
{
    // Adds the members of `env` to the cleaned environment, so a setEnv call affects programs
    // started afterwards, not those already running.
    return spawn(argv, benchEnvironment(env), outputFile);
}

std::string BinkdBench::node1Log() const
{
    return readText(base + "/n1/binkd.log");
}

std::string BinkdBench::node2Log() const
{
    return readText(base + "/n2/binkd.log");
}

BenchRun BinkdBench::deliver()
{
    return session("n2", port2, "n1", "2:5020/2@fidonet");
}

BenchRun BinkdBench::callOut()
{
    return session("n2", port2, "n1", "");
}

BenchRun BinkdBench::collect()
{
    return session("n1", port1, "n2", "2:5020/1@fidonet");
}

BenchRun BinkdBench::session(const std::string& serverNode, int port,
                             const std::string& clientNode, const std::string& poll)
{
    const std::string binkd = findProgram("binkd");
    const std::string listening = "listen on 127.0.0.1:" + std::to_string(port);
    const std::string serverDir = base + "/" + serverNode;
    const std::string serverLog = serverDir + "/binkd.log";
    // Measured before the server starts. Measured later, the size could already include the line
    // that serverListens looks for, and the wait would run to its limit.
    const size_t logStart = readText(serverLog).size();
    pid_t server = start({binkd, "-s", serverDir + "/binkd.conf"}, serverDir + "/binkd.out");
    if (server < 0) {
        ADD_FAILURE() << "cannot start the binkd of " << serverNode;
        return {};
    }
    // On false serverListens has already ended and collected the server, so there is nothing left
    // to clean up here.
    if (!serverListens(server, serverLog, logStart, listening, serverNode,
                       serverDir + "/binkd.out"))
        return {};
    const std::string clientDir = base + "/" + clientNode;
    const std::string output = clientDir + "/binkd.out";
    // A node writes to the same binkd.out as server and as caller. Removing it leaves only this
    // call's output in the result.
    std::filesystem::remove(output);
    // With a prefix, its first word is the program that gets started, and binkd with its options
    // becomes its arguments.
    std::vector<std::string> argv = callerPrefix;
    argv.insert(argv.end(), {binkd, "-p"});
    if (!poll.empty())
        argv.insert(argv.end(), {"-P", poll});
    argv.push_back(clientDir + "/binkd.conf");
    pid_t client = start(argv, output);
    // A client that could not be started does not return early, because the server still has to be
    // ended below.
    BenchRun run = client < 0 ? BenchRun{} : waitBounded(client, output);
    endProcess(server);
    return run;
}

void BinkdBench::setNode1Extra(const std::string& lines)
{
    // The lines replace those of an earlier call. The configuration is then read again, so that
    // config1() matches what binkd will read in the next session; if that fails, the former one is
    // kept.
    writeText(base + "/n1/extra.conf", lines);
    PosixHostFiles files;
    Result<BinkdConfig> read = readBinkdConfig(files, base + "/n1/binkd.conf");
    EXPECT_TRUE(read.ok()) << read.status().item();
    if (read.ok())
        node1Config = *read;
}

BenchRun BinkdBench::toss()
{
    const std::string output = base + "/n2/crashmail.out";
    // As for the other runs, the old output goes first because spawn appends.
    std::filesystem::remove(output);
    pid_t pid = start({findProgram("crashmail"), "SETTINGS", base + "/n2/crashmail.prefs", "TOSS"},
                      output);
    return pid < 0 ? BenchRun{} : waitBounded(pid, output);
}

namespace bench {

// Follows the same steps as BinkdBench::session, but with paths given by the caller and without a
// bench object: no caller prefix, and an environment without any FERROX_ variables. The server's
// output goes to the path of its configuration with ".out" added.
BenchRun binkdSession(const std::string& serverConfig, const std::string& serverLog, int port,
                      const std::string& clientConfig, const std::string& clientOutput,
                      const std::string& poll)
{
    const std::string binkd = findProgram("binkd");
    const std::string listening = "listen on 127.0.0.1:" + std::to_string(port);
    // The log may hold earlier sessions, so its size is taken before the server can write to it.
    const size_t logStart = readText(serverLog).size();
    pid_t server = spawn({binkd, "-s", serverConfig}, benchEnvironment({}), serverConfig + ".out");
    if (server < 0) {
        ADD_FAILURE() << "cannot start the binkd of " << serverConfig;
        return {};
    }
    if (!serverListens(server, serverLog, logStart, listening, serverConfig,
                       serverConfig + ".out"))
        return {};
    std::filesystem::remove(clientOutput);
    std::vector<std::string> argv = {binkd, "-p", "-P", poll, clientConfig};
    if (poll.empty())
        argv = {binkd, "-p", clientConfig};
    pid_t client = spawn(argv, benchEnvironment({}), clientOutput);
    BenchRun run = client < 0 ? BenchRun{} : waitBounded(client, clientOutput);
    // Reached whether or not the client could be started. The server is ended and collected before
    // the result goes back, so the same port can serve the next session.
    endProcess(server);
    return run;
}

}  // namespace bench
