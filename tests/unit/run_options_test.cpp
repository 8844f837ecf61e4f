// Tests of the run options record: the list of owned file specifications
// with its limit of 200, and a fresh record for every command line.
#include "cmdline/run_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how the run options record takes in file specifications, what it holds before anything is
// set, and the numeric values of its flags and codes. Each test builds its own RunOptions, so no
// state passes between them and they may run in any order. Specifications go in through
// addFileSpec, whose status tells whether the text was accepted, and the stored result is read
// back from fileSpecs and fileSpecCount. Flags go in through set and are read back both by name
// and as raw bits.
TEST(RunOptionsTest, AddFileSpecStoresCopiesInOrder)
{
    RunOptions o;
    std::string text = "C:\\OUT\\*.ZIP";
    EXPECT_TRUE(o.addFileSpec(text).ok());
    // Changing the caller's string after the call shows that the record keeps its own copy.
    text = "changed";
    EXPECT_TRUE(o.addFileSpec("nodelist.z??").ok());
    EXPECT_EQ(2u, o.fileSpecCount());
    EXPECT_EQ("C:\\OUT\\*.ZIP", o.fileSpecs[0]);
    EXPECT_EQ("nodelist.z??", o.fileSpecs[1]);
}

TEST(RunOptionsTest, EmptyTextIsAcceptedAndNotStored)
{
    RunOptions o;
    EXPECT_TRUE(o.addFileSpec("").ok());
    EXPECT_EQ(0u, o.fileSpecCount());
    EXPECT_TRUE(o.addFileSpec("a").ok());
    // An empty text after a stored one must neither add an entry nor remove the one there.
    EXPECT_TRUE(o.addFileSpec("").ok());
    EXPECT_EQ(1u, o.fileSpecCount());
}

TEST(RunOptionsTest, The201stSpecificationFailsAndTheFirst200Stay)
{
    RunOptions o;
    // The loop stores f0 to f199, so every entry has a text of its own and the last loop can tell
    // if one was lost, moved or overwritten.
    for (unsigned i = 0; i < MAX_FILE_SPECS; ++i)
        ASSERT_TRUE(o.addFileSpec("f" + std::to_string(i)).ok()) << i;
    EXPECT_EQ(200u, o.fileSpecCount());
    EXPECT_TRUE(o.addFileSpec("one.more").is(ST_LIMIT_REACHED));
    EXPECT_EQ(200u, o.fileSpecCount());
    // An empty text is still accepted at the limit, because it stores nothing.
    EXPECT_TRUE(o.addFileSpec("").ok());
    EXPECT_EQ(200u, o.fileSpecCount());
    for (unsigned i = 0; i < MAX_FILE_SPECS; ++i)
        EXPECT_EQ("f" + std::to_string(i), o.fileSpecs[i]);
}

TEST(RunOptionsTest, LongSpecificationIsStoredWhole)
{
    RunOptions o;
    std::string text(10000, 'x');
    EXPECT_TRUE(o.addFileSpec(text).ok());
    EXPECT_EQ(text, o.fileSpecs[0]);
}

TEST(RunOptionsTest, AFreshRecordHoldsNothing)
{
    const RunOptions o;
    EXPECT_EQ(CommandCode::None, o.command);
    EXPECT_EQ(0u, o.originAka);
    EXPECT_EQ(0u, o.userIndex);
    EXPECT_EQ(0, o.maxAgeDays);
    EXPECT_EQ(0u, o.switches.bits);
    EXPECT_EQ(0u, o.addressing.bits);
    EXPECT_EQ(0u, o.today);
    EXPECT_EQ(0u, o.attrSet);  // the parser, not the record, gives the initial bits
    EXPECT_EQ(0u, o.attrReset);
    EXPECT_EQ(0u, o.fileSpecCount());
    EXPECT_EQ("", o.attachPath);
    EXPECT_EQ("", o.textArg);
    EXPECT_EQ(0u, o.recipientCount());
    EXPECT_FALSE(o.scansRequestables());
}

TEST(RunOptionsTest, FlagValuesAndCommandCodes)
{
    // The casts bring three enum types and two limits into one table. Switch and Addressing both
    // use 0x01, so their bits must stay in separate words.
    struct Flag {
        uint32_t value;
        uint32_t expected;
    };
    const Flag flags[] = {
        {static_cast<uint32_t>(Switch::NoLog), 0x01},
        {static_cast<uint32_t>(Switch::NoRescan), 0x04},
        {static_cast<uint32_t>(Switch::UpdateRequest), 0x08},
        {static_cast<uint32_t>(Switch::KeepSysHidden), 0x10},
        {static_cast<uint32_t>(Switch::ScanNormal), 0x20},
        {static_cast<uint32_t>(Switch::ScanSecure), 0x40},
        {static_cast<uint32_t>(Addressing::ForceIntl), 0x01},
        {static_cast<uint32_t>(Addressing::NoIscr), 0x02},
        {static_cast<uint32_t>(CommandCode::None), 0},
        {static_cast<uint32_t>(CommandCode::Send), 1},
        {static_cast<uint32_t>(CommandCode::Get), 2},
        {static_cast<uint32_t>(CommandCode::Text), 3},
        {static_cast<uint32_t>(CommandCode::Poll), 4},
        {MAX_FILE_SPECS, 200},
        {MAX_RECIPIENTS, 60},
    };
    for (const Flag& f : flags)
        EXPECT_EQ(f.expected, f.value);
}

TEST(RunOptionsTest, SwitchesAreSetOneByOne)
{
    RunOptions o;
    o.switches.set(Switch::ScanSecure);
    EXPECT_TRUE(o.switches.has(Switch::ScanSecure));
    EXPECT_FALSE(o.switches.has(Switch::ScanNormal));
    // One of the two scan switches is enough to make the record scan.
    EXPECT_TRUE(o.scansRequestables());
    o.switches.set(Switch::NoLog);
    // The second set keeps the first bit: 0x40 | 0x01 = 0x41.
    EXPECT_EQ(0x41u, o.switches.bits);
}

}  // namespace
