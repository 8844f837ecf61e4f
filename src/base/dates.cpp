// Serial day numbers.
#include "base/dates.h"

int32_t dayNumber(int year, int month, int day)
{
    // March is month 0, so that the leap day falls at the end of the year.
    int32_t m = (month + 9) % 12;
    int32_t y = year + (month + 9) / 12 + 399;
    return (153 * m + 2) / 5 + y / 400 + y / 4 + 365 * y - y / 100 + day - 146037;
}

UtcTime utcTimeOf(int64_t unixSeconds)
{
    int64_t days = unixSeconds / 86400;
    int64_t seconds = unixSeconds % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Days from 1 March of year 0, counted in eras of 400 years, so that the
    // leap day falls at the end of each year.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    UtcTime t;
    t.day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    t.month = shifted < 10 ? shifted + 3 : shifted - 9;
    t.year = static_cast<int64_t>(yearOfEra) + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<unsigned>(seconds / 3600);
    t.minute = static_cast<unsigned>(seconds / 60 % 60);
    t.second = static_cast<unsigned>(seconds % 60);
    return t;
}
