// Serial day numbers.
#include "base/dates.h"

int32_t dayNumber(int year, int month, int day)
{
    // March is month 0, so that the leap day falls at the end of the year.
    int32_t m = (month + 9) % 12;
    int32_t y = year + (month + 9) / 12 + 399;
    return (153 * m + 2) / 5 + y / 400 + y / 4 + 365 * y - y / 100 + day - 146037;
}
