// The header of a stored message.
#include "msg/msg_header.h"

#include <cstring>

#include "address/address.h"
#include "base/bytes.h"
#include "base/product.h"
#include "base/text.h"
#include "clock/clock.h"
#include "base/msg_bits.h"

namespace {

// Fills the stored header for one recipient. chooseAka settles the index of the originating
// address, buildHeader takes that index with the configuration and options and fills a zeroed
// MsgHeader, and msgDateText writes the date into it. The subject stays empty until setSubject is
// called.
constexpr uint16_t ATTR_NEVER_FROM_DEFAULT = 0x0400;

}  // namespace

void MsgHeader::setSubject(const std::string& text)
{
    copyField(subject, sizeof subject, text);
}

char* msgDateText(uint32_t stampTime, char* buffer)
{
    // "05 Mar 24  14:03:27": every field has two digits (a day, an hour ...
    // never has more), so the text is put together without a format.
    LocalTimeFields f;
    splitLocalTime(stampTime, f);
    // Writes exactly two digits: 7 gives "07", and the `% 10` on the tens keeps a value above 99
    // to digits.
    auto two = [](char* at, unsigned value) {
        at[0] = static_cast<char>('0' + value / 10 % 10);
        at[1] = static_cast<char>('0' + value % 10);
    };
    std::memcpy(buffer, "00 Mmm 00  00:00:00", 19);
    two(buffer, f.day);
    std::memcpy(buffer + 3, MONTH_NAMES[f.month % 12], 3);
    two(buffer + 7, f.year % 100u);
    two(buffer + 11, f.hour);
    two(buffer + 14, f.minute);
    two(buffer + 17, f.second);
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
    // Fields not set below, such as `cost`, `replyTo` and the subject, must be stored as zeros.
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

    // Clearing comes after setting, so a bit in both masks ends up clear: default 0x0401, set
    // 0x0002 and reset 0x0001 give 0x0002. Bit 0x0400 is masked out of the default alone, so
    // `attrSet` can still bring it in.
    uint16_t attribute = static_cast<uint16_t>(
        ((config.defaultAttr() & ~ATTR_NEVER_FROM_DEFAULT) | (options.attrSet & 0xFFFF)) &
        ~(options.attrReset & 0xFFFF));
    // Added after the reset, so `attrReset` cannot clear it.
    attribute |= MSG_LOCAL;
    writeU16(header.attribute, attribute);
    return header;
}

namespace {

// The text of a fixed field up to its NUL, or all of it when it has none.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

}  // namespace

MsgHeaderFields readHeaderFields(const MsgHeader& header)
{
    MsgHeaderFields f;
    f.fromUserName = fieldText(header.fromUserName);
    f.toUserName = fieldText(header.toUserName);
    f.subject = fieldText(header.subject);
    f.dateTime = fieldText(header.dateTime);
    f.timesRead = readU16(header.timesRead);
    f.destNode = readU16(header.destNode);
    f.origNode = readU16(header.origNode);
    f.cost = readU16(header.cost);
    f.origNet = readU16(header.origNet);
    f.destNet = readU16(header.destNet);
    std::memcpy(f.fill.data(), header.fill, f.fill.size());
    f.replyTo = readU16(header.replyTo);
    f.attribute = readU16(header.attribute);
    f.nextReply = readU16(header.nextReply);
    return f;
}
