// The byte rules of message text applied one byte at a time: what the block
// conversion of the text copy must give, for tests and the fuzzer to hold it
// against.
#pragma once

#include <string>

// The text of one block as it goes into a message; `lastWasCr` carries
// whether the byte before the block was a CR, as the conversion carries it.
inline std::string textByByteRules(const std::string& block, bool keepSoftCr, bool& lastWasCr)
{
    std::string out;
    for (unsigned char c : block) {
        if (c == 0) {
            lastWasCr = block.back() == '\r';
            return out;
        }
        bool afterCr = lastWasCr;
        lastWasCr = c == '\r';
        if (c == 0x8D) {
            if (keepSoftCr)
                out += static_cast<char>(c);
        } else if (c >= 0x20 || c == '\t' || c == '\r') {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            if (!afterCr)
                out += '\r';
        } else if (c == 0x01) {
            out += '@';
        }
    }
    return out;
}
