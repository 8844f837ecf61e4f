// Small helpers of the tests of the binkd outbound: whole files by host path
// and addresses written out in full.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "base/net_address.h"

// The bytes of the host file `path`; empty when it cannot be read.
inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the host file `path` hold `bytes` and nothing else.
inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline NetAddress addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0)
{
    NetAddress a;
    a.zone = zone;
    a.net = net;
    a.node = node;
    a.point = point;
    return a;
}
