// The control lines of a message.
#include "msg/control_lines.h"

#include <cstdio>

#include "address/address.h"
#include "base/product.h"
#include "base/msg_bits.h"

namespace {

// A text of the configuration as far as it can go into a control line: up
// to its first control character, which would end the line or begin another.
std::string controlLineText(const std::string& text)
{
    size_t end = 0;
    // The cast keeps bytes from 0x80 up in the text: where char is signed they would compare as
    // negative and end it early. A text that begins with a control character comes back empty.
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
           text[end] != 0x7F)
        ++end;
    return text.substr(0, end);
}

// The MSGID line of address `akaIndex` up to its serial.
std::string msgidStartOf(const MailerConfig& config, unsigned akaIndex)
{
    NetAddress a = config.address(akaIndex);
    return "\x01MSGID: " + formatAddress(a) + domainSuffix(config, a.zone);
}

// Appends " %08lx\r" of `serial`.
void appendSerial(std::string& line, uint32_t serial)
{
    static constexpr char HEX[] = "0123456789abcdef";
    char text[10];
    text[0] = ' ';
    // Digits are filled from the right, the lowest four bits first, so leading zeros stay: 0x1A2B
    // becomes " 00001a2b" and CR. The array has no terminating NUL, hence the append by size.
    for (int i = 0; i < 8; ++i)
        text[8 - i] = HEX[(serial >> (4 * i)) & 0x0F];
    text[9] = '\r';
    line.append(text, sizeof text);
}

}  // namespace

std::string domainSuffix(const MailerConfig& config, uint16_t zone)
{
    for (size_t i = 0; i < CFG_DOMAIN_COUNT; ++i) {
        // A slot whose name is empty after the cut does not end the search, so a later slot of the
        // same zone can still supply the domain. Otherwise the first match wins.
        if (config.domainZone(i) == zone) {
            std::string name = controlLineText(config.domainName(i));
            if (!name.empty())
                return "@" + name;
        }
    }
    return std::string();
}

std::string msgidLine(const MailerConfig& config, unsigned akaIndex, uint32_t serial)
{
    std::string line = msgidStartOf(config, akaIndex);
    appendSerial(line, serial);
    return line;
}

std::string intlLine(const NetAddress& to, const NetAddress& from)
{
    // INTL carries no point numbers; the RecipientLines constructor adds those as FMPT and TOPT.
    char line[64];
    std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", to.zone, to.net, to.node,
                  from.zone, from.net, from.node);
    return line;
}

std::string buildControlLines(const MailerConfig& config, const MessageOptions& options,
                              unsigned akaIndex, const NetAddress& r, const std::string& tzutc,
                              uint32_t serial)
{
    return RecipientLines(config, options, akaIndex, r, tzutc).withSerial(serial);
}

std::string RecipientLines::withSerial(uint32_t serial) const
{
    std::string lines;
    // The 10 is what appendSerial adds: a space, eight digits and CR.
    lines.reserve(msgidStart.size() + 10 + rest.size());
    lines += msgidStart;
    appendSerial(lines, serial);
    lines += rest;
    return lines;
}

RecipientLines::RecipientLines(const MailerConfig& config, const MessageOptions& options,
                               unsigned akaIndex, const NetAddress& r, const std::string& tzutc)
    : msgidStart(msgidStartOf(config, akaIndex))
{
    NetAddress a = config.address(akaIndex);
    std::string& lines = rest;
    char line[64];
    // Without ForceIntl, INTL is left out only when both zones match and the sender is address 0;
    // address 3 writing within its own zone still gets one.
    if (options.addressing.has(Addressing::ForceIntl) || r.zone != a.zone || akaIndex != 0)
        lines += intlLine(r, a);
    if (a.point) {
        // The literal is split because F is a hex digit and would otherwise be read as part of the
        // \x01 escape; FLAGS below needs the same, TOPT does not.
        std::snprintf(line, sizeof line, "\x01" "FMPT %u\r", a.point);
        lines += line;
    }
    if (r.point) {
        std::snprintf(line, sizeof line, "\x01TOPT %u\r", r.point);
        lines += line;
    }
    if (options.attrSet & 0x00FF0000) {
        lines += "\x01" "FLAGS";
        // The words follow the order of FLAGS_ORDER, not that of the bits.
        for (uint32_t bit : FLAGS_ORDER)
            if (options.attrSet & bit) {
                lines += ' ';
                lines += flagWord(bit);
            }
        lines += '\r';
    }
    lines += "\x01PID: ";
    lines += PRODUCT_ID;
    lines += '\r';
    if (!tzutc.empty())
        lines += "\x01TZUTC: " + tzutc + "\r";
}
