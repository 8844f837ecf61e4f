// Tests of the result type: what a success and a failure hold, the item and
// the step a failure is said of, the steps of every family apart, and a
// Result's value or its reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "base/status.h"
#include "cmdline/line_problems.h"
#include "msg/msg_file.h"
#include "msg/msg_text.h"
#include "outbound/binkd_config.h"
#include "outbound/outbound.h"
#include "outbound/route_table.h"
#include "request/request_lists.h"

// Checks the Status and Result types through which the program's parts report success or failure.
// A Status carries a code, the item it concerns and a step number, and a Result holds either a
// value or such a Status. Two tests guard numbers instead of behaviour: steps from several headers
// must all differ, and the program's own codes must stay clear of the host's. These tests share no
// state.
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
    // A step put on a success is dropped, so a nonzero step always belongs to a failure here.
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
    // The rows cover each way of building a failure. What is left out reads as an empty item or
    // step 0; about() replaces an earlier item, so C:\A becomes C:\B, while atStep() leaves the
    // item as it was.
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
        // The neighbouring code must not match, which shows that is() compares the exact code and
        // does not merely ask whether there is a failure.
        EXPECT_FALSE(c.status.is(c.code + 1));
        EXPECT_EQ(c.item, c.status.item());
        EXPECT_EQ(c.step, c.status.step());
    }
}

