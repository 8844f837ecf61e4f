// File helpers for the companion tools, which take host paths from their
// users rather than Ferrox paths. Each returns 0 or the host's errno, or
// ST_NOT_REGULAR_FILE for a file that only a regular file may be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

// The text of a result code of these helpers: strerror's text, or "not a
// regular file" for ST_NOT_REGULAR_FILE: a FIFO, a device or a socket where a
// regular file is read is refused before a byte is read, since reading one
// can wait for ever or never end.
std::string hostErrorText(int code);

// Reads the whole file at `hostPath` into `bytes`.
int readHostFile(const std::string& hostPath, std::string& bytes);

// Reads at most `limit` bytes from the start of the regular file at
// `hostPath` into `bytes`; a longer file is not read further. `size` gets the
// size the host gives for the file, which may exceed `limit`. The open never
// waits: a FIFO or device is refused with ST_NOT_REGULAR_FILE, a folder with EISDIR.
int readHostFilePrefix(const std::string& hostPath, size_t limit, std::string& bytes,
                       uint64_t& size);

// Replaces the file at `hostPath` with `bytes` in one step: the bytes go to a
// new file in the same folder, reach the disk, and are renamed over the old
// one, so readers see either the old file or the new one. A symbolic link is
// followed: its target is replaced, in the target's folder, and the link
// stays. A replaced file keeps its owner, group and mode. On failure the old
// file is untouched and the new one removed; an interrupt (interrupts.h)
// noted before the new file has its name is such a failure, EINTR.
int writeHostFileAtomic(const std::string& hostPath, const std::string& bytes);

// Changes the first bytes of an existing regular file while holding an
// advisory lock on it for the whole read-change-write, so that concurrent
// changes through this helper are applied one after the other and none is
// lost. `change` gets the first `prefixSize` bytes (fewer when the file is
// shorter) and the file's size; it edits them in place and returns 0, or a
// code of its own that ends the rewrite with nothing changed and is returned
// as it stands. The file is then replaced as writeHostFileAtomic does, the
// bytes past the prefix copied unchanged, without reading the file whole.
int rewriteHostFileLocked(const std::string& hostPath, size_t prefixSize,
                          const std::function<int(std::string& prefix, uint64_t size)>& change);

// Sets `exists` to whether `hostPath` names something (links followed).
int hostFileExists(const std::string& hostPath, bool& exists);

// What the host tells of a path, links followed. A path that does not exist
// gives 0 with `exists` false. `link` tells that the path itself is a
// symbolic link (a dangling one gives `exists` false).
struct HostFileInfo {
    bool exists = false;
    bool link = false;
    bool directory = false;
    bool regular = false;
    uint64_t size = 0;
};
int hostFileInfo(const std::string& hostPath, HostFileInfo& info);

// 0 when this user may write `hostPath` (a file, or a folder to create files
// in, which takes its search permission too), else the reason: EACCES,
// EROFS, ENOENT ...
int hostWriteAccess(const std::string& hostPath);
// The same for reading (a folder: listing it and reaching its files).
int hostReadAccess(const std::string& hostPath);

// Creates the folder `hostPath` and any missing parents.
int makeHostFolders(const std::string& hostPath);

// The names in `hostDir` except "." and "..", sorted byte-wise.
int listHostDir(const std::string& hostDir, std::vector<std::string>& names);

// `hostPath` with every link and "." or ".." resolved; the path itself when
// it cannot be resolved (it does not exist).
std::string hostRealPath(const std::string& hostPath);

// The host's current folder, without links; empty when it cannot be had.
std::string hostCurrentFolder();

// The folder part of a host path: "." for a bare name, "/" for the root.
std::string hostFolderOf(const std::string& hostPath);
