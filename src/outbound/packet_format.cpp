// The layout of type 2+ packets; see packet_format.h.
#include "outbound/packet_format.h"

#include "base/bytes.h"

namespace {

// Translates packet headers and messages to bytes and back. Offset tables pair each fixed-size
// integer, save the product data and the type word of a message, with a struct member, and encoder
// and decoder walk the same tables, so both agree on where a field lies. Texts are handled by
// hand, because they need cutting and NUL handling. decodePacket checks lengths before it calls
// the unchecked readers, then collects messages until the zero type word or the first damage.
struct U16Field {
    size_t offset;
    uint16_t PacketHeaderFields::*field;
};

// Every 16-bit field of the header at its offset.
constexpr U16Field HEADER_U16_FIELDS[] = {
    {0, &PacketHeaderFields::origNode},        {2, &PacketHeaderFields::destNode},
    {4, &PacketHeaderFields::year},            {6, &PacketHeaderFields::month},
    {8, &PacketHeaderFields::day},             {10, &PacketHeaderFields::hour},
    {12, &PacketHeaderFields::minute},         {14, &PacketHeaderFields::second},
    {16, &PacketHeaderFields::baud},           {18, &PacketHeaderFields::packetType},
    {20, &PacketHeaderFields::origNet},        {22, &PacketHeaderFields::destNet},
    {34, &PacketHeaderFields::qOrigZone},      {36, &PacketHeaderFields::qDestZone},
    {38, &PacketHeaderFields::auxNet},         {40, &PacketHeaderFields::capabilityCopy},
    {44, &PacketHeaderFields::capability},     {46, &PacketHeaderFields::origZone},
    {48, &PacketHeaderFields::destZone},       {50, &PacketHeaderFields::origPoint},
    {52, &PacketHeaderFields::destPoint},
};
// One-byte members need their own pair type, since a pointer to a uint8_t member cannot be held as
// a pointer to a uint16_t one.
struct U8Field {
    size_t offset;
    uint8_t PacketHeaderFields::*field;
};
// These fill gaps in the 16-bit table: 24 and 25 lie between destNet at 22 and the password at 26,
// 42 and 43 between capabilityCopy and capability.
constexpr U8Field HEADER_U8_FIELDS[] = {
    {24, &PacketHeaderFields::productLow},
    {25, &PacketHeaderFields::revisionMajor},
    {42, &PacketHeaderFields::productHigh},
    {43, &PacketHeaderFields::revisionMinor},
};
// The password takes bytes 26 to 33, up to qOrigZone at 34; the product data takes 54 to 57, the
// last of the 58.
constexpr size_t PKT_PASSWORD_OFFSET = 26;
constexpr size_t PKT_PASSWORD_SIZE = 8;
constexpr size_t PKT_PRODUCT_DATA_OFFSET = 54;

// Offsets count from the start of the message, so decodePacket adds the message's position to
// them.
struct MessageField {
    size_t offset;
    uint16_t PackedMessage::*field;
};
// The 16-bit fields of a packed message after its type word.
constexpr MessageField MESSAGE_U16_FIELDS[] = {
    {2, &PackedMessage::origNode}, {4, &PackedMessage::destNode},
    {6, &PackedMessage::origNet},  {8, &PackedMessage::destNet},
    {10, &PackedMessage::attribute}, {12, &PackedMessage::cost},
};
// The date closes the fixed part: 14 + PKT_DATE_SIZE (20) = PKT_MESSAGE_FIXED_SIZE (34).
constexpr size_t PKT_DATE_OFFSET = 14;

// Checks no bounds; the caller must know that the bytes it will read are there.
const unsigned char* at(std::string_view bytes, size_t offset)
{
    return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

// Overwrites in place and never grows `out`, which must already reach past the two bytes.
void put(std::string& out, size_t offset, uint16_t value)
{
    writeU16(reinterpret_cast<unsigned char*>(&out[offset]), value);
}

// A text cut so that it and its NUL fit `size` bytes, without NULs.
std::string fitted(const std::string& text, size_t size)
{
    std::string out;
    for (char c : text) {
        // Keeps one byte for the NUL: a size of 36 lets through 35 characters. Dropped NULs do not
        // count towards it.
        if (out.size() + 1 >= size)
            break;
        // A NUL kept here would end the text early, and a decoder would take the rest for the next
        // text.
        if (c != '\0')
            out += c;
    }
    return out;
}

}  // namespace

std::string encodePacketHeader(const PacketHeaderFields& fields)
{
    std::string out(PKT_HEADER_SIZE, '\0');
    for (const U16Field& f : HEADER_U16_FIELDS)
        put(out, f.offset, fields.*f.field);
    for (const U8Field& f : HEADER_U8_FIELDS)
        out[f.offset] = static_cast<char>(fields.*f.field);
    // The replaced span is as long as the text put in, so the header stays 58 bytes: a 5-byte
    // password leaves 3 zeros as padding, a 10-byte one is cut to 8.
    out.replace(PKT_PASSWORD_OFFSET, std::min(fields.password.size(), PKT_PASSWORD_SIZE),
                fields.password.substr(0, PKT_PASSWORD_SIZE));
    writeU32(reinterpret_cast<unsigned char*>(&out[PKT_PRODUCT_DATA_OFFSET]), fields.productData);
    return out;
}

PacketHeaderFields decodePacketHeader(std::string_view bytes)
{
    PacketHeaderFields fields;
    for (const U16Field& f : HEADER_U16_FIELDS)
        fields.*f.field = readU16(at(bytes, f.offset));
    for (const U8Field& f : HEADER_U8_FIELDS)
        fields.*f.field = *at(bytes, f.offset);
    std::string_view password = bytes.substr(PKT_PASSWORD_OFFSET, PKT_PASSWORD_SIZE);
    // A password that fills all 8 bytes has no NUL; find then gives npos and substr keeps the
    // whole.
    fields.password = std::string(password.substr(0, password.find('\0')));
    fields.productData = readU32(at(bytes, PKT_PRODUCT_DATA_OFFSET));
    return fields;
}

bool isType2Plus(const PacketHeaderFields& fields)
{
    // A copy of 0x0100 gives 0x0001 | 0x10000, and the cast drops the high bit, leaving 0x0001.
    uint16_t swapped = static_cast<uint16_t>((fields.capabilityCopy >> 8) |
                                             (fields.capabilityCopy << 8));
    // The bit must be tested too, since two zero words would also match each other.
    return (fields.capability & PKT_CAPABILITY_2PLUS) && fields.capability == swapped;
}

NetAddress packetOrigin(const PacketHeaderFields& fields)
{
    NetAddress a;
    a.node = fields.origNode;
    a.net = fields.origNet;
    a.zone = fields.qOrigZone;
    if (isType2Plus(fields)) {
        // A zero zone counts as not given, so the older field's zone stands.
        if (fields.origZone)
            a.zone = fields.origZone;
        a.point = fields.origPoint;
        if (fields.origNet == 0xFFFF)
            a.net = fields.auxNet;
    }
    return a;
}

// Works as packetOrigin does, except that a net of 0xFFFF is kept as it is: auxNet serves the
// origin only.
NetAddress packetDestination(const PacketHeaderFields& fields)
{
    NetAddress a;
    a.node = fields.destNode;
    a.net = fields.destNet;
    a.zone = fields.qDestZone;
    if (isType2Plus(fields)) {
        if (fields.destZone)
            a.zone = fields.destZone;
        a.point = fields.destPoint;
    }
    return a;
}

std::string encodePackedMessage(const PackedMessage& message)
{
    std::string out(PKT_MESSAGE_FIXED_SIZE, '\0');
    put(out, 0, PKT_TYPE);
    for (const MessageField& f : MESSAGE_U16_FIELDS)
        put(out, f.offset, message.*f.field);
    std::string date = fitted(message.dateTime, PKT_DATE_SIZE);
    // The zeros already in `out` pad the date to its 20 bytes.
    out.replace(PKT_DATE_OFFSET, date.size(), date);
    out += fitted(message.toName, PKT_NAME_SIZE);
    out += '\0';
    out += fitted(message.fromName, PKT_NAME_SIZE);
    out += '\0';
    out += fitted(message.subject, PKT_SUBJECT_SIZE);
    out += '\0';
    // The text has no length limit, unlike the names and the subject, so it is filtered without
    // fitted.
    for (char c : message.text)
        if (c != '\0')
            out += c;
    out += '\0';
    return out;
}

DecodedPacket decodePacket(std::string_view bytes)
{
    DecodedPacket packet;
    if (bytes.size() < PKT_HEADER_SIZE) {
        packet.damage = "shorter than the 58-byte header";
        return packet;
    }
    packet.header = decodePacketHeader(bytes);
    if (packet.header.packetType != PKT_TYPE) {
        packet.damage = "packet type " + std::to_string(packet.header.packetType) + ", not 2";
        return packet;
    }
    size_t pos = PKT_HEADER_SIZE;
    // At the top of each round `pos` is at most bytes.size(), so the unsigned subtractions below
    // cannot wrap. A message takes at least 34 + 4 bytes, so the loop ends. Messages read before a
    // damage stay in the result.
    for (;;) {
        const std::string number = std::to_string(packet.messages.size() + 1);
        if (bytes.size() - pos < 2) {
            packet.damage = "no end after message " + std::to_string(packet.messages.size());
            return packet;
        }
        uint16_t type = readU16(at(bytes, pos));
        if (type == 0) {
            packet.whole = true;
            // With no messages, a 63-byte input has 63 - 58 - 2 = 3 trailing bytes.
            packet.trailingBytes = bytes.size() - pos - 2;
            return packet;
        }
        if (type != PKT_TYPE) {
            packet.damage = "message " + number + ": type " + std::to_string(type) + ", not 2";
            return packet;
        }
        if (bytes.size() - pos < PKT_MESSAGE_FIXED_SIZE) {
            packet.damage = "message " + number + ": cut short";
            return packet;
        }
        PackedMessage message;
        for (const MessageField& f : MESSAGE_U16_FIELDS)
            message.*f.field = readU16(at(bytes, pos + f.offset));
        std::string_view date = bytes.substr(pos + PKT_DATE_OFFSET, PKT_DATE_SIZE);
        message.dateTime = std::string(date.substr(0, date.find('\0')));
        pos += PKT_MESSAGE_FIXED_SIZE;
        // The order is that of the bytes: each text starts right after the NUL of the one before.
        std::string* texts[] = {&message.toName, &message.fromName, &message.subject,
                                &message.text};
        for (std::string* text : texts) {
            size_t nul = bytes.find('\0', pos);
            if (nul == std::string_view::npos) {
                packet.damage = "message " + number + ": cut short";
                return packet;
            }
            *text = std::string(bytes.substr(pos, nul - pos));
            pos = nul + 1;
        }
        // Reached only after all four NULs were found, so a message cut short is never added.
        packet.messages.push_back(std::move(message));
    }
}
