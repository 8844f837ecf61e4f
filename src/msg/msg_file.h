// Stored message files: the 190-byte header, the numbering of N.MSG files in
// the netmail folder, their creation without ever overwriting one, and the
// sequence that writes one message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

constexpr size_t MSG_HEADER_SIZE = 190;

// The header exactly as it is stored: little-endian numbers, texts ended by a
// NUL inside their fields.
struct MsgHeader {
    char fromUserName[36];
    char toUserName[36];
    char subject[72];
    char dateTime[20];
    unsigned char timesRead[2];
    unsigned char destNode[2];
    unsigned char origNode[2];
    unsigned char cost[2];
    unsigned char origNet[2];
    unsigned char destNet[2];
    unsigned char fill[8];
    unsigned char replyTo[2];
    unsigned char attribute[2];
    unsigned char nextReply[2];

    void setSubject(const std::string& text);  // cut to 71 characters
};
static_assert(sizeof(MsgHeader) == MSG_HEADER_SIZE, "the stored header is 190 bytes");

void putU16(unsigned char* field, uint16_t value);

// The highest leading number among the netmail folder's *.MSG names; 0 when
// there is none.
uint32_t highestMsgNumber();
// Takes the current local time into the run's stamp time; with a buffer of
// 20 bytes, also writes "DD Mon YY  HH:MM:SS" there.
char* msgDateText(char* buffer);
// Fills the header for recipient `index` and gives the originating address's
// index in `akaIndex`.
void buildHeader(MsgHeader& header, unsigned index, unsigned& akaIndex);
// Begins the pending file for the message number (see Platform::createNew),
// or for the next free one where the file must be made under its name; its
// path goes to `path`. NO_FILE after reporting a failure.
FileHandle createMsgFile(std::string& path);
// "name --> system text" for a result code, at most 383 characters.
std::string osErrorText(const std::string& name, int code);

// How a handler reports a failed write of a message file.
enum class WriteFailureForm { Plain, Indented };

// Writes one message: control lines for the recipient, a new file, the
// header, the control lines, the text of `textFile` when it is not empty, and
// the closing NUL; then the file gets its numbered name (the next free number
// when another program took this one meanwhile). On any failure the file is
// dropped and the failure reported (an interrupt is not reported here);
// returns 1 when the message is whole under its name.
int writeMessage(const MsgHeader& header, unsigned akaIndex, unsigned recipientIndex,
                 const std::string& textFile, WriteFailureForm form, std::string& msgPath);
