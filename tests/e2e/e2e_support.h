// Support for the end-to-end tests: each test gets a fresh temporary folder
// that is drive C: of the programs it runs, with the mailer's layout
//   C:\WG\            system directory, holds SETUP.WG (written in SetUp)
//   C:\WG\NETMAIL\    netmail directory
//   C:\WG\WG.LOG      log file (not created beforehand)
// and runs the built fx, fxsetup and fxmsg in it with a clean environment.
// Relative paths given to the file helpers are host paths below that folder,
// written with '/' ("WG/NETMAIL/1.MSG"). The folder is removed after the test
// unless the environment variable FERROX_KEEP_TEST_DIRS is set.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/config_image.h"
#include "support/standard_config.h"

// What a finished program gave back.
struct RunResult {
    int exitCode = -1;  // the exit status; 128 + N when killed by signal N
    std::string out;    // everything written to standard output
    std::string err;    // everything written to standard error
};

// The console text after fx's three-line banner (everything after its first
// empty line); the whole text when it has no empty line.
std::string afterBanner(const std::string& out);
// The console text after the banner and the command-line echo (everything
// after the second empty line); the text after the banner when it has none.
std::string afterEcho(const std::string& out);

// The environment of a program under test: PATH, TZ=UTC, LC_ALL=C,
// FERROX_DRIVE_C=<root>, WHARFGATE=C:\WG, FERROX_BINKD_ETC=<root>/etc-binkd
// and the sanitizer settings of the test run, then `extraEnv`, less
// `unsetEnv`.
std::map<std::string, std::string> testEnvironment(
    const std::string& root, const std::map<std::string, std::string>& extraEnv = {},
    const std::vector<std::string>& unsetEnv = {});

// An argument vector and an environment in the form execve takes, made before
// fork so that the child calls only async-signal-safe functions.
class ExecVectors {
public:
    ExecVectors(std::vector<std::string> argv, const std::map<std::string, std::string>& env);
    ExecVectors(const ExecVectors&) = delete;
    ExecVectors& operator=(const ExecVectors&) = delete;

    const char* path() const { return args[0].c_str(); }
    char* const* argv() { return argPtrs.data(); }
    char* const* envp() { return envPtrs.data(); }

private:
    std::vector<std::string> args;
    std::vector<std::string> envStrings;
    std::vector<char*> argPtrs;
    std::vector<char*> envPtrs;
};

// How a program under test is started by startChild: its arguments and
// environment, the folder it starts in, and where its standard files go.
struct ChildSetup {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::map<std::string, std::string> env;
    std::string dir;  // the host folder it starts in
    int dirFd = -1;   // when >= 0, a folder held open that it starts in instead
    // Standard output and error: the descriptor when >= 0, else the host
    // file named (created or emptied), else /dev/null. Standard input is
    // always /dev/null.
    int outFd = -1;
    std::string outFile;
    int errFd = -1;
    std::string errFile;
    // When >= 0, the child reads one byte from it before the program starts,
    // so that several can be let go together.
    int gate = -1;
};
// Forks and starts the program in the child, which does nothing between
// fork and exec but async-signal-safe calls; a child that cannot start
// says why on its standard error and ends with 127. The child's PID, or -1
// after a failure of the test.
int startChild(const ChildSetup& setup);

// How a child ended: its exit code, or 128 + N with `signal` N when a signal
// ended it.
struct ChildEnd {
    int exitCode = -1;
    int signal = 0;
};
ChildEnd waitForChild(int pid);
// The bytes of the host file `path`, read without waiting on a FIFO; empty
// when it cannot be opened.
std::string readWithoutWaiting(const std::string& path);
// A message file as the mailer needs it: the 190-byte header, the text and
// exactly one NUL, the file's last byte. Empty when it is whole, else why not.
std::string messageDamage(const std::string& bytes);
// True when the process `pid` has the host file `hostFile` open.
bool processHasOpen(int pid, const std::string& hostFile);

class FxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host folder that is drive C: (no trailing '/').
    std::string root;
    // When not empty ("2024-03-05 14:03:27", UTC), programs run with their
    // clock frozen at this time.
    std::string fakeTime;
    // Each fx run starts as the first run on its system, with the MSGID
    // serials of the time of day that the tests compute, unless a test keeps
    // the state file of the serials (C:\WG\FXMSGID.DAT) from run to run.
    bool keepMsgidState = false;

    // SetUp writes standardConfig() (support/standard_config.h) to C:\WG\SETUP.WG.
    // Writes C:\WG\SETUP.WG made from `spec` (see makeImage); fails the test on a bad spec.
    void writeConfig(const ConfigSpec& spec);
    // Writes C:\WG\SETUP.WG with exactly these bytes.
    void writeConfigBytes(const std::string& bytes);

    // Runs fx with `args` in the root folder (start directory C:\). The environment
    // is only PATH, TZ=UTC, LC_ALL=C, FERROX_DRIVE_C=<root> and WHARFGATE=C:\WG;
    // `extraEnv` adds or overrides variables, `unsetEnv` removes them.
    RunResult runFx(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& extraEnv = {},
                    const std::vector<std::string>& unsetEnv = {});
    // As runFx, with the current directory `cwd` relative to the root ("WG/NETMAIL").
    RunResult runFxIn(const std::string& cwd, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& extraEnv = {},
                      const std::vector<std::string>& unsetEnv = {});
    // As runFxIn for any program, e.g. runTool(FXSETUP_BINARY, {"show", hostPath("WG/SETUP.WG")}).
    RunResult runTool(const std::string& binary, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& extraEnv = {},
                      const std::vector<std::string>& unsetEnv = {},
                      const std::string& cwd = "");

    // The host path of `relative` below the root; "" gives the root itself.
    std::string hostPath(const std::string& relative) const;
    // `text` with the root folder written as "<root>" wherever it stands, for
    // comparing the host paths that reports name.
    std::string rootAsTag(const std::string& text) const;
    // Creates or replaces a file (parent folders must exist); fails the test on error.
    void writeFile(const std::string& relative, const std::string& bytes);
    // The whole content of a file; fails the test and gives "" when it cannot be read.
    std::string readFile(const std::string& relative) const;
    // True when the path names a file or folder.
    bool exists(const std::string& relative) const;
    // Removes a file; nothing happens when there is none.
    void removeFile(const std::string& relative);
    // Removes every file of the netmail folder C:\WG\NETMAIL.
    void clearNetmail();
    // The names in a folder, sorted byte-wise; fails the test when it cannot be read.
    std::vector<std::string> listDir(const std::string& relative) const;
    // Sets a file's modification time, given in UTC (the time zone the programs run in).
    void setMtime(const std::string& relative, int year, int month, int day, int hour,
                  int minute, int second);
    // Creates a folder and any missing parents.
    void makeDir(const std::string& relative);
    // The names in a folder of messages, each checked to be a whole message.
    std::vector<std::string> wholeMessages(const std::string& folder = "WG/NETMAIL");
};
