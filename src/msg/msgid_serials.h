// The serial numbers of MSGID lines. Within a run each command line starts
// its counter at the time of day in ticks (never below where the run got
// to), and a message's serial is its day of the year above the counter.
// Receivers drop a message whose MSGID they have seen, so serials must not
// repeat across runs either: the serials given out are kept in a small state
// file, read and advanced under a lock in blocks, so that every run starts
// above all serials any earlier run used, even one that was killed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/platform.h"

// How many serials a run takes at once from the state file.
constexpr uint32_t MSGID_BLOCK = 64;
// The state file's name in the mailer's system folder.
constexpr const char* MSGID_STATE_FILE = "FXMSGID.DAT";

// The serial that `bytes` hold when they are what a state file must hold:
// the last serial reserved as eight hexadecimal digits and a line end, and
// nothing else, with a serial after which others are left; nothing when
// they are not. Pure, so that a check of the set-up can use it as fx does.
std::optional<uint32_t> storedMsgidSerial(std::string_view bytes);
// Whether `bytes` hold a serial as above.
inline bool msgidStateValid(std::string_view bytes)
{
    return storedMsgidSerial(bytes).has_value();
}

// A serial handed out, and what went wrong with the state file on the way.
struct MsgidSerial {
    uint32_t serial = 0;
    // Success, or the failure of the state file, given once: with the first
    // serial after it, which is then time-based like all later ones.
    Status stateFailure;
    // Success, or ST_INVALID_DATA about the state file when its contents
    // were not valid, given once.
    Status stateDamage;
};

class MsgidSerials {
public:
    // Keeps the serials apart from other runs' through the state file
    // `path`; without one, only the time of day keeps them apart.
    void useStateFile(const std::string& path);
    // Starts the serials of a command line at `ticks` (the time of day in
    // ticks), unless the run's counter is past them already.
    void startLine(uint32_t ticks);
    // The serial of the next MSGID, for a message dated `stampTime`. Larger
    // than every serial this run gave and every one the state file holds.
    // A state file that cannot be read or written, or anything but a
    // regular file in its place, comes back once in `stateFailure`, and the
    // run goes on with the time-based serials alone. A state file whose
    // contents are not valid comes back once in `stateDamage`; the serials
    // go on from the time-based value and the file is written valid again.
    MsgidSerial next(Platform& os, uint32_t stampTime);

    // The counter: the low part of the next serial.
    uint32_t msgidSerial = 0;

private:
    // Reserves the block that starts at `from` or above the stored serial;
    // the block's first serial, or the failure of the state file about its
    // path (ST_INTERRUPTED when an interrupt ended the wait for its lock).
    // Contents found not valid are noted in `damage`, once.
    Result<uint32_t> reserve(Platform& os, uint32_t from, Status& damage);

    std::string statePath;
    bool stateFailed = false;
    bool damageReported = false;
    bool given = false;
    uint32_t lastGiven = 0;
    bool reserved = false;
    uint32_t blockStart = 0;
    uint32_t blockEnd = 0;
};
