// Tests of the FidoNet address texts: formatting, completion of the short
// forms against the main address, reading of full texts, and the choice of
// the originating address by the AKA matching table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/address.h"
#include "config/config.h"

namespace {

// 1 with the address when `read` holds one; else 0 with every field 0.
int held(const Result<NetAddress>& read, NetAddress& address)
{
    // The address is overwritten on failure too, so a test that fills it with 9s or 7s beforehand
    // sees zeros after a refused text and not its own old values.
    address = read.ok() ? *read : NetAddress{};
    return read.ok() ? 1 : 0;
}

// A configuration with only the addresses and the AKA matching table set.
class AddressTest : public ::testing::Test {
protected:
    // The main address is 2:270/17 without a point unless a test calls setMain again; the short
    // forms in the tables below are completed from it.
    void SetUp() override { setMain(NetAddress{2, 270, 17, 0}); }

    void setMain(const NetAddress& main) { config.setAddress(0, main); }

    std::string completed(const std::string& text) const
    {
        // completeAddress changes its argument in place, so it works on a copy and the caller's
        // text stays usable in failure messages.
        std::string work = text;
        completeAddress(work, config.address(0));
        return work;
    }

    // Writes all the slots of the table, not just those given: the ones past the end of `entries`
    // become 0, 0, 0. Without that, a case with a short table would still see entries of the case
    // before it. Slot i starts at CFG_AKA_MATCH + i * CFG_AKA_MATCH_SIZE and holds zone, net and
    // aka as 16-bit values at offsets 0, 2 and 4.
    void setAkaMatch(const std::vector<AkaMatchEntry>& entries)
    {
        for (size_t i = 0; i < CFG_AKA_MATCH_COUNT; ++i) {
            AkaMatchEntry e = i < entries.size() ? entries[i] : AkaMatchEntry{0, 0, 0};
            size_t offset = CFG_AKA_MATCH + i * CFG_AKA_MATCH_SIZE;
            config.setU16(offset, e.zone);
            config.setU16(offset + 2, e.net);
            config.setU16(offset + 4, e.aka);
        }
    }

    MailerConfig config;
};

// Writes all four parts even when they are 0, unlike formatAddress, so a test can tell a zero zone
// or point from a missing one, and an error in formatAddress cannot hide one in the reader.
std::string shown(const NetAddress& a)
{
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
           "." + std::to_string(a.point);
}

}  // namespace

TEST(AddressFormat, WritesZoneAndPointOnlyWhenNotZero)
{
    struct Case {
        uint16_t zone, net, node, point;
        const char* text;
    };
    const Case cases[] = {
        {2, 270, 17, 0, "2:270/17"},
        {2, 270, 17, 5, "2:270/17.5"},
        {0, 270, 17, 0, "270/17"},
        {0, 270, 17, 3, "270/17.3"},
        {2, 270, 0, 0, "2:270/0"},
        {0, 0, 0, 0, "0/0"},
        {65535, 65535, 65535, 65535, "65535:65535/65535.65535"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, formatAddress(c.zone, c.net, c.node, c.point)) << c.text;
        EXPECT_EQ(c.text, formatAddress(NetAddress{c.zone, c.net, c.node, c.point})) << c.text;
    }
    // The longest text has four numbers of five digits and three separators, 4 * 5 + 3 = 23
    // characters, which is the limit the later tests work against.
    EXPECT_EQ(ADDRESS_TEXT_MAX, formatAddress(65535, 65535, 65535, 65535).size());
}

