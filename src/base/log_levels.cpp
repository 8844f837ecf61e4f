// The table of log level bits.
#include "base/log_levels.h"

// Ties the bits of a level mask to level characters, listed in table order.
const LogLevelBit LOG_LEVEL_BITS[] = {
    {0x0001, '!'}, {0x0002, '?'}, {0x0004, '+'}, {0x0008, '$'}, {0x0010, '*'}, {0x0020, '-'},
    {0x0040, '%'}, {0x0080, '='}, {0x0100, ':'}, {0x0E00, '~'}, {0x1000, '#'},
};

const size_t LOG_LEVEL_BIT_COUNT = sizeof LOG_LEVEL_BITS / sizeof LOG_LEVEL_BITS[0];

std::string enabledLevelsFor(uint16_t levels)
{
    std::string enabled;
    // One of the three '~' bits is enough and adds it once: 0x0A01 gives "!~".
    for (size_t i = 0; i < LOG_LEVEL_BIT_COUNT; ++i)
        if (levels & LOG_LEVEL_BITS[i].mask)
            enabled += LOG_LEVEL_BITS[i].level;
    return enabled;
}
