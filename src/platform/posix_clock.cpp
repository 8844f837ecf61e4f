// The clock and the country of the POSIX platform; see posix_clock.h.
#include "platform/posix_clock.h"

#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "platform/host_path.h"

LocalDateTime PosixClock::localDateTime()
{
    // The local time changes only with the second: one conversion a second.
    time_t now = std::time(nullptr);
    if (clockSecond && *clockSecond == now)
        return clockReading;
    struct tm local;
    LocalDateTime result;
    if (localtime_r(&now, &local) == nullptr)
        return result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    clockSecond = now;
    clockReading = result;
    return result;
}

char PosixClock::timeSeparator()
{
    // The locale is read again only when the variables that choose it
    // change (every command line asks).
    std::array<std::optional<std::string>, 4> chosenBy;
    const char* const NAMES[] = {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"};
    for (size_t i = 0; i < chosenBy.size(); ++i) {
        if (const char* value = std::getenv(NAMES[i]))
            chosenBy[i] = value;
    }
    if (separatorKnown && chosenBy == separatorLocale)
        return separatorValue;
    // Only LC_TIME comes from the environment; the process locale stays C.
    char separator = ':';
    locale_t timeLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (timeLocale != static_cast<locale_t>(0)) {
        separator = timeSeparatorFromFormat(nl_langinfo_l(T_FMT, timeLocale),
                                            nl_langinfo_l(T_FMT_AMPM, timeLocale));
        freelocale(timeLocale);
    }
    separatorKnown = true;
    separatorLocale = chosenBy;
    separatorValue = separator;
    return separator;
}
