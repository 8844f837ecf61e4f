// The bytes of a stored message header as a test expects them, built field
// by field from the stored layout rather than from the program's own struct.
#pragma once

#include <cstdint>
#include <string>

struct ExpectedHeader {
    std::string from = "Ferrox 3.00 (OS/2)";
    std::string to = "SysOp";
    std::string subject;
    std::string date;
    uint16_t timesRead = 0;
    uint16_t destNode = 5;
    uint16_t origNode = 17;
    uint16_t cost = 0;
    uint16_t origNet = 270;
    uint16_t destNet = 270;
    std::string fill = std::string(8, '\0');
    uint16_t replyTo = 0;
    uint16_t attribute = 0x0181;
    uint16_t nextReply = 0;
};

// The 190 bytes: from, to, subject, date, times read, destination node,
// origin node, cost, origin net, destination net, 8 fill bytes, reply to,
// attribute, next reply. Texts are cut so that their NUL fits; with
// `textsMayFillFields` a text may fill its whole field (a damaged header).
std::string expectedHeaderBytes(const ExpectedHeader& header, bool textsMayFillFields = false);
