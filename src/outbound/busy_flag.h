// A node's busy flag (NNNNnnnn.bsy): whoever works on a node's outbound files
// holds it, made exclusively with the holder's process ID inside, and removes
// it when done. binkd keeps the same rule, so neither sees the other's files
// half written.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "platform/outbound_files.h"

// How long to wait for a flag another process holds, how often to look, and
// binkd's `kill-old-bsy` age (0: a flag is never stale by its age).
struct BusyRules {
    unsigned waitMillis = 5000;
    unsigned pollMillis = 100;
    int64_t killOldBsy = 0;
};

// Why a flag in the way was judged stale and removed.
enum class StaleReason { None, DeadProcess, TooOld };

// What taking a flag met: the ID in a flag held by another process (0 when
// it holds none that can be read), and whether a stale flag was taken over.
struct BusyNote {
    long holder = 0;
    StaleReason takenOver = StaleReason::None;
    long staleHolder = 0;  // the ID the stale flag held
};

class BusyFlag {
public:
    // Takes the flag `path`. A flag held by a live process is waited for up
    // to `rules.waitMillis`, then the result is EBUSY with the path and
    // `note.holder` says who holds it. A stale flag (its process is not
    // alive on this host, or it is older than `rules.killOldBsy`) is removed
    // and taken, once, as `note.takenOver` says. Any other code is the
    // host's, with the path.
    static Result<BusyFlag> take(HostFiles& files, const std::string& path, const BusyRules& rules,
                                 BusyNote& note);

    BusyFlag(BusyFlag&& other) noexcept;
    BusyFlag& operator=(BusyFlag&&) = delete;
    BusyFlag(const BusyFlag&) = delete;
    // Removes the flag if it is still held.
    ~BusyFlag();

    // Removes the flag.
    Status release();
    const std::string& path() const { return flagPath; }

private:
    BusyFlag(HostFiles& files, std::string path) : files(&files), flagPath(std::move(path)) {}

    HostFiles* files;
    std::string flagPath;
    bool held = false;
};

// The process ID a busy flag's text holds (blanks around it allowed); 0 when
// it holds none.
long busyFlagHolder(const std::string& text);
