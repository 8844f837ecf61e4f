// A FidoNet 4D address as four 16-bit numbers.
#pragma once

#include <cstdint>

struct NetAddress {
    uint16_t zone = 0;
    uint16_t net = 0;
    uint16_t node = 0;
    uint16_t point = 0;

    // The same node or point: all four numbers alike.
    bool operator==(const NetAddress&) const = default;
};
