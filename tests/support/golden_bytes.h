// The bytes of a file format put together field by field at the offsets that
// the format's own description gives, written out in the test as numbers, so
// that a layout wrong in the program and its own tables alike still shows.
#pragma once

#include <cstdint>
#include <string>

class GoldenBytes {
public:
    // `size` bytes of 0.
    explicit GoldenBytes(size_t size = 0) : data(size, '\0') {}

    // A little-endian number at `offset`; the bytes grow when it lies beyond them.
    GoldenBytes& u8(size_t offset, uint8_t value) { return put(offset, value, 1); }
    GoldenBytes& u16(size_t offset, uint16_t value) { return put(offset, value, 2); }
    GoldenBytes& u32(size_t offset, uint32_t value) { return put(offset, value, 4); }
    // `text` at `offset`, and a NUL behind it.
    GoldenBytes& text(size_t offset, const std::string& text)
    {
        return raw(offset, text + std::string(1, '\0'));
    }
    // `bytes` as they stand at `offset`.
    GoldenBytes& raw(size_t offset, const std::string& bytes)
    {
        if (data.size() < offset + bytes.size())
            data.resize(offset + bytes.size(), '\0');
        data.replace(offset, bytes.size(), bytes);
        return *this;
    }
    // `bytes` behind the last byte.
    GoldenBytes& append(const std::string& bytes)
    {
        data += bytes;
        return *this;
    }

    const std::string& bytes() const { return data; }
    size_t size() const { return data.size(); }

private:
    GoldenBytes& put(size_t offset, uint32_t value, size_t width)
    {
        std::string bytes;
        for (size_t i = 0; i < width; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        return raw(offset, bytes);
    }

    std::string data;
};

// The little-endian 16-bit number at `offset`; 0 past the end.
inline uint16_t u16At(const std::string& bytes, size_t offset)
{
    if (offset + 2 > bytes.size())
        return 0;
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                 static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// The NUL-terminated text at `offset`, at most `size` bytes.
inline std::string textAt(const std::string& bytes, size_t offset, size_t size)
{
    if (offset >= bytes.size())
        return "";
    std::string field = bytes.substr(offset, size);
    return field.substr(0, field.find('\0'));
}

// Where `got` first differs from `want`: "" when they are equal, else the
// offset and both bytes there (or the lengths), short enough to read in a
// failure of a comparison of whole files.
inline std::string byteDifference(const std::string& got, const std::string& want)
{
    auto hex = [](char c) {
        const char digits[] = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(c);
        return std::string("0x") + digits[b >> 4] + digits[b & 0xF];
    };
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i])
            return "offset " + std::to_string(i) + ": " + hex(got[i]) + " where " + hex(want[i]) +
                   " was expected";
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes where " + std::to_string(want.size()) +
               " were expected";
    return "";
}
