// Decoding of stored message files for display: the 190-byte header, the
// control lines and the body text, with the 4D addresses they give. The
// decoder trusts nothing in the file: every read is bounded by the bytes it
// was handed, and damage is described rather than hidden.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/net_address.h"
#include "base/status.h"
#include "msg/msg_header.h"

// One control line: the text between the 0x01 and its CR. `keyword` is the
// first word (up to a blank or a colon), `value` what follows it once the
// colon and the blanks behind the keyword are skipped.
struct MsgControlLine {
    std::string raw;
    std::string keyword;
    std::string value;
};

// An address as far as the message tells it. Without an INTL line a
// destination's zone is not in the message at all; `zoneKnown` says so.
struct MsgAddress {
    NetAddress address;
    bool zoneKnown = false;
};

// A decoded message: the header's fields (texts bounded by their fields),
// then what the text holds.
struct DecodedMsg : MsgHeaderFields {
    size_t fileSize = 0;

    bool headerPresent = false;  // the file holds all 190 header bytes

    // Control lines in file order, wherever they begin a line of the text.
    std::vector<MsgControlLine> controlLines;
    // The words of every FLAGS line, in order.
    std::vector<std::string> flags;
    // The text without its control lines, line ends included.
    std::string body;
    // A NUL ended the message text; bytes after it are counted.
    bool textClosed = false;
    size_t trailingBytes = 0;

    MsgAddress origin;
    MsgAddress destination;

    // Oddities that do not make the message unusable: a header text that
    // fills its field without a NUL, a control line that could not be read.
    std::vector<std::string> notes;
};

// Decodes the bytes of a stored message file into `out` (reset first), as far
// as they go. Succeeds for a whole message; for a damaged one (shorter than the
// header, or no NUL ends the text) gives ST_INVALID_DATA with the reason as
// its item, and `out` holds what could be read. Reports nothing.
Status decodeMessage(const std::string& bytes, DecodedMsg& out);

// The short names of the attribute bits that are set, in bit order, separated
// by blanks ("Pvt K/S Loc"); empty when none is set.
std::string attributeNames(uint16_t attribute);

// `text` with every control byte made visible: 0x01 to 0x1F as ^A to ^_ and
// 0x7F as ^?. Other bytes stay as they are.
std::string visibleText(std::string_view text);

// "zone:net/node[.point]", or "net/node[.point]" when the zone is unknown.
std::string msgAddressText(const MsgAddress& address);

// One line of a listing, without a line end: the message's name, its
// attributes and FLAGS words, from and to, origin and destination, subject
// and date; for a damaged message (non-empty `damage`) the name and the reason.
std::string formatListLine(const std::string& name, const DecodedMsg& msg,
                           const std::string& damage);

// The full view of one message, ending in a line end: the damage if any, the
// header field by field, the addresses, every control line with 0x01 shown as
// ^A, the FLAGS words, notes, and the body with CR shown as a line break.
std::string formatShowView(const DecodedMsg& msg, const std::string& damage);
