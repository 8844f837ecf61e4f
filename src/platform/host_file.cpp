// Whole-file helpers on host paths; see host_file.h.
#include "platform/host_file.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the open descriptor in `fd` and returns 0, or returns errno with `fd` at -1. An open cut
// short by a signal is tried again, and O_CLOEXEC keeps the descriptor from programs this process
// executes.
int openRetrying(const char* path, int flags, mode_t mode, int& fd)
{
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
}

// Loops because write may take only part: of 10 bytes with 4 taken, the next call starts at byte 4
// with 6 left. Empty `bytes` writes nothing and gives 0.
int writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// "/etc/a" gives "/etc", "/a" gives "/" rather than an empty string, and "a" gives ".".
std::string folderOf(const std::string& hostPath)
{
    size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace

int readHostFile(const std::string& hostPath, std::string& bytes)
{
    bytes.clear();
    int fd;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only
    // regular files are read.
    if (int rc = openRetrying(hostPath.c_str(), O_RDONLY | O_NONBLOCK, 0, fd); rc != 0)
        return rc;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int rc = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return rc;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int rc = errno;
            ::close(fd);
            // A read that fails midway leaves no partial content with the caller.
            bytes.clear();
            return rc;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}

int writeHostFileAtomic(const std::string& hostPath, const std::string& bytes)
{
    // The temporary name shares the folder so that the rename cannot cross
    // file systems; a leftover from a crashed run only costs another number.
    std::string temp;
    int fd = -1;
    int rc = EEXIST;
    // Only a taken name leads to another attempt; any other error ends the loop at once. O_EXCL
    // makes sure an existing file is never opened here. After 100 taken names the caller gets
    // EEXIST.
    for (int attempt = 0; attempt < 100 && rc == EEXIST; ++attempt) {
        temp = hostPath + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        rc = openRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666, fd);
    }
    if (rc != 0)
        return rc;
    // A replaced file keeps its permissions.
    struct stat old;
    if (::stat(hostPath.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        rc = errno;
    if (rc == 0)
        rc = writeAll(fd, bytes);
    // The data must be on disk before the rename, or a crash could leave the final name on a file
    // with missing content.
    if (rc == 0 && ::fsync(fd) != 0)
        rc = errno;
    // Closes on failure paths too, but an earlier error in `rc` wins over the close's own.
    if (::close(fd) != 0 && rc == 0 && errno != EINTR)
        rc = errno;
    if (rc == 0 && ::rename(temp.c_str(), hostPath.c_str()) != 0)
        rc = errno;
    if (rc != 0) {
        ::unlink(temp.c_str());
        return rc;
    }
    // The rename itself reaches the disk with the folder; a folder that
    // cannot be synced does not undo a replacement already made.
    int dirFd;
    if (openRetrying(folderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY, 0, dirFd) == 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

int hostFileExists(const std::string& hostPath, bool& exists)
{
    exists = false;
    struct stat st;
    if (::stat(hostPath.c_str(), &st) == 0) {
        exists = true;
        return 0;
    }
    // ENOTDIR means a component on the way is not a folder, so nothing can have this name: an
    // answer, not a failure.
    return (errno == ENOENT || errno == ENOTDIR) ? 0 : errno;
}

int listHostDir(const std::string& hostDir, std::vector<std::string>& names)
{
    names.clear();
    int fd;
    if (int rc = openRetrying(hostDir.c_str(), O_RDONLY | O_DIRECTORY, 0, fd); rc != 0)
        return rc;
    // On success `dir` owns `fd` and closedir closes it; on failure it is still ours to close.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        int rc = errno;
        ::close(fd);
        return rc;
    }
    int rc = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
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
    if (rc != 0) {
        names.clear();
        return rc;
    }
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return 0;
}
