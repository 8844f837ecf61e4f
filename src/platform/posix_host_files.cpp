// The host's files by host path and its processes; see outbound_files.h.
#include "platform/outbound_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/status.h"
#include "platform/interrupts.h"
#include "platform/platform.h"

namespace {

// The process umask clears bits from both modes: with a umask of 022 a new file gets 0644 and a
// new folder 0755.
constexpr mode_t HF_NEW_FILE_MODE = 0666;
constexpr mode_t HF_NEW_FOLDER_MODE = 0777;

// Opens `path` with `flags` and refuses anything but a regular file, without
// waiting on a FIFO or a device first.
int openRegular(const std::string& path, int flags, HostHandle& file)
{
    // Set before anything can fail, so the caller never holds a stale descriptor after an error.
    file = NO_HOST_FILE;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        int code = errno;
        ::close(fd);
        return code;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : ST_NOT_REGULAR_FILE;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    file = fd;
    return 0;
}

// The folder a path's last name stands in.
std::string folderAbove(const std::string& path)
{
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be passed
    // to stat.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the file or folder open as `fd`, just made by root, the owner and
// group of the first of `folders` that is a folder. Where the file system
// has no owners (a FAT drive) the change fails and what was made stays
// root's, as it would be without this step: there is nothing to report.
void giveOwnerOf(int fd, std::initializer_list<std::string> folders)
{
    struct stat from {};
    // Candidates are tried in order, and one that is empty, missing or no folder is passed over.
    // The first usable one settles the matter, even when its owner already matches or the change
    // fails.
    for (const std::string& folder : folders) {
        if (folder.empty() || ::stat(folder.c_str(), &from) != 0 || !S_ISDIR(from.st_mode))
            continue;
        struct stat made {};
        if (::fstat(fd, &made) != 0 || (made.st_uid == from.st_uid && made.st_gid == from.st_gid))
            return;
        const int changed = ::fchown(fd, from.st_uid, from.st_gid);
        static_cast<void>(changed);  // a failure leaves it as it was made
        return;
    }
}

HostKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return HostKind::Regular;
    if (S_ISLNK(mode))
        return HostKind::Link;
    if (S_ISDIR(mode))
        return HostKind::Directory;
    if (S_ISFIFO(mode))
        return HostKind::Fifo;
    if (S_ISSOCK(mode))
        return HostKind::Socket;
    // Whatever matched none of the tests above, such as a character or block device, ends up here.
    return HostKind::Device;
}

void fillLook(const struct stat& st, HostLook& look)
{
    look.kind = kindOf(st.st_mode);
    look.device = static_cast<uint64_t>(st.st_dev);
    look.inode = static_cast<uint64_t>(st.st_ino);
    look.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    look.modifiedNanos = static_cast<long>(st.st_mtim.tv_nsec);
    look.size = static_cast<uint64_t>(st.st_size);
}

// Reads at most `limit` bytes from the start of the open file `fd`.
int readHead(int fd, size_t limit, std::string& head)
{
    // The string is sized to the limit first so that pread can fill it in place, and is cut to
    // what arrived. With a limit of 4096 and a file of 100 bytes, the first call gives 100, the
    // second gives 0, and the head ends up 100 bytes long.
    head.assign(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        ssize_t n = ::pread(fd, head.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A failed read leaves no partial head that could be taken for the start of the file.
            head.clear();
            return errno;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return 0;
}

}  // namespace

// The return value reports only a failing lstat, and a missing path is no failure: it gives 0 and
// a default look. Trouble with opening or reading the content goes into headCode, so the caller
// still gets the facts lstat found.
int PosixHostFiles::hostLook(const std::string& path, size_t headBytes, HostLook& look)
{
    look = HostLook{};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    fillLook(st, look);
    if (look.kind != HostKind::Regular || headBytes == 0)
        return 0;
    // Opened without following a link and without waiting: what stands
    // there may have been replaced since.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // The entry changed after lstat: if it is gone, the look is reset as if it had never been
        // there; if O_NOFOLLOW met a link, only the kind is corrected and the other fields remain
        // those of the earlier entry.
        if (errno == ENOENT)
            look = HostLook{};
        else if (errno == ELOOP)
            look.kind = HostKind::Link;
        else
            look.headCode = errno;
        return 0;
    }
    struct stat at {};
    if (::fstat(fd, &at) != 0) {
        look.headCode = errno;
    } else if (!S_ISREG(at.st_mode)) {
        // Something other than a regular file stands there by now, so its own facts replace the
        // earlier ones and no head is read.
        fillLook(at, look);
    } else {
        // The times and size of the very file whose bytes are read.
        fillLook(at, look);
        look.headCode = readHead(fd, headBytes, look.head);
    }
    ::close(fd);
    return 0;
}

// The content is appended in pieces of up to 64 KiB until read reports the end. When a read fails,
// `bytes` keeps the pieces before it, so only a return of 0 means the content is whole.
int PosixHostFiles::hostReadWhole(const std::string& path, std::string& bytes)
{
    bytes.clear();
    HostHandle file = NO_HOST_FILE;
    if (int rc = openRegular(path, O_RDONLY, file); rc != 0)
        return rc;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::close(file);
            return code;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(file);
    return 0;
}

// Unlike hostLook this follows links: a link to a folder counts as a directory, and a dangling
// link gives 0 with `exists` left as HostEntry sets it.
int PosixHostFiles::hostExamine(const std::string& path, HostEntry& entry)
{
    entry = HostEntry{};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    entry.exists = true;
    entry.directory = S_ISDIR(st.st_mode);
    entry.size = static_cast<uint64_t>(st.st_size);
    entry.modified = static_cast<int64_t>(st.st_mtime);
    return 0;
}

int PosixHostFiles::hostResolve(const std::string& path, HostTarget& target)
{
    target = HostTarget{};
    // Given a null buffer, realpath allocates the result itself, so it must be freed once copied.
    // It fails when any part of the path does not exist.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return errno;
    target.path = real;
    std::free(real);
    target.readable = ::access(target.path.c_str(), R_OK) == 0;
    return 0;
}

// A folder that is already there counts as success, but its owner is left alone; only a folder
// made by this call is handed over.
int PosixHostFiles::hostMakeFolder(const std::string& path, bool plain,
                                   const std::string& ownerFrom)
{
    if (::mkdir(path.c_str(), HF_NEW_FOLDER_MODE) == 0) {
        if (::geteuid() == 0) {
            // Opened as the folder it is: another process may have put
            // something else in its place since.
            int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                // The folder named by the caller has precedence; the one above the new folder
                // serves when that is empty or unusable.
                giveOwnerOf(fd, {ownerFrom, folderAbove(path)});
                ::close(fd);
            }
        }
        return 0;
    }
    int code = errno;
    if (code != EEXIST)
        return code;
    struct stat st {};
    // With `plain`, lstat sees a link itself, which then gives ELOOP; without it, stat follows the
    // link and a link to a folder is accepted.
    if ((plain ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int PosixHostFiles::hostCreateExclusive(const std::string& path, HostHandle& file)
{
    // O_EXCL makes an existing name fail with EEXIST, even a dangling link, so success means that
    // this call created the file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, HF_NEW_FILE_MODE);
    file = fd < 0 ? NO_HOST_FILE : fd;
    if (fd < 0)
        return errno;
    if (::geteuid() == 0)
        giveOwnerOf(fd, {folderAbove(path)});
    return 0;
}

// A link as the last name is refused with ELOOP rather than followed, and openRegular turns away
// whatever is not a regular file.
int PosixHostFiles::hostOpenUpdate(const std::string& path, HostHandle& file)
{
    return openRegular(path, O_RDWR | O_NOFOLLOW, file);
}

// Makes one successful pread at most, so `got` may be less than `size` before the end of the file.
// For a nonzero `size`, 0 with `got` at 0 means the end was reached.
int PosixHostFiles::hostReadAt(HostHandle file, uint64_t offset, void* data, size_t size,
                               size_t& got)
{
    got = 0;
    for (;;) {
        ssize_t n = ::pread(file, data, size, static_cast<off_t>(offset));
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int PosixHostFiles::hostWriteAt(HostHandle file, uint64_t offset, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    // pwrite may take only part: if 10 bytes go to offset 100 and 4 are taken, the next round
    // writes 6 at offset 104. An empty write returns 0 without a call.
    while (size > 0) {
        ssize_t n = ::pwrite(file, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ST_SHORT_WRITE;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

int PosixHostFiles::hostTruncate(HostHandle file, uint64_t size)
{
    return ::ftruncate(file, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int PosixHostFiles::hostSync(HostHandle file)
{
    return ::fdatasync(file) == 0 ? 0 : errno;
}

int PosixHostFiles::hostLookAtFile(HostHandle file, HostLook& look)
{
    look = HostLook{};
    struct stat st {};
    if (::fstat(file, &st) != 0)
        return errno;
    fillLook(st, look);
    return 0;
}

int PosixHostFiles::hostSetModified(HostHandle file, int64_t seconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    // The access time stays as it is. A negative `seconds` asks for the present time, so times
    // before 1970 cannot be set here.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds < 0 ? 0 : static_cast<time_t>(seconds);
    times[1].tv_nsec = seconds < 0 ? UTIME_NOW : 0;
    return ::futimens(file, times) == 0 ? 0 : errno;
}

int PosixHostFiles::hostClose(HostHandle file)
{
    return ::close(file) == 0 ? 0 : errno;
}

int PosixHostFiles::hostRenameNew(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two codes lead to the fallback; others, such as EEXIST for a name already taken,
    // are final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a link never replaces
    // either, and the old name goes once the new one holds the file.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

int PosixHostFiles::hostExchange(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// The lock belongs to the open descriptor, so the caller must keep `folder` open for as long as it
// needs the lock. A lock held elsewhere gives EWOULDBLOCK at once instead of a wait.
int PosixHostFiles::hostLockFolder(const std::string& path, HostHandle& folder)
{
    folder = NO_HOST_FILE;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno == EAGAIN ? EWOULDBLOCK : errno;
        ::close(fd);
        return code;
    }
    folder = fd;
    return 0;
}

int PosixHostFiles::hostRemove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

long PosixHostFiles::processId()
{
    return static_cast<long>(::getpid());
}

bool PosixHostFiles::processAlive(long pid)
{
    // kill treats 0 and negative numbers as process groups, so they are ruled out. The cast there
    // and back rejects a number too large for pid_t: with 32 bits, 4294967297 would otherwise turn
    // into 1.
    if (pid <= 0 || pid != static_cast<long>(static_cast<pid_t>(pid)))
        return false;
    // Signal 0 delivers nothing and only checks the target; EPERM means the process exists but may
    // not be signalled by this one.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int64_t PosixHostFiles::unixTime()
{
    return static_cast<int64_t>(::time(nullptr));
}

int64_t PosixHostFiles::steadyMillis()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // This clock does not follow changes to the wall clock, so its readings serve for differences,
    // not dates. 12 s and 345678901 ns give 12345.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// True once the wait is over, false when an interrupt is noted, including one noted before the
// call. 2500 ms become 2 s and 500000000 ns.
bool PosixHostFiles::sleepMillis(unsigned millis)
{
    struct timespec wait {};
    wait.tv_sec = millis / 1000;
    wait.tv_nsec = static_cast<long>(millis % 1000) * 1000000L;
    // The handlers do not restart the sleep, so a signal ends it here.
    while (pendingInterrupt() == 0) {
        // nanosleep stores the time left in `wait`, so after a signal that noted no interrupt the
        // loop sleeps only the remainder.
        if (::nanosleep(&wait, &wait) == 0)
            return true;
        if (errno != EINTR)
            return true;
    }
    return false;
}
