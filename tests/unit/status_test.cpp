// Tests of the result type: what a success and a failure hold, the item and
// the step a failure is said of, and a Result's value or its reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/status.h"

TEST(StatusTest, SuccessHoldsNothing)
{
    Status s;
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(0, s.code());
    EXPECT_EQ("", s.item());
    EXPECT_EQ(0, s.step());
    EXPECT_TRUE(Status::success().ok());
    // Success said of an item or a step stays success, without the item.
    Status about = Status::success().about("C:\\X");
    EXPECT_TRUE(about.ok());
    EXPECT_EQ("", about.item());
    EXPECT_EQ(0, Status().atStep(3).step());
}

TEST(StatusTest, FailureCarriesItsCodeItemAndStep)
{
    struct Case {
        Status status;
        int code;
        const char* item;
        int step;
    };
    const Case cases[] = {
        {Status(ENOENT), ENOENT, "", 0},
        {Status(EACCES, "C:\\WG\\1.MSG"), EACCES, "C:\\WG\\1.MSG", 0},
        {Status(ST_SHORT_WRITE, "C:\\LOG", 2), ST_SHORT_WRITE, "C:\\LOG", 2},
        {Status(ENOSPC).about("C:\\A"), ENOSPC, "C:\\A", 0},
        {Status(ENOSPC, "C:\\A").about("C:\\B"), ENOSPC, "C:\\B", 0},
        {Status(EIO, "C:\\A").atStep(6), EIO, "C:\\A", 6},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.status.ok()) << c.code;
        EXPECT_EQ(c.code, c.status.code());
        EXPECT_TRUE(c.status.is(c.code));
        EXPECT_FALSE(c.status.is(c.code + 1));
        EXPECT_EQ(c.item, c.status.item());
        EXPECT_EQ(c.step, c.status.step());
    }
}

TEST(StatusTest, OwnCodesLieAboveTheHostsAndHaveTexts)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {ST_NOT_REGULAR_FILE, "Not a regular file"},
        {ST_SHORT_WRITE, "Write incomplete"},
        {ST_INVALID_DATA, "Invalid data"},
        {ST_NO_DRIVE, "No such drive"},
        {ST_SAME_FILE, "Unable to process file"},
        {ST_NO_CURRENT_DRIVE, "No drive holds the current directory"},
    };
    for (const Case& c : cases) {
        EXPECT_GT(c.code, 0xFFFF);
        ASSERT_NE(nullptr, ownCodeText(c.code)) << c.code;
        EXPECT_STREQ(c.text, ownCodeText(c.code));
    }
    // The host's codes get their text from the platform.
    EXPECT_EQ(nullptr, ownCodeText(ENOENT));
    EXPECT_EQ(nullptr, ownCodeText(ST_INTERRUPTED));
}

TEST(ResultTest, HoldsAValueOrWhyThereIsNone)
{
    Result<std::string> value(std::string("C:\\WG\\"));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ("C:\\WG\\", *value);
    EXPECT_EQ(6u, value->size());
    EXPECT_EQ(0, value.code());
    EXPECT_TRUE(value.status().ok());
    EXPECT_EQ("C:\\WG\\", std::move(value).value());

    Result<int> failed(Status(ENOENT, "C:\\NAMES.WG"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(ENOENT, failed.code());
    EXPECT_EQ("C:\\NAMES.WG", failed.status().item());
    EXPECT_EQ(7, failed.valueOr(7));
    EXPECT_EQ(3, Result<int>(3).valueOr(7));
}
