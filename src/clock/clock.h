// The local clock: the current local date and time as a count of seconds
// since 1970 of the local calendar, its breakdown into fields, the time of day
// in 1/18.2-second ticks, and the country clock that gives the log its time
// text. No time zone is applied anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct LocalTimeFields {
    uint8_t year = 0;     // years since 1900
    uint8_t month = 0;    // 0 for January
    uint8_t day = 1;      // 1 to 31
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t weekday = 0;  // 0 for Sunday
    uint16_t yearDay = 0; // 0 for 1 January
};

// Seconds since 1970-01-01 00:00:00 of the local calendar for a date of the
// years 1980 to 2099.
uint32_t localTimeValue(int year, int month, int day, int hour, int minute, int second);
// The current local time, read through `os`.
uint32_t localTimeNow(Platform& os);
void splitLocalTime(uint32_t t, LocalTimeFields& fields);
// (hours * 3600 + minutes * 60 + seconds) * 182 / 10.
uint32_t ticksSinceMidnight(Platform& os);

// What the country gives the log's time text: its time separator.
struct CountryFormat {
    char timeSeparator[2] = {':', 0};
};

// Keeps the last reading of the clock in fields and makes the log's time
// text with the country's time separator.
class CountryClock {
public:
    // Takes the country's time separator from `os`, which also gives every
    // later reading of the clock.
    explicit CountryClock(Platform& os);
    // Reads the clock into the fields, unless the second is the same.
    void refresh();
    // "HH:MM:SS" of the last reading, 24-hour, with the country's separator.
    const char* makeTimeText();

    Platform& os;
    uint32_t lastTime = 0;
    char timeText[10] = {};
    uint32_t now = 0;
    uint8_t weekday = 0;
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    CountryFormat format;
};

extern const char* const MONTH_NAMES[12];
extern const char* const WEEKDAY_NAMES[7];
