// Type 2+ packets; see packet.h.
#include "outbound/packet.h"

#include <cassert>
#include <cerrno>
#include <functional>
#include <optional>

#include "base/bytes.h"

namespace {

constexpr size_t PKT_READ_CHUNK = 65536;
constexpr uint16_t PKT_TYPE = 2;
constexpr uint16_t PKT_CAPABILITY_2PLUS = 0x0001;
// The product's version, 3.00, as the packet's revision bytes.
constexpr unsigned char PKT_REVISION_MAJOR = 3;
constexpr unsigned char PKT_REVISION_MINOR = 0;
// The name a new packet is written under before it gets its own: binkd reads
// only names of eight hex digits, a dot and three characters.
constexpr const char* PKT_PENDING_SUFFIX = ".new";

void putU16(std::string& out, size_t offset, uint16_t value)
{
    writeU16(reinterpret_cast<unsigned char*>(&out[offset]), value);
}

// Reads a packet from its start through `chunk` (which gives the bytes at an
// offset, empty at the end of the file, or a code) and finds its end.
// Returns 0 with `end` set, ST_INVALID_DATA for a packet that a tosser could
// not read whole, or the code of a failed read.
class PacketWalker {
public:
    using Chunk = std::function<int(uint64_t offset, std::string& bytes)>;
    explicit PacketWalker(Chunk chunk) : chunk(std::move(chunk)) {}

    int findEnd(uint64_t& end)
    {
        std::string head;
        if (int rc = take(PKT_HEADER_SIZE, head); rc != 0)
            return rc;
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
            for (int field = 0; field < 4; ++field)
                if (int rc = skipPastNul(); rc != 0)
                    return rc;
        }
    }

private:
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
    uint64_t position = 0;
};

// The text without NUL bytes.
std::string withoutNul(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\0')
            out += c;
    return out;
}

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
    std::string out(PKT_HEADER_SIZE, '\0');
    putU16(out, 0, from.node);
    putU16(out, 2, to.node);
    putU16(out, 4, static_cast<uint16_t>(date.year));
    putU16(out, 6, static_cast<uint16_t>(date.month - 1));
    putU16(out, 8, static_cast<uint16_t>(date.day));
    putU16(out, 10, static_cast<uint16_t>(date.hour));
    putU16(out, 12, static_cast<uint16_t>(date.minute));
    putU16(out, 14, static_cast<uint16_t>(date.second));
    putU16(out, 16, 0);
    putU16(out, 18, PKT_TYPE);
    putU16(out, 20, from.point ? 0xFFFF : from.net);
    putU16(out, 22, to.net);
    out[24] = static_cast<char>(PKT_PRODUCT_CODE & 0xFF);
    out[25] = static_cast<char>(PKT_REVISION_MAJOR);
    // 26 to 33: the password, empty.
    putU16(out, 34, from.zone);
    putU16(out, 36, to.zone);
    putU16(out, 38, from.point ? from.net : 0);
    putU16(out, 40, static_cast<uint16_t>(PKT_CAPABILITY_2PLUS << 8));
    out[42] = static_cast<char>(PKT_PRODUCT_CODE >> 8);
    out[43] = static_cast<char>(PKT_REVISION_MINOR);
    putU16(out, 44, PKT_CAPABILITY_2PLUS);
    putU16(out, 46, from.zone);
    putU16(out, 48, to.zone);
    putU16(out, 50, from.point);
    putU16(out, 52, to.point);
    return out;
}

std::string packedMessage(const MsgHeader& header, const std::string& controlLines,
                          const std::string& text)
{
    std::string out(PKT_MESSAGE_FIXED_SIZE, '\0');
    putU16(out, 0, PKT_TYPE);
    putU16(out, 2, readU16(header.origNode));
    putU16(out, 4, readU16(header.destNode));
    putU16(out, 6, readU16(header.origNet));
    putU16(out, 8, readU16(header.destNet));
    putU16(out, 10, readU16(header.attribute));
    putU16(out, 12, readU16(header.cost));
    std::string date = fieldText(header.dateTime, sizeof header.dateTime - 1);
    out.replace(14, date.size(), date);
    out += fieldText(header.toUserName, sizeof header.toUserName - 1);
    out += '\0';
    out += fieldText(header.fromUserName, sizeof header.fromUserName - 1);
    out += '\0';
    out += fieldText(header.subject, sizeof header.subject - 1);
    out += '\0';
    out += withoutNul(controlLines);
    out += withoutNul(text);
    out += '\0';
    return out;
}

