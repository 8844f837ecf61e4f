// Netmail packets of type 2+ (with the point fields that type 2+ packets
// carry): the 58-byte header, a packed message made from a stored message's
// header and text, and a packet file that messages are added to so that a
// tosser reads every earlier message whole whenever the adding stops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/net_address.h"
#include "base/status.h"
#include "msg/msg_header.h"
#include "outbound/binkd_passwords.h"
#include "outbound/packet_format.h"
#include "platform/outbound_files.h"
#include "platform/platform.h"

// The product code fx gives its packets: 0xFE, the code for a program that
// has none of its own.
constexpr uint16_t PKT_PRODUCT_CODE = 0x00FE;

// The header of a packet from `from` to `to` made at `date` (month 1 to 12,
// stored 0 to 11), with the packet password `password` (at most
// PKT_PASSWORD_MAX characters; empty: none). A point's net goes in the
// auxiliary net field with 0xFFFF as the originating net.
std::string packetHeader(const NetAddress& from, const NetAddress& to, const LocalDateTime& date,
                         const std::string& password = {});

// A packed message: the fields of `header` that a packet carries (of its
// attribute word only the bits FTS-0001 keeps, outbound/transit.h), then the
// to-name, from-name and subject, and `controlLines` and `text` as one text,
// each ended by a NUL. A NUL inside the text would end the message early and
// make the rest of the packet unreadable, so any there is left out.
std::string packedMessage(const MsgHeader& header, const std::string& controlLines,
                          const std::string& text);

// A packet file that messages are added to. Each message is written past the
// packet's end first, and only then does one byte turn the old end into the
// start of the new message, so a packet cut short at any moment still reads
// whole up to the last message added in full. Opened once, it adds each
// message in time proportional to the message.
class PacketFile {
public:
    // Opens the packet `path` for adding. An existing packet is read to its
    // end once (ST_INVALID_DATA about the path when a tosser could not read
    // it whole, with OUT_STEP_DAMAGED_PACKET and the damage as its detail, as
    // fxmsg names it), and anything past its end, left by an addition cut short, is
    // cut off. A missing packet is made, from `header`, with the first
    // message: as a pending file, synced and then published, so that it
    // appears whole with at least one message. An existing packet of 0 bytes
    // holds no mail (the caller holds the node's busy flag): a new one is
    // made the same way and takes its place only while it is still that
    // file, untouched (EEXIST about the path when it is not); where the file
    // system cannot exchange names, it is named damaged as before.
    static Result<PacketFile> open(HostFiles& files, const std::string& path, std::string header);

    PacketFile(PacketFile&& other) noexcept;
    PacketFile& operator=(PacketFile&&) = delete;
    PacketFile(const PacketFile&) = delete;
    ~PacketFile() = default;

    // Adds the packed message `message` (from packedMessage).
    Status append(const std::string& message);
    // True once the packet is there and open: made, or opened to add to.
    bool isOpen() const { return file.isOpen(); }
    // Writes the packet through to the disk.
    Status sync();
    // The packet's time now, in Unix seconds.
    Result<int64_t> modified();
    // Gives the packet the time `seconds` (none: its own stays) and closes
    // it; a packet that is not open is left as it is.
    Status close(std::optional<int64_t> seconds = std::nullopt);

    // The packet's size in bytes with its end; 0 before a new one is made.
    uint64_t size() const { return file.isOpen() ? end + 2 : 0; }
    const std::string& path() const { return packetPath; }

private:
    PacketFile(HostFiles& files, std::string path, std::string header);
    Status create(const std::string& message);

    HostFiles* files;
    std::string packetPath;
    std::string header;     // for a packet not made yet
    OutboundFile file;
    uint64_t end = 0;       // offset of the two closing zero bytes
    // The packet of 0 bytes found in the new one's place, as it was seen.
    std::optional<HostLook> emptyFound;
};

// binkd sends a packet under a name made from the time of day, so sessions
// within one second send their packets under one name, and the receiving
// binkd skips a file as one it has when its name, its size and its time in
// steps of 2 seconds match a file it received. So the packets fx leaves for a
// node each get a step of their own: after the step that the node's packet
// before was given. The time to give a packet whose own time is `written`
// when the node's last packet was given `last` (0: none): `written` when its
// step comes after last's, else the first second of the step after last's.
int64_t packetTimeAfter(int64_t written, int64_t last);

// The offset of the closing zero bytes of the packet `bytes`, or nothing when
// a tosser could not read it whole up to them.
std::optional<uint64_t> packetEnd(const std::string& bytes);
