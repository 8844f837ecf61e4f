// The clock and the country of the POSIX platform: the local date and time,
// converted once a second, and the time separator of the LC_TIME locale,
// read again only when the variables that choose it change.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>

#include "platform/platform.h"

class PosixClock {
public:
    // As Platform::localDateTime and timeSeparator.
    LocalDateTime localDateTime();
    char timeSeparator();

private:
    // The last reading of the clock, for its second.
    std::optional<time_t> clockSecond;
    LocalDateTime clockReading;
    // The time separator, for the values of LC_ALL, LC_TIME, LANG and
    // LOCPATH.
    bool separatorKnown = false;
    std::array<std::optional<std::string>, 4> separatorLocale;
    char separatorValue = ':';
};
