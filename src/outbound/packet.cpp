// Type 2+ packets; see packet.h.
#include "outbound/packet.h"

#include <cassert>
#include <cerrno>
#include <functional>
#include <optional>

#include "base/bytes.h"

namespace {

// Builds type 2+ packets and adds messages to packet files in place. packetHeader and
// packedMessage turn addresses and a stored message into bytes; PacketFile::open walks an existing
// packet with PacketWalker to find its closing zero word, and append() writes each message over
// that word. The offset of that word, kept in `end`, is what open, create and append share: it
// must point at the two zero bytes after every successful call. packetEnd makes the same walk over
// bytes in memory.
constexpr size_t PKT_READ_CHUNK = 65536;
// The product's version, 3.00, as the packet's revision bytes.
constexpr unsigned char PKT_REVISION_MAJOR = 3;
constexpr unsigned char PKT_REVISION_MINOR = 0;
// Reads a packet from its start through `chunk` (which gives the bytes at an
// offset, empty at the end of the file, or a code) and finds its end.
// Returns 0 with `end` set, ST_INVALID_DATA for a packet that a tosser could
// not read whole, or the code of a failed read.
class PacketWalker {
public:
    using Chunk = std::function<int(uint64_t offset, std::string& bytes)>;
    explicit PacketWalker(Chunk chunk) : chunk(std::move(chunk)) {}

    // Goes from message to message until a zero type word, whose own offset is the end; what
    // follows it is not looked at. A 58-byte header and one message of 100 bytes give an end of
    // 158 in a file of 160 bytes.
    int findEnd(uint64_t& end)
    {
        std::string head;
        if (int rc = take(PKT_HEADER_SIZE, head); rc != 0)
            return rc;
        // The packet's type word is at offset 18 of the header.
        if (readU16(reinterpret_cast<const unsigned char*>(head.data()) + 18) != PKT_TYPE)
            return ST_INVALID_DATA;
        for (;;) {
            uint64_t at = position;
            std::string type;
            if (int rc = take(2, type); rc != 0)
                return rc;
            uint16_t kind = readU16(reinterpret_cast<const unsigned char*>(type.data()));
            if (kind == 0) {
                end = at;
                return 0;
            }
            if (kind != PKT_TYPE)
                return ST_INVALID_DATA;
            std::string fixed;
            if (int rc = take(PKT_MESSAGE_FIXED_SIZE - 2, fixed); rc != 0)
                return rc;
            // To-name, from-name, subject and text, each ended by a NUL.
            for (int field = 0; field < 4; ++field)
                if (int rc = skipPastNul(); rc != 0)
                    return rc;
        }
    }

private:
    // Makes sure that at least one unread byte is in the buffer, reading the next chunk once the
    // present one is used up. An empty chunk means that the file ended where the packet still
    // needed bytes, hence ST_INVALID_DATA.
    int fill()
    {
        if (offset < buffer.size())
            return 0;
        bufferStart += buffer.size();
        offset = 0;
        if (int rc = chunk(bufferStart, buffer); rc != 0)
            return rc;
        return buffer.empty() ? ST_INVALID_DATA : 0;
    }
    // Copies the bytes out, since they may lie across two chunks: a type word can have its first
    // byte at the end of one and its second at the start of the next.
    int take(size_t count, std::string& out)
    {
        out.clear();
        while (out.size() < count) {
            if (int rc = fill(); rc != 0)
                return rc;
            size_t n = std::min(count - out.size(), buffer.size() - offset);
            out.append(buffer, offset, n);
            offset += n;
            position += n;
        }
        return 0;
    }
    // Keeps nothing of what it skips, so that a long text costs no more memory than one chunk.
    int skipPastNul()
    {
        for (;;) {
            if (int rc = fill(); rc != 0)
                return rc;
            size_t nul = buffer.find('\0', offset);
            if (nul != std::string::npos) {
                position += nul + 1 - offset;
                offset = nul + 1;
                return 0;
            }
            position += buffer.size() - offset;
            offset = buffer.size();
        }
    }

