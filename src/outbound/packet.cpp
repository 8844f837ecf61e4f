// Type 2+ packets; see packet.h.
#include "outbound/packet.h"

#include <cassert>
#include <cerrno>
#include <functional>
#include <optional>

#include "base/bytes.h"
#include "outbound/outbound.h"
#include "outbound/transit.h"

namespace {

constexpr size_t PKT_READ_CHUNK = 65536;
// The product's version, 3.00, as the packet's revision bytes.
constexpr unsigned char PKT_REVISION_MAJOR = 3;
constexpr unsigned char PKT_REVISION_MINOR = 0;
// The damage of a packet too short for its header, an empty one too.
constexpr const char* PKT_DAMAGE_SHORT = "shorter than the 58-byte header";

// Reads a packet from its start through `chunk`, which gives the bytes at an
// offset (none at the end of the file) or why they could not be read, and
// finds its end: the offset of its two closing zero bytes; ST_INVALID_DATA
// with the damage as fxmsg names it (packet_format.h) as its detail, for a
// packet that a tosser could not read whole; or the failure of a read.
class PacketWalker {
public:
    using Chunk = std::function<Result<std::string>(uint64_t offset)>;
    explicit PacketWalker(Chunk chunk) : chunk(std::move(chunk)) {}

    Result<uint64_t> findEnd()
    {
        Result<std::string> head = take(PKT_HEADER_SIZE);
        if (!head.ok())
            return damaged(head.status(), PKT_DAMAGE_SHORT);
        const uint16_t packetType = decodePacketHeader(*head).packetType;
        if (packetType != PKT_TYPE)
            return damaged("packet type " + std::to_string(packetType) + ", not 2");
        for (size_t messages = 0;; ++messages) {
            const uint64_t at = position;
            const std::string number = std::to_string(messages + 1);
            Result<std::string> type = take(sizeof(uint16_t));
            if (!type.ok())
                return damaged(type.status(), "no end after message " + std::to_string(messages));
            const uint16_t kind = readU16(reinterpret_cast<const unsigned char*>(type->data()));
            if (kind == 0)
                return at;
            if (kind != PKT_TYPE)
                return damaged("message " + number + ": type " + std::to_string(kind) + ", not 2");
            if (Result<std::string> fixed = take(PKT_MESSAGE_FIXED_SIZE - sizeof(uint16_t));
                !fixed.ok())
                return damaged(fixed.status(), "message " + number + ": cut short");
            for (size_t text = 0; text < PKT_MESSAGE_TEXT_COUNT; ++text)
                if (Status skipped = skipPastNul(); !skipped.ok())
                    return damaged(skipped, "message " + number + ": cut short");
        }
    }

private:
    // Makes sure that bytes are buffered at `offset`; ST_INVALID_DATA at the
    // end of the file, which a whole packet never meets.
    Status fill()
    {
        if (offset < buffer.size())
            return Status::success();
        bufferStart += buffer.size();
        offset = 0;
        Result<std::string> read = chunk(bufferStart);
        if (!read.ok())
            return read.status();
        buffer = std::move(*read);
        return buffer.empty() ? Status(ST_INVALID_DATA) : Status::success();
    }
    Result<std::string> take(size_t count)
    {
        std::string out;
        while (out.size() < count) {
            if (Status filled = fill(); !filled.ok())
                return filled;
            size_t n = std::min(count - out.size(), buffer.size() - offset);
            out.append(buffer, offset, n);
            offset += n;
            position += n;
        }
        return out;
    }
    Status skipPastNul()
    {
        for (;;) {
            if (Status filled = fill(); !filled.ok())
                return filled;
            size_t nul = buffer.find('\0', offset);
            if (nul != std::string::npos) {
                position += nul + 1 - offset;
                offset = nul + 1;
                return Status::success();
            }
            position += buffer.size() - offset;
            offset = buffer.size();
        }
    }

    // The packet found damaged as `damage` says.
    static Status damaged(const std::string& damage)
    {
        return Status(ST_INVALID_DATA, {}, 0, damage);
    }
    // The same when `failed` is the end of the file met too early; a failed
    // read is told as it is.
    static Status damaged(const Status& failed, const std::string& damage)
    {
        return failed.is(ST_INVALID_DATA) ? damaged(damage) : failed;
    }

    Chunk chunk;
    std::string buffer;
    uint64_t bufferStart = 0;
    size_t offset = 0;
    // Offset in the packet of the next unread byte, equal to bufferStart + offset between calls.
    uint64_t position = 0;
};

}  // namespace

std::string packetHeader(const NetAddress& from, const NetAddress& to, const LocalDateTime& date,
                         const std::string& password)
{
    assert(password.size() <= PKT_PASSWORD_MAX);
    PacketHeaderFields h;
    h.password = password;
    h.origNode = from.node;
    h.destNode = to.node;
    h.year = static_cast<uint16_t>(date.year);
    h.month = static_cast<uint16_t>(date.month - 1);
    h.day = static_cast<uint16_t>(date.day);
    h.hour = static_cast<uint16_t>(date.hour);
    h.minute = static_cast<uint16_t>(date.minute);
    h.second = static_cast<uint16_t>(date.second);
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
    MsgHeaderFields fields = readHeaderFields(header);
    PackedMessage m;
    m.origNode = fields.origNode;
    m.destNode = fields.destNode;
    m.origNet = fields.origNet;
    m.destNet = fields.destNet;
    m.attribute = packedAttribute(fields.attribute);
    m.cost = fields.cost;
    m.dateTime = std::move(fields.dateTime);
    m.toName = std::move(fields.toUserName);
    m.fromName = std::move(fields.fromUserName);
    m.subject = std::move(fields.subject);
    m.text = controlLines + text;
    return encodePackedMessage(m);
}

