// Tests of the run options record: the list of owned file specifications
// with its limit of 200, its release and the reset of the whole record.
#include "cmdline/run_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RunOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { resetRunOptions(); }
    void TearDown() override { resetRunOptions(); }
};

TEST_F(RunOptionsTest, AddFileSpecStoresCopiesInOrder)
{
    std::string text = "C:\\OUT\\*.ZIP";
    EXPECT_EQ(1, addFileSpec(text));
    text = "changed";
    EXPECT_EQ(1, addFileSpec("nodelist.z??"));
    EXPECT_EQ(2u, runOptions.fileSpecCount);
    EXPECT_EQ("C:\\OUT\\*.ZIP", runOptions.fileSpecs[0]);
    EXPECT_EQ("nodelist.z??", runOptions.fileSpecs[1]);
}

TEST_F(RunOptionsTest, EmptyTextIsAcceptedAndNotStored)
{
    EXPECT_EQ(1, addFileSpec(""));
    EXPECT_EQ(0u, runOptions.fileSpecCount);
    EXPECT_EQ(1, addFileSpec("a"));
    EXPECT_EQ(1, addFileSpec(""));
    EXPECT_EQ(1u, runOptions.fileSpecCount);
    EXPECT_EQ("", runOptions.fileSpecs[1]);
}

TEST_F(RunOptionsTest, The201stSpecificationFailsAndTheFirst200Stay)
{
    for (unsigned i = 0; i < MAX_FILE_SPECS; ++i)
        ASSERT_EQ(1, addFileSpec("f" + std::to_string(i))) << i;
    EXPECT_EQ(200u, runOptions.fileSpecCount);
    EXPECT_EQ(0, addFileSpec("one.more"));
    EXPECT_EQ(200u, runOptions.fileSpecCount);
    // An empty text is still accepted at the limit, because it stores nothing.
    EXPECT_EQ(1, addFileSpec(""));
    EXPECT_EQ(200u, runOptions.fileSpecCount);
    for (unsigned i = 0; i < MAX_FILE_SPECS; ++i)
        EXPECT_EQ("f" + std::to_string(i), runOptions.fileSpecs[i]);
}

TEST_F(RunOptionsTest, LongSpecificationIsStoredWhole)
{
    std::string text(10000, 'x');
    EXPECT_EQ(1, addFileSpec(text));
    EXPECT_EQ(text, runOptions.fileSpecs[0]);
}

TEST_F(RunOptionsTest, ReleaseFileSpecsEmptiesTheList)
{
    releaseFileSpecs();
    EXPECT_EQ(0u, runOptions.fileSpecCount);

    for (int i = 0; i < 3; ++i)
        addFileSpec(std::string(100, static_cast<char>('a' + i)));
    runOptions.recipientCount = 2;
    releaseFileSpecs();
    EXPECT_EQ(0u, runOptions.fileSpecCount);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("", runOptions.fileSpecs[i]);
    // Only the specifications go.
    EXPECT_EQ(2u, runOptions.recipientCount);

    // The list is usable again from its start.
    EXPECT_EQ(1, addFileSpec("again"));
    EXPECT_EQ(1u, runOptions.fileSpecCount);
    EXPECT_EQ("again", runOptions.fileSpecs[0]);
}

TEST_F(RunOptionsTest, ReleaseAfterTheFullListAllowsAnother200)
{
    for (unsigned i = 0; i < MAX_FILE_SPECS; ++i)
        addFileSpec("f");
    releaseFileSpecs();
    for (unsigned i = 0; i < MAX_FILE_SPECS; ++i)
        ASSERT_EQ(1, addFileSpec("g")) << i;
    EXPECT_EQ(0, addFileSpec("g"));
}

TEST_F(RunOptionsTest, ResetClearsEveryField)
{
    RunOptions& o = runOptions;
    o.command = CMD_SEND;
    o.originAka = 3;
    o.userIndex = 4;
    o.maxAgeDays = -5;
    o.switches = NoLog | NoRescan | UpdateRequest | KeepSysHidden | ScanNormal | ScanSecure;
    o.addressing = ForceIntl | NoIscr;
    o.today = 12345;
    o.attrSet = 0x00000181;
    o.attrReset = 0x10;
    addFileSpec("a.zip");
    addFileSpec("b.zip");
    o.attachPath = "C:\\OUT\\";
    o.textArg = "subject";
    o.recipients[0] = Recipient{NetAddress{2, 280, 100, 1}, "Joe"};
    o.recipients[59] = Recipient{NetAddress{1, 1, 1, 1}, "Last"};
    o.recipientCount = 60;
    o.msgNumber = 17;
    o.stampTime = 999;
    o.msgidSerial = 42;

    resetRunOptions();

    EXPECT_EQ(CMD_NONE, o.command);
    EXPECT_EQ(0u, o.originAka);
    EXPECT_EQ(0u, o.userIndex);
    EXPECT_EQ(0, o.maxAgeDays);
    EXPECT_EQ(0u, o.switches);
    EXPECT_EQ(0u, o.addressing);
    EXPECT_EQ(0u, o.today);
    EXPECT_EQ(0u, o.attrSet);  // the parser, not the reset, gives the initial bits
    EXPECT_EQ(0u, o.attrReset);
    EXPECT_EQ(0u, o.fileSpecCount);
    EXPECT_EQ("", o.fileSpecs[0]);
    EXPECT_EQ("", o.fileSpecs[1]);
    EXPECT_EQ("", o.attachPath);
    EXPECT_EQ("", o.textArg);
    EXPECT_EQ(0u, o.recipientCount);
    for (unsigned i : {0u, 59u}) {
        EXPECT_EQ(0, o.recipients[i].address.zone);
        EXPECT_EQ(0, o.recipients[i].address.net);
        EXPECT_EQ(0, o.recipients[i].address.node);
        EXPECT_EQ(0, o.recipients[i].address.point);
        EXPECT_EQ("", o.recipients[i].name);
    }
    EXPECT_EQ(0u, o.msgNumber);
    EXPECT_EQ(0u, o.stampTime);
    EXPECT_EQ(0u, o.msgidSerial);
}

TEST_F(RunOptionsTest, FlagValuesAndCommandCodes)
{
    struct Flag {
        uint32_t value;
        uint32_t expected;
    };
    const Flag flags[] = {
        {NoLog, 0x01},         {NoRescan, 0x04},   {UpdateRequest, 0x08}, {KeepSysHidden, 0x10},
        {ScanNormal, 0x20},    {ScanSecure, 0x40}, {ForceIntl, 0x01},     {NoIscr, 0x02},
        {CMD_NONE, 0},         {CMD_SEND, 1},      {CMD_GET, 2},          {CMD_TEXT, 3},
        {CMD_POLL, 4},         {MAX_FILE_SPECS, 200}, {MAX_RECIPIENTS, 60},
    };
    for (const Flag& f : flags)
        EXPECT_EQ(f.expected, f.value);
}

}  // namespace