    Chunk chunk;
    std::string buffer;
    uint64_t bufferStart = 0;
    size_t offset = 0;
    // Offset in the packet of the next unread byte, equal to bufferStart + offset between calls.
    uint64_t position = 0;
};

// The text of a fixed field up to its NUL (or its whole size).
std::string fieldText(const char* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

}  // namespace

std::string packetHeader(const NetAddress& from, const NetAddress& to, const LocalDateTime& date)
{
    PacketHeaderFields h;
    h.origNode = from.node;
    h.destNode = to.node;
    h.year = static_cast<uint16_t>(date.year);
    h.month = static_cast<uint16_t>(date.month - 1);
    h.day = static_cast<uint16_t>(date.day);
    h.hour = static_cast<uint16_t>(date.hour);
    h.minute = static_cast<uint16_t>(date.minute);
    h.second = static_cast<uint16_t>(date.second);
    // From point 5 of 2:5020/100, origNet is 0xFFFF, auxNet 5020 and origPoint 5; from the node
    // itself, origNet is 5020 and auxNet 0.
    h.origNet = from.point ? 0xFFFF : from.net;
    h.destNet = to.net;
    h.productLow = static_cast<uint8_t>(PKT_PRODUCT_CODE & 0xFF);
    h.productHigh = static_cast<uint8_t>(PKT_PRODUCT_CODE >> 8);
    h.revisionMajor = PKT_REVISION_MAJOR;
    h.revisionMinor = PKT_REVISION_MINOR;
    h.qOrigZone = from.zone;
    h.qDestZone = to.zone;
    h.auxNet = from.point ? from.net : 0;
    h.capability = PKT_CAPABILITY_2PLUS;
    // The copy is the capability word with its bytes swapped, by which readers recognise a 2+
    // header. The shift alone does this only while the word's high byte is 0.
    h.capabilityCopy = static_cast<uint16_t>(PKT_CAPABILITY_2PLUS << 8);
    h.origZone = from.zone;
    h.destZone = to.zone;
    h.origPoint = from.point;
    h.destPoint = to.point;
    return encodePacketHeader(h);
}

std::string packedMessage(const MsgHeader& header, const std::string& controlLines,
                          const std::string& text)
{
    PackedMessage m;
    m.origNode = readU16(header.origNode);
    m.destNode = readU16(header.destNode);
    m.origNet = readU16(header.origNet);
    m.destNet = readU16(header.destNet);
    m.attribute = readU16(header.attribute);
    m.cost = readU16(header.cost);
    m.dateTime = fieldText(header.dateTime, sizeof header.dateTime);
    m.toName = fieldText(header.toUserName, sizeof header.toUserName);
    m.fromName = fieldText(header.fromUserName, sizeof header.fromUserName);
    m.subject = fieldText(header.subject, sizeof header.subject);
    // Nothing is put between the two, so the control lines must bring their own line ends.
    m.text = controlLines + text;
    return encodePackedMessage(m);
}

std::optional<uint64_t> packetEnd(const std::string& bytes)
{
    PacketWalker walker([&bytes](uint64_t offset, std::string& chunk) {
        // substr throws for an offset past the end, so the offset is checked first.
        chunk = offset < bytes.size() ? bytes.substr(offset, PKT_READ_CHUNK) : std::string();
        return 0;
    });
    uint64_t end = 0;
    if (walker.findEnd(end) != 0 || end + 2 > bytes.size() || bytes[end + 1] != '\0')
        return std::nullopt;
    return end;
}

PacketFile::PacketFile(HostFiles& files, std::string path, std::string header)
    : files(&files), packetPath(std::move(path)), header(std::move(header))
{
}

PacketFile::PacketFile(PacketFile&& other) noexcept
    : files(other.files), packetPath(std::move(other.packetPath)),
      header(std::move(other.header)), file(std::move(other.file)), end(other.end)
{
}

Result<PacketFile> PacketFile::open(HostFiles& files, const std::string& path, std::string header)
{
    assert(header.size() == PKT_HEADER_SIZE);
    PacketFile packet(files, path, std::move(header));
    int rc = HostFile::openUpdate(files, path, packet.file);
    if (rc == ENOENT)
        return packet;
    if (rc != 0)
        return Status(rc, path);
    HostFile& file = packet.file;
    PacketWalker walker([&file](uint64_t offset, std::string& chunk) {
        chunk.resize(PKT_READ_CHUNK);
        size_t got = 0;
        int code = file.readAt(offset, chunk.data(), chunk.size(), got);
        // Cut to what was read, so that a read at the end of the file gives the empty chunk the
        // walker takes as the end.
        chunk.resize(code == 0 ? got : 0);
        return code;
    });
    uint64_t end = 0;
    // Returns before anything is cut off, so a packet that cannot be walked to its end keeps its
    // bytes.
    if (int code = walker.findEnd(end); code != 0)
        return Status(code, path);
    HostEntry entry;
    if (int code = files.examine(path, entry); code != 0)
        return Status(code, path);
    // With the end at 158, a file of 170 bytes is cut to 160.
    if (entry.size > end + 2)
        if (int code = file.truncate(end + 2); code != 0)
            return Status(code, path);
    packet.end = end;
    return packet;
}

Status PacketFile::create(const std::string& message)
{
    std::string bytes = header + message;
    bytes.append(2, '\0');
    std::string failed;
    if (int rc = HostFile::createWhole(*files, packetPath, bytes, true, file, failed); rc != 0)
        return Status(rc, failed);
    end = header.size() + message.size();
    return Status::success();
}

Status PacketFile::append(const std::string& message)
{
    assert(message.size() >= PKT_MESSAGE_FIXED_SIZE && message[0] == PKT_TYPE && message[1] == 0);
    if (!file.isOpen())
        return create(message);
    // The message but its first byte, and a new end, past the old end; then
    // the first byte over the old end's first byte (the second stays 0 in
    // both), which makes the message part of the packet in one step.
    std::string tail = message.substr(1);
    tail.append(2, '\0');
    // With the end at 158 and a message of 100 bytes, 101 bytes go to offsets 159 to 259, then the
    // first byte to 158, and the new end is 258. Until that last byte is written, a reader still
    // finds the zero word at 158.
    int rc = file.writeAt(end + 1, tail.data(), tail.size());
    if (rc == 0)
        rc = file.writeAt(end, message.data(), 1);
    if (rc != 0) {
        // What the failed write left past the end goes, so that the packet
        // ends where it ended before.
        file.truncate(end + 2);
        return Status(rc, packetPath);
    }
    end += message.size();
    return Status::success();
}

Status PacketFile::close()
{
    // Also the case of a packet never made. No append may follow a close on the same object, since
    // append() takes a file that is not open for a packet still to be created.
    if (!file.isOpen())
        return Status::success();
    int rc = file.sync();
    // Closed even when the sync failed; the earlier failure is the one reported.
    int closed = file.close();
    if (rc == 0)
        rc = closed;
    return rc == 0 ? Status::success() : Status(rc, packetPath);
}
