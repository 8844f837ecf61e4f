// The message decoder of fxmsg on arbitrary file bytes, with the listing line
// and the full view it prints.
//
// Input: the message file; its first bytes (up to 12, to the first NUL) also
// serve as the file name shown in the listing.
//
// Checked: a file is whole exactly when it holds the 190-byte header and a
// NUL behind it, and damage is named exactly when it is not; the bytes after
// the closing NUL are counted; the body holds no NUL and no control line
// (no line of it starts with 0x01); the listing is one printable line; the
// view holds no control byte other than line ends and tabs, ends in a line
// end and is the same when made twice.
#include <string>

#include "fuzz_support.h"
#include "msg/msg_decode.h"
#include "msg/msg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string name = bytes.substr(0, 12);
    name = name.substr(0, name.find('\0'));

    DecodedMsg msg;
    Status decoded = decodeMessage(bytes, msg);
    bool whole = decoded.ok();
    const std::string& damage = decoded.item();
    size_t nul = size >= MSG_HEADER_SIZE ? bytes.find('\0', MSG_HEADER_SIZE) : std::string::npos;
    bool expectWhole = size >= MSG_HEADER_SIZE && nul != std::string::npos;
    fuzzCheck(whole == expectWhole, "a message is whole with its header and its NUL");
    fuzzCheck(whole || decoded.is(ST_INVALID_DATA), "damage is said as invalid data");
    fuzzCheck(whole ? damage.empty() : !damage.empty(),
              "damage is named exactly when there is some");
    fuzzCheck(msg.fileSize == size, "the file size is kept");
    fuzzCheck(msg.headerPresent == (size >= MSG_HEADER_SIZE),
              "the header is there when the bytes are");
    if (expectWhole)
        fuzzCheck(msg.trailingBytes == size - nul - 1, "the bytes after the NUL are counted");
    fuzzCheck(msg.body.find('\0') == std::string::npos, "the body holds no NUL");
    // The body's lines start at its beginning and behind each CR or CR LF.
    for (size_t at = 0; at < msg.body.size();) {
        fuzzCheck(msg.body[at] != '\x01', "no body line is a control line");
        size_t cr = msg.body.find('\r', at);
        if (cr == std::string::npos)
            break;
        at = cr + 1;
        if (at < msg.body.size() && msg.body[at] == '\n')
            ++at;
    }
    for (const MsgControlLine& line : msg.controlLines)
        fuzzCheck(line.raw.find('\r') == std::string::npos, "a control line ends at its CR");

    std::string listed = formatListLine(name, msg, damage);
    fuzzCheck(printableLine(listed), "the listing is one printable line");

    std::string view = formatShowView(msg, damage);
    fuzzCheck(!view.empty() && view.back() == '\n', "the view ends in a line end");
    for (unsigned char c : view)
        fuzzCheck(c >= 0x20 || c == '\n' || c == '\t', "the view holds no stray control byte");
    fuzzCheck(formatShowView(msg, damage) == view, "the view is the same when made twice");

    for (const std::string& word : msg.flags)
        fuzzCheck(!word.empty() && word.find_first_of(" \t") == std::string::npos,
                  "a FLAGS word is one word");
    attributeNames(msg.attribute);
    msgAddressText(msg.origin);
    msgAddressText(msg.destination);
    return 0;
}
