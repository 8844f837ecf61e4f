// The destination of a message: an address, the name it is written to, and
// the network the address was given in.
#pragma once

#include <cstddef>
#include <string>

#include "base/net_address.h"

constexpr size_t NAME_MAX_LENGTH = 35;
constexpr const char* DEFAULT_NAME = "SysOp";

struct Recipient {
    NetAddress address;
    std::string name;    // at most 35 characters
    std::string domain = {};  // the network of an address written with @domain, or empty
};
