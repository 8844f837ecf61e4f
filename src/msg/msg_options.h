// What one command line asks of every message it writes: the sender's name
// and address, the message bits to set and to clear, and how it is addressed.
#pragma once

#include <cstdint>

#include "base/flags.h"

enum class Addressing : uint32_t {
    ForceIntl = 0x01,  // /I or WGOPT INTL: always an INTL control line
    NoIscr = 0x02,     // WGOPT NOISCR: soft carriage returns stay in the text
};

struct MessageOptions {
    uint32_t originAka = 0;  // /O: index of the originating address; 0 for AKA matching
    uint32_t userIndex = 0;  // /N: user name slot 1 to 10; 0 for the program's name
    uint32_t attrSet = 0;    // message bits to set
    uint32_t attrReset = 0;  // message bits to clear
    FlagSet<Addressing> addressing;
};
