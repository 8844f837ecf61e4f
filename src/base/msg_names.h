// The names of stored message files: N.MSG, numbered by the digits they
// start with. The netmail folder is numbered from these names, by whichever
// layer reads them.
#pragma once

#include <cstdint>
#include <string_view>

// True when `name` matches *.MSG without regard to ASCII case.
bool isMsgFileName(std::string_view name);
// The number a message file name starts with: blanks and one '+' before the
// digits are passed over; a name without leading digits (a '-' included)
// gives 0, and so does a number too large for 32 bits, which no message of
// ours can have.
uint32_t msgNameNumber(std::string_view name);
// The number of `name` when it matches *.MSG, else 0: what the name adds to
// the numbering of its folder.
uint32_t msgFileNumber(std::string_view name);
