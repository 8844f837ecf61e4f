// Expected header bytes for the tests.
#include "support/expected_header.h"

namespace {

// Without `mayFill` the text is cut to `size - 1` bytes, so the padding leaves at least one NUL:
// ten letters in a field of 8 give seven and a NUL.
void putText(std::string& out, const std::string& text, size_t size, bool mayFill)
{
    std::string field = text.substr(0, mayFill ? size : size - 1);
    field.resize(size, '\0');
    out += field;
}

// Low byte first whatever the host's order: 0x0181 becomes 0x81, 0x01.
void putWord(std::string& out, uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

}  // namespace

std::string expectedHeaderBytes(const ExpectedHeader& h, bool textsMayFillFields)
{
    std::string out;
    putText(out, h.from, 36, textsMayFillFields);
    putText(out, h.to, 36, textsMayFillFields);
    putText(out, h.subject, 72, textsMayFillFields);
    putText(out, h.date, 20, textsMayFillFields);
    putWord(out, h.timesRead);
    putWord(out, h.destNode);
    putWord(out, h.origNode);
    putWord(out, h.cost);
    putWord(out, h.origNet);
    putWord(out, h.destNet);
    // Raw bytes, not a text, so the eighth one is kept.
    putText(out, h.fill, 8, true);
    putWord(out, h.replyTo);
    putWord(out, h.attribute);
    putWord(out, h.nextReply);
    return out;
}
