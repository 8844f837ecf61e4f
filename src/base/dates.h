// Serial day numbers, for the age of files in days, and the UTC date and
// time of a Unix time.
#pragma once

#include <cstdint>

// Serial day number: 1 January of year 0 is day 1, 1 January 1970 day 719529.
int32_t dayNumber(int year, int month, int day);

// A moment in UTC, split into its fields (month 1 to 12).
struct UtcTime {
    int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
};

// The UTC date and time of `unixSeconds` (proleptic Gregorian calendar).
UtcTime utcTimeOf(int64_t unixSeconds);
