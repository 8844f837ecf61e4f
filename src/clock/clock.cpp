// The local clock and the country clock of the log.
#include "clock/clock.h"

#include <cstdio>

const char* const MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const WEEKDAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

constexpr uint32_t SECONDS_1970_TO_1980 = 315532800;
constexpr int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Days from 1 January 1980 to 1 January of 1980 + y; every fourth year is a
// leap year, which holds from 1980 to 2099.
uint32_t daysBeforeYear(uint32_t y)
{
    return y * 365 + (y + 3) / 4;
}

}  // namespace

uint32_t localTimeValue(int year, int month, int day, int hour, int minute, int second)
{
    // The clock is defined from 1980 on; earlier dates read as its start.
    if (year < 1980) {
        year = 1980;
        month = 1;
        day = 1;
        hour = minute = second = 0;
    }
    if (month < 1 || month > 12)
        month = 1;
    uint32_t y = static_cast<uint32_t>(year - 1980);
    uint32_t days = daysBeforeYear(y) + DAYS_BEFORE_MONTH[month - 1] + static_cast<uint32_t>(day) - 1;
    if (month > 2 && y % 4 == 0)
        days += 1;
    return days * 86400 + static_cast<uint32_t>(hour * 3600 + minute * 60 + second) +
           SECONDS_1970_TO_1980;
}

uint32_t localTimeNow(Platform& os)
{
    LocalDateTime t = os.localDateTime();
    return localTimeValue(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void splitLocalTime(uint32_t t, LocalTimeFields& fields)
{
    uint32_t s = t >= SECONDS_1970_TO_1980 ? t - SECONDS_1970_TO_1980 : 0;
    fields.second = static_cast<uint8_t>(s % 60);
    fields.minute = static_cast<uint8_t>((s / 60) % 60);
    fields.hour = static_cast<uint8_t>((s / 3600) % 24);
    uint32_t d = s / 86400;
    fields.weekday = static_cast<uint8_t>((d + 2) % 7);  // 1 January 1980 was a Tuesday
    uint32_t y = d / 365;
    while (y > 0 && daysBeforeYear(y) > d)
        --y;
    uint32_t yearDay = d - daysBeforeYear(y);
    fields.yearDay = static_cast<uint16_t>(yearDay);
    fields.year = static_cast<uint8_t>(y + 80);
    int month = 0;
    for (; month < 11; ++month) {
        uint32_t next = DAYS_BEFORE_MONTH[month + 1] + ((month + 1 >= 2 && y % 4 == 0) ? 1 : 0);
        if (yearDay < next)
            break;
    }
    uint32_t start = DAYS_BEFORE_MONTH[month] + ((month >= 2 && y % 4 == 0) ? 1 : 0);
    fields.month = static_cast<uint8_t>(month);
    fields.day = static_cast<uint8_t>(yearDay - start + 1);
}

uint32_t ticksSinceMidnight(Platform& os)
{
    LocalTimeFields f;
    splitLocalTime(localTimeNow(os), f);
    return (static_cast<uint32_t>(f.hour) * 3600 + f.minute * 60u + f.second) * 182 / 10;
}

CountryClock::CountryClock(Platform& platform) : os(platform)
{
    char separator = os.timeSeparator();
    format.timeSeparator[0] = separator ? separator : ':';
    format.timeSeparator[1] = 0;
    refresh();
}

void CountryClock::refresh()
{
    now = localTimeNow(os);
    if (now == lastTime && year != 0)
        return;
    lastTime = now;
    LocalTimeFields f;
    splitLocalTime(now, f);
    year = static_cast<uint16_t>(f.year + 1900);
    month = static_cast<uint8_t>(f.month + 1);
    day = f.day;
    hour = f.hour;
    minute = f.minute;
    second = f.second;
    weekday = f.weekday;
}

const char* CountryClock::makeTimeText()
{
    // The format is built from the separator; a '%' separator would be read
    // as a conversion, so the text is put together without it.
    std::snprintf(timeText, sizeof timeText, "%02u%c%02u%c%02u", hour % 100u,
                  format.timeSeparator[0], minute % 100u, format.timeSeparator[0], second % 100u);
    return timeText;
}
