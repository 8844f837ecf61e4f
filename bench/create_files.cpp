// Baseline of the message scenarios: makes the files of a plan and writes
// each one's bytes in the plan's writes, and appends the plan's log lines;
// nothing else.
//
//   create_files [--exclusive] [--notify] [--stat-folder] [--fstat] [--log LOG] PLAN
//
// By default each file is made the way fx makes a message whole before it
// has a name: an unnamed file in its folder (O_TMPFILE), written, then linked
// to its name (linkat; through /proc/self/fd where AT_EMPTY_PATH is refused).
// --exclusive makes each file under its name at once with O_EXCL instead.
// The other options add one of the calls of fx's per-message guard, so that
// each one's cost can be measured on its own:
//   --notify       the folder is watched (inotify) and the queue is read
//                  before each link, as fx applies the folder's changes
//   --stat-folder  the folder's path is looked at (stat) before each link,
//                  as fx checks that the path still leads to its folder
//   --fstat        the new file is looked at (fstat) after its link, as fx
//                  keeps what it needs to remove only its own file
//
// --log LOG names the log that the plan's log records append to: a log line
// opens it (O_APPEND) unless it is open and is one write; a log close syncs it
// (fdatasync) and closes it, as fx does at the end of each script line.
//
// The plan (native byte order), one record per step in the order of the run,
// each beginning with its u32 kind:
//   1, a file: u32 length of the path, the absolute path, u32 number of
//      writes, u32 size of each write, then the bytes themselves;
//   2, a log line: u32 size, the bytes;
//   3, the log's close.
// The whole plan is read with one read before the first file is made.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what, const char* name)
{
    std::fprintf(stderr, "create_files: %s %s: %s\n", what, name, std::strerror(errno));
    std::exit(1);
}

struct Reader {
    const char* p;
    const char* end;

    uint32_t u32()
    {
        uint32_t v;
        if (end - p < 4) {
            std::fprintf(stderr, "create_files: plan ends early\n");
            std::exit(1);
        }
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    const char* take(size_t n)
    {
        if (static_cast<size_t>(end - p) < n) {
            std::fprintf(stderr, "create_files: plan ends early\n");
            std::exit(1);
        }
        const char* at = p;
        p += n;
        return at;
    }
};

struct Options {
    bool exclusive = false;
    bool notify = false;
    bool statFolder = false;
    bool fstatFile = false;
    const char* log = nullptr;
    const char* plan = nullptr;
};

constexpr uint32_t PLAN_FILE = 1;
constexpr uint32_t PLAN_LOG_LINE = 2;
constexpr uint32_t PLAN_LOG_CLOSE = 3;

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: create_files [--exclusive] [--notify] [--stat-folder] [--fstat]"
                 " [--log LOG] PLAN\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exclusive") == 0)
            o.exclusive = true;
        else if (std::strcmp(argv[i], "--notify") == 0)
            o.notify = true;
        else if (std::strcmp(argv[i], "--stat-folder") == 0)
            o.statFolder = true;
        else if (std::strcmp(argv[i], "--fstat") == 0)
            o.fstatFile = true;
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            o.log = argv[++i];
        else if (argv[i][0] == '-' || o.plan != nullptr)
            usage();
        else
            o.plan = argv[i];
    }
    if (o.plan == nullptr)
        usage();
    int plan = open(o.plan, O_RDONLY | O_CLOEXEC);
    if (plan < 0)
        fail("open", o.plan);
    struct stat st;
    if (fstat(plan, &st) != 0)
        fail("stat", o.plan);
    size_t size = static_cast<size_t>(st.st_size);
    char* data = static_cast<char*>(std::malloc(size + 1));
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(plan, data + got, size - got);
        if (n <= 0)
            fail("read", o.plan);
        got += static_cast<size_t>(n);
    }
    close(plan);

    int notifyFd = -1;
    if (o.notify) {
        notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notifyFd < 0)
            fail("inotify_init1", "");
    }
    alignas(struct inotify_event) char events[16384];

    Reader in{data, data + size};
    std::string path;
    std::string folder;
    std::string watchedFolder;
    bool linkThroughProc = false;
    uint32_t sizes[16];
    int logFd = -1;
    while (in.p < in.end) {
        uint32_t kind = in.u32();
        if (kind == PLAN_LOG_LINE || kind == PLAN_LOG_CLOSE) {
            if (o.log == nullptr) {
                std::fprintf(stderr, "create_files: the plan has log lines but no --log\n");
                return 1;
            }
            if (kind == PLAN_LOG_CLOSE) {
                if (logFd >= 0 && (fdatasync(logFd) != 0 || close(logFd) != 0))
                    fail("sync and close", o.log);
                logFd = -1;
                continue;
            }
            uint32_t size = in.u32();
            const char* bytes = in.take(size);
            if (logFd < 0)
                logFd = open(o.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (logFd < 0)
                fail("open", o.log);
            if (write(logFd, bytes, size) != static_cast<ssize_t>(size))
                fail("write", o.log);
            continue;
        }
        if (kind != PLAN_FILE) {
            std::fprintf(stderr, "create_files: unknown record %u in the plan\n", kind);
            return 1;
        }
        uint32_t pathLength = in.u32();
        path.assign(in.take(pathLength), pathLength);
        uint32_t writes = in.u32();
        if (writes > 16) {
            std::fprintf(stderr, "create_files: too many writes for %s\n", path.c_str());
            return 1;
        }
        for (uint32_t i = 0; i < writes; ++i)
            sizes[i] = in.u32();
        // The plan's paths are absolute: the folder is all before the last '/'.
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            std::fprintf(stderr, "create_files: %s is not in a folder below /\n", path.c_str());
            return 1;
        }
        folder.assign(path, 0, slash);
        if (o.notify && folder != watchedFolder) {
            constexpr uint32_t EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
            if (inotify_add_watch(notifyFd, folder.c_str(), EVENTS) < 0)
                fail("inotify_add_watch", folder.c_str());
            watchedFolder = folder;
        }
        int fd = o.exclusive ? open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                             : open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd < 0)
            fail("create", path.c_str());
        for (uint32_t i = 0; i < writes; ++i) {
            const char* bytes = in.take(sizes[i]);
            if (write(fd, bytes, sizes[i]) != static_cast<ssize_t>(sizes[i]))
                fail("write", path.c_str());
        }
        if (o.notify && read(notifyFd, events, sizeof events) < 0 && errno != EAGAIN)
            fail("read", "inotify");
        if (o.statFolder && stat(folder.c_str(), &st) != 0)
            fail("stat", folder.c_str());
        if (!o.exclusive) {
            int rc = -1;
            if (!linkThroughProc) {
                rc = linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
                linkThroughProc = rc != 0 && (errno == ENOENT || errno == EPERM);
            }
            if (linkThroughProc) {
                std::string self = "/proc/self/fd/" + std::to_string(fd);
                rc = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
            }
            if (rc != 0)
                fail("link", path.c_str());
        }
        if (o.fstatFile && fstat(fd, &st) != 0)
            fail("fstat", path.c_str());
        if (close(fd) != 0)
            fail("close", path.c_str());
    }
    if (logFd >= 0 && (fdatasync(logFd) != 0 || close(logFd) != 0))
        fail("sync and close", o.log);
    return 0;
}
