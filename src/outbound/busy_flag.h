// A node's busy flag (NNNNnnnn.bsy): whoever works on a node's outbound files
// holds it, made exclusively with the holder's process ID inside, and removes
// it when done. binkd keeps the same rule, so neither sees the other's files
// half written.
//
// A flag whose holder is gone is stale and taken over. The holder's ID alone
// cannot tell: binkd in a PID namespace of its own writes IDs that mean
// nothing on this host, and an ID of another namespace can belong to a live
// process here. So a holder touches its flag while it holds it, and a flag is
// stale only when nobody has touched it for long: binkd's `kill-old-bsy`, or
// BUSY_STALE_DEFAULT_SECONDS without one, whatever its ID; or
// BUSY_DEAD_HOLDER_SECONDS when its ID is no live process here.
//
// Taking a stale flag over is one step that only one process can win: the
// taker's own flag and the stale one change names in one exchange, and the
// taker keeps the flag only when what it got back is the very flag it judged
// stale, untouched; otherwise it puts it back. A holder removes the flag only
// while it is still the one it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "platform/outbound_files.h"

// How long to wait for a flag another process holds, how often to look, and
// binkd's `kill-old-bsy` age (0: binkd has none).
struct BusyRules {
    unsigned waitMillis = 5000;
    unsigned pollMillis = 100;
    int64_t killOldBsy = 0;
};

// binkd touches the flags it holds about every 60 seconds while a session
// sends or receives. fx touches its own at least every 30 seconds, and four
// times within a shorter `kill-old-bsy`.
constexpr unsigned BUSY_TOUCH_MILLIS = 30000;
// Without `kill-old-bsy`, a flag untouched for 12 hours is stale.
constexpr int64_t BUSY_STALE_DEFAULT_SECONDS = 12 * 3600;
// A flag whose ID is no process of this host is stale once untouched for 5
// minutes: five of binkd's touches missed.
constexpr int64_t BUSY_DEAD_HOLDER_SECONDS = 300;
// A flag holds an ID and a line end; more than this many bytes is no ID.
constexpr size_t BUSY_FLAG_HEAD_BYTES = 32;

// Why a flag in the way was judged stale and taken over.
enum class StaleReason { None, DeadProcess, TooOld };

// What taking a flag met: what stood in its place when it was waited for
// (the ID in a flag of another process, 0 when it holds none that can be
// read; or the kind of thing that is no flag), and whether a stale flag was
// taken over, with the ID it held and the age beyond which it was stale.
struct BusyNote {
    long holder = 0;
    HostKind kind = HostKind::None;
    StaleReason takenOver = StaleReason::None;
    long staleHolder = 0;
    int64_t staleAfter = 0;  // seconds
};

class BusyFlag {
public:
    // Takes the flag `path`. A flag held by another process is waited for
    // up to `rules.waitMillis`, then the result is EBUSY about the path and
    // `note` says what held it; so is anything else in the flag's place (a
    // link, a folder, a FIFO, a device), which is never taken over. A stale
    // flag is taken over as `note.takenOver` says. An interrupt ends the wait
    // at once with ST_INTERRUPTED. Any other failure is the host's.
    static Result<BusyFlag> take(HostFiles& files, const std::string& path, const BusyRules& rules,
                                 BusyNote& note);

    BusyFlag(BusyFlag&& other) noexcept;
    BusyFlag& operator=(BusyFlag&&) = delete;
    BusyFlag(const BusyFlag&) = delete;
    // Removes the flag if it is still held.
    ~BusyFlag();

    // Touches the flag when its touch is due, once sure that it is still
    // this holder's: EBUSY about the path when another process has it now
    // (it is left to that one, and no longer held here).
    Status keepFresh();
    // Removes the flag, unless another process's flag stands in its place.
    Status release();
    const std::string& path() const { return flagPath; }
    // False once released, or once another process has taken it over.
    bool isHeld() const { return held; }

private:
    BusyFlag(HostFiles& files, std::string path, OutboundFile file, const HostLook& own,
             const BusyRules& rules);

    HostFiles* files;
    std::string flagPath;
    OutboundFile file;  // open while held, so that it is touched as itself
    HostLook own;       // the file made, by device and inode
    unsigned touchMillis;
    int64_t lastTouch;
    bool held = false;
};

// The process ID a busy flag's text holds (blanks around it allowed); 0 when
// it holds none.
long busyFlagHolder(const std::string& text);
