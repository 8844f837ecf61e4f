// Decoding of stored message files for display.
#include "msg/msg_decode.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "base/msg_bits.h"
#include "msg/msg_header.h"

namespace {

// The width of the labels in the message view.
constexpr int SHOW_LABEL_WIDTH = 14;

// A header text that fills its whole field is taken up to the field's end
// and noted, since the next field's bytes are not part of it.
void noteFilledField(const std::string& text, size_t size, const char* name,
                     std::vector<std::string>& notes)
{
    if (text.size() == size)
        notes.push_back(std::string(name) + " fills its " + std::to_string(size) +
                        " bytes without a NUL");
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

void skipBlanks(std::string_view text, size_t& pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
}

// Reads the parts of a control line's value from left to right.
struct ValueCursor {
    std::string_view text;
    size_t pos = 0;

    bool atEnd() const { return pos == text.size(); }
    void passBlanks() { skipBlanks(text, pos); }
    // Passes over `c`; false when another character, or none, stands there.
    bool take(char c)
    {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    }
    // 1 to 5 decimal digits with a value of at most 65535.
    std::optional<uint16_t> number()
    {
        uint32_t n = 0;
        size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            n = n * 10 + static_cast<uint32_t>(text[pos] - '0');
            if (n > 0xFFFF)
                return std::nullopt;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
        return static_cast<uint16_t>(n);
    }
    // "zone:net/node"; a point behind it is passed over, because points
    // travel in their own lines.
    std::optional<NetAddress> zoneNetNode()
    {
        NetAddress address;
        std::optional<uint16_t> zone = number();
        if (!zone || !take(':'))
            return std::nullopt;
        std::optional<uint16_t> net = number();
        if (!net || !take('/'))
            return std::nullopt;
        std::optional<uint16_t> node = number();
        if (!node)
            return std::nullopt;
        if (take('.') && !number())
            return std::nullopt;
        address.zone = *zone;
        address.net = *net;
        address.node = *node;
        return address;
    }
};

struct IntlAddresses {
    NetAddress dest;
    NetAddress orig;
};

// The value of an INTL line: the destination, then the origin.
std::optional<IntlAddresses> readIntl(std::string_view value)
{
    ValueCursor at{value};
    std::optional<NetAddress> dest = at.zoneNetNode();
    if (!dest)
        return std::nullopt;
    size_t before = at.pos;
    at.passBlanks();
    if (at.pos == before)
        return std::nullopt;
    std::optional<NetAddress> orig = at.zoneNetNode();
    if (!orig)
        return std::nullopt;
    at.passBlanks();
    if (!at.atEnd())
        return std::nullopt;
    return IntlAddresses{*dest, *orig};
}

// The value of an FMPT or TOPT line: one number.
std::optional<uint16_t> readPoint(std::string_view value)
{
    ValueCursor at{value};
    std::optional<uint16_t> point = at.number();
    at.passBlanks();
    if (!point || !at.atEnd())
        return std::nullopt;
    return point;
}

// The zone of a MSGID's address: the digits before its colon.
std::optional<uint16_t> readMsgidZone(std::string_view value)
{
    ValueCursor at{value};
    std::optional<uint16_t> zone = at.number();
    if (!zone || !at.take(':'))
        return std::nullopt;
    return zone;
}

MsgControlLine splitControlLine(std::string_view raw)
{
    MsgControlLine line;
    line.raw = std::string(raw);
    size_t pos = 0;
    // `raw` comes without its 0x01 and line end. The keyword ends at the first colon or blank, so
    // both "PID: x" and "INTL 2:280/464 1:120/5" split properly, and later colons stay in the
    // value.
    while (pos < raw.size() && raw[pos] != ':' && !isBlank(raw[pos]))
        ++pos;
    line.keyword = std::string(raw.substr(0, pos));
    // At most one colon is dropped, then the blanks. A line with a keyword alone gets an empty
    // value.
    if (pos < raw.size() && raw[pos] == ':')
        ++pos;
    skipBlanks(raw, pos);
    line.value = std::string(raw.substr(pos));
    return line;
}

void addFlagWords(std::string_view value, std::vector<std::string>& flags)
{
    size_t pos = 0;
    while (true) {
        // Skipping blanks before testing for the end means that repeated or trailing blanks yield
        // no empty words. Words are appended, so several FLAGS lines add up in `flags`.
        skipBlanks(value, pos);
        if (pos >= value.size())
            return;
        size_t start = pos;
        while (pos < value.size() && !isBlank(value[pos]))
            ++pos;
        flags.emplace_back(value.substr(start, pos - start));
    }
}

// Splits the message text into control lines and body. A line ends at a CR,
// or at a CR LF; a line that begins with 0x01 is a control line wherever it
// stands, and one cut off by the end of the text still counts.
void splitText(std::string_view text, DecodedMsg& out)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t cr = text.find('\r', pos);
        // contentEnd excludes the line end and lineEnd includes it. Without a CR both are the end
        // of the text. lineEnd is always beyond `pos`, so the loop advances even over an empty
        // line.
        size_t contentEnd = cr == std::string_view::npos ? text.size() : cr;
        size_t lineEnd = contentEnd;
        if (cr != std::string_view::npos) {
            lineEnd = cr + 1;
            if (lineEnd < text.size() && text[lineEnd] == '\n')
                ++lineEnd;
        }
        // Control lines lose their 0x01 and line end, while body lines keep theirs for bodyLines
        // to convert. "\x01PID: x\r\nHi\r" gives the control line "PID: x" and the body "Hi\r". An
        // LF without a CR before it starts no new line.
        if (text[pos] == '\x01')
            out.controlLines.push_back(splitControlLine(text.substr(pos + 1, contentEnd - pos - 1)));
        else
            out.body.append(text.substr(pos, lineEnd - pos));
        pos = lineEnd;
    }
}

