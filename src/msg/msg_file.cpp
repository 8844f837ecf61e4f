// Stored message files.
#include "msg/msg_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "address/address.h"
#include "cmdline/run_options.h"
#include "config/config.h"
#include "log/clock.h"
#include "log/report.h"
#include "msg/control_lines.h"
#include "msg/msg_bits.h"
#include "msg/msg_text.h"
#include "run/globals.h"
#include "platform/interrupts.h"
#include "run/helpers.h"

namespace {

constexpr size_t OS_ERROR_TEXT_MAX = 383;
constexpr const char* SHORT_WRITE_TEXT = "Write incomplete";
constexpr uint16_t ATTR_NEVER_FROM_DEFAULT = 0x0400;

void copyField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
}

// The number a message file name starts with: blanks and one '+' before the
// digits are passed over; a name without leading digits (a '-' included)
// counts as 0. A number too large for 32 bits counts as the largest.
uint32_t leadingNumber(const std::string& name)
{
    size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        ++i;
    if (i < name.size() && name[i] == '+')
        ++i;
    uint64_t value = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(name[i] - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

int writeAll(FileHandle file, const void* data, size_t size)
{
    size_t written = 0;
    int rc = os().write(file, data, size, written);
    if (rc == 0 && written != size)
        return -1;  // a short write has no code of its own
    return rc;
}

}  // namespace

void putU16(unsigned char* field, uint16_t value)
{
    field[0] = static_cast<unsigned char>(value & 0xFF);
    field[1] = static_cast<unsigned char>(value >> 8);
}

void MsgHeader::setSubject(const std::string& text)
{
    copyField(subject, sizeof subject, text);
}

uint32_t highestMsgNumber()
{
    std::string pattern = config.netmailPath() + "*.MSG";
    DirSearch search;
    DirEntry entry;
    uint32_t highest = 0;
    unsigned attributes = PF_ATTR_READONLY | PF_ATTR_HIDDEN | PF_ATTR_SYSTEM | PF_ATTR_ARCHIVED |
                          PF_SEARCH_NAMES_ONLY;
    for (int rc = os().findFirst(pattern, attributes, search, entry); rc == 0;
         rc = os().findNext(search, entry)) {
        uint32_t n = leadingNumber(entry.name);
        if (n > highest)
            highest = n;
    }
    os().findClose(search);
    return highest;
}

char* msgDateText(char* buffer)
{
    runOptions.stampTime = localTimeNow();
    if (buffer) {
        LocalTimeFields f;
        splitLocalTime(runOptions.stampTime, f);
        char text[64];
        std::snprintf(text, sizeof text, "%02u %3s %02u  %02u:%02u:%02u", f.day,
                      MONTH_NAMES[f.month % 12], f.year % 100u, f.hour, f.minute, f.second);
        std::memcpy(buffer, text, 19);
        buffer[19] = 0;
    }
    return buffer;
}

void buildHeader(MsgHeader& header, unsigned index, unsigned& akaIndex)
{
    const RunOptions& o = runOptions;
    const Recipient& r = o.recipients[index];
    std::memset(&header, 0, sizeof header);
    std::string from = PRODUCT_NAME;
    if (o.userIndex != 0 && !config.userName(o.userIndex).empty())
        from = config.userName(o.userIndex);
    copyField(header.fromUserName, sizeof header.fromUserName, from);
    copyField(header.toUserName, sizeof header.toUserName, r.name);
    msgDateText(header.dateTime);

    akaIndex = o.originAka != 0 ? o.originAka : matchAka(r.address.zone, r.address.net);
    NetAddress a = config.address(akaIndex);
    putU16(header.origNet, a.net);
    putU16(header.origNode, a.node);
    putU16(header.destNet, r.address.net);
    putU16(header.destNode, r.address.node);

    uint16_t attribute = static_cast<uint16_t>(
        ((config.defaultAttr() & ~ATTR_NEVER_FROM_DEFAULT) | (o.attrSet & 0xFFFF)) &
        ~(o.attrReset & 0xFFFF));
    attribute |= MSG_LOCAL;
    putU16(header.attribute, attribute);

    if (o.command == CMD_TEXT)
        header.setSubject(o.textArg);
}

std::string osErrorText(const std::string& name, int code)
{
    std::string text = os().errorText(code);
    return cutText(name + " --> " + text, OS_ERROR_TEXT_MAX);
}

FileHandle createMsgFile(std::string& path)
{
    for (;;) {
        path = config.netmailPath() + std::to_string(runOptions.msgNumber) + ".MSG";
        FileHandle file = NO_FILE;
        int rc = os().createNew(path, file);
        if (rc == 0)
            return file;
        if (rc != EEXIST || runOptions.msgNumber == UINT32_MAX) {
            report('?', 1, "%s", osErrorText(path, rc).c_str());
            return NO_FILE;
        }
        ++runOptions.msgNumber;
    }
}

namespace {

// Gives the whole message file its name: the number in `path`, or the next
// free one when another program took that number meanwhile. 0 once the file
// bears its name; any other code means that it is gone.
int publishMsgFile(FileHandle file, std::string& path)
{
    for (;;) {
        int rc = os().publishNew(file, path);
        if (rc != EEXIST)
            return rc;
        if (runOptions.msgNumber == UINT32_MAX) {
            os().discardNew(file);
            return rc;
        }
        ++runOptions.msgNumber;
        path = config.netmailPath() + std::to_string(runOptions.msgNumber) + ".MSG";
    }
}

}  // namespace

int writeMessage(const MsgHeader& header, unsigned akaIndex, unsigned recipientIndex,
                 const std::string& textFile, WriteFailureForm form, std::string& msgPath)
{
    // After an interrupt no new message is begun.
    if (pendingInterrupt() != 0)
        return 0;
    std::string lines = buildControlLines(akaIndex, recipientIndex);
    ++runOptions.msgNumber;
    FileHandle file = createMsgFile(msgPath);
    if (file == NO_FILE)
        return 0;

    int rc = writeAll(file, &header, sizeof header);
    if (rc == 0)
        rc = writeAll(file, lines.data(), lines.size());
    bool textFailed = false;
    if (rc == 0 && !textFile.empty() && !appendMsgText(file, textFile, msgPath))
        textFailed = true;
    if (rc == 0 && !textFailed) {
        const char nul = 0;
        rc = writeAll(file, &nul, 1);
    }
    // The message gets its name only now that it is whole; a failed one is
    // dropped without a name, so no other file is ever touched.
    if (rc == 0 && !textFailed) {
        rc = publishMsgFile(file, msgPath);
        if (rc == 0)
            return 1;
    } else {
        os().discardNew(file);
    }

    // A write that an interrupt cut short is no failure of the message.
    if (!textFailed && !(rc == EINTR && pendingInterrupt() != 0)) {
        // A short write comes back without a code; the text for code 0 would
        // read "Success", so it is named for what happened.
        std::string text = rc < 0 ? cutText(msgPath + " --> " + SHORT_WRITE_TEXT, OS_ERROR_TEXT_MAX)
                                  : osErrorText(msgPath, rc);
        report('?', 1, form == WriteFailureForm::Indented ? "    %s" : "%s", text.c_str());
    }
    return 0;
}
