// The files of the companion programs: they take host paths from their users
// rather than Ferrox paths, and read, replace, list and examine them here.
// A failure is a Status of the host's errno value, or ST_NOT_REGULAR_FILE
// for a file that only a regular file may be, said of the path given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

// The text of a failure code of these helpers, as the companions word it:
// strerror's text, or "not a regular file" for ST_NOT_REGULAR_FILE (a FIFO,
// a device or a socket, refused before a byte is read, since reading one can
// wait for ever or never end).
std::string hostErrorText(int code);
inline std::string hostErrorText(const Status& failure)
{
    return hostErrorText(failure.code());
}

// The whole file at `hostPath`.
Result<std::string> readHostFile(const std::string& hostPath);

// The first bytes of a file and the size the host gives for it, which may
// exceed the bytes read.
struct HostFilePrefix {
    std::string bytes;
    uint64_t size = 0;
};

// Reads at most `limit` bytes from the start of the regular file at
// `hostPath`; a longer file is not read further. The open never waits: a
// FIFO or device is refused with ST_NOT_REGULAR_FILE, a folder with EISDIR.
Result<HostFilePrefix> readHostFilePrefix(const std::string& hostPath, size_t limit);

// Replaces the file at `hostPath` with `bytes` in one step: the bytes go to a
// new file in the same folder, reach the disk, and are renamed over the old
// one, so readers see either the old file or the new one. A symbolic link is
// followed: its target is replaced, in the target's folder, and the link
// stays. A replaced file keeps its owner, group and mode. On failure the old
// file is untouched and the new one removed; an interrupt (interrupts.h)
// noted before the new file has its name is such a failure, EINTR.
Status writeHostFileAtomic(const std::string& hostPath, const std::string& bytes);

// Changes the first bytes of an existing regular file while holding an
// advisory lock on it for the whole read-change-write, so that concurrent
// changes through this helper are applied one after the other and none is
// lost. `change` gets the first `prefixSize` bytes (fewer when the file is
// shorter) and the file's size; it edits them in place and succeeds, or
// fails with a Status of its own that ends the rewrite with nothing changed
// and is returned as it stands. The file is then replaced as
// writeHostFileAtomic does, the bytes past the prefix copied unchanged,
// without reading the file whole.
Status rewriteHostFileLocked(const std::string& hostPath, size_t prefixSize,
                             const std::function<Status(std::string& prefix, uint64_t size)>& change);

// Whether `hostPath` names something (links followed).
Result<bool> hostFileExists(const std::string& hostPath);

// What the host tells of a path, links followed. A path that does not exist
// is no failure: `exists` is false. `link` tells that the path itself is a
// symbolic link (a dangling one gives `exists` false).
struct HostFileInfo {
    bool exists = false;
    bool link = false;
    bool directory = false;
    bool regular = false;
    uint64_t size = 0;
    std::string owner;  // the owner's user name, or its number when it has none
};
Result<HostFileInfo> hostFileInfo(const std::string& hostPath);

// The name of the user this process runs as, or its number when it has none.
std::string hostUserName();

// Success when this user may write `hostPath` (a file, or a folder to create
// files in, which takes its search permission too), else the reason: EACCES,
// EROFS, ENOENT ...
Status hostWriteAccess(const std::string& hostPath);
// The same for reading (a folder: listing it and reaching its files).
Status hostReadAccess(const std::string& hostPath);

// The program `name` as a shell finds it: `name` itself when it holds a
// '/', else the first file of that name in the folders of `searchPath`
// (PATH's value; an empty entry is the current folder). Only a regular file
// this user may run counts: ENOENT when there is none, EACCES when there is
// one that may not be run.
Result<std::string> hostFindProgram(const std::string& name, const std::string& searchPath);

// True when this process runs as root, who may write where any other user
// may not.
bool hostRunsAsRoot();

// Creates the folder `hostPath` and any missing parents.
Status makeHostFolders(const std::string& hostPath);

// The names in `hostDir` except "." and "..", sorted byte-wise.
Result<std::vector<std::string>> listHostDir(const std::string& hostDir);

// `hostPath` with every link and "." or ".." resolved; the path itself when
// it cannot be resolved (it does not exist).
std::string hostRealPath(const std::string& hostPath);

// The host's current folder, without links.
Result<std::string> hostCurrentFolder();

// The folder part of a host path: "." for a bare name, "/" for the root.
std::string hostFolderOf(const std::string& hostPath);