std::optional<uint64_t> packetEnd(const std::string& bytes)
{
    PacketWalker walker([&bytes](uint64_t offset) -> Result<std::string> {
        return offset < bytes.size() ? bytes.substr(offset, PKT_READ_CHUNK) : std::string();
    });
    Result<uint64_t> end = walker.findEnd();
    if (!end.ok() || *end + 2 > bytes.size() || bytes[*end + 1] != '\0')
        return std::nullopt;
    return *end;
}

PacketFile::PacketFile(HostFiles& files, std::string path, std::string header)
    : files(&files), packetPath(std::move(path)), header(std::move(header))
{
}

PacketFile::PacketFile(PacketFile&& other) noexcept
    : files(other.files), packetPath(std::move(other.packetPath)),
      header(std::move(other.header)), file(std::move(other.file)), end(other.end),
      emptyFound(other.emptyFound)
{
}

Result<PacketFile> PacketFile::open(HostFiles& files, const std::string& path, std::string header)
{
    assert(header.size() == PKT_HEADER_SIZE);
    PacketFile packet(files, path, std::move(header));
    Result<OutboundFile> opened = files.openUpdate(path);
    if (opened.code() == ENOENT)
        return packet;
    if (!opened.ok())
        return opened.status();
    Result<HostLook> seen = opened->look();
    if (!seen.ok())
        return seen.status();
    if (seen->size == 0) {
        // Left closed: the first message makes a new packet in its place.
        packet.emptyFound = *seen;
        if (Status closed = opened->close(); !closed.ok())
            return closed;
        return packet;
    }
    packet.file = std::move(*opened);
    OutboundFile& file = packet.file;
    PacketWalker walker([&file](uint64_t offset) -> Result<std::string> {
        std::string chunk(PKT_READ_CHUNK, '\0');
        Result<size_t> got = file.readAt(offset, chunk.data(), chunk.size());
        if (!got.ok())
            return got.status();
        chunk.resize(*got);
        return chunk;
    });
    Result<uint64_t> end = walker.findEnd();
    if (!end.ok()) {
        if (end.status().is(ST_INVALID_DATA))
            return Status(ST_INVALID_DATA, path, OUT_STEP_DAMAGED_PACKET, end.status().detail());
        return end.status().about(path);
    }
    Result<HostEntry> entry = files.examine(path);
    if (!entry.ok())
        return entry.status();
    if (entry->size > *end + 2)
        if (Status cut = file.truncate(*end + 2); !cut.ok())
            return cut;
    packet.end = *end;
    return packet;
}

Status PacketFile::create(const std::string& message)
{
    std::string bytes = header + message;
    bytes.append(2, '\0');
    Result<PendingOutboundFile> made = files->beginWritten(packetPath, bytes);
    if (!made.ok())
        return made.status();
    Result<OutboundFile> published = emptyFound ? made->publishOver(*emptyFound) : made->publish();
    if (!published.ok()) {
        const Status& failed = published.status();
        if (emptyFound && (failed.is(EINVAL) || failed.is(ENOSYS) || failed.is(EOPNOTSUPP)))
            return Status(ST_INVALID_DATA, packetPath, OUT_STEP_DAMAGED_PACKET, PKT_DAMAGE_SHORT);
        return failed;
    }
    emptyFound.reset();
    file = std::move(*published);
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
    Status wrote = file.writeAt(end + 1, tail.data(), tail.size());
    if (wrote.ok())
        wrote = file.writeAt(end, message.data(), 1);
    if (!wrote.ok()) {
        // What the failed write left past the end goes, so that the packet
        // ends where it ended before; should the cut fail too, the next run
        // cuts it off when it opens the packet. The write's failure is the
        // one told.
        file.truncate(end + 2).ignore();
        return wrote;
    }
    end += message.size();
    return Status::success();
}

Status PacketFile::sync()
{
    return file.isOpen() ? file.sync() : Status::success();
}

Result<int64_t> PacketFile::modified()
{
    Result<HostLook> seen = file.look();
    if (!seen.ok())
        return seen.status();
    return seen->modified;
}

Status PacketFile::close(std::optional<int64_t> seconds)
{
    if (!file.isOpen())
        return Status::success();
    Status timed = seconds ? file.setModified(*seconds) : Status::success();
    Status closed = file.close();
    return timed.ok() ? closed : timed;
}

int64_t packetTimeAfter(int64_t written, int64_t last)
{
    constexpr int64_t STEP = 2;
    if (last <= 0 || written / STEP > last / STEP)
        return written;
    return (last / STEP + 1) * STEP;
}
