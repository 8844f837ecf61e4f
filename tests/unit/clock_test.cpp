// Tests of the local clock: seconds since 1970 of the local calendar, their
// breakdown into fields, the tick count of the day, and the country clock's
// time text, all read from a fixed clock.
#include <gtest/gtest.h>

#include <string>

#include "clock/clock.h"
#include "platform/fault_platform.h"
#include "base/dates.h"

namespace {

// Takes the year in full and the month from 1, unlike LocalTimeFields, which counts years from
// 1900 and months from 0.
LocalDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return LocalDateTime{year, month, day, hour, minute, second};
}

// Installs the platform double for one test and puts the real one back.
class ClockTest : public ::testing::Test {
protected:

    // The test framework builds a new fixture for each test, so a clock or separator set here does
    // not carry over into the next one.
    FaultPlatform fake;
};

}  // namespace

// The count takes the local calendar as it stands, with no time zone applied. 1 January 1980 is
// 3652 days after the start of 1970, and 3652 * 86400 is 315532800. The same values must come from
// the clock and from the plain calculation.
TEST_F(ClockTest, LocalTimeNowGivesTheCheckValues)
{
    fake.setClock(at(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(315532800u, localTimeNow(fake));
    fake.setClock(at(2024, 2, 29, 12, 0, 0));
    EXPECT_EQ(1709208000u, localTimeNow(fake));

    EXPECT_EQ(315532800u, localTimeValue(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(1709208000u, localTimeValue(2024, 2, 29, 12, 0, 0));
}

// The year counts from 1900 and the month and year day from 0, so 29 February 2024 comes back as
// 124, 1 and 59: 31 days of January and 28 of February lie before it.
TEST_F(ClockTest, SplitGivesTheLeapDayBack)
{
    LocalTimeFields f;
    splitLocalTime(1709208000u, f);
    EXPECT_EQ(124, f.year);
    EXPECT_EQ(1, f.month);
    EXPECT_EQ(29, f.day);
    EXPECT_EQ(12, f.hour);
    EXPECT_EQ(0, f.minute);
    EXPECT_EQ(0, f.second);
    EXPECT_EQ(4, f.weekday);
    EXPECT_EQ(59, f.yearDay);

    splitLocalTime(315532800u, f);
    EXPECT_EQ(80, f.year);
    EXPECT_EQ(0, f.month);
    EXPECT_EQ(1, f.day);
    EXPECT_EQ(2, f.weekday);  // a Tuesday
    EXPECT_EQ(0, f.yearDay);
}

TEST_F(ClockTest, DatesRoundTripThroughSplit)
{
    struct Case {
        int year, month, day, hour, minute, second;
        int weekday;  // 0 for Sunday
        // Counts from 0, so 31 December is 364, or 365 in a leap year.
        int yearDay;
    };
    // The rows sit around leap days and month ends. Year day 59 is 29 February in 1980 but 1 March
    // in 1981, and 2000 is a leap year although it ends a century. The last row exceeds the range
    // of a signed 32-bit count, so the value must stay unsigned.
    const Case cases[] = {
        {1980, 1, 1, 0, 0, 0, 2, 0},
        {1980, 2, 29, 23, 59, 59, 5, 59},
        {1980, 3, 1, 0, 0, 0, 6, 60},
        {1980, 12, 31, 23, 59, 59, 3, 365},
        {1981, 1, 1, 0, 0, 0, 4, 0},
        {1981, 2, 28, 12, 30, 45, 6, 58},
        {1981, 3, 1, 0, 0, 1, 0, 59},
        {1981, 12, 31, 6, 7, 8, 4, 364},
        {1993, 6, 15, 8, 9, 10, 2, 165},
        {1999, 12, 31, 23, 59, 59, 5, 364},
        {2000, 1, 1, 0, 0, 0, 6, 0},
        {2000, 2, 29, 0, 0, 0, 2, 59},
        {2000, 12, 31, 0, 0, 0, 0, 365},
        {2023, 4, 30, 1, 2, 3, 0, 119},
        {2023, 5, 1, 1, 2, 3, 1, 120},
        {2024, 2, 28, 23, 59, 59, 3, 58},
        {2024, 2, 29, 12, 0, 0, 4, 59},
        {2024, 3, 1, 0, 0, 0, 5, 60},
        {2024, 3, 5, 14, 3, 27, 2, 64},
        {2024, 6, 30, 0, 0, 0, 0, 181},
        {2024, 7, 1, 0, 0, 0, 1, 182},
        {2024, 9, 30, 0, 0, 0, 1, 273},
        {2024, 10, 31, 0, 0, 0, 4, 304},
        {2024, 11, 30, 0, 0, 0, 6, 334},
        {2024, 12, 31, 23, 59, 59, 2, 365},
        {2099, 12, 31, 23, 59, 59, 4, 364},
    };
    for (const Case& c : cases) {
        fake.setClock(at(c.year, c.month, c.day, c.hour, c.minute, c.second));
        uint32_t t = localTimeNow(fake);
        EXPECT_EQ(t, localTimeValue(c.year, c.month, c.day, c.hour, c.minute, c.second));
        // The same count from the serial day number, which uses its own rule.
        uint32_t days = static_cast<uint32_t>(dayNumber(c.year, c.month, c.day) - 719529);
        // For 1 January 1980 the day difference has to be 3652, and 3652 * 86400 gives the
        // 315532800 expected elsewhere. A mistake in one of the two day rules would show up here
        // as a difference.
        EXPECT_EQ(days * 86400u + static_cast<uint32_t>(c.hour * 3600 + c.minute * 60 + c.second), t);
        LocalTimeFields f;
        splitLocalTime(t, f);
        std::string date = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                           std::to_string(c.day);
        EXPECT_EQ(c.year - 1900, f.year) << date;
        EXPECT_EQ(c.month - 1, f.month) << date;
        EXPECT_EQ(c.day, f.day) << date;
        EXPECT_EQ(c.hour, f.hour) << date;
        EXPECT_EQ(c.minute, f.minute) << date;
        EXPECT_EQ(c.second, f.second) << date;
        EXPECT_EQ(c.weekday, f.weekday) << date;
        EXPECT_EQ(c.yearDay, f.yearDay) << date;
    }
}

TEST_F(ClockTest, ConsecutiveDaysAreOneDayApart)
{
    // Month and year ends: the last second of a day and the first of the next.
    const LocalDateTime lastSeconds[] = {
        at(1980, 2, 28, 23, 59, 59), at(1980, 2, 29, 23, 59, 59), at(1981, 2, 28, 23, 59, 59),
        at(1999, 12, 31, 23, 59, 59), at(2024, 1, 31, 23, 59, 59), at(2024, 4, 30, 23, 59, 59),
    };
    // Each entry belongs to the one at the same index in lastSeconds, so the two arrays must be
    // changed together.
    const LocalDateTime nextDays[] = {
        at(1980, 2, 29, 0, 0, 0), at(1980, 3, 1, 0, 0, 0), at(1981, 3, 1, 0, 0, 0),
        at(2000, 1, 1, 0, 0, 0), at(2024, 2, 1, 0, 0, 0), at(2024, 5, 1, 0, 0, 0),
    };
    // The bound comes from lastSeconds alone; a shorter nextDays would be read past its end.
    for (size_t i = 0; i < std::size(lastSeconds); ++i) {
        fake.setClock(lastSeconds[i]);
        uint32_t before = localTimeNow(fake);
        fake.setClock(nextDays[i]);
        EXPECT_EQ(before + 1, localTimeNow(fake)) << "case " << i;
    }
}

TEST_F(ClockTest, TicksSinceMidnight)
{
    struct Case {
        int hour, minute, second;
        uint32_t ticks;
    };
    // The figures are 18.2 ticks a second with the fraction dropped. One second gives 18, ten give
    // 182 and an hour gives 65520. At 23:59:59 it is 86399 * 18.2 = 1572461.8, so 1572461.
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 0, 1, 18},
        {0, 0, 10, 182},
        {1, 0, 0, 65520},
        {12, 0, 0, 786240},
        {23, 59, 59, 1572461},
    };
    for (const Case& c : cases) {
        fake.setClock(at(2024, 3, 5, c.hour, c.minute, c.second));
        EXPECT_EQ(c.ticks, ticksSinceMidnight(fake)) << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST_F(ClockTest, CountryClockUsesTheCountrysSeparator)
{
    struct Case {
        char separator;
        LocalDateTime time;
        const char* text;
    };
    // The percent sign checks that the separator is copied as a plain character; used as part of a
    // format string it would spoil the text. The early hours check that each field is padded to
    // two digits.
    const Case cases[] = {
        {'.', at(2024, 3, 5, 14, 3, 27), "14.03.27"},
        {'.', at(2024, 3, 5, 0, 0, 0), "00.00.00"},
        {':', at(2024, 3, 5, 0, 0, 0), "00:00:00"},
        {':', at(2024, 3, 5, 13, 5, 9), "13:05:09"},
        {'%', at(2024, 3, 5, 9, 8, 7), "09%08%07"},
    };
    for (const Case& c : cases) {
        fake.setTimeSeparator(c.separator);
        fake.setClock(c.time);
        CountryClock clock(fake);
        // The clock must be read before the text is made, since makeTimeText() works without being
        // given a time.
        clock.refresh();
        EXPECT_STREQ(c.text, clock.makeTimeText());
        // The text returned is also kept in the object, so both must agree.
        EXPECT_STREQ(c.text, clock.timeText);
        EXPECT_EQ(c.separator, clock.format.timeSeparator[0]);
    }
}

TEST_F(ClockTest, CountryClockShowsAfternoonInTheTwentyFourHourForm)
{
    fake.setTimeSeparator(':');
    fake.setClock(at(2024, 3, 5, 13, 5, 9));
    CountryClock clock(fake);
    clock.refresh();
    EXPECT_STREQ("13:05:09", clock.makeTimeText());
}

TEST_F(ClockTest, CountryClockRefreshKeepsTheFieldsOfTheReading)
{
    fake.setTimeSeparator(':');
    fake.setClock(at(2024, 2, 29, 12, 0, 0));
    CountryClock clock(fake);
    clock.refresh();
    // After a first refresh, `now` and `lastTime` hold the same reading.
    EXPECT_EQ(1709208000u, clock.now);
    EXPECT_EQ(1709208000u, clock.lastTime);
    // Here the year is in full and the month counts from 1, not as splitLocalTime gives them.
    EXPECT_EQ(2024, clock.year);
    EXPECT_EQ(2, clock.month);
    EXPECT_EQ(29, clock.day);
    EXPECT_EQ(12, clock.hour);
    EXPECT_EQ(4, clock.weekday);

    // A later reading replaces every field.
    fake.setClock(at(2025, 1, 1, 0, 0, 1));
    // The same object is used again, with a date that changes year, month, day, hour and weekday,
    // so a field left over from the first reading would show.
    clock.refresh();
    EXPECT_EQ(2025, clock.year);
    EXPECT_EQ(1, clock.month);
    EXPECT_EQ(1, clock.day);
    EXPECT_EQ(0, clock.hour);
    EXPECT_EQ(1, clock.second);
    EXPECT_EQ(3, clock.weekday);
    EXPECT_STREQ("00:00:01", clock.makeTimeText());
}

TEST_F(ClockTest, CountryClockWithoutCountryDataFallsBackToColon)
{
    // A NUL as separator stands for missing country data; the text must still have a visible
    // separator and not end after the hour.
    fake.setTimeSeparator('\0');
    fake.setClock(at(2024, 3, 5, 14, 3, 27));
    CountryClock clock(fake);
    clock.refresh();
    EXPECT_STREQ("14:03:27", clock.makeTimeText());
}
