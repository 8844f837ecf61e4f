// The destination of a message: an address and the name it is written to.
#pragma once

#include <cstddef>
#include <string>

#include "base/net_address.h"

constexpr size_t NAME_MAX_LENGTH = 35;
constexpr const char* DEFAULT_NAME = "SysOp";

struct Recipient {
    NetAddress address;
    std::string name;  // at most 35 characters
};