TEST_F(AddressTest, CompletesShortFormsAgainstTheMainAddress)
{
    struct Case {
        const char* text;
        const char* full;
    };
    // What is missing decides the prefix: a leading point takes zone, net and node, a text without
    // a slash takes zone and net, and one with a slash but no colon takes the zone alone.
    // Completion does not judge the result, so "3:5" becomes "2:270/3:5" and is left for the
    // reader to refuse.
    const Case cases[] = {
        {".5", "2:270/17.5"},
        {"17", "2:270/17"},
        {"17.5", "2:270/17.5"},
        {"280/3", "2:280/3"},
        {"280/3.1", "2:280/3.1"},
        {"1:105/42", "1:105/42"},
        {"2:280/", "2:280/"},
        {"/5", "2:/5"},
        {"3:5", "2:270/3:5"},
        {":17", "2:270/:17"},
        {"abc", "2:270/abc"},
        {"", ""},
        // The longest completion that still fits: 6 + 17 characters.
        {"12345678901234567", "2:270/12345678901234567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.full, completed(c.text)) << c.text;
}

TEST_F(AddressTest, PointOfTheMainNodeDropsTheMainPoint)
{
    // With a point in the main address, ".5" must replace that point and not follow it as in
    // "17.9.5", and a bare node must not inherit the 9.
    setMain(NetAddress{2, 270, 17, 9});
    EXPECT_EQ("2:270/17.5", completed(".5"));
    EXPECT_EQ("2:270/17", completed("17"));
}

TEST_F(AddressTest, TextsOverTwentyThreeCharactersAreInvalid)
{
    struct Case {
        NetAddress main;
        const char* text;
        bool valid;
    };
    // The pairs sit on both sides of the 23-character limit. For example ".65535" after
    // "65535:65535/65535" makes 17 + 6 = 23 and is read, while ".655350" makes 24 and is not. The
    // text of seventeen digits fits once completed, but its node is far above 65535, so it is
    // refused for its value and not its length.
    const Case cases[] = {
        // As given.
        {{2, 270, 17, 0}, "65535:65535/65535.65535", true},
        {{2, 270, 17, 0}, "065535:65535/65535.65535", false},
        // Blanks and tabs around an address are not part of it.
        {{2, 270, 17, 0}, "1:105/42                ", true},
        {{2, 270, 17, 0}, "\t 1:105/42.1 \t", true},
        // After completion.
        {{2, 270, 17, 0}, "12345678901234567", false},
        {{2, 270, 17, 0}, "123456789012345678", false},
        {{65535, 65535, 65535, 0}, ".65535", true},
        {{65535, 65535, 65535, 0}, ".655350", false},
        {{65535, 65535, 0, 0}, "65535.65535", true},
        {{65535, 65535, 0, 0}, "65535.655350", false},
        {{65535, 0, 0, 0}, "65535/65535.65535", true},
        {{65535, 0, 0, 0}, "65535/65535.655350", false},
    };
    for (const Case& c : cases) {
        setMain(c.main);
        NetAddress a{9, 9, 9, 9};
        EXPECT_EQ(c.valid ? 1 : 0, held(readAddress(c.text, config.address(0)), a)) << c.text;
        std::string work = c.text;
        completeAddress(work, config.address(0));
        // Checked for refused texts too: completion must not hand back more than 23 characters,
        // even when it was given 24 or its prefix would not fit.
        EXPECT_LE(work.size(), ADDRESS_TEXT_MAX) << c.text;
        if (!c.valid) {
            EXPECT_EQ("0:0/0.0", shown(a)) << c.text;
            // Read on its own, a text that long is no address either.
            NetAddress b{9, 9, 9, 9};
            EXPECT_EQ(0, held(parseAddress(c.text), b)) << c.text;
        }
    }
    NetAddress a;
    // Both texts are 8 + 16 = 24 characters long. The blanks are dropped before the length counts,
    // the zeros are not.
    EXPECT_EQ(1, held(parseAddress("2:270/17" + std::string(16, ' ')), a));
    EXPECT_EQ("2:270/17.0", shown(a));
    EXPECT_EQ(0, held(parseAddress("2:270/17" + std::string(16, '0')), a));
    EXPECT_EQ("0:0/0.0", shown(a));
}

TEST(AddressParse, ReadsOnlyTheFullForm)
{
    struct Case {
        const char* text;
        int result;
        const char* address;  // zone:net/node.point as read
    };
    // A zone or net of 0 is refused but a node of 0 is accepted, and an empty node after the slash
    // reads as 0. Values past 65535 must fail and not wrap: 65537 cut to 16 bits would pass as
    // node 1. Blanks are allowed at the ends only, and signs nowhere.
    const Case cases[] = {
        {"2:270/17.5", 1, "2:270/17.5"},
        {"2:270/17", 1, "2:270/17.0"},
        {"2:270/", 1, "2:270/0.0"},  // the net's host
        {"02:0270/017.05", 1, "2:270/17.5"},
        {"65535:65535/65535.65535", 1, "65535:65535/65535.65535"},
        {" 2:270/17 ", 1, "2:270/17.0"},
        {"\t2:270/17.5\t", 1, "2:270/17.5"},
        // A 5D address: its domain is accepted and left out.
        {"2:270/17@fidonet", 1, "2:270/17.0"},
        {"1:105/42.3@Fido-Net_2.org", 1, "1:105/42.3"},
        {"2:270/17@", 0, "0:0/0.0"},
        {"2:270/17@fido net", 0, "0:0/0.0"},
        {"2:270/17@a@b", 0, "0:0/0.0"},
        // Everything else is no address.
        {"270/17", 0, "0:0/0.0"},
        {"2:0/5", 0, "0:0/0.0"},
        {"0:270/5", 0, "0:0/0.0"},
        {"2:270/17.5.9", 0, "0:0/0.0"},
        {"2:270/:17", 0, "0:0/0.0"},
        {"2:270/abc", 0, "0:0/0.0"},
        {"2:270/3:5", 0, "0:0/0.0"},
        {"2:28O/100", 0, "0:0/0.0"},
        {"2:280/65537", 0, "0:0/0.0"},
        {"2:280/100/7", 0, "0:0/0.0"},
        {"2:280:5/100", 0, "0:0/0.0"},
        {"2:270/17x", 0, "0:0/0.0"},
        {"2:270/17.", 0, "0:0/0.0"},
        {"2:270/17.5x", 0, "0:0/0.0"},
        {" 2: +270/ 17", 0, "0:0/0.0"},
        {"2:270/+17", 0, "0:0/0.0"},
        {"2:-1/17", 0, "0:0/0.0"},
        {"2:70000/17", 0, "0:0/0.0"},
        {"65536:270/17", 0, "0:0/0.0"},
        {"2 :270/17", 0, "0:0/0.0"},
        {"", 0, "0:0/0.0"},
        {"abc", 0, "0:0/0.0"},
        {":/.", 0, "0:0/0.0"},
    };
    for (const Case& c : cases) {
        NetAddress a{7, 7, 7, 7};  // every field is written, also on failure
        EXPECT_EQ(c.result, held(parseAddress(c.text), a)) << c.text;
        EXPECT_EQ(c.address, shown(a)) << c.text;
    }
}

TEST_F(AddressTest, CompletionThenReadingGivesTheRecipient)
{
    struct Case {
        const char* text;
        int result;
        const char* address;
    };
    // The refused rows pass through completion first: "abc" becomes "2:270/abc" and fails on its
    // node, while "2:0/5" already has its zone and net and fails on the zero net. The empty text
    // stays empty and is refused, but "0" becomes "2:270/0", a valid node 0.
    const Case cases[] = {
        {".5", 1, "2:270/17.5"},
        {"17", 1, "2:270/17.0"},
        {"17.5", 1, "2:270/17.5"},
        {"280/3", 1, "2:280/3.0"},
        {"280/3.1", 1, "2:280/3.1"},
        {"1:105/42", 1, "1:105/42.0"},
        {"17@fidonet", 1, "2:270/17.0"},
        {" .5 ", 1, "2:270/17.5"},
        {"3:5", 0, "0:0/0.0"},
        {":17", 0, "0:0/0.0"},
        {"abc", 0, "0:0/0.0"},
        {"2:0/5", 0, "0:0/0.0"},
        {"0", 1, "2:270/0.0"},
        {"", 0, "0:0/0.0"},
    };
    for (const Case& c : cases) {
        NetAddress a{7, 7, 7, 7};
        EXPECT_EQ(c.result, held(readAddress(c.text, config.address(0)), a)) << c.text;
        EXPECT_EQ(c.address, shown(a)) << c.text;
    }
}

TEST_F(AddressTest, MatchAkaTakesTheFirstMatchingEntry)
{
    struct Case {
        std::vector<AkaMatchEntry> table;
        uint16_t zone, net;
        unsigned aka;
    };
    // An entry with net 0 matches the whole zone, and the search stops at the first match, so
    // order matters: with {2, 0, 1} first, 2:270 gives 1, and with {2, 270, 2} first it gives 2.
    // No match gives 0, the main address, so a result of 0 does not tell whether an entry was
    // found.
    const Case cases[] = {
        // A whole zone before one of its nets hides the net's entry.
        {{{2, 0, 1}, {2, 270, 2}}, 2, 270, 1},
        {{{2, 270, 2}, {2, 0, 1}}, 2, 270, 2},
        {{{2, 270, 2}, {2, 0, 1}}, 2, 280, 1},
        {{{2, 0, 1}, {2, 270, 2}}, 1, 105, 0},
        {{}, 2, 270, 0},
        {{{2, 280, 3}}, 2, 270, 0},
        {{{1, 270, 3}}, 2, 270, 0},
        {{{2, 270, 9}}, 2, 270, 9},
        // The last of the twenty entries counts too.
        {{{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1},
          {1, 8, 1}, {1, 9, 1}, {1, 10, 1}, {1, 11, 1}, {1, 12, 1}, {1, 13, 1}, {1, 14, 1},
          {1, 15, 1}, {1, 16, 1}, {1, 17, 1}, {1, 18, 1}, {1, 19, 1}, {3, 0, 4}},
         3, 633, 4},
        // An index that names none of the ten addresses falls back to the main one.
        {{{2, 270, 10}}, 2, 270, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        setAkaMatch(c.table);
        // The cases have no text of their own, so the running number, counted from 0, names the
        // one that failed.
        EXPECT_EQ(c.aka, matchAka(config, c.zone, c.net)) << "case " << n;
        ++n;
    }
}
