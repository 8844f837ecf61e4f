// Serial day numbers, for the age of files in days.
#pragma once

#include <cstdint>

// Serial day number: 1 January of year 0 is day 1, 1 January 1970 day 719529.
int32_t dayNumber(int year, int month, int day);