// Works out the 4D addresses. An INTL line gives both zones, nets and nodes;
// without it the origin's zone can only come from the MSGID's address and the
// destination's zone is not in the message.
void deriveAddresses(DecodedMsg& out)
{
    const MsgControlLine* intl = nullptr;
    const MsgControlLine* fmpt = nullptr;
    const MsgControlLine* topt = nullptr;
    const MsgControlLine* msgid = nullptr;
    for (const MsgControlLine& line : out.controlLines) {
        if (line.keyword == "INTL" && !intl)
            intl = &line;
        else if (line.keyword == "FMPT" && !fmpt)
            fmpt = &line;
        else if (line.keyword == "TOPT" && !topt)
            topt = &line;
        else if (line.keyword == "MSGID" && !msgid)
            msgid = &line;
        else if (line.keyword == "FLAGS")
            addFlagWords(line.value, out.flags);
    }

    out.origin = MsgAddress{};
    out.destination = MsgAddress{};
    out.origin.address.net = out.origNet;
    out.origin.address.node = out.origNode;
    out.destination.address.net = out.destNet;
    out.destination.address.node = out.destNode;

    std::optional<IntlAddresses> both = intl ? readIntl(intl->value) : std::nullopt;
    if (both) {
        out.destination.address = both->dest;
        out.destination.zoneKnown = true;
        out.origin.address = both->orig;
        out.origin.zoneKnown = true;
    } else {
        if (intl)
            out.notes.push_back("INTL line not understood");
        std::optional<uint16_t> zone = msgid ? readMsgidZone(msgid->value) : std::nullopt;
        if (zone) {
            out.origin.address.zone = *zone;
            out.origin.zoneKnown = true;
        }
    }
    if (std::optional<uint16_t> point = fmpt ? readPoint(fmpt->value) : std::nullopt)
        out.origin.address.point = *point;
    else if (fmpt)
        out.notes.push_back("FMPT line not understood");
    if (std::optional<uint16_t> point = topt ? readPoint(topt->value) : std::nullopt)
        out.destination.address.point = *point;
    else if (topt)
        out.notes.push_back("TOPT line not understood");
}

