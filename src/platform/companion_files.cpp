// The companion programs' files by host path; see companion_files.h.
#include "platform/companion_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_path.h"
#include "platform/interrupts.h"

namespace {

constexpr size_t COPY_CHUNK = 65536;

int openRetrying(const char* path, int flags, mode_t mode, int& fd)
{
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
}

// A call that an interrupt broke off is tried again unless the interrupt
// was one the program means to stop for.
bool retryAfter(int error)
{
    return error == EINTR && pendingInterrupt() == 0;
}

int writeAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        if (pendingInterrupt() != 0)
            return EINTR;
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (retryAfter(errno))
                continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
int readAt(int fd, char* data, size_t size, uint64_t offset, size_t& got)
{
    got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (retryAfter(errno))
                continue;
            return errno;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

// Opens a file that must be regular for reading. O_NONBLOCK keeps the open of
// a FIFO from waiting for a writer; the kind is checked before any read.
int openRegular(const std::string& hostPath, int& fd, struct stat& info)
{
    if (int rc = openRetrying(hostPath.c_str(), O_RDONLY | O_NONBLOCK, 0, fd); rc != 0)
        return rc;
    int rc = 0;
    if (::fstat(fd, &info) != 0)
        rc = errno;
    else if (S_ISDIR(info.st_mode))
        rc = EISDIR;
    else if (!S_ISREG(info.st_mode))
        rc = ST_NOT_REGULAR_FILE;
    if (rc != 0) {
        ::close(fd);
        fd = -1;
    }
    return rc;
}

// The file that a write to `hostPath` must replace: the final target of a
// symbolic link, or the path itself when nothing is there yet. A dangling
// link is ENOENT: what it points to is not made.
int replacementTarget(const std::string& hostPath, std::string& target)
{
    if (char* real = ::realpath(hostPath.c_str(), nullptr)) {
        target = real;
        std::free(real);
        return 0;
    }
    int rc = errno;
    struct stat link;
    if (rc == ENOENT && ::lstat(hostPath.c_str(), &link) != 0) {
        target = hostPath;
        return 0;
    }
    return rc;
}

// Writes a new file beside `target` through `fill`, gives it the owner,
// group and mode of `old` when there is one, and renames it over `target`.
// Leaves nothing behind on failure.
int replaceFile(const std::string& target, const struct stat* old,
                const std::function<int(int fd)>& fill)
{
    // The temporary name shares the folder so that the rename cannot cross
    // file systems; a leftover from a killed run only costs another number.
    std::string temp;
    int fd = -1;
    int rc = EEXIST;
    for (int attempt = 0; attempt < 100 && rc == EEXIST; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        rc = openRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666, fd);
    }
    if (rc != 0)
        return rc;
    if (old != nullptr) {
        // Owner first: a change of owner clears the set-id bits that the mode
        // then puts back. A user who may not give the file its old owner gets
        // an error rather than a file that has silently changed hands.
        struct stat made;
        if (::fstat(fd, &made) != 0)
            rc = errno;
        else if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
                 ::fchown(fd, old->st_uid, old->st_gid) != 0)
            rc = errno;
        if (rc == 0 && ::fchmod(fd, old->st_mode & 07777) != 0)
            rc = errno;
    }
    if (rc == 0)
        rc = fill(fd);
    if (rc == 0 && ::fsync(fd) != 0)
        rc = errno;
    if (::close(fd) != 0 && rc == 0 && errno != EINTR)
        rc = errno;
    // An interrupt up to here leaves the old file as it was.
    if (rc == 0 && pendingInterrupt() != 0)
        rc = EINTR;
    if (rc == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        rc = errno;
    if (rc != 0) {
        ::unlink(temp.c_str());
        return rc;
    }
    // The rename itself reaches the disk with the folder; a folder that
    // cannot be synced does not undo a replacement already made.
    int dirFd;
    if (openRetrying(hostFolderOf(target).c_str(), O_RDONLY | O_DIRECTORY, 0, dirFd) == 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

int lockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (!retryAfter(errno))
            return errno;
    }
    return 0;
}

// A Status of a result code of the calls above, said of `hostPath`.
Status statusOf(int rc, const std::string& hostPath)
{
    return rc == 0 ? Status() : Status(rc, hostPath);
}

// The effective ids decide, as for the opens that follow. A folder's files
// are reached only through its search permission, so a folder needs it too.
int accessAs(const std::string& hostPath, int mode)
{
    struct stat st;
    if (::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        mode |= X_OK;
    return ::faccessat(AT_FDCWD, hostPath.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

int makeFolders(const std::string& hostPath)
{
    if (hostPath.empty())
        return ENOENT;
    struct stat st;
    if (::stat(hostPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::string parent = hostFolderOf(hostPath);
    if (parent != hostPath && parent != "." && parent != "/") {
        if (int rc = makeFolders(parent); rc != 0)
            return rc;
    }
    if (::mkdir(hostPath.c_str(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

int listNames(const std::string& hostDir, std::vector<std::string>& names)
{
    int fd;
    if (int rc = openRetrying(hostDir.c_str(), O_RDONLY | O_DIRECTORY, 0, fd); rc != 0)
        return rc;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        int rc = errno;
        ::close(fd);
        return rc;
    }
    int rc = 0;
    for (;;) {
        errno = 0;
        dirent* e = readdir(dir);
        if (e == nullptr) {
            rc = errno;
            break;
        }
        std::string_view name(e->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    return rc;
}

// Opens the final target of `hostPath` and locks it. A run that waited for
// the lock may find that the file it locked has been replaced meanwhile; it
// then locks the new one, so that it changes what the other run wrote.
int openLocked(const std::string& target, int& fd, struct stat& locked)
{
    for (int attempt = 0;; ++attempt) {
        if (int rc = openRegular(target, fd, locked); rc != 0)
            return rc;
        if (int rc = lockExclusive(fd); rc != 0) {
            ::close(fd);
            return rc;
        }
        struct stat now;
        if (::fstat(fd, &locked) != 0) {
            int rc = errno;
            ::close(fd);
            return rc;
        }
        if (::stat(target.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
            now.st_ino == locked.st_ino)
            return 0;
        ::close(fd);
        if (attempt == 1000)
            return EAGAIN;
    }
}

// Writes `prefix`, then the bytes of `fd` from `restStart` on, to `out`.
int copyWithPrefix(int out, const std::string& prefix, int fd, uint64_t restStart)
{
    if (int wrc = writeAll(out, prefix.data(), prefix.size()); wrc != 0)
        return wrc;
    std::string chunk(COPY_CHUNK, '\0');
    for (uint64_t offset = restStart;;) {
        size_t n = 0;
        if (int rrc = readAt(fd, chunk.data(), chunk.size(), offset, n); rrc != 0)
            return rrc;
        if (n == 0)
            return 0;
        if (int wrc = writeAll(out, chunk.data(), n); wrc != 0)
            return wrc;
        offset += n;
    }
}

}  // namespace

std::string hostErrorText(int code)
{
    if (code == ST_NOT_REGULAR_FILE)
        return "not a regular file";
    return std::strerror(code);
}

std::string hostFolderOf(const std::string& hostPath)
{
    size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string hostRealPath(const std::string& hostPath)
{
    char* real = ::realpath(hostPath.c_str(), nullptr);
    if (real == nullptr)
        return hostPath;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

Result<std::string> hostCurrentFolder()
{
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return Status(errno, ".");
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

Result<std::string> readHostFile(const std::string& hostPath)
{
    int fd;
    struct stat info;
    if (int rc = openRegular(hostPath, fd, info); rc != 0)
        return Status(rc, hostPath);
    std::string bytes;
    char buffer[COPY_CHUNK];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int rc = errno;
            ::close(fd);
            return Status(rc, hostPath);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

Result<HostFilePrefix> readHostFilePrefix(const std::string& hostPath, size_t limit)
{
    int fd;
    struct stat info;
    if (int rc = openRegular(hostPath, fd, info); rc != 0)
        return Status(rc, hostPath);
    HostFilePrefix prefix;
    prefix.size = static_cast<uint64_t>(info.st_size);
    // Never more than the file said it holds: a sparse file of many
    // gigabytes costs no memory unless the limit allows it.
    size_t want = prefix.size < limit ? static_cast<size_t>(prefix.size) : limit;
    prefix.bytes.resize(want);
    size_t got = 0;
    int rc = readAt(fd, prefix.bytes.data(), want, 0, got);
    prefix.bytes.resize(got);
    ::close(fd);
    if (rc != 0)
        return Status(rc, hostPath);
    return prefix;
}

Status writeHostFileAtomic(const std::string& hostPath, const std::string& bytes)
{
    std::string target;
    if (int rc = replacementTarget(hostPath, target); rc != 0)
        return Status(rc, hostPath);
    struct stat old;
    bool hasOld = ::stat(target.c_str(), &old) == 0;
    if (hasOld && S_ISDIR(old.st_mode))
        return Status(EISDIR, hostPath);
    return statusOf(replaceFile(target, hasOld ? &old : nullptr,
                                [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }),
                    hostPath);
}

Status rewriteHostFileLocked(const std::string& hostPath, size_t prefixSize,
                             const std::function<Status(std::string& prefix, uint64_t size)>& change)
{
    std::string target;
    {
        char* real = ::realpath(hostPath.c_str(), nullptr);
        if (real == nullptr)
            return Status(errno, hostPath);
        target = real;
        std::free(real);
    }
    int fd = -1;
    struct stat locked;
    if (int rc = openLocked(target, fd, locked); rc != 0)
        return Status(rc, hostPath);
    uint64_t size = static_cast<uint64_t>(locked.st_size);
    std::string prefix(size < prefixSize ? static_cast<size_t>(size) : prefixSize, '\0');
    size_t got = 0;
    int rc = readAt(fd, prefix.data(), prefix.size(), 0, got);
    prefix.resize(got);
    const uint64_t restStart = got;
    Status result = statusOf(rc, hostPath);
    if (result.ok())
        result = change(prefix, size);
    if (result.ok())
        result = statusOf(replaceFile(target, &locked,
                                      [&](int out) {
                                          return copyWithPrefix(out, prefix, fd, restStart);
                                      }),
                          hostPath);
    // Closing releases the lock, after the new file has its name.
    ::close(fd);
    return result;
}

Result<bool> hostFileExists(const std::string& hostPath)
{
    struct stat st;
    if (::stat(hostPath.c_str(), &st) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return Status(errno, hostPath);
}

namespace {

std::string userNameOf(uid_t uid)
{
    std::string buffer(4096, '\0');
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

}  // namespace

std::string hostUserName()
{
    return userNameOf(::geteuid());
}

Result<HostFileInfo> hostFileInfo(const std::string& hostPath)
{
    HostFileInfo info;
    struct stat st;
    info.link = ::lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (::stat(hostPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return info;
        return Status(errno, hostPath);
    }
    info.exists = true;
    info.directory = S_ISDIR(st.st_mode);
    info.regular = S_ISREG(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.owner = userNameOf(st.st_uid);
    return info;
}

Status hostWriteAccess(const std::string& hostPath)
{
    return statusOf(accessAs(hostPath, W_OK), hostPath);
}

Status hostReadAccess(const std::string& hostPath)
{
    return statusOf(accessAs(hostPath, R_OK), hostPath);
}

namespace {

// 0 when `hostPath` is a regular file this user may run, else why not.
int runnableFile(const std::string& hostPath)
{
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EACCES;
    return ::faccessat(AT_FDCWD, hostPath.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

Result<std::string> hostFindProgram(const std::string& name, const std::string& searchPath)
{
    if (name.empty())
        return Status(ENOENT, name);
    if (name.find('/') != std::string::npos) {
        if (int rc = runnableFile(name); rc != 0)
            return Status(rc, name);
        return name;
    }
    int found = ENOENT;
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        const std::string candidate = folder.empty() ? name : joinHostPath(folder, name);
        const int rc = runnableFile(candidate);
        if (rc == 0)
            return candidate;
        if (rc != ENOENT && rc != ENOTDIR)
            found = rc;
        start = end + 1;
    }
    return Status(found, name);
}

bool hostRunsAsRoot()
{
    return ::geteuid() == 0;
}

Status makeHostFolders(const std::string& hostPath)
{
    return statusOf(makeFolders(hostPath), hostPath);
}

Result<std::vector<std::string>> listHostDir(const std::string& hostDir)
{
    std::vector<std::string> names;
    if (int rc = listNames(hostDir, names); rc != 0)
        return Status(rc, hostDir);
    std::sort(names.begin(), names.end());
    return names;
}
