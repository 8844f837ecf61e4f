// The 190-byte header of a stored message and how a message's header is
// filled for one recipient.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "address/recipient.h"
#include "config/config.h"
#include "msg/msg_options.h"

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

// The header's fields as values: each text up to its NUL (the whole field
// when it has none), each number as stored.
struct MsgHeaderFields {
    std::string fromUserName;
    std::string toUserName;
    std::string subject;
    std::string dateTime;
    uint16_t timesRead = 0;
    uint16_t destNode = 0;
    uint16_t origNode = 0;
    uint16_t cost = 0;
    uint16_t origNet = 0;
    uint16_t destNet = 0;
    std::array<uint8_t, 8> fill = {};
    uint16_t replyTo = 0;
    uint16_t attribute = 0;
    uint16_t nextReply = 0;
};
MsgHeaderFields readHeaderFields(const MsgHeader& header);

// Writes "DD Mon YY  HH:MM:SS" for the local time `stampTime` into a buffer
// of 20 bytes and returns it.
char* msgDateText(uint32_t stampTime, char* buffer);
// The index of the originating address for `destination`: the /O choice,
// else the configuration's AKA matching.
unsigned chooseAka(const MailerConfig& config, const MessageOptions& options,
                   const NetAddress& destination);
// The header of a message to `recipient` from address `akaIndex`, dated
// `stampTime`, with an empty subject.
MsgHeader buildHeader(const MailerConfig& config, const MessageOptions& options,
                      const Recipient& recipient, unsigned akaIndex, uint32_t stampTime);
