// End-to-end tests that fxsetup leaves nothing behind: under a file-size
// limit, when a signal arrives while it writes, and before a file far too
// large for a configuration is copied at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

class FxsetupLeftoversTest : public FxTest {
protected:
    std::string configFile() const { return hostPath("WG/SETUP.WG"); }

    // The names in C:\WG that are not what the test made there.
    std::vector<std::string> leftovers()
    {
        std::vector<std::string> extra;
        for (const std::string& name : listDir("WG"))
            if (name != "SETUP.WG" && name != "NETMAIL" && name != "NEW.WG")
                extra.push_back(name);
        return extra;
    }

    // fxsetup with `args` under a file-size limit of 10 blocks (5 or 10 KiB,
    // as the shell counts them): less than a configuration file needs.
    RunResult underFileSizeLimit(const std::vector<std::string>& args)
    {
        std::vector<std::string> shellArgs = {"-c", "ulimit -f 10 && exec \"$@\"", "sh",
                                              FXSETUP_BINARY};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        return runTool("/bin/sh", shellArgs);
    }

    // Runs fxsetup with `args`, stopping it at each system call until the
    // temporary file of its write exists in C:\WG, then sends it SIGTERM and
    // lets it go on. `sent` tells whether the moment came before it ended;
    // `traced` is false where this host lets no process trace another.
    ChildEnd signalledWhileWriting(const std::vector<std::string>& args, int signal, bool& sent,
                                   bool& traced);
};

ChildEnd FxsetupLeftoversTest::signalledWhileWriting(const std::vector<std::string>& args,
                                                     int signal, bool& sent, bool& traced)
{
    sent = false;
    traced = true;
    std::vector<std::string> argv = {FXSETUP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ExecVectors exec(argv, testEnvironment(root));
    const std::string outPath = hostPath("out.txt");
    const std::string errPath = hostPath("err.txt");
    pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return ChildEnd{};
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        ::raise(SIGSTOP);
        ::execve(exec.path(), exec.argv(), exec.envp());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        traced = false;
        return ChildEnd{};
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
    int deliver = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) {
            ADD_FAILURE() << "ptrace: " << std::strerror(errno);
            break;
        }
        deliver = 0;
        if (::waitpid(pid, &status, 0) != pid)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            ChildEnd end;
            end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return end;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal for the child: handed on as it came (the exec's SIGTRAP is ours).
            deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        if (!leftovers().empty()) {
            ::kill(pid, signal);
            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            sent = true;
            break;
        }
    }
    return waitForChild(pid);
}

TEST_F(FxsetupLeftoversTest, SetAndInitUnderAFileSizeLimitLeaveNothing)
{
    const std::string before = readFile("WG/SETUP.WG");
    RunResult set = underFileSizeLimit({"set", configFile(), "--log", "C:\\WG\\OTHER.LOG"});
    EXPECT_EQ(1, set.exitCode) << set.out << set.err;
    EXPECT_EQ("fxsetup: " + configFile() + ": File too large\n", set.err);
    EXPECT_EQ(before, readFile("WG/SETUP.WG"));
    EXPECT_EQ(std::vector<std::string>{}, leftovers());

    const std::string fresh = hostPath("WG/NEW.WG");
    RunResult init = underFileSizeLimit({"init", fresh, "--netmail", "C:\\WG\\NETMAIL", "--system",
                                         "C:\\WG", "--log", "C:\\WG\\WG.LOG", "--address",
                                         "2:270/17"});
    EXPECT_EQ(1, init.exitCode) << init.out << init.err;
    EXPECT_EQ("fxsetup: cannot write " + fresh + ": File too large\n", init.err);
    EXPECT_FALSE(exists("WG/NEW.WG"));
    EXPECT_EQ(std::vector<std::string>{}, leftovers());
}

TEST_F(FxsetupLeftoversTest, SignalDuringTheWriteLeavesTheOldFile)
{
    const std::string before = readFile("WG/SETUP.WG");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int signal;
    };
    const std::vector<std::string> set = {"set", configFile(), "--log", "C:\\WG\\OTHER.LOG"};
    const Case cases[] = {
        {"set, SIGTERM", set, SIGTERM},
        {"set, SIGINT", set, SIGINT},
        {"set, SIGHUP", set, SIGHUP},
        {"init --force, SIGTERM",
         {"init", configFile(), "--force", "--netmail", "C:\\MAIL", "--system", "C:\\WG", "--log",
          "C:\\WG\\WG.LOG", "--address", "1:105/42"},
         SIGTERM},
    };
    for (const Case& c : cases) {
        bool sent = false;
        bool traced = true;
        ChildEnd end = signalledWhileWriting(c.args, c.signal, sent, traced);
        if (!traced)
            GTEST_SKIP() << "this host lets no process trace another (ptrace)";
        ASSERT_TRUE(sent) << c.label << ": the write was never seen";
        EXPECT_EQ(0, end.signal) << c.label << ": the signal ended fxsetup at once";
        EXPECT_EQ(128 + c.signal, end.exitCode) << c.label;
        EXPECT_EQ("fxsetup: " + configFile() + ": interrupted by signal " +
                      std::to_string(c.signal) + "; the file is left as it was\n",
                  readFile("err.txt"))
            << c.label;
        EXPECT_EQ(before, readFile("WG/SETUP.WG")) << c.label;
        EXPECT_EQ((std::vector<std::string>{}), leftovers()) << c.label;
        std::remove(hostPath("out.txt").c_str());
        std::remove(hostPath("err.txt").c_str());
    }
}

TEST_F(FxsetupLeftoversTest, SetRefusesAFileFarLargerThanAConfiguration)
{
    // A sparse file: cheap here, but a copy would write every byte of it.
    const std::string image = readFile("WG/SETUP.WG");
    const off_t size = off_t(2) * 1024 * 1024;
    ASSERT_EQ(0, ::truncate(configFile().c_str(), size)) << std::strerror(errno);
    RunResult set = runTool(FXSETUP_BINARY, {"set", configFile(), "--log", "C:\\WG\\OTHER.LOG"});
    EXPECT_EQ(1, set.exitCode) << set.out << set.err;
    EXPECT_EQ("fxsetup: " + configFile() +
                  ": the file is 2097152 bytes long, far more than a configuration file holds (at "
                  "most 1048576 bytes are taken); nothing was changed\n",
              set.err);
    const std::string after = readFile("WG/SETUP.WG");
    EXPECT_EQ(static_cast<size_t>(size), after.size());
    EXPECT_EQ(image, after.substr(0, image.size()));
    EXPECT_EQ(std::vector<std::string>{}, leftovers());

    // A file with a few kilobytes past the image, as a mailer's own holds,
    // is changed and keeps them.
    std::string real = image + std::string(4096, '\x5A');
    writeConfigBytes(real);
    RunResult kept = runTool(FXSETUP_BINARY, {"set", configFile(), "--log", "C:\\WG\\OTHER.LOG"});
    EXPECT_EQ(0, kept.exitCode) << kept.out << kept.err;
    const std::string changed = readFile("WG/SETUP.WG");
    ASSERT_EQ(real.size(), changed.size());
    EXPECT_EQ(real.substr(CFG_IMAGE_SIZE), changed.substr(CFG_IMAGE_SIZE));
}

}  // namespace
