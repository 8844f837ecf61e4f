// The rule for TZUTC values that fx and the doctor share.
#include <gtest/gtest.h>

#include "base/tzutc.h"

// Runs tzutcValue on raw settings, each with the text it keeps or its refusal, and tzutcForOffset
// on offsets in seconds.
TEST(Tzutc, KeepsWhatFxRunsWith)
{
    struct Case {
        const char* raw;
        const char* kept;  // nullptr: fx refuses to run
    };
    // One leading plus is dropped, then five characters are kept: "01000x" passes as "01000",
    // while in "0100x" the x is among the five and is refused.
    const Case cases[] = {
        {"0100", "0100"},   {"+0100", "0100"},  {"-0530", "-0530"}, {"", ""},
        {"-", "-"},         {"010000", "01000"}, {"0100x", nullptr}, {"+01:00", nullptr},
        {"CET", nullptr},   {"++0100", nullptr}, {"01000x", "01000"}, {"- 100", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> kept = tzutcValue(c.raw);
        if (c.kept == nullptr)
            EXPECT_FALSE(kept.has_value()) << c.raw;
        else
            EXPECT_EQ(std::optional<std::string>(c.kept), kept) << c.raw;
    }
}

TEST(Tzutc, WritesAnOffsetAsHoursAndMinutes)
{
    EXPECT_EQ("0000", tzutcForOffset(0));
    EXPECT_EQ("0100", tzutcForOffset(3600));
    // This is -19800 seconds. A minus is written, a plus never is.
    EXPECT_EQ("-0530", tzutcForOffset(-(5 * 3600 + 30 * 60)));
    EXPECT_EQ("1345", tzutcForOffset(13 * 3600 + 45 * 60));
}
