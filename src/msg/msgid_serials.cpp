// The serial numbers of MSGID lines.
#include "msg/msgid_serials.h"

#include <cerrno>
#include <cstdio>

#include "base/text.h"
#include "clock/clock.h"

namespace {

// The state file holds the last serial reserved as eight hexadecimal digits
// and a line end.
constexpr size_t STATE_TEXT_SIZE = 9;

// The value of the eight hexadecimal digits that `text` begins with.
std::optional<uint32_t> readHex8(std::string_view text)
{
    if (text.size() < 8)
        return std::nullopt;
    return hexNumber(text.substr(0, 8));
}

}  // namespace

std::optional<uint32_t> storedMsgidSerial(std::string_view bytes)
{
    if (bytes.size() != STATE_TEXT_SIZE || bytes[8] != '\n')
        return std::nullopt;
    std::optional<uint32_t> value = readHex8(bytes);
    if (!value || *value == UINT32_MAX)
        return std::nullopt;
    return value;
}

void MsgidSerials::useStateFile(const std::string& path)
{
    statePath = path;
}

void MsgidSerials::startLine(uint32_t ticks)
{
    if (ticks > msgidSerial)
        msgidSerial = ticks;
}

MsgidSerial MsgidSerials::next(Platform& os, uint32_t stampTime)
{
    MsgidSerial result;
    LocalTimeFields f;
    splitLocalTime(stampTime, f);
    // The day of the year in the upper 9 bits, the running counter below.
    uint32_t serial = (static_cast<uint32_t>(f.yearDay + 1) << 23) | msgidSerial;
    ++msgidSerial;
    if (given && serial <= lastGiven && lastGiven != UINT32_MAX)
        serial = lastGiven + 1;
    if (!statePath.empty() && !stateFailed &&
        (!reserved || serial < blockStart || serial > blockEnd)) {
        Result<uint32_t> block = reserve(os, serial, result.stateDamage);
        if (block.ok()) {
            serial = *block;
        } else if (!block.status().is(ST_INTERRUPTED)) {
            // A wait for the lock that an interrupt ended is no failure of
            // the file: the run ends without another message.
            stateFailed = true;
            result.stateFailure = block.status();
        }
    }
    given = true;
    lastGiven = serial;
    result.serial = serial;
    return result;
}

Result<uint32_t> MsgidSerials::reserve(Platform& os, uint32_t from, Status& damage)
{
    // Whether the file was there before: only one that this run makes may
    // be empty. The look never waits, and refuses anything but a regular
    // file.
    bool existed = false;
    {
        Result<File> look = os.openToRead(statePath);
        existed = look.ok();
        if (!existed && !look.status().is(ENOENT))
            return look.status();
    }
    Result<File> opened = os.openLockedFile(statePath);
    if (!opened.ok())
        return opened.status();
    File& file = *opened;
    char text[32];
    size_t got = 0;
    Status done = file.read(text, sizeof text, got);
    uint32_t start = from;
    const std::optional<uint32_t> stored = storedMsgidSerial(std::string_view(text, got));
    const bool valid = stored.has_value();
    if (done.ok() && valid && *stored >= start)
        start = *stored + 1;
    // Contents that are not valid promise nothing about earlier runs'
    // serials. Another run may have made the file and been stopped before it
    // wrote it; that run used no serial, and such a file is empty.
    if (done.ok() && !valid && (existed || got != 0) && !damageReported) {
        damageReported = true;
        damage = Status(ST_INVALID_DATA, statePath);
    }
    // What lies past the new contents must go, or the file stays damaged.
    // The lock stays with `file`; the second file only truncates.
    if (done.ok() && !valid && got > STATE_TEXT_SIZE) {
        Result<File> cut = os.openEmptied(statePath);
        done = cut.ok() ? cut->close() : cut.status();
    }
    uint32_t end = UINT32_MAX - start < MSGID_BLOCK - 1 ? UINT32_MAX : start + MSGID_BLOCK - 1;
    // The block is written before any of its serials is used, so that a run
    // killed at any point has already moved every later run past the
    // serials it may have written.
    char state[STATE_TEXT_SIZE + 1];
    std::snprintf(state, sizeof state, "%08lx\n", static_cast<unsigned long>(end));
    if (done.ok())
        done = file.seekTo(0);
    if (done.ok()) {
        done = file.write(state, STATE_TEXT_SIZE);
        // A state file that takes part of its text is as good as full.
        if (done.is(ST_SHORT_WRITE))
            done = Status(ENOSPC);
    }
    // The lock is given up with the close, whose result counts too.
    Status closed = file.close();
    if (done.ok())
        done = std::move(closed);
    if (done.ok()) {
        reserved = true;
        blockStart = start;
        blockEnd = end;
        return start;
    }
    if (done.is(ST_INTERRUPTED) || (done.is(EINTR) && os.interrupted()))
        return Status(ST_INTERRUPTED);
    return Status(done.code(), statePath);
}
