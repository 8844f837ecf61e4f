// The host calls that the rooms of the POSIX platform share; see
// posix_calls.h.
#include "platform/posix_calls.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/interrupts.h"

namespace posix {

std::string joinComponents(const std::string& base, const FerroxPath& parsed, size_t count)
{
    std::string path = base;
    for (size_t i = 0; i < count; ++i)
        path = joinHostPath(path, parsed.components[i]);
    return path.empty() ? std::string(".") : path;
}

std::string writtenPath(const std::string& base, const FerroxPath& parsed)
{
    std::string path = joinComponents(base, parsed, parsed.components.size());
    if (parsed.trailingSeparator)
        path += '/';
    return path;
}

bool hostEntryExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool isDotComponent(const std::string& component)
{
    return component == "." || component == "..";
}

bool hasAsciiLetter(const FerroxPath& parsed)
{
    for (const std::string& component : parsed.components) {
        for (char c : component) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                return true;
        }
    }
    return false;
}

bool retryAfterInterrupt()
{
    return errno == EINTR && pendingInterrupt() == 0;
}

int openDirectory(const char* path)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && retryAfterInterrupt());
    return fd;
}

DIR* openFolder(const std::string& folder)
{
    int fd = openDirectory(folder.empty() ? "." : folder.c_str());
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return dir;
}

bool findFolded(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* dir = openFolder(folder);
    if (dir == nullptr)
        return false;
    bool any = false;
    while (dirent* e = readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == ".." || !asciiEqualFold(entry, name))
            continue;
        if (entry == name) {
            found = name;
            any = true;
            break;
        }
        if (!any || entry < std::string_view(found)) {
            found.assign(entry);
            any = true;
        }
    }
    closedir(dir);
    return any;
}


bool otherSpellingIn(const std::string& folder, const std::string& name)
{
    DIR* dir = openFolder(folder);
    if (dir == nullptr)
        return false;
    bool other = false;
    while (dirent* e = readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry != name && asciiEqualFold(entry, name)) {
            other = true;
            break;
        }
    }
    closedir(dir);
    return other;
}

std::string foldedKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

std::string hostCwd()
{
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

int openHost(const std::string& path, int flags, FileHandle& file, int dirFd)
{
    for (;;) {
        int fd = ::openat(dirFd, path.c_str(), flags | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file = fd;
            return 0;
        }
        if (!retryAfterInterrupt()) {
            file = NO_FILE;
            return errno;
        }
    }
}

// Files that fx reads, its log and its semaphores are opened without waiting
// (O_NONBLOCK: a FIFO without a writer, a terminal line) and must then be
// regular files: anything else could make a read or write wait for ever.
// The flag is cleared again for a regular file, where it has no use and some
// file systems in user space would answer EAGAIN.
int openRegular(const std::string& path, int flags, FileHandle& file)
{
    if (int rc = openHost(path, flags | O_NONBLOCK, file); rc != 0)
        return rc;
    struct stat st;
    int rc = 0;
    if (fstat(file, &st) != 0)
        rc = errno;
    else if (S_ISDIR(st.st_mode))
        rc = EISDIR;
    else if (!S_ISREG(st.st_mode))
        rc = ST_NOT_REGULAR_FILE;
    else if (fcntl(file, F_SETFL, flags & O_APPEND) != 0)  // O_NONBLOCK off, O_APPEND kept
        rc = errno;
    if (rc != 0) {
        ::close(file);
        file = NO_FILE;
    }
    return rc;
}


bool folderIdentity(const std::string& folder, uint64_t& device, uint64_t& inode)
{
    struct stat st;
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}


int linkHost(const char* from, const char* to, int dirFd, int flags, int toDirFd)
{
    for (;;) {
        if (::linkat(dirFd, from, toDirFd, to, flags) == 0)
            return 0;
        if (!retryAfterInterrupt())
            return errno;
    }
}

int closeHost(int fd)
{
    // Linux releases the descriptor even when close is interrupted, so a
    // retry could close a descriptor opened meanwhile.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

}  // namespace posix
