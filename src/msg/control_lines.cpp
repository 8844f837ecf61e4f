// The control lines of a message.
#include "msg/control_lines.h"

#include <cstdio>

#include "address/address.h"
#include "base/product.h"
#include "msg/msg_bits.h"

namespace {

// A text of the configuration as far as it can go into a control line: up
// to its first control character, which would end the line or begin another.
std::string controlLineText(const std::string& text)
{
    size_t end = 0;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
           text[end] != 0x7F)
        ++end;
    return text.substr(0, end);
}

}  // namespace

std::string domainSuffix(const MailerConfig& config, uint16_t zone)
{
    for (size_t i = 0; i < CFG_DOMAIN_COUNT; ++i) {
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
    NetAddress a = config.address(akaIndex);
    char number[16];
    std::snprintf(number, sizeof number, " %08lx\r", static_cast<unsigned long>(serial));
    return "\x01MSGID: " + formatAddress(a) + domainSuffix(config, a.zone) + number;
}

std::string buildControlLines(const MailerConfig& config, const MessageOptions& options,
                              unsigned akaIndex, const NetAddress& r, const std::string& tzutc,
                              uint32_t serial)
{
    NetAddress a = config.address(akaIndex);
    std::string lines = msgidLine(config, akaIndex, serial);
    char line[64];
    if (options.addressing.has(Addressing::ForceIntl) || r.zone != a.zone || akaIndex != 0) {
        std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", r.zone, r.net, r.node,
                      a.zone, a.net, a.node);
        lines += line;
    }
    if (a.point) {
        std::snprintf(line, sizeof line, "\x01" "FMPT %u\r", a.point);
        lines += line;
    }
    if (r.point) {
        std::snprintf(line, sizeof line, "\x01TOPT %u\r", r.point);
        lines += line;
    }
    if (options.attrSet & 0x00FF0000) {
        lines += "\x01" "FLAGS";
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
    return lines;
}
