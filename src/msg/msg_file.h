// Stored message files in the netmail folder: their numbering, their
// creation without ever overwriting one, and the sequence that writes one
// message.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "msg/msg_header.h"
#include "platform/platform.h"

// The numbering of a netmail folder: the highest leading number among the
// *.MSG names in `netmailPath` (which ends in a separator), as
// Platform::numberingOf gives it, 0 when there is none (numbers beyond 32
// bits do not count); and the failure of a folder that could not be read to
// its end, about the folder, with the highest of what was read (success when
// it was read, or does not exist, which each message meets).
struct MsgNumbering {
    uint32_t highest = 0;
    Status unread;
};
MsgNumbering readMsgNumbering(Platform& os, const std::string& netmailPath);

// The steps of writing a message, as the Status of a failed one names them;
// a failed text copy brings the step of msg/msg_text.h.
constexpr int MSG_STEP_CREATE = STEPS_MSG + 1;  // the pending file could not be begun
constexpr int MSG_STEP_WRITE = STEPS_MSG + 2;   // writing or naming the whole file failed

// Writes the messages of one command into the netmail folder, each under
// the number after the last one used, or the next free one; after
// 4294967295 the numbers go on from 1.
class MsgWriter {
public:
    // `msgNumber` is the number to count on from; `keepSoftCr` keeps the
    // soft carriage returns of copied text.
    MsgWriter(Platform& os, const std::string& netmailPath, uint32_t msgNumber, bool keepSoftCr);

    // Begins the pending file for `msgNumber` (see Platform::beginNew), or
    // for the next free one where the file must be made under its name,
    // which msgPath then names; the failure about that path.
    Result<PendingFile> createMsgFile();
    // The path of the message numbered `msgNumber`.
    std::string msgPath() const;
    // Writes one message under the next number: the header, the control
    // lines, the text of `textFile` when it is not empty, and the closing
    // NUL; then the file gets its numbered name (the next free number when
    // another program took this one meanwhile). On any failure the file is
    // dropped and the Status names the step and the file; after an
    // interrupt no message is begun (ST_INTERRUPTED). Reports nothing.
    Status writeMessage(const MsgHeader& header, const std::string& controlLines,
                        const std::string& textFile);

    Platform& os;
    std::string netmailPath;
    uint32_t msgNumber;
    bool keepSoftCr;
    // Why the netmail folder could not be read for its numbering, or
    // success. Where the numbers in the folder are not known, no message is
    // begun: each fails at MSG_STEP_CREATE with this failure.
    Status numberingFailure;

private:
    // Gives the whole message file its name: that of msgPath, or the next
    // free one when another program took that number meanwhile. Success
    // once the file bears its name; a failure leaves it unnamed.
    Status publishMsgFile(PendingFile& file);

    std::string firstWrite;  // the bytes of a message's first write, kept for the next
};
