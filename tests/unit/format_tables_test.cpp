// Tests of the tables that describe a format once: the fields of SETUP.WG,
// the message bits and the log level bits. Each table is checked for the
// shape its users rely on, and what is made from it for what it replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/log_levels.h"
#include "base/msg_bits.h"
#include "config/config_image.h"
#include "msg/msg_decode.h"
#include "run/help_screens.h"

namespace {

TEST(ConfigFields, LieInsideTheImageWithoutOverlapping)
{
    std::vector<const ConfigField*> fields;
    for (size_t i = 0; i < CONFIG_FIELD_COUNT; ++i) {
        const ConfigField& f = CONFIG_FIELDS[i];
        // configField must return this very entry and not an equal one, so the order of the table
        // has to follow the order of the ids.
        EXPECT_EQ(&f, &configField(f.id)) << f.name << ": the id is its place in the table";
        EXPECT_LE(f.offset + f.size * f.count, CFG_IMAGE_SIZE) << f.name;
        fields.push_back(&f);
    }
    // The table's own order is that of the ids, so a copy is sorted by offset. After that it is
    // enough to compare neighbours: if each field ends at or before the start of the next, no two
    // can overlap. Gaps between fields are allowed.
    std::sort(fields.begin(), fields.end(),
              [](const ConfigField* a, const ConfigField* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_LE(fields[i - 1]->offset + fields[i - 1]->size * fields[i - 1]->count,
                  fields[i]->offset)
            << fields[i - 1]->name << " runs into " << fields[i]->name;
}

TEST(ConfigFields, TextLimitsLeaveRoomForTheNulAndChecksNameTheirItem)
{
    for (size_t i = 0; i < CONFIG_FIELD_COUNT; ++i) {
        const ConfigField& f = CONFIG_FIELDS[i];
        SCOPED_TRACE(f.name);
        if (f.kind == ConfigFieldKind::PATH || f.kind == ConfigFieldKind::OPEN_TEXT) {
            // Text is reached through this pointer, so it must be set for both kinds of text. The
            // limit is one below the size, which keeps the last byte for the NUL: a limit of 70
            // belongs to a field of 71 bytes.
            EXPECT_NE(nullptr, f.text);
            EXPECT_EQ(f.size - 1, f.limit);
        }
        if (f.kind == ConfigFieldKind::LOG_LEVELS || f.kind == ConfigFieldKind::ATTRIBUTES) {
            EXPECT_NE(nullptr, f.bits);
        }
        // The two go together: a field that takes part in the check needs a text for its refusal,
        // and a field outside the check has none.
        EXPECT_EQ(f.checkOrder != 0, f.refusal != nullptr);
        // A check value covers bytes that lie before the file's own CRC.
        if (f.kind == ConfigFieldKind::CHECK_VALUE) {
            EXPECT_LE(f.spanStart + f.spanLength, CFG_FILE_CRC);
        }
    }
    // These limits exist as constants too, and both places must change together.
    EXPECT_EQ(CI_USER_NAME_MAX, configField(ConfigFieldId::USERS).limit);
    EXPECT_EQ(CI_DOMAIN_NAME_MAX, configField(ConfigFieldId::DOMAINS).limit);
}

TEST(ConfigFields, ShowGivesEachSingleFieldOneLineInFileOrder)
{
    ConfigSpec spec;
    spec.netmail = "C:\\N\\";
    spec.system = "C:\\S";
    spec.log = "C:\\L";
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}};
    MailerConfig image;
    ASSERT_TRUE(makeImage(spec, image).ok());
    std::vector<std::string> names;
    for (const ImageField& f : describeImage(image))
        names.push_back(f.name);
    // Single fields appear even when they are empty, such as the request lists. Tables give a line
    // only for used entries, so one address is shown and no user, AKA match or domain. The file
    // CRC comes last.
    const std::vector<std::string> expected = {
        "Fingerprint",    "Revision",           "Body CRC",           "Log file",
        "Log levels",     "Request list",       "Request alias",      "Secure request list",
        "Secure request alias", "Default attributes", "System path", "Netmail path",
        "Semaphore path", "Address 1 (main)",   "File CRC"};
    EXPECT_EQ(expected, names);
}

TEST(MsgBits, NameEveryAttributeBitAndEveryFlagsBitOnce)
{
    std::set<uint32_t> bits;
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i) {
        const MsgBit& b = MSG_BITS[i];
        SCOPED_TRACE(b.name);
        // The insertion fails when the bit is already in the set, so a bit listed twice is caught
        // here.
        EXPECT_TRUE(bits.insert(b.bit).second);
        EXPECT_NE(nullptr, b.name);
        // An attribute bit has a short name for listings; a FLAGS bit a word.
        EXPECT_EQ(b.bit <= 0xFFFF, b.shortName != nullptr);
        EXPECT_EQ(b.bit > 0xFFFF, b.flag != nullptr);
    }
    // Walks the 24 bits from 0x000001 to 0x800000. With the check for duplicates above, each of
    // them has exactly one entry.
    for (uint32_t bit = 1; bit <= 0x00800000; bit <<= 1)
        EXPECT_EQ(1u, bits.count(bit)) << std::hex << bit;
    // 0x8401 is 0x8000 + 0x0400 + 0x0001. Bit 10 has the short name "Rsv" in listings, but the
    // long text on the next line shows it by its number.
    EXPECT_EQ("Pvt Rsv URq", attributeNames(0x8401));
    EXPECT_EQ("Private, Local, (bit 10), Audit request", attributeText(0x4501));
}

