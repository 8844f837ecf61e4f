// The temporary drive C:, the child process runner and the file helpers of
// the end-to-end tests.
#include "e2e/e2e_support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "msg/msg_decode.h"

namespace {

// Stands in wherever PATH is unset, both for the search in findInPath and for the child's own
// PATH, so the two look in the same folders.
const char* const DEFAULT_PATH = "/usr/local/bin:/usr/bin:/bin";

// The first executable called `name` in the folders of PATH; "" when none.
std::string findInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : DEFAULT_PATH;
    size_t start = 0;
    // The bound is <= so that an empty last entry still gets its turn; start never passes the size
    // while it is used, so find and substr stay in range. For "/a:/b" the rounds start at 0 and 3,
    // then start becomes 6 and the loop ends.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // An empty entry, as between two colons, is skipped and not taken for the current folder.
        if (!folder.empty()) {
            std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Reads both pipes to their ends without letting either fill up.
void drain(int outFd, int errFd, std::string& out, std::string& err)
{
    // Both descriptors belong to this function from here on: each is closed when its pipe ends, so
    // the caller must not close them again after a full drain.
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int openCount = 2;
    char buffer[65536];
    while (openCount > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not only POLLIN: a pipe whose writer is gone may report
            // just a hangup, and the read of 0 bytes is what ends it.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe stays in the array without
                // waking the loop again.
                fds[i].fd = -1;
                --openCount;
                continue;
            }
            sinks[i]->append(buffer, static_cast<size_t>(n));
        }
    }
}

// Writes `text` to standard error and ends the child with 127; only
// async-signal-safe calls.
template <size_t N>
[[noreturn]] void childGivesUp(const char (&text)[N])
{
    // The array's size gives the length at compile time; N - 1 leaves out the closing NUL.
    ssize_t ignored = ::write(2, text, N - 1);
    (void)ignored;
    ::_exit(127);
}