// A caller tells a failure's step by its number: no two steps of any
// families may share one, or a scan's step would read as a message's.
TEST(StatusTest, StepsOfDifferentFamiliesNeverShareANumber)
{
    // Each number is paired with its name so that a failed check can print it. The list is kept by
    // hand: a new step is checked for clashes only after it is added here.
    const std::pair<const char*, int> steps[] = {
        {"MSG_STEP_CREATE", MSG_STEP_CREATE},
        {"MSG_STEP_WRITE", MSG_STEP_WRITE},
        {"MSG_STEP_TEXT_OPEN", MSG_STEP_TEXT_OPEN},
        {"MSG_STEP_TEXT_SAME", MSG_STEP_TEXT_SAME},
        {"MSG_STEP_TEXT_MEMORY", MSG_STEP_TEXT_MEMORY},
        {"MSG_STEP_TEXT_READ", MSG_STEP_TEXT_READ},
        {"MSG_STEP_TEXT_WRITE", MSG_STEP_TEXT_WRITE},
        {"LOOKUP_STEP_OPEN", LOOKUP_STEP_OPEN},
        {"LOOKUP_STEP_STOPPED", LOOKUP_STEP_STOPPED},
        {"LOOKUP_STEP_READ", LOOKUP_STEP_READ},
        {"OUT_STEP_BUSY", OUT_STEP_BUSY},
        {"OUT_STEP_NO_DOMAIN", OUT_STEP_NO_DOMAIN},
        {"OUT_STEP_ZONE_ZERO", OUT_STEP_ZONE_ZERO},
        {"OUT_STEP_ZONE_TOO_HIGH", OUT_STEP_ZONE_TOO_HIGH},
        {"OUT_STEP_DOMAIN_UNUSABLE", OUT_STEP_DOMAIN_UNUSABLE},
        {"OUT_STEP_LINKED_FILE", OUT_STEP_LINKED_FILE},
        {"BC_DOMAIN_ARGUMENTS", BC_DOMAIN_ARGUMENTS},
        {"BC_INVALID_ZONE", BC_INVALID_ZONE},
        {"BC_DUPLICATE_DOMAIN", BC_DUPLICATE_DOMAIN},
        {"BC_UNDEFINED_DOMAIN", BC_UNDEFINED_DOMAIN},
        {"BC_PATH_NOT_PLAIN", BC_PATH_NOT_PLAIN},
        {"BC_EMPTY_PATH", BC_EMPTY_PATH},
        {"BC_NO_DOMAIN_YET", BC_NO_DOMAIN_YET},
        {"BC_INVALID_ADDRESS", BC_INVALID_ADDRESS},
        {"BC_NOT_FULL_ADDRESS", BC_NOT_FULL_ADDRESS},
        {"BC_MISSING_NODE_ADDRESS", BC_MISSING_NODE_ADDRESS},
        {"BC_ONE_ARGUMENT", BC_ONE_ARGUMENT},
        {"BC_NOT_AN_INTERVAL", BC_NOT_AN_INTERVAL},
        {"BC_INCLUDES_TOO_DEEP", BC_INCLUDES_TOO_DEEP},
        {"BC_NO_FOLDER", BC_NO_FOLDER},
        {"BC_UNKNOWN_OPTION", BC_UNKNOWN_OPTION},
        {"BC_OPTION_WITHOUT_VALUE", BC_OPTION_WITHOUT_VALUE},
        {"BC_TOO_MANY_FIELDS", BC_TOO_MANY_FIELDS},
        {"BC_EMPTY_PASSWORD", BC_EMPTY_PASSWORD},
        {"BC_INCORRECT_FLAVOUR", BC_INCORRECT_FLAVOUR},
        {"BC_NO_OUTBOX", BC_NO_OUTBOX},
        {"BC_NO_INBOX", BC_NO_INBOX},
        {"RT_FLAVOUR_MISSING", RT_FLAVOUR_MISSING},
        {"RT_NOT_A_FLAVOUR", RT_NOT_A_FLAVOUR},
        {"RT_TARGET_MISSING", RT_TARGET_MISSING},
        {"RT_NOT_A_TARGET", RT_NOT_A_TARGET},
        {"RT_HUB_TARGET", RT_HUB_TARGET},
        {"RT_PATTERN_MISSING", RT_PATTERN_MISSING},
        {"RT_NOT_A_PATTERN", RT_NOT_A_PATTERN},
        {"LINE_QUIET", LINE_QUIET},
        {"LINE_INVALID_FORMAT", LINE_INVALID_FORMAT},
        {"LINE_UNKNOWN_WORD", LINE_UNKNOWN_WORD},
        {"LINE_TOO_MANY_SPECS", LINE_TOO_MANY_SPECS},
        {"LINE_TOO_MANY_RECIPIENTS", LINE_TOO_MANY_RECIPIENTS},
        {"LINE_INVALID_ADDRESS", LINE_INVALID_ADDRESS},
        {"LINE_NO_FILES", LINE_NO_FILES},
        {"LINE_NO_RECIPIENTS", LINE_NO_RECIPIENTS},
        {"LINE_LIST_UNOPENED", LINE_LIST_UNOPENED},
        {"LINE_LIST_UNREAD", LINE_LIST_UNREAD},
        {"LINE_NAMES_UNOPENED", LINE_NAMES_UNOPENED},
        {"LINE_CUT_LONG", LINE_CUT_LONG},
        {"LINE_CUT_NUL", LINE_CUT_NUL},
        {"LINE_KEY_MISSING", LINE_KEY_MISSING},
        {"LINE_KEY_NO_ADDRESS", LINE_KEY_NO_ADDRESS},
        {"LINE_UNKNOWN_SWITCH", LINE_UNKNOWN_SWITCH},
        {"LINE_UNKNOWN_DOMAIN", LINE_UNKNOWN_DOMAIN},
    };
    // Maps each number to the first name that used it.
    std::map<int, const char*> taken;
    for (const auto& [name, step] : steps) {
        // A status without a step reports 0, so a real step with that number could not be told
        // from none.
        EXPECT_NE(0, step) << name << " is no step";
        // emplace does not replace an existing entry. If two steps shared a number, the second
        // would get fresh == false and `at` would point to the first, whose name goes into the
        // message. The loop then goes on, so one run reports every clash.
        auto [at, fresh] = taken.emplace(step, name);
        EXPECT_TRUE(fresh) << name << " has the number of " << at->second;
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
        // Own codes and the host's errno values travel in the same integer, so the own ones must
        // start above 65535 to be told apart.
        EXPECT_GT(c.code, 0xFFFF);
        // Stops at the first code without a text, before that text is compared.
        ASSERT_NE(nullptr, ownCodeText(c.code)) << c.code;
        EXPECT_STREQ(c.text, ownCodeText(c.code));
    }
    // The host's codes get their text from the platform.
    EXPECT_EQ(nullptr, ownCodeText(ENOENT));
    // This code has no text here either, so a caller must be ready for a null pointer from
    // ownCodeText.
    EXPECT_EQ(nullptr, ownCodeText(ST_INTERRUPTED));
}

TEST(ResultTest, HoldsAValueOrWhyThereIsNone)
{
    Result<std::string> value(std::string("C:\\WG\\"));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ("C:\\WG\\", *value);
    // The arrow reaches the string itself, whose six characters are C, :, \, W, G and \.
    EXPECT_EQ(6u, value->size());
    EXPECT_EQ(0, value.code());
    EXPECT_TRUE(value.status().ok());
    // Taking the value from an rvalue may move the string out, so this check comes after all the
    // others on `value`.
    EXPECT_EQ("C:\\WG\\", std::move(value).value());

    Result<int> failed(Status(ENOENT, "C:\\NAMES.WG"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(ENOENT, failed.code());
    EXPECT_EQ("C:\\NAMES.WG", failed.status().item());
    // The fallback of 7 is given because there is no value; in the next check the result holds 3
    // and the fallback is ignored.
    EXPECT_EQ(7, failed.valueOr(7));
    EXPECT_EQ(3, Result<int>(3).valueOr(7));
}
