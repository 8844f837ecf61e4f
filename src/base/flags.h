// A set of the flags of one scoped enumeration, each flag one bit.
#pragma once

#include <cstdint>

template <typename Flag>
struct FlagSet {
    uint32_t bits = 0;

    constexpr bool has(Flag flag) const { return (bits & static_cast<uint32_t>(flag)) != 0; }
    constexpr void set(Flag flag) { bits |= static_cast<uint32_t>(flag); }
};