// A standard file of the child: `fd` when given, else the file, else /dev/null.
int childStream(int fd, const std::string& file)
{
    if (fd >= 0)
        return fd;
    // A relative file name is resolved against the parent's working folder, because runChild opens
    // the streams before it changes folder.
    return ::open(file.empty() ? "/dev/null" : file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

// The child's side of startChild: between fork and exec, so only
// async-signal-safe calls.
[[noreturn]] void runChild(const ChildSetup& setup, ExecVectors& exec)
{
    int in = ::open("/dev/null", O_RDONLY);
    int out = childStream(setup.outFd, setup.outFile);
    int err = childStream(setup.errFd, setup.errFile);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
        ::_exit(127);
    // Comes after the dup2 calls, so that the message of a failure lands in the child's own
    // standard error. An open folder descriptor takes precedence over the folder's name.
    if ((setup.dirFd >= 0 ? ::fchdir(setup.dirFd) : ::chdir(setup.dir.c_str())) != 0)
        childGivesUp("e2e_support: cannot enter the working folder\n");
    // Holds the child just before exec until the gate gives a byte or reaches its end; only an
    // interrupted read is repeated.
    if (setup.gate >= 0) {
        char byte;
        while (::read(setup.gate, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    ::execve(exec.path(), exec.argv(), exec.envp());
    // execve returns only on failure, so reaching this line is the test of its result.
    childGivesUp("e2e_support: exec failed\n");
}

// The fx under test: the build's own, or the one FERROX_E2E_FX names (a
// differential run puts a stand-in there that runs two builds side by side).
std::string fxBinary()
{
    // A variable that is set but empty counts as not set.
    const char* other = std::getenv("FERROX_E2E_FX");
    return other && *other ? other : FX_BINARY;
}

}  // namespace

// Cuts after the first empty line: "A\n\nB\n" gives "B\n". Text without an empty line comes back
// whole.
std::string afterBanner(const std::string& out)
{
    size_t blank = out.find("\n\n");
    return blank == std::string::npos ? out : out.substr(blank + 2);
}

// Drops two blocks, each ended by an empty line: "A\n\nB\n\nC\n" gives "C\n". When the second
// empty line is missing, all that follows the banner is returned.
std::string afterEcho(const std::string& out)
{
    std::string text = afterBanner(out);
    size_t end = text.find("\n\n");
    return end == std::string::npos ? text : text.substr(end + 2);
}

// Builds the child's environment from nothing, so that no variable of the host reaches it unless
// named here. The order decides who wins: extraEnv replaces the defaults, and unsetEnv comes last
// and removes even a name that extraEnv gave.
std::map<std::string, std::string> testEnvironment(
    const std::string& root, const std::map<std::string, std::string>& extraEnv,
    const std::vector<std::string>& unsetEnv)
{
    std::map<std::string, std::string> env;
    const char* path = std::getenv("PATH");
    env["PATH"] = path ? path : DEFAULT_PATH;
    env["TZ"] = "UTC";
    env["LC_ALL"] = "C";
    env["FERROX_DRIVE_C"] = root;
    env["WHARFGATE"] = "C:\\WG";
    // The doctor looks for binkd's own configuration there instead of the
    // host's /etc/binkd, so that what is installed here plays no part.
    env["FERROX_BINKD_ETC"] = root + "/etc-binkd";
    // Sanitizer settings of the test run reach the programs under test.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env[name] = value;
    for (const auto& [name, value] : extraEnv)
        env[name] = value;
    for (const std::string& name : unsetEnv)
        env.erase(name);
    return env;
}

// Owns the strings and holds the pointer arrays that execve takes. The pointers lead into args and
// envStrings, so neither may change after construction.
ExecVectors::ExecVectors(std::vector<std::string> argv,
                         const std::map<std::string, std::string>& env)
    : args(std::move(argv))
{
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    for (std::string& a : args)
        argPtrs.push_back(a.data());
    argPtrs.push_back(nullptr);
    // A loop of its own, after envStrings is complete: a push_back that makes the vector grow can
    // move the strings and leave earlier pointers dangling.
    for (std::string& e : envStrings)
        envPtrs.push_back(e.data());
    // execve finds the end of each array by its null pointer.
    envPtrs.push_back(nullptr);
}

int startChild(const ChildSetup& setup)
{
    // Built before the fork because it allocates memory, which the child may not do between fork
    // and exec.
    ExecVectors exec(setup.argv, setup.env);
    pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return -1;
    }
    if (pid == 0)
        runChild(setup, exec);
    // Only the parent gets here, since runChild never returns. The caller has to pass the pid to
    // waitForChild, or the ended child stays a zombie.
    return pid;
}

ChildEnd waitForChild(int pid)
{
    ChildEnd end;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        end.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        // The shell's convention: a child killed by signal 9 gives 137.
        end.exitCode = 128 + end.signal;
    }
    return end;
}

void FxTest::SetUp()
{
    // A writable array, since mkdtemp puts the chosen name in place of the X characters.
    char pattern[] = "/tmp/ferrox-e2e-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern)) << std::strerror(errno);
    // The drive map compares with the resolved current directory, so the
    // root must be a resolved path too.
    char resolved[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath(pattern, resolved)) << std::strerror(errno);
    root = resolved;
    makeDir("WG/NETMAIL");
    writeConfig(standardConfig());
}

void FxTest::TearDown()
{
    // root stays empty when SetUp failed before resolving the folder, and then there is nothing to
    // remove.
    if (root.empty())
        return;
    if (std::getenv("FERROX_KEEP_TEST_DIRS")) {
        std::cerr << "kept test folder " << root << "\n";
        return;
    }
    std::error_code ec;
    // The error code form does not throw, so a failed removal does not fail the test.
    std::filesystem::remove_all(root, ec);
}

void FxTest::writeConfig(const ConfigSpec& spec)
{
    MailerConfig image;
    // A refused specification fails the test and leaves any earlier SETUP.WG as it was.
    if (SpecCheck made = makeImage(spec, image); !made.ok()) {
        ADD_FAILURE() << "bad configuration for the test: " << made.refusal().field->name;
        return;
    }
    // The size is passed explicitly because the image is binary and a NUL byte must not end it.
    writeConfigBytes(std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE));
}

void FxTest::writeConfigBytes(const std::string& bytes)
{
    writeFile("WG/SETUP.WG", bytes);
}

RunResult FxTest::runFx(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& extraEnv,
                        const std::vector<std::string>& unsetEnv)
{
    // An empty cwd becomes the root itself through hostPath, so fx starts at the root of drive C:.
    return runFxIn("", args, extraEnv, unsetEnv);
}

RunResult FxTest::runFxIn(const std::string& cwd, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& extraEnv,
                          const std::vector<std::string>& unsetEnv)
{
    // Unless a test asks to keep it, the state file goes before each run, so that no run depends
    // on those before it. A missing file is no error.
    if (!keepMsgidState) {
        std::error_code ignored;
        std::filesystem::remove(hostPath("WG/FXMSGID.DAT"), ignored);
    }
    return runTool(fxBinary(), args, extraEnv, unsetEnv, cwd);
}

RunResult FxTest::runTool(const std::string& binary, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& extraEnv,
                          const std::vector<std::string>& unsetEnv, const std::string& cwd)
{
    RunResult result;

    std::map<std::string, std::string> env = testEnvironment(root, extraEnv, unsetEnv);
    std::vector<std::string> argv;
    if (!fakeTime.empty()) {
        std::string faketime = findInPath("faketime");
        if (faketime.empty()) {
            ADD_FAILURE() << "faketime is not installed (apt-get install faketime)";
            return result;
        }
        // The absolute form of -f freezes the clock instead of starting it there.
        argv = {faketime, "-f", fakeTime};
        // The preloaded library would come before the sanitizer runtime.
        std::string& asan = env["ASAN_OPTIONS"];
        asan += asan.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    }
    argv.push_back(binary);
    argv.insert(argv.end(), args.begin(), args.end());

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec rids the program of the original pipe ends; the copies that dup2 makes on 1
    // and 2 do not inherit the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    ChildSetup setup;
    setup.argv = std::move(argv);
    setup.env = std::move(env);
    setup.dir = hostPath(cwd);
    setup.outFd = outPipe[1];
    setup.errFd = errPipe[1];
    // The parent's write ends are closed straight after this, whether or not the child started:
    // while the parent held them, the pipes would never end and drain would wait forever.
    int pid = startChild(setup);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    // Must come before the wait: a child that fills a pipe blocks until someone reads, and would
    // never exit.
    drain(outPipe[0], errPipe[0], result.out, result.err);
    ChildEnd end = waitForChild(pid);
    result.exitCode = end.exitCode;
    if (end.signal != 0)
        result.err += "[killed by signal " + std::to_string(end.signal) + "]\n";
    return result;
}

std::string readWithoutWaiting(const std::string& path)
{
    std::string bytes;
    // Without O_NONBLOCK, opening a FIFO that has no writer would block. A file that cannot be
    // opened gives the same empty string as an empty one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Ends on end of file and on errors alike, including a read that would have to wait; what
        // was read so far is returned.
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Returns "" for a whole message, else a short reason that a test can print.
std::string messageDamage(const std::string& bytes)
{
    DecodedMsg msg;
    Status decoded = decodeMessage(bytes, msg);
    if (!decoded.ok())
        return decoded.item().empty() ? "not a message" : decoded.item();
    // The first NUL from offset 190 on must be the very last byte: in 300 bytes it has to be at
    // 299. An earlier NUL, or none, is reported.
    if (msg.trailingBytes != 0 || bytes.find('\0', 190) != bytes.size() - 1)
        return "bytes after the closing NUL";
    return "";
}

// Compares the link targets under /proc as text, so hostFile must be the absolute, resolved path.
bool processHasOpen(int pid, const std::string& hostFile)
{
    std::error_code ec;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // When the folder cannot be opened, for instance because the process is gone, the loop has no
    // rounds and the answer is false.
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError).string() == hostFile)
            return true;
    }
    return false;
}

