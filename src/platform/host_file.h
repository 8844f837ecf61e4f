// Whole-file helpers for the companion tools, which take host paths from
// their users rather than Ferrox paths. Each returns 0 or the host's errno.
#pragma once

#include <string>
#include <vector>

// Reads the whole file at `hostPath` into `bytes`.
int readHostFile(const std::string& hostPath, std::string& bytes);

// Replaces the file at `hostPath` with `bytes` in one step: the bytes go to a
// new file in the same folder, reach the disk, and are renamed over the old
// one, so readers see either the old file or the new one. On failure the
// old file is untouched and the new one removed.
int writeHostFileAtomic(const std::string& hostPath, const std::string& bytes);

// Sets `exists` to whether `hostPath` names something (links followed).
int hostFileExists(const std::string& hostPath, bool& exists);

// The names in `hostDir` except "." and "..", sorted byte-wise.
int listHostDir(const std::string& hostDir, std::vector<std::string>& names);
