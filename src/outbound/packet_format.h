// The layout of a type 2+ netmail packet, described once for its writer and
// its decoder: the 58-byte header's fields, a packed message's fields, and the
// decoding of a whole packet into its messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/net_address.h"
#include "platform/platform.h"

constexpr size_t PKT_HEADER_SIZE = 58;
// The fixed part of a packed message: type, nodes, nets, attribute, cost and
// the 20-byte date text.
constexpr size_t PKT_MESSAGE_FIXED_SIZE = 34;
// The texts that follow it, each ended by a NUL: the to-name, the from-name,
// the subject and the text.
constexpr size_t PKT_MESSAGE_TEXT_COUNT = 4;
constexpr uint16_t PKT_TYPE = 2;
// The capability word of a type 2+ packet, and the same byte-swapped, which
// the header carries as a check of it.
constexpr uint16_t PKT_CAPABILITY_2PLUS = 0x0001;
// The longest texts of a packed message, each with its NUL.
constexpr size_t PKT_DATE_SIZE = 20;
constexpr size_t PKT_NAME_SIZE = 36;
constexpr size_t PKT_SUBJECT_SIZE = 72;

// The header's fields as stored; `month` counts from 0.
struct PacketHeaderFields {
    uint16_t origNode = 0;
    uint16_t destNode = 0;
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t baud = 0;
    uint16_t packetType = PKT_TYPE;
    uint16_t origNet = 0;  // 0xFFFF from a point: the net is then in auxNet
    uint16_t destNet = 0;
    uint8_t productLow = 0;
    uint8_t revisionMajor = 0;
    std::string password;  // at most 8 bytes, NUL-padded when stored
    uint16_t qOrigZone = 0;
    uint16_t qDestZone = 0;
    uint16_t auxNet = 0;
    uint16_t capabilityCopy = 0;
    uint8_t productHigh = 0;
    uint8_t revisionMinor = 0;
    uint16_t capability = 0;
    uint16_t origZone = 0;
    uint16_t destZone = 0;
    uint16_t origPoint = 0;
    uint16_t destPoint = 0;
    uint32_t productData = 0;
};

// The 58 bytes of `fields`.
std::string encodePacketHeader(const PacketHeaderFields& fields);
// The fields of the first 58 bytes of `bytes`, which must hold them.
PacketHeaderFields decodePacketHeader(std::string_view bytes);

// True when the header says type 2+: the capability word has its bit and
// matches its byte-swapped copy.
bool isType2Plus(const PacketHeaderFields& fields);
// The addresses a header gives: zones and points from the type 2+ fields
// when it is one (the origin's net from auxNet when the origin net is
// 0xFFFF), else the zones of the older fields and no points.
NetAddress packetOrigin(const PacketHeaderFields& fields);
NetAddress packetDestination(const PacketHeaderFields& fields);

// A packed message: the fields it carries and its four texts.
struct PackedMessage {
    uint16_t origNode = 0;
    uint16_t destNode = 0;
    uint16_t origNet = 0;
    uint16_t destNet = 0;
    uint16_t attribute = 0;
    uint16_t cost = 0;
    std::string dateTime;
    std::string toName;
    std::string fromName;
    std::string subject;
    std::string text;  // control lines and text
};

// The bytes of `message`: the texts cut to their fields' sizes, and any NUL
// in the text left out, since it would end the message there.
std::string encodePackedMessage(const PackedMessage& message);

struct DecodedPacket {
    PacketHeaderFields header;
    std::vector<PackedMessage> messages;  // every message read whole
    bool whole = false;                   // read up to its two closing zero bytes
    std::string damage;                   // why not, when it is not
    size_t trailingBytes = 0;             // bytes after the end
};

// Decodes a packet's bytes as a tosser reads them. Reports nothing.
DecodedPacket decodePacket(std::string_view bytes);