std::string FxTest::rootAsTag(const std::string& text) const
{
    std::string result = text;
    // The search goes on 6 characters further, the length of "<root>", so the inserted tag is not
    // scanned again.
    for (size_t at = result.find(root); at != std::string::npos;
         at = result.find(root, at + 6))
        result.replace(at, root.size(), "<root>");
    return result;
}

std::string FxTest::hostPath(const std::string& relative) const
{
    return relative.empty() ? root : root + "/" + relative;
}

void FxTest::writeFile(const std::string& relative, const std::string& bytes)
{
    std::ofstream file(hostPath(relative), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, so that an error in the last flush shows in the stream's state too.
    file.close();
    if (!file)
        ADD_FAILURE() << "cannot write " << hostPath(relative);
}

std::string FxTest::readFile(const std::string& relative) const
{
    std::ifstream file(hostPath(relative), std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot read " << hostPath(relative);
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FxTest::exists(const std::string& relative) const
{
    struct stat info;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // missing.
    return ::lstat(hostPath(relative).c_str(), &info) == 0;
}

void FxTest::removeFile(const std::string& relative)
{
    ::unlink(hostPath(relative).c_str());
}

void FxTest::clearNetmail()
{
    // listDir has collected all names before the first removal, so the folder does not change
    // while it is being read.
    for (const std::string& name : listDir("WG/NETMAIL"))
        removeFile("WG/NETMAIL/" + name);
}

std::vector<std::string> FxTest::listDir(const std::string& relative) const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(relative), ec))
        names.push_back(entry.path().filename().string());
    if (ec)
        ADD_FAILURE() << "cannot list " << hostPath(relative) << ": " << ec.message();
    // The directory gives its entries in no set order. Sorting is by characters, so "10.MSG" comes
    // before "2.MSG".
    std::sort(names.begin(), names.end());
    return names;
}

void FxTest::setMtime(const std::string& relative, int year, int month, int day, int hour,
                      int minute, int second)
{
    struct tm fields = {};
    // struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    struct timespec times[2];
    // timegm reads the fields as UTC, which matches the TZ the children run with.
    times[0].tv_sec = ::timegm(&fields);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, hostPath(relative).c_str(), times, 0) != 0)
        ADD_FAILURE() << "cannot set the time of " << hostPath(relative) << ": "
                      << std::strerror(errno);
}

void FxTest::makeDir(const std::string& relative)
{
    std::error_code ec;
    // Creates missing parents as well; a folder that already exists is no error.
    std::filesystem::create_directories(hostPath(relative), ec);
    if (ec)
        ADD_FAILURE() << "cannot create " << hostPath(relative) << ": " << ec.message();
}

std::vector<std::string> FxTest::wholeMessages(const std::string& folder)
{
    std::vector<std::string> names = listDir(folder);
    // EXPECT lets the loop go on after a damaged message, so each bad file is named; the names are
    // returned either way.
    for (const std::string& name : names)
        EXPECT_EQ("", messageDamage(readFile(folder + "/" + name))) << name;
    return names;
}
