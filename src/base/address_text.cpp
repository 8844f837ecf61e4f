// FidoNet addresses as text.
#include "base/address_text.h"

#include <cstdio>

// Turns FidoNet addresses into text and back. Reading has two routes. The lenient one is
// readAddress, which strips blanks and domain with addressPart, fills in missing parts with
// completeAddress and hands the result to parseAddress. The strict one, parseFullAddress, shares
// none of these helpers and has its own digit loop. Both routes refuse a zone or net of 0, and a
// failure carries the text as the caller gave it.
std::string formatAddress(uint16_t zone, uint16_t net, uint16_t node, uint16_t point)
{
    char text[48];
    int n = zone ? std::snprintf(text, sizeof text, "%u:%u/%u", zone, net, node)
                 : std::snprintf(text, sizeof text, "%u/%u", net, node);
    if (point)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%u", point);
    return text;
}

std::string formatAddress(const NetAddress& a)
{
    return formatAddress(a.zone, a.net, a.node, a.point);
}

// With a main address of 2:280/1, "17.5" has no slash and becomes "2:280/17.5", while "280/3"
// lacks only the zone and becomes "2:280/3". An empty text stays empty, and parseAddress later
// refuses it.
void completeAddress(std::string& text, const NetAddress& main)
{
    if (text.empty())
        return;
    if (text.size() > ADDRESS_TEXT_MAX) {
        text.clear();
        return;
    }
    // The main address goes in with point 0, since its own point would otherwise stand before the
    // given one: ".5" under 2:280/1.4 must give "2:280/1.5".
    if (text[0] == '.') {
        text = formatAddress(main.zone, main.net, main.node, 0) + text;
    } else {
        if (text.find('/') == std::string::npos)
            text = std::to_string(main.zone) + ":" + std::to_string(main.net) + "/" + text;
        if (text.find(':') == std::string::npos)
            text = std::to_string(main.zone) + ":" + text;
    }
    // Completion can push a text that passed the first test over the limit, so the length is
    // tested again.
    if (text.size() > ADDRESS_TEXT_MAX)
        text.clear();
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the digits of text[pos...] up to `stop` (or the end) as a number of
// 0 to 65535, moving `pos` past them and the stop; nothing for anything else.
// An empty run is allowed only when `emptyIsZero`.
std::optional<uint16_t> readPart(const std::string& text, size_t& pos, char stop,
                                 bool emptyIsZero)
{
    size_t start = pos;
    uint32_t value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
        if (value > 65535)
            return std::nullopt;
        ++pos;
    }
    if (pos == start && !emptyIsZero)
        return std::nullopt;
    if (stop != 0) {
        if (pos >= text.size() || text[pos] != stop)
            return std::nullopt;
        ++pos;
    }
    return static_cast<uint16_t>(value);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDomainChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '-' || c == '_';
}

}  // namespace

std::optional<std::string> addressPart(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    std::string part = text.substr(first, last - first);
    size_t at = part.find('@');
    if (at == std::string::npos)
        return part;
    if (at + 1 == part.size())
        return std::nullopt;
    for (size_t i = at + 1; i < part.size(); ++i)
        if (!isDomainChar(part[i]))
            return std::nullopt;
    part.erase(at);
    return part;
}

Result<NetAddress> parseAddress(const std::string& text)
{
    const Status notAnAddress(ST_INVALID_DATA, text);
    // The text is read in a copy of address size; a longer one is no address.
    std::optional<std::string> bare = addressPart(text);
    if (!bare || bare->size() > ADDRESS_TEXT_MAX)
        return notAnAddress;
    const std::string& part = *bare;
    NetAddress read;
    size_t pos = 0;
    std::optional<uint16_t> zone = readPart(part, pos, ':', false);
    std::optional<uint16_t> net = zone ? readPart(part, pos, '/', false) : std::nullopt;
    if (!net)
        return notAnAddress;
    read.zone = *zone;
    read.net = *net;
    // The node may be empty: "2:270/" is the net's host.
    size_t dot = part.find('.', pos);
    std::optional<uint16_t> node = readPart(part, pos, dot == std::string::npos ? 0 : '.', true);
    if (!node)
        return notAnAddress;
    read.node = *node;
    if (dot != std::string::npos) {
        std::optional<uint16_t> point = readPart(part, pos, 0, false);
        if (!point)
            return notAnAddress;
        read.point = *point;
    }
    if (pos != part.size() || read.zone == 0 || read.net == 0)
        return notAnAddress;
    return read;
}

Result<NetAddress> readAddress(const std::string& text, const NetAddress& main)
{
    std::optional<std::string> work = addressPart(text);
    if (!work)
        return Status(ST_INVALID_DATA, text);
    completeAddress(*work, main);
    if (Result<NetAddress> read = parseAddress(*work); read.ok())
        return read;
    return Status(ST_INVALID_DATA, text);
}

std::string fullAddressText(const NetAddress& a)
{
    std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                       std::to_string(a.node);
    if (a.point != 0)
        text += "." + std::to_string(a.point);
    return text;
}

Result<NetAddress> parseFullAddress(const std::string& text)
{
    // Exactly zone ':' net '/' node, optionally '.' point; decimal digits only.
    const Status notAnAddress(ST_INVALID_DATA, text);
    const char separators[] = {':', '/', '.'};
    unsigned long values[4] = {0, 0, 0, 0};
    size_t pos = 0;
    int part = 0;
    for (;;) {
        size_t start = pos;
        unsigned long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned long>(text[pos] - '0');
            if (value > 0xFFFF)
                return notAnAddress;
            ++pos;
        }
        // Every number needs a digit here, so "2:270/" fails, although parseAddress accepts it.
        if (pos == start)
            return notAnAddress;
        values[part] = value;
        if (pos == text.size())
            break;
        // The test for part 3 must come first, because `separators` has no fourth element.
        if (part == 3 || text[pos] != separators[part])
            return notAnAddress;
        ++pos;
        ++part;
    }
    // `part` is the index of the last number read: 2 without a point, 3 with one.
    if (part < 2 || values[0] == 0 || values[1] == 0)
        return notAnAddress;
    NetAddress address;
    address.zone = static_cast<uint16_t>(values[0]);
    address.net = static_cast<uint16_t>(values[1]);
    address.node = static_cast<uint16_t>(values[2]);
    address.point = static_cast<uint16_t>(values[3]);
    return address;
}
