// The TZUTC variable; see tzutc.h.
#include "base/tzutc.h"

#include <cstdio>

#include "base/text.h"

// Brings a given TZUTC text into the kept form, or makes one from an offset in seconds.
std::optional<std::string> tzutcValue(const std::string& raw)
{
    std::string value = raw;
    if (!value.empty() && value[0] == '+')
        value.erase(0, 1);
    // The cut comes before the digit test, so characters beyond the fifth are dropped unchecked.
    value = cutText(value, TZUTC_MAX);
    size_t i = (!value.empty() && value[0] == '-') ? 1 : 0;
    for (; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9')
            return std::nullopt;
    }
    return value;
}

std::string tzutcForOffset(long seconds)
{
    bool west = seconds < 0;
    // The sign is taken off first: -19800 gives 330 minutes, so "-0530".
    long minutes = (west ? -seconds : seconds) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "%s%02ld%02ld", west ? "-" : "", minutes / 60 % 100,
                  minutes % 60);
    return text;
}
