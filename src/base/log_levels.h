// The log level bits of SETUP.WG and the level character each lets into the
// log: one table for the reporter, which filters by it, and for fxsetup
// show, which names the bits by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LogLevelBit {
    uint16_t mask;  // the bits that enable the level (three for '~')
    char level;
};

extern const LogLevelBit LOG_LEVEL_BITS[];
extern const size_t LOG_LEVEL_BIT_COUNT;

// The bit that lets every level into the log.
constexpr uint16_t LOG_ALL_LEVELS = 0x8000;

// The level characters that `levels` enables, in the table's order ("!?+-");
// LOG_ALL_LEVELS is not expanded.
std::string enabledLevelsFor(uint16_t levels);
