// The control lines at the start of every message text: MSGID, INTL, FMPT,
// TOPT, FLAGS, PID and TZUTC, each 0x01, keyword, data and CR.
#pragma once

#include <cstdint>
#include <string>

#include "base/net_address.h"
#include "config/config.h"
#include "msg/msg_options.h"

// The control lines of the messages from address `akaIndex` to one
// recipient: all but the MSGID serial are the same for each of them, so
// they are put together once.
class RecipientLines {
public:
    RecipientLines(const MailerConfig& config, const MessageOptions& options, unsigned akaIndex,
                   const NetAddress& recipient, const std::string& tzutc);
    // The lines of one message with the MSGID serial `serial`, as
    // buildControlLines gives them.
    std::string withSerial(uint32_t serial) const;

private:
    std::string msgidStart;  // the MSGID line up to its serial
    std::string rest;        // the lines after the MSGID line
};

// All control lines of one message from address `akaIndex` to `recipient`,
// with the MSGID serial `serial` and a TZUTC line when `tzutc` is not empty.
std::string buildControlLines(const MailerConfig& config, const MessageOptions& options,
                              unsigned akaIndex, const NetAddress& recipient,
                              const std::string& tzutc, uint32_t serial);
// The INTL line of a message to `to` from `from`, the destination first:
// 0x01, "INTL zone:net/node zone:net/node" and CR; points are not written.
std::string intlLine(const NetAddress& to, const NetAddress& from);
// The MSGID line for address `akaIndex` with the serial `serial`.
std::string msgidLine(const MailerConfig& config, unsigned akaIndex, uint32_t serial);
// "@domain" of a zone, or empty. The name is taken up to its first control
// character.
std::string domainSuffix(const MailerConfig& config, uint16_t zone);