std::optional<uint64_t> packetEnd(const std::string& bytes)
{
    PacketWalker walker([&bytes](uint64_t offset, std::string& chunk) {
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
      header(std::move(other.header)), file(other.file), end(other.end)
{
    other.file = NO_HOST_FILE;
}

PacketFile::~PacketFile()
{
    if (file != NO_HOST_FILE)
        files->close(file);
}

Result<PacketFile> PacketFile::open(HostFiles& files, const std::string& path, std::string header)
{
    assert(header.size() == PKT_HEADER_SIZE);
    PacketFile packet(files, path, std::move(header));
    HostHandle handle = NO_HOST_FILE;
    int rc = files.openUpdate(path, handle);
    if (rc == ENOENT)
        return packet;
    if (rc != 0)
        return Status(rc, path);
    packet.file = handle;
    PacketWalker walker([&files, handle](uint64_t offset, std::string& chunk) {
        chunk.resize(PKT_READ_CHUNK);
        size_t got = 0;
        int code = files.readAt(handle, offset, chunk.data(), chunk.size(), got);
        chunk.resize(code == 0 ? got : 0);
        return code;
    });
    uint64_t end = 0;
    if (int code = walker.findEnd(end); code != 0)
        return Status(code, path);
    HostEntry entry;
    if (int code = files.examine(path, entry); code != 0)
        return Status(code, path);
    if (entry.size > end + 2)
        if (int code = files.truncate(handle, end + 2); code != 0)
            return Status(code, path);
    packet.end = end;
    return packet;
}

Status PacketFile::create(const std::string& message)
{
    const std::string pending = packetPath + PKT_PENDING_SUFFIX;
    HostHandle handle = NO_HOST_FILE;
    int rc = files->createExclusive(pending, handle);
    if (rc == EEXIST) {
        // Left by a run that was cut short while it held the node's busy
        // flag, as this one does now: nobody else writes it.
        files->remove(pending);
        rc = files->createExclusive(pending, handle);
    }
    if (rc != 0)
        return Status(rc, pending);
    std::string bytes = header + message;
    bytes.append(2, '\0');
    rc = files->writeAt(handle, 0, bytes.data(), bytes.size());
    if (rc == 0)
        rc = files->sync(handle);
    if (rc == 0)
        rc = files->renameNew(pending, packetPath);
    if (rc != 0) {
        files->close(handle);
        files->remove(pending);
        return Status(rc, rc == EEXIST ? packetPath : pending);
    }
    file = handle;
    end = header.size() + message.size();
    return Status::success();
}

Status PacketFile::append(const std::string& message)
{
    assert(message.size() >= PKT_MESSAGE_FIXED_SIZE && message[0] == PKT_TYPE && message[1] == 0);
    if (file == NO_HOST_FILE)
        return create(message);
    // The message but its first byte, and a new end, past the old end; then
    // the first byte over the old end's first byte (the second stays 0 in
    // both), which makes the message part of the packet in one step.
    std::string tail = message.substr(1);
    tail.append(2, '\0');
    if (int rc = files->writeAt(file, end + 1, tail.data(), tail.size()); rc != 0)
        return Status(rc, packetPath);
    if (int rc = files->writeAt(file, end, message.data(), 1); rc != 0)
        return Status(rc, packetPath);
    end += message.size();
    return Status::success();
}

Status PacketFile::close()
{
    if (file == NO_HOST_FILE)
        return Status::success();
    int rc = files->sync(file);
    int closed = files->close(file);
    file = NO_HOST_FILE;
    if (rc == 0)
        rc = closed;
    return rc == 0 ? Status::success() : Status(rc, packetPath);
}