void addField(std::string& view, const char* label, const std::string& value)
{
    view += label;
    if (!value.empty()) {
        // A label must not be longer than SHOW_LABEL_WIDTH: the subtraction is unsigned and would
        // wrap to a huge count. "control lines" has 13 characters and leaves one blank. An empty
        // value leaves the label without trailing blanks.
        view.append(static_cast<size_t>(SHOW_LABEL_WIDTH) - std::string_view(label).size(), ' ');
        view += value;
    }
    view += '\n';
}

// The body with its line ends as line breaks and its control bytes visible.
std::string bodyLines(std::string_view body)
{
    std::string lines;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') {
            lines += '\n';
            // The LF of a CR LF pair is passed over, so the pair gives one line break. An LF on
            // its own goes through visibleText and shows as ^J.
            if (i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
        } else if (body[i] == '\t') {
            lines += '\t';
        } else {
            lines += visibleText(body.substr(i, 1));
        }
    }
    // Ends an unfinished last line, so that the view ends with a line break; an empty body stays
    // empty.
    if (!lines.empty() && lines.back() != '\n')
        lines += '\n';
    return lines;
}

std::string hexBytes(const std::array<uint8_t, 8>& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        if (!text.empty())
            text += ' ';
        text += digits;
    }
    return text;
}

}  // namespace

Status decodeMessage(const std::string& bytes, DecodedMsg& out)
{
    out = DecodedMsg{};
    out.fileSize = bytes.size();
    if (bytes.size() < MSG_HEADER_SIZE)
        return Status(ST_INVALID_DATA,
                      std::to_string(bytes.size()) + " bytes, shorter than the 190-byte header");

    out.headerPresent = true;
    // The header is read through its own stored layout.
    MsgHeader header;
    std::memcpy(&header, bytes.data(), MSG_HEADER_SIZE);
    static_cast<MsgHeaderFields&>(out) = readHeaderFields(header);
    noteFilledField(out.fromUserName, sizeof header.fromUserName, "fromUserName", out.notes);
    noteFilledField(out.toUserName, sizeof header.toUserName, "toUserName", out.notes);
    noteFilledField(out.subject, sizeof header.subject, "subject", out.notes);
    noteFilledField(out.dateTime, sizeof header.dateTime, "dateTime", out.notes);

    std::string_view text(bytes);
    text.remove_prefix(MSG_HEADER_SIZE);
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        out.textClosed = true;
        out.trailingBytes = text.size() - nul - 1;
        text = text.substr(0, nul);
    }
    splitText(text, out);
    deriveAddresses(out);
    if (out.trailingBytes)
        out.notes.push_back(std::to_string(out.trailingBytes) + " bytes follow the closing NUL");

    if (!out.textClosed)
        return Status(ST_INVALID_DATA, "no NUL ends the message text");
    return Status::success();
}

std::string attributeNames(uint16_t attribute)
{
    std::string names;
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i) {
        const MsgBit& b = MSG_BITS[i];
        // `attribute` has 16 bits, so a row whose bit lies above them never matches; such flags
        // are shown from the words of the FLAGS lines instead.
        if (b.shortName == nullptr || !(attribute & b.bit))
            continue;
        if (!names.empty())
            names += ' ';
        names += b.shortName;
    }
    return names;
}

