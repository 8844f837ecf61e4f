// The serial numbers of MSGID lines.
#include "msg/msgid_serials.h"

#include <cerrno>
#include <cstdio>

#include "log/clock.h"
#include "platform/interrupts.h"

namespace {

// The state file holds the last serial reserved as eight hexadecimal digits
// and a line end.
constexpr size_t STATE_TEXT_SIZE = 9;

bool readHex(const char* text, size_t size, uint32_t& value)
{
    if (size < 8)
        return false;
    value = 0;
    for (size_t i = 0; i < 8; ++i) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    return true;
}

}  // namespace

bool msgidStateValid(std::string_view bytes, uint32_t* serial)
{
    uint32_t value = 0;
    if (bytes.size() != STATE_TEXT_SIZE || bytes[8] != '\n' ||
        !readHex(bytes.data(), bytes.size(), value) || value == UINT32_MAX)
        return false;
    if (serial != nullptr)
        *serial = value;
    return true;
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

uint32_t MsgidSerials::next(Platform& os, Reporter& out, uint32_t stampTime)
{
    LocalTimeFields f;
    splitLocalTime(stampTime, f);
    // The day of the year in the upper 9 bits, the running counter below.
    uint32_t serial = (static_cast<uint32_t>(f.yearDay + 1) << 23) | msgidSerial;
    ++msgidSerial;
    if (given && serial <= lastGiven && lastGiven != UINT32_MAX)
        serial = lastGiven + 1;
    if (!statePath.empty() && !stateFailed &&
        (!reserved || serial < blockStart || serial > blockEnd))
        serial = reserve(os, out, serial);
    given = true;
    lastGiven = serial;
    return serial;
}

uint32_t MsgidSerials::reserve(Platform& os, Reporter& out, uint32_t from)
{
    FileHandle file = NO_FILE;
    // Whether the file was there before: only one that this run makes may
    // be empty. The look never waits, and refuses anything but a regular
    // file.
    int rc = os.openRead(statePath, file);
    const bool existed = rc == 0;
    if (existed)
        os.close(file);
    if (rc == ENOENT)
        rc = 0;
    if (rc == 0)
        rc = os.openLocked(statePath, file);
    uint32_t start = from;
    if (rc == 0) {
        char text[32];
        size_t got = 0;
        rc = os.read(file, text, sizeof text, got);
        uint32_t stored = 0;
        const bool valid = msgidStateValid(std::string_view(text, got), &stored);
        if (rc == 0 && valid && stored >= start)
            start = stored + 1;
        // Contents that are not valid promise nothing about earlier runs'
        // serials. Another run may have made the file and been stopped before
        // it wrote it; that run used no serial, and such a file is empty.
        if (rc == 0 && !valid && (existed || got != 0) && !damageReported) {
            damageReported = true;
            out.report('!', 1,
                       "%s: Not a valid MSGID state file; the serials of this run may repeat "
                       "those of earlier runs, and the file is written anew",
                       statePath.c_str());
        }
        // What lies past the new contents must go, or the file stays damaged.
        // The lock stays with `file`; the second handle only truncates.
        if (rc == 0 && !valid && got > STATE_TEXT_SIZE) {
            FileHandle cut = NO_FILE;
            rc = os.openTruncate(statePath, cut);
            if (rc == 0)
                rc = os.close(cut);
        }
        uint32_t end = UINT32_MAX - start < MSGID_BLOCK - 1 ? UINT32_MAX : start + MSGID_BLOCK - 1;
        // The block is written before any of its serials is used, so that a
        // run killed at any point has already moved every later run past
        // the serials it may have written.
        char state[STATE_TEXT_SIZE + 1];
        std::snprintf(state, sizeof state, "%08lx\n", static_cast<unsigned long>(end));
        size_t written = 0;
        if (rc == 0)
            rc = os.seekTo(file, 0);
        if (rc == 0)
            rc = os.write(file, state, STATE_TEXT_SIZE, written);
        if (rc == 0 && written != STATE_TEXT_SIZE)
            rc = ENOSPC;
        int closeRc = os.close(file);
        if (rc == 0)
            rc = closeRc;
        if (rc == 0) {
            reserved = true;
            blockStart = start;
            blockEnd = end;
            return start;
        }
    }
    // A wait for the lock that an interrupt ended is no failure of the file:
    // the run ends without another message.
    if (rc == EINTR && pendingInterrupt() != 0)
        return from;
    stateFailed = true;
    out.report('!', 1, "%s; MSGID serials may repeat those of other runs",
               osErrorText(os, statePath, rc).c_str());
    return from;
}
