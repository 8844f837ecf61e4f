// The control lines of a message.
#include "msg/control_lines.h"

#include <cstdio>

#include "address/address.h"
#include "cmdline/run_options.h"
#include "config/config.h"
#include "log/clock.h"
#include "msg/msg_bits.h"
#include "run/globals.h"

std::string domainSuffix(uint16_t zone)
{
    for (size_t i = 0; i < CFG_DOMAIN_COUNT; ++i) {
        if (config.domainZone(i) == zone) {
            std::string name = config.domainName(i);
            if (!name.empty())
                return "@" + name;
        }
    }
    return std::string();
}

std::string msgidLine(unsigned akaIndex)
{
    NetAddress a = config.address(akaIndex);
    LocalTimeFields f;
    splitLocalTime(runOptions.stampTime, f);
    // The day of the year in the upper 9 bits, the running counter below.
    uint32_t serial = (static_cast<uint32_t>(f.yearDay + 1) << 23) | runOptions.msgidSerial;
    char number[16];
    std::snprintf(number, sizeof number, " %08lx\r", static_cast<unsigned long>(serial));
    ++runOptions.msgidSerial;
    return "\x01MSGID: " + formatAddress(a) + domainSuffix(a.zone) + number;
}

std::string buildControlLines(unsigned akaIndex, unsigned recipientIndex)
{
    const RunOptions& o = runOptions;
    NetAddress a = config.address(akaIndex);
    NetAddress r = o.recipients[recipientIndex].address;
    std::string lines = msgidLine(akaIndex);
    char line[64];
    if ((o.addressing & ForceIntl) || r.zone != a.zone || akaIndex != 0) {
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
    if (o.attrSet & 0x00FF0000) {
        lines += "\x01" "FLAGS";
        for (uint32_t bit : FLAGS_ORDER)
            if (o.attrSet & bit) {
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
