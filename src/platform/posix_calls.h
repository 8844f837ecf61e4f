// The host calls that the rooms of the POSIX platform share: opening files
// and folders with interrupts handled one way everywhere, the identity of a
// folder, and the host paths of a Ferrox path's components.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>

#include "platform/host_path.h"
#include "platform/platform.h"

// A folder (or file) as the host knows it, whatever path leads there.
struct FolderId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FolderId&) const = default;
    bool operator<(const FolderId& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// A Ferrox path placed on the host: the folder it starts from ("" for the
// host's current directory) and its components as written.
struct HostLocation {
    std::string base;
    FerroxPath parsed;
};

// The calls live in a namespace of their own: the platform's users see
// this header through posix_platform.h.
namespace posix {

// The host path of the first `count` components of `parsed` below `base`;
// "." for the host's current directory itself.
std::string joinComponents(const std::string& base, const FerroxPath& parsed, size_t count);
// The host path of all of `parsed` as written, with its closing separator.
std::string writtenPath(const std::string& base, const FerroxPath& parsed);
bool hostEntryExists(const std::string& path);
bool isDotComponent(const std::string& component);
// Folding can only find another entry when some component holds a letter.
bool hasAsciiLetter(const FerroxPath& parsed);
// `name` with ASCII letters in upper case.
std::string foldedKey(std::string_view name);
// The host's current directory; empty when it cannot be had.
std::string hostCwd();

// A call that returned EINTR is made again only while no interrupt is noted:
// once one is, the wait it was in ends the call.
bool retryAfterInterrupt();
// Opens a folder; -1 with errno set on failure.
int openDirectory(const char* path);
// Opens a folder for reading its entries; nullptr with errno set on failure.
DIR* openFolder(const std::string& folder);
// Searches `folder` for an entry equal to `name` with ASCII letters folded.
// The entry spelled exactly as `name` wins, else the byte-wise smallest.
bool findFolded(const std::string& folder, const std::string& name, std::string& found);
// True when `folder` holds an entry equal to `name` with ASCII letters
// folded but spelled otherwise.
bool otherSpellingIn(const std::string& folder, const std::string& name);
// The identity of the folder that `folder` leads to; false when it leads to
// nothing or to something that is not a folder.
bool folderIdentity(const std::string& folder, uint64_t& device, uint64_t& inode);

// Opens `path` (below `dirFd`) with `flags` and O_CLOEXEC; 0 or errno.
int openHost(const std::string& path, int flags, FileHandle& file, int dirFd = AT_FDCWD);
// Opens a file that must be a regular file without waiting; see the .cpp.
int openRegular(const std::string& path, int flags, FileHandle& file);
int linkHost(const char* from, const char* to, int dirFd, int flags, int toDirFd = AT_FDCWD);
// Closes a descriptor once; 0 or errno (never EINTR).
int closeHost(int fd);

}  // namespace posix
