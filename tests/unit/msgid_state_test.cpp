// Tests of the check of the MSGID state file's contents.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "msg/msgid_serials.h"

namespace {

using namespace std::string_literals;

// Runs each byte string through both the validity check and the reader of the serial, so that the
// two cannot come to disagree about which contents count. Rejected contents must give no serial at
// all.
TEST(MsgidStateValid, OnlyEightHexDigitsAndALineEnd)
{
    struct Case {
        std::string bytes;
        bool valid;
        uint32_t serial;
    };
    const Case cases[] = {
        {"0000abcd\n", true, 0xabcd},
        {"0B80003F\n", true, 0x0B80003F},
        {"fffffffe\n", true, 0xfffffffe},
        {"ffffffff\n", false, 0},  // no serial is left after it
        {"ffffffff", false, 0},
        {"4c0bf", false, 0},
        {"garbage!", false, 0},
        {"", false, 0},
        {std::string(9, '\0'), false, 0},
        {"0000abcd\r\n", false, 0},
        {"0000abcd\n\n", false, 0},
        {"0000abcg\n", false, 0},
        {" 000abcd\n", false, 0},
        {"0000abcd ", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::optional<uint32_t> serial = storedMsgidSerial(c.bytes);
        EXPECT_EQ(c.valid, msgidStateValid(c.bytes));
        // The serial column counts for valid rows alone. Comparing optionals keeps "no serial"
        // apart from a serial of 0, which a plain number could not.
        EXPECT_EQ(c.valid ? std::optional<uint32_t>(c.serial) : std::nullopt, serial);
    }
    EXPECT_TRUE(msgidStateValid("00000001\n"));
}

}  // namespace
