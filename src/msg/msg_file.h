// Stored message files in the netmail folder: their numbering, their
// creation without ever overwriting one, and the sequence that writes one
// message.
#pragma once

#include <cstdint>
#include <string>

#include "log/reporter.h"
#include "msg/msg_header.h"
#include "platform/platform.h"

// The highest leading number among the *.MSG names in `netmailPath` (which
// ends in a separator), as Platform::highestMsgNumber gives it; 0 when there
// is none. Numbers beyond 32 bits do not count; a folder that cannot be read
// to its end gives the highest of what was read.
uint32_t highestMsgNumber(Platform& os, const std::string& netmailPath);
// As above; `error` gets the code of a folder that could not be read to its
// end, 0 when it was read or does not exist (which each message then meets).
uint32_t highestMsgNumber(Platform& os, const std::string& netmailPath, int& error);

// How a command reports a failed write of a message file.
enum class WriteFailureForm { Plain, Indented };

// Writes the messages of one command into the netmail folder, each under
// the number after the last one used, or the next free one; after
// 4294967295 the numbers go on from 1.
class MsgWriter {
public:
    // `msgNumber` is the number to count on from; `keepSoftCr` keeps the
    // soft carriage returns of copied text.
    MsgWriter(Platform& os, Reporter& out, const std::string& netmailPath, uint32_t msgNumber,
              bool keepSoftCr);

    // Begins the pending file for `msgNumber` (see Platform::createNew), or
    // for the next free one where the file must be made under its name, and
    // puts its path into `path`. NO_FILE after reporting a failure.
    FileHandle createMsgFile(std::string& path);
    // Writes one message under the next number: the header, the control
    // lines, the text of `textFile` when it is not empty, and the closing
    // NUL; then the file gets its numbered name (the next free number when
    // another program took this one meanwhile). On any failure the file is
    // dropped and the failure reported in `form` (an interrupt is not
    // reported); after an interrupt no message is begun. 1 when the message
    // is whole under its name.
    int writeMessage(const MsgHeader& header, const std::string& controlLines,
                     const std::string& textFile, WriteFailureForm form);

    Platform& os;
    Reporter& out;
    std::string netmailPath;
    uint32_t msgNumber;
    bool keepSoftCr;
    // Messages that could not be written, each reported.
    uint32_t failures = 0;
    // The code with which the netmail folder could not be read for its
    // numbering, or 0. Where the numbers in the folder are not known, no
    // message is begun: each is reported as failed with this code.
    int numberingError = 0;

private:
    // Gives the whole message file its name: the number in `path`, or the
    // next free one when another program took that number meanwhile. 0 once
    // the file bears its name; any other code means that it is gone.
    int publishMsgFile(FileHandle file, std::string& path);
};
