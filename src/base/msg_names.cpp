// The names of stored message files.
#include "base/msg_names.h"

// Tests a name for the .MSG ending and reads the number at its front. msgFileNumber joins the two
// steps, so a name that fails the first counts as 0.
bool isMsgFileName(std::string_view name)
{
    if (name.size() < 4)
        return false;
    const char* end = name.data() + name.size() - 4;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return end[0] == '.' && upper(end[1]) == 'M' && upper(end[2]) == 'S' && upper(end[3]) == 'G';
}

uint32_t msgNameNumber(std::string_view name)
{
    size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        ++i;
    if (i < name.size() && name[i] == '+')
        ++i;
    uint64_t value = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(name[i] - '0');
        // Checked after each digit, so the 64-bit value stays below 43 thousand million and cannot
        // wrap, however long the digits run on.
        if (value > UINT32_MAX)
            return 0;
    }
    return static_cast<uint32_t>(value);
}

uint32_t msgFileNumber(std::string_view name)
{
    return isMsgFileName(name) ? msgNameNumber(name) : 0;
}