TEST(MsgBits, MakeTheMsgbitsScreen)
{
    // The letters run down the left column from A to J and then down the right one from K to Y, so
    // a new letter shifts the entries after it, across the columns too.
    const std::vector<std::string> screen = {
        "MSGBITS:",
        "",
        "A  Force pickup         (FPU flag)   :   K  Kill/Sent",
        "B  Fax cover message    (FAX flag)   :   L  Local                (*)",
        "C  Crash                             :   M  Return receipt       (RRQ flag)",
        "D  Direct               (DIR flag)   :   O  Orphan",
        "E  Del/Sent (file)      (KFS flag)   :   P  Private",
        "F  File attach                       :   R  File request",
        "G  Trunc/Sent (file)    (TFS flag)   :   S  Sent",
        "H  Hold                              :   U  File update request",
        "I  Immediate            (IMM flag)   :   X  In-transit",
        "J  Confirmation receipt (CFM flag)   :   Y  Received",
        "",
        "(*) This message status bit cannot be disabled.",
    };
    EXPECT_EQ(screen, msgBitsScreenLines());
}

TEST(LogLevels, EachLevelHasItsOwnBits)
{
    uint16_t seen = 0;
    std::string levels;
    for (size_t i = 0; i < LOG_LEVEL_BIT_COUNT; ++i) {
        // The masks seen so far are gathered in one value, and a common bit would make this result
        // differ from 0. The signs are gathered in the same way, so none may stand for two levels.
        EXPECT_EQ(0, seen & LOG_LEVEL_BITS[i].mask);
        EXPECT_EQ(std::string::npos, levels.find(LOG_LEVEL_BITS[i].level));
        seen = static_cast<uint16_t>(seen | LOG_LEVEL_BITS[i].mask);
        levels += LOG_LEVEL_BITS[i].level;
    }
    // The bit for all levels must stay outside the table, or setting a single level could switch
    // on everything.
    EXPECT_EQ(0, seen & LOG_ALL_LEVELS);
    EXPECT_EQ("!?+-", enabledLevelsFor(0x0027));
    EXPECT_EQ("! ? + -", logLevelText(0x0027));
    // With each bit but the top one set, the result must list the signs in the order of the table.
    EXPECT_EQ(levels, enabledLevelsFor(0x7FFF));
}

}  // namespace
