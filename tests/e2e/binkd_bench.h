// A bench of two binkd nodes on 127.0.0.1 with crashmail as the tosser of the
// second: node 1 (2:5020/1, 3:633/1, 21:1/1@othernet; crashmail knows its
// point 2:5020/1.3 too) calls node 2 (2:5020/2,
// its point address 2:5020/2.7, 3:633/2, 21:1/2@othernet and 22:1/2@othernet,
// a zone of that domain other than its default one); either node can call the
// other, the called one run as a server for the call. Each bench lives in
// a fresh folder of its own, listens on free ports of 127.0.0.1 only, runs
// every program under a time limit and ends each one it started by its PID.
// Node 2's binkd answers file requests with fxfreq (`exec "fxfreq *S" *.req`),
// as a node without SETUP.WG runs it: the files of `served()` are requestable,
// the aliases are those of `requestAliasFile()`, fxfreq logs into
// `freqLog()` and answers with a netmail from node 2's binkd addresses. With session passwords, every link of the two nodes has one,
// so that their sessions are protected.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "outbound/binkd_config.h"

// What a program of the bench gave back.
struct BenchRun {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;  // standard output and error together
};

// The bench's own runners, for benches of other shapes: each program runs in
// a process group of its own, under a time limit, and is ended by its PID.
namespace bench {
// The program `name` in PATH or the administrator's folders; empty if none.
std::string findProgram(const std::string& name);
// A port of 127.0.0.1 that nothing listens on now.
int freePort();
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);
// Starts `argv` with the environment `env`, its output into `outputFile`;
// the PID, or -1.
int spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& outputFile);
// The test's environment without what would give a program of the bench a
// SETUP.WG or files other than the bench's own, with `own` added.
std::map<std::string, std::string> benchEnvironment(const std::map<std::string, std::string>& own);
// Waits for `pid` to end within the bench's time limit, ending it when it
// takes longer, and collects what it wrote to `outputFile`.
BenchRun waitBounded(int pid, const std::string& outputFile);
// Starts `binkd -s serverConfig` until its log `serverLog` says it listens
// on `port`, runs `binkd -p -P poll clientConfig` (no -P for an empty `poll`)
// with its output into `clientOutput`, and ends the server; the client's run.
BenchRun binkdSession(const std::string& serverConfig, const std::string& serverLog, int port,
                      const std::string& clientConfig, const std::string& clientOutput,
                      const std::string& poll);
}  // namespace bench

class BinkdBench {
public:
    // Why the bench cannot run here (binkd or crashmail missing), or empty.
    static std::string missingPrograms();
    // The path of the program `name` in PATH or the administrator's folders
    // of programs; empty when there is none.
    static std::string programPath(const std::string& name);

    // Runs `binkd -d CONFIG`, which prints how binkd reads the configuration
    // file `config` (exit code 0) or why it refuses it.
    static BenchRun dumpConfig(const std::string& config);

    // Lays the two nodes out below `root` (which must exist): folders,
    // binkd configurations, crashmail's settings and the request files.
    explicit BinkdBench(const std::string& root, bool sessionPasswords = false);

    // Node 1's configuration as fx's reader reads it.
    const BinkdConfig& config1() const { return node1Config; }
    // Host folders.
    std::string node1Dir() const { return base + "/n1"; }
    std::string node1Inbound() const { return base + "/n1/in"; }
    std::string node2Inbound() const { return base + "/n2/in"; }
    std::string served() const { return base + "/n2/served"; }
    // The NETMAIL area crashmail tosses into (*.msg files).
    std::string netmailArea() const { return base + "/n2/netmail"; }
    // Node 2's request alias file (empty at first) and its list of
    // requestable directories (`served()`).
    std::string requestAliasFile() const { return base + "/n2/alias.txt"; }
    std::string requestDirsFile() const { return base + "/n2/dirs.txt"; }
    // Node 2's outbound folder of its default zone.
    std::string node2Outbound() const { return base + "/n2/outb"; }
    // What fxfreq logged on node 2, in fx's log format.
    std::string freqLog() const;
    // The lines of that log as "L text": the level and the text, without the
    // time, and without the header line each run begins with.
    std::vector<std::string> freqLogLines() const;
    // Sets a variable of the environment the nodes' binkd run with (and so
    // fxfreq), such as FERROX_FREQ_FILES.
    void setEnv(const std::string& name, const std::string& value) { env[name] = value; }

    // Starts node 2's binkd as a server, runs `binkd -p -P 2:5020/2` on node
    // 1 until its queue is empty, and stops node 2's binkd. The result is
    // node 1's run; `node1Log` and `node2Log` give the binkd logs.
    BenchRun deliver();
    std::string node1Log() const;
    // Runs `binkd -p` on node 1 with no poll of its own, so that binkd calls
    // only the nodes its queue makes it call, with node 2's binkd listening.
    BenchRun callOut();
    // The other way round: starts node 1's binkd as a server, runs
    // `binkd -p -P 2:5020/1` on node 2 until its queue is empty, and stops
    // node 1's binkd. The result is node 2's run.
    BenchRun collect();
    std::string node2Log() const;
    // Runs `crashmail TOSS` on node 2.
    BenchRun toss();

    // Lines node 1's configuration includes at its end (none at first), for
    // settings of one test: `kill-old-bsy`, `limit-rate`.
    void setNode1Extra(const std::string& lines);
    // The command that the calling binkd of a session is started through
    // (its arguments come after it): a clock frozen by faketime, a PID
    // namespace of its own; empty: none.
    void setCallerPrefix(std::vector<std::string> prefix) { callerPrefix = std::move(prefix); }

private:
    std::string base;
    // Runs `binkd -s` with `serverConfig` until it listens on `port`, then
    // `binkd -p -P poll clientConfig` (`binkd -p
    // clientConfig` for an empty `poll`), then stops the server.
    BenchRun session(const std::string& serverNode, int port, const std::string& clientNode,
                     const std::string& poll);

    // Starts `argv` with the bench's environment.
    int start(const std::vector<std::string>& argv, const std::string& outputFile) const;

    std::map<std::string, std::string> env;  // beside the test's own, less SETUP.WG's
    std::vector<std::string> callerPrefix;
    int port1 = 0;  // node 1 listens there when node 2 calls it
    int port2 = 0;  // node 2 listens there when node 1 calls it
    BinkdConfig node1Config;
};
