// Tests of the small text, path and date helpers: ASCII-only case rules,
// separators, joining and splitting of paths, and serial day numbers.
#include <gtest/gtest.h>

#include <string>

#include "base/dates.h"
#include "base/json_text.h"
#include "base/path.h"
#include "base/text.h"

// Checks the text, path, date, number and JSON helpers against tables of inputs and expected
// results. Most tests walk their table and call one helper per row; the calendar test instead
// steps through 121 years and compares each day with a running count. Helpers that change their
// argument get a fresh copy of the row's text, and both the returned value and the changed text
// are compared where there are both. The tests share no state and need no order.
TEST(HelpersUpper, ConvertsAsciiLettersOnly)
{
    // All 256 byte values are tried, so bytes from 0x80 up, which are negative where char is
    // signed, are covered too.
    for (int c = 0; c < 256; ++c) {
        char in = static_cast<char>(c);
        // Lower and upper case lie 32 apart in ASCII: 'a' is 97 and becomes 65, 'A'.
        char expected = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : in;
        EXPECT_EQ(expected, upperChar(in)) << "byte " << c;
    }
}

TEST(HelpersUpper, StringKeepsNationalCharacters)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The characters @ [ ` { sit directly beside the letter ranges, so a range that is off by one
    // would change one of them. Bytes such as 0x84 and 0xe4 must come through as they are.
    const Case cases[] = {
        {"", ""},
        {"intl noiscr", "INTL NOISCR"},
        {"MiXeD 123 _@[`{", "MIXED 123 _@[`{"},
        {std::string("k\x84sE\x94z\xe4"), std::string("K\x84SE\x94Z\xe4")},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(c.out, upperString(text)) << c.in;
        // The helper changes its argument as well as returning the result, so callers must not
        // count on the old text afterwards.
        EXPECT_EQ(c.out, text) << "converted in place: " << c.in;
    }
}

TEST(HelpersReplaceChar, ReplacesEveryOccurrenceInPlace)
{
    struct Case {
        const char* in;
        char find;
        char put;
        const char* out;
    };
    const Case cases[] = {
        {"c:/wg/netmail/", '/', '\\', "c:\\wg\\netmail\\"},
        {"Re_Subject_Line", '_', ' ', "Re Subject Line"},
        {"no match here", '/', '\\', "no match here"},
        {"", '/', '\\', ""},
        {"aaa", 'a', 'b', "bbb"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(c.out, replaceChar(text, c.find, c.put)) << c.in;
        EXPECT_EQ(c.out, text) << c.in;
    }
}

TEST(HelpersAddTrailingSeparator, AddsOneBackslashOnlyWhenNeeded)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // "C:" gets no backslash because that would turn the drive's current directory into its root.
    // An empty path stays empty for a like reason, as "\" alone names the root. A slash at the end
    // already counts as a separator.
    const Case cases[] = {
        {"C:\\OUT", "C:\\OUT\\"},
        {"C:\\OUT\\", "C:\\OUT\\"},
        {"C:", "C:"},
        {"c:/out/", "c:/out/"},
        {"", ""},
        {"out", "out\\"},
        {"\\", "\\"},
    };
    for (const Case& c : cases) {
        std::string path = c.in;
        addTrailingSeparator(path);
        EXPECT_EQ(c.out, path) << c.in;
    }
}

TEST(HelpersJoinPath, JoinsThroughExactlyOneBackslash)
{
    struct Case {
        const char* dir;
        const char* name;
        const char* out;
    };
    // An empty name still leaves the directory with its trailing backslash, while an empty
    // directory adds nothing before the name.
    const Case cases[] = {
        {"c:/wg", "NAMES.WG", "c:\\wg\\NAMES.WG"},
        {"D:", "NAMES.WG", "D:NAMES.WG"},
        {"", "NAMES.WG", "NAMES.WG"},
        {"C:\\WG\\", "NAMES.WG", "C:\\WG\\NAMES.WG"},
        {"C:\\WG", "NAMES.WG", "C:\\WG\\NAMES.WG"},
        {"c:/wg/", "NAMES.WG", "c:\\wg\\NAMES.WG"},
        {"C:\\WG", "", "C:\\WG\\"},
        {"", "", ""},
        // Only the directory's slashes are turned; the name stays as given.
        {"out", "sub/A.ZIP", "out\\sub/A.ZIP"},
    };
    for (const Case& c : cases) {
        // The directory is passed once as a changeable string and once as a const one, and both
        // calls must give the same path.
        std::string dir = c.dir;
        EXPECT_EQ(c.out, joinPath(dir, c.name)) << c.dir << " + " << c.name;
        const std::string constDir = c.dir;
        EXPECT_EQ(c.out, joinPath(constDir, c.name)) << c.dir << " + " << c.name;
    }
}

TEST(HelpersSplitPath, SplitsAtLastBackslashElseLastColon)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    };
    // A slash is no separator here, so "c:/out/a.zip" is cut after the colon and the slashes end
    // up in the name. A backslash wins over a later colon, as in "C:\A:B". In each row the
    // directory keeps its separator, so directory and name put together give the path again.
    const Case cases[] = {
        {"C:\\OUT\\A.ZIP", "C:\\OUT\\", "A.ZIP"},
        {"D:A.ZIP", "D:", "A.ZIP"},
        {"A.ZIP", "", "A.ZIP"},
        {"c:/out/a.zip", "c:", "/out/a.zip"},
        {"out/a.zip", "", "out/a.zip"},
        {"C:\\OUT\\", "C:\\OUT\\", ""},
        {"\\A.ZIP", "\\", "A.ZIP"},
        {"C:\\A:B", "C:\\", "A:B"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start with old text, so a part that is empty must be cleared and not just
        // left alone.
        std::string dir = "old";
        std::string name = "old";
        splitPath(c.path, &dir, &name);
        EXPECT_EQ(c.dir, dir) << c.path;
        EXPECT_EQ(c.name, name) << c.path;
    }
}

TEST(HelpersSplitPath, EitherOutputMayBeLeftOut)
{
    std::string dir;
    std::string name;
    splitPath("C:\\OUT\\A.ZIP", &dir, nullptr);
    EXPECT_EQ("C:\\OUT\\", dir);
    splitPath("C:\\OUT\\A.ZIP", nullptr, &name);
    EXPECT_EQ("A.ZIP", name);
    // With both outputs left out there is nothing to compare; the call only has to return.
    splitPath("C:\\OUT\\A.ZIP", nullptr, nullptr);
}

TEST(HelpersDayNumber, GivesTheCheckValues)
{
    struct Case {
        int year;
        int month;
        int day;
        int32_t number;
    };
    // Day 1 is 1 January of year 0. From 1970 to 1980 the numbers grow by 3652, which is ten years
    // of 365 days and the leap days of 1972 and 1976.
    const Case cases[] = {
        {0, 1, 1, 1},
        {1900, 1, 1, 693962},
        {1970, 1, 1, 719529},
        {1980, 1, 1, 723181},
        {1993, 6, 15, 728095},
        {2000, 2, 28, 730544},
        {2000, 2, 29, 730545},
        {2000, 3, 1, 730546},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, dayNumber(c.year, c.month, c.day))
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(HelpersDayNumber, CountsTheLeapDayOnlyInLeapYears)
{
    struct Case {
        int year;
        int32_t marchFirstMinusFebruary28;
    };
    // The difference is 2 when a 29 February lies between the two dates. 1900 and 2100 divide by
    // 100 but not by 400, so they have none, while 2000 and 2400 do.
    const Case cases[] = {
        {1900, 1}, {1993, 1}, {1996, 2}, {2000, 2}, {2023, 1}, {2024, 2}, {2100, 1}, {2400, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.marchFirstMinusFebruary28, dayNumber(c.year, 3, 1) - dayNumber(c.year, 2, 28))
            << c.year;
}

TEST(HelpersDayNumber, FollowsTheCalendarDayByDay)
{
    // Every day of 1980 to 2100 is one more than the day before it, and each
    // year has 365 or 366 days by the Gregorian rule.
    const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The count starts from the helper's own result, so this test proves the steps between days
    // only. The absolute value of this date, 723181, is fixed in the table of check values.
    int32_t expected = dayNumber(1980, 1, 1);
    for (int year = 1980; year <= 2100; ++year) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            int days = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
            for (int day = 1; day <= days; ++day) {
                // An ASSERT ends the test at the first wrong day; otherwise one slip could be
                // reported again for each of the thousands of days after it.
                ASSERT_EQ(expected, dayNumber(year, month, day))
                    << year << "-" << month << "-" << day;
                ++expected;
            }
        }
    }
}

TEST(HelpersEqualsNoCase, FoldsAsciiLettersOnly)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // 0xE4 and 0xC4 differ by 32 like a letter pair but are no ASCII letters, so they stay
    // unequal. In the last row only the x is folded, and the equal bytes before it match as they
    // are.
    const Case cases[] = {
        {"WEEKLY", "weekly", true},
        {"Weekly", "wEEKLY", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"abc", "abd", false},
        {"[", "{", false},  // 0x5B and 0x7B differ by 32 but are no letters
        {"@", "`", false},
        {std::string("\xe4"), std::string("\xc4"), false},
        {std::string("\x84x"), std::string("\x84X"), true},
    };
    for (const Case& c : cases) {
        // Both orders are tried, so "abc" is compared with "abcd" as the shorter and as the longer
        // text.
        EXPECT_EQ(c.equal, equalsNoCase(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.equal, equalsNoCase(c.b, c.a)) << c.b << " / " << c.a;
    }
}

TEST(HelpersReadDecimal, ReadsLikeTheRuntimeConversion)
{
    struct Case {
        const char* text;
        long value;
    };
    // Leading blanks and one sign are taken, and reading stops at the first character that is no
    // digit, so "12x" gives 12. Text without a number gives 0, which a caller cannot tell from a
    // real zero.
    const Case cases[] = {
        {"17", 17},     {" \t42", 42}, {"+5", 5},  {"-5", -5}, {"12x", 12},
        {"x12", 0},     {"", 0},       {"-", 0},   {"+-3", 0}, {"007", 7},
        {"70000", 70000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, readDecimal(c.text)) << c.text;
}

TEST(HelpersHexNumber, TakesOneToTheGivenNumberOfDigitsOfEitherCase)
{
    struct Case {
        const char* text;
        size_t maxDigits;
        std::optional<uint32_t> value;
    };
    // The whole text must be hex digits, with no sign, blank or 0x prefix. Eight digits fill a
    // uint32_t exactly, so nine are refused even when the caller's limit allows them. An empty
    // optional keeps failure apart from the number 0.
    const Case cases[] = {
        {"0", 8, 0u},
        {"00ff00FF", 8, 0x00FF00FFu},
        {"FFFFFFFF", 8, 0xFFFFFFFFu},
        {"aBcD", 4, 0xABCDu},
        {"abcde", 4, std::nullopt},      // one digit past the limit
        {"123456789", 9, std::nullopt},  // never more than eight
        {"", 8, std::nullopt},
        {"12g4", 8, std::nullopt},
        {"0x12", 8, std::nullopt},
        {" 12", 8, std::nullopt},
        {"-1", 8, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, hexNumber(c.text, c.maxDigits)) << c.text;
}

TEST(HelpersDecimalNumber, TakesOneToTheGivenNumberOfDigitsOnly)
{
    struct Case {
        const char* text;
        size_t maxDigits;
        std::optional<uint64_t> value;
        // This check has no length limit, so a number too long for `decimalNumber` still counts as
        // all digits; an empty text does not.
        bool digits;  // allDecimalDigits
    };
    // Nineteen nines still fit a uint64_t, but not every 20-digit number does. Twenty digits are
    // therefore refused by length, even for 18446744073709551615, the largest value that would
    // fit.
    const Case cases[] = {
        {"0", 18, 0u, true},
        {"007", 3, 7u, true},
        {"999999999999999999", 18, 999999999999999999u, true},
        {"1234567890", 9, std::nullopt, true},  // one digit past the limit
        {"9999999999999999999", 19, 9999999999999999999u, true},
        {"18446744073709551615", 20, std::nullopt, true},  // never more than nineteen
        {"", 18, std::nullopt, false},
        {"+5", 18, std::nullopt, false},
        {" 5", 18, std::nullopt, false},
        {"5x", 18, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, decimalNumber(c.text, c.maxDigits)) << c.text;
        EXPECT_EQ(c.digits, allDecimalDigits(c.text)) << c.text;
    }
}

TEST(HelpersTextLines, SplitAtEachNewlineWithoutTheirLineEnds)
{
    using Lines = std::vector<std::string_view>;
    // One CR directly before the newline belongs to the line end; any other stays in the line, so
    // "a\rb" is a single line, unlike in a request list. A newline at the very end opens no
    // further line, and a NUL is kept as an ordinary byte.
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n\n\n", {"a\rb", "", ""}},
        {std::string("x\0y\n", 4), {std::string_view("x\0y", 3)}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(lines, textLines(text)) << text;
}

TEST(HelpersCutText, NeverGivesMoreThanTheLimit)
{
    EXPECT_EQ("ab", cutText("abc", 2));
    EXPECT_EQ("abc", cutText("abc", 3));
    EXPECT_EQ("abc", cutText("abc", 10));
    EXPECT_EQ("", cutText("abc", 0));
}

TEST(JsonText, StringsKeepEveryByteAndRecordsJoinTheirMembers)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\OUT\\A.ZIP", "\"C:\\\\OUT\\\\A.ZIP\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {std::string("\x01\r\x7f", 3), "\"\\u0001\\u000d\\u007f\""},
        {"caf\xe9", "\"caf\\u00e9\""},
        {"", "\"\""},
    };
    for (const auto& [bytes, json] : cases)
        EXPECT_EQ(json, jsonString(bytes)) << bytes;
    EXPECT_EQ("{}", JsonRecord().done());
    // Members appear in the order of the calls, and textOrNull turns an empty text into null,
    // where a plain text member would show an empty string.
    EXPECT_EQ("{\"kind\": \"poll\", \"next_hop\": null, \"password\": false}",
              JsonRecord().text("kind", "poll").textOrNull("next_hop", "").flag("password", false).done());
}
