// The header of a stored message.
#include "msg/msg_header.h"

#include <cstdio>
#include <cstring>

#include "address/address.h"
#include "base/bytes.h"
#include "base/product.h"
#include "base/text.h"
#include "log/clock.h"
#include "msg/msg_bits.h"

namespace {

constexpr uint16_t ATTR_NEVER_FROM_DEFAULT = 0x0400;

}  // namespace

void MsgHeader::setSubject(const std::string& text)
{
    copyField(subject, sizeof subject, text);
}

char* msgDateText(uint32_t stampTime, char* buffer)
{
    LocalTimeFields f;
    splitLocalTime(stampTime, f);
    char text[64];
    std::snprintf(text, sizeof text, "%02u %3s %02u  %02u:%02u:%02u", f.day,
                  MONTH_NAMES[f.month % 12], f.year % 100u, f.hour, f.minute, f.second);
    std::memcpy(buffer, text, 19);
    buffer[19] = 0;
    return buffer;
}

unsigned chooseAka(const MailerConfig& config, const MessageOptions& options,
                   const NetAddress& destination)
{
    return options.originAka != 0 ? options.originAka
                                  : matchAka(config, destination.zone, destination.net);
}

MsgHeader buildHeader(const MailerConfig& config, const MessageOptions& options,
                      const Recipient& recipient, unsigned akaIndex, uint32_t stampTime)
{
    MsgHeader header;
    std::memset(&header, 0, sizeof header);
    std::string from = PRODUCT_NAME;
    if (options.userIndex != 0 && !config.userName(options.userIndex).empty())
        from = config.userName(options.userIndex);
    copyField(header.fromUserName, sizeof header.fromUserName, from);
    copyField(header.toUserName, sizeof header.toUserName, recipient.name);
    msgDateText(stampTime, header.dateTime);

    NetAddress a = config.address(akaIndex);
    writeU16(header.origNet, a.net);
    writeU16(header.origNode, a.node);
    writeU16(header.destNet, recipient.address.net);
    writeU16(header.destNode, recipient.address.node);

    uint16_t attribute = static_cast<uint16_t>(
        ((config.defaultAttr() & ~ATTR_NEVER_FROM_DEFAULT) | (options.attrSet & 0xFFFF)) &
        ~(options.attrReset & 0xFFFF));
    attribute |= MSG_LOCAL;
    writeU16(header.attribute, attribute);
    return header;
}
