// What a netmail carries on its way through other systems: the attribute
// bits that a packet keeps (FTS-0001 zeroes the rest before packing) and the
// Via line that each system handling the message adds (FTS-4009).
#pragma once

#include <cstdint>
#include <string>

#include "base/msg_bits.h"
#include "base/net_address.h"

// The attribute bits FTS-0001 does not zero before packing: Private, Crash,
// File attached, bit 10 (unused), Return receipt request, Is return receipt
// and Audit request. Kill/Sent, Local, Sent, Hold and the rest are the
// sending system's own business.
constexpr uint16_t PKT_KEPT_ATTRIBUTES =
    static_cast<uint16_t>(MSG_PRIVATE | MSG_CRASH | MSG_FILE_ATTACH | 0x0400 | 0x1000 |
                          0x2000 | 0x4000);

// The attribute word of a packed message made from a stored message's.
inline uint16_t packedAttribute(uint16_t attribute)
{
    return attribute & PKT_KEPT_ATTRIBUTES;
}

// The Via line of a system with the address `ours` that handled a message
// at `unixSeconds` (UTC): "\x01Via 2:5020/1 @20250725.143045.UTC PROGRAM
// VERSION\r", the program and version those of the PID line.
std::string viaLine(const NetAddress& ours, int64_t unixSeconds);