std::string visibleText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            shown += '^';
            // Adding 0x40 gives the caret letter: 0x01 becomes ^A and 0x0D becomes ^M. Bytes from
            // 0x80 up stay as they are, and so does a '^' in the text, so the result cannot be
            // converted back reliably.
            shown += static_cast<char>(b + 0x40);
        } else if (b == 0x7F) {
            shown += "^?";
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string msgAddressText(const MsgAddress& address)
{
    const NetAddress& a = address.address;
    std::string text;
    // An unknown zone is left out rather than shown as a number: 5020/1042 instead of 2:5020/1042.
    // A point of 0 is left out as well.
    if (address.zoneKnown)
        text = std::to_string(a.zone) + ":";
    text += std::to_string(a.net) + "/" + std::to_string(a.node);
    if (a.point)
        text += "." + std::to_string(a.point);
    return text;
}

std::string formatListLine(const std::string& name, const DecodedMsg& msg,
                           const std::string& damage)
{
    std::string line = visibleText(name) + "  ";
    // For a damaged message the description replaces all the fields, even those that could be
    // decoded; formatShowView shows both.
    if (!damage.empty())
        return line + "damaged: " + damage;
    std::string bits = attributeNames(msg.attribute);
    for (const std::string& word : msg.flags) {
        if (!bits.empty())
            bits += ' ';
        bits += word;
    }
    // A dash keeps the column from being empty when neither attribute names nor FLAGS words exist.
    // The words come from the message text, so they pass through visibleText.
    line += bits.empty() ? std::string("-") : visibleText(bits);
    line += "  " + visibleText(msg.fromUserName) + " -> " + visibleText(msg.toUserName);
    line += "  " + msgAddressText(msg.origin) + " -> " + msgAddressText(msg.destination);
    line += "  \"" + visibleText(msg.subject) + "\"";
    line += "  " + visibleText(msg.dateTime);
    return line;
}

std::string formatShowView(const DecodedMsg& msg, const std::string& damage)
{
    std::string view;
    if (!damage.empty())
        view += "damaged: " + damage + "\n";
    // Without a complete header nothing was decoded, so the view holds the damage line at most.
    if (!msg.headerPresent)
        return view;

    // Room for "0x", four digits and the NUL, 7 in all; a 16-bit value never needs more digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04x", msg.attribute);
    std::string attribute = hex;
    if (msg.attribute)
        attribute += " " + attributeNames(msg.attribute);

    addField(view, "fromUserName", visibleText(msg.fromUserName));
    addField(view, "toUserName", visibleText(msg.toUserName));
    addField(view, "subject", visibleText(msg.subject));
    addField(view, "dateTime", visibleText(msg.dateTime));
    addField(view, "timesRead", std::to_string(msg.timesRead));
    addField(view, "destNode", std::to_string(msg.destNode));
    addField(view, "origNode", std::to_string(msg.origNode));
    addField(view, "cost", std::to_string(msg.cost));
    addField(view, "origNet", std::to_string(msg.origNet));
    addField(view, "destNet", std::to_string(msg.destNet));
    addField(view, "fill", hexBytes(msg.fill));
    addField(view, "replyTo", std::to_string(msg.replyTo));
    addField(view, "attribute", attribute);
    addField(view, "nextReply", std::to_string(msg.nextReply));
    // These are the addresses worked out by deriveAddresses, so they can differ from the stored
    // net and node fields above when an INTL line was read.
    addField(view, "origin", msgAddressText(msg.origin));
    addField(view, "destination", msgAddressText(msg.destination));

    addField(view, "control lines", std::to_string(msg.controlLines.size()));
    // `raw` has lost its leading 0x01, so "^A" is put back in the form visibleText would give it.
    for (const MsgControlLine& line : msg.controlLines)
        view += "  ^A" + visibleText(line.raw) + "\n";
    std::string words;
    for (const std::string& word : msg.flags)
        words += (words.empty() ? "" : " ") + visibleText(word);
    if (!words.empty())
        addField(view, "FLAGS", words);
    for (const std::string& note : msg.notes)
        addField(view, "note", note);

    // Counts the body bytes as stored, CR and LF included and control lines excluded, so it can
    // differ from the length of the text printed below.
    addField(view, "text", std::to_string(msg.body.size()) + " bytes");
    view += bodyLines(msg.body);
    return view;
}
