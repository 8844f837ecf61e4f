// The control lines at the start of every message text: MSGID, INTL, FMPT,
// TOPT, FLAGS, PID and TZUTC, each 0x01, keyword, data and CR.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* PRODUCT_ID = "Ferrox-OS2 3";

// All control lines of one message from address `akaIndex` to recipient
// `recipientIndex`; advances the MSGID serial.
std::string buildControlLines(unsigned akaIndex, unsigned recipientIndex);
// The MSGID line for address `akaIndex`; advances the MSGID serial.
std::string msgidLine(unsigned akaIndex);
// "@domain" of a zone, or empty.
std::string domainSuffix(uint16_t zone);
