// End-to-end tests of the stored messages that fx writes: POLL and GET, the
// header and control lines byte for byte, the text copied from /T, the
// numbering of message files, and the rescan semaphores. The clock is frozen,
// so dates and MSGID serial numbers are known in advance.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/expected_message.h"

namespace {

// 5 March 2024 is day 65 of its year.
const char* const FROZEN_TIME = "2024-03-05 14:03:27";
// The same moment as the message header spells it: a two-digit year and two blanks before the
// time.
const char* const FROZEN_DATE = "05 Mar 24  14:03:27";
// 31 days of January, 29 of February in a leap year, and 5 of March.
constexpr uint32_t FROZEN_YEAR_DAY = 65;

// The MSGID serial number of the first message of a run: the day of the year
// in the upper 9 bits, the time of day in 1/18.2-second ticks below.
uint32_t serialAt(uint32_t yearDay, uint32_t hour, uint32_t minute, uint32_t second)
{
    // Multiplying before dividing keeps the fraction of 18.2: 14:03:27 is 50607 s, times 182 is
    // 9210474, and a tenth of that is 921047 ticks. The last second of a day gives 1572461, so the
    // ticks never reach bit 23, where the day begins, and the product stays within 32 bits.
    uint32_t ticks = (hour * 3600 + minute * 60 + second) * 182 / 10;
    return (yearDay << 23) | ticks;
}
// This is 0x208e0dd7. Later messages of the same run are expected at this value plus 1, 2 and so
// on.
const uint32_t FIRST_SERIAL = serialAt(FROZEN_YEAR_DAY, 14, 3, 27);

// The sender name expected whenever the chosen user name is empty or not configured.
const char* const PRODUCT = "Ferrox 3.00 (OS/2)";

// Attribute words.
constexpr uint16_t ATTR_PVT_KS_LOC = 0x0181;
// These three bits are added to the base word for the kind of message. A request carries either
// the file bit or the update bit, not both.
constexpr uint16_t ATTR_FILE_ATTACH = 0x0010;
constexpr uint16_t ATTR_FILE_REQUEST = 0x0800;
constexpr uint16_t ATTR_UPDATE_REQUEST = 0x8000;

// The header of a message of the frozen clock.
struct Header : ExpectedHeader {
    // Only what the frozen clock and the usual attributes fix is set here; the rest keeps the
    // defaults of ExpectedHeader. Used unchanged, a Header describes a message from 2:270/17 to
    // 2:270/5, so tests set just the fields in which theirs differs.
    Header()
    {
        date = FROZEN_DATE;
        attribute = ATTR_PVT_KS_LOC;
    }
};

// The FLAGS line of a POLL. The messages of GET are expected without it.
const std::string FLAGS_DIR = controlLine("FLAGS DIR");

// The control lines of a poll message from the main address 2:270/17 to a
// recipient in zone 2.
std::string pollLines(uint32_t serial)
{
    // The order counts, since files are compared byte for byte. Between two addresses of the same
    // zone no INTL line is expected here; tests that need one build the lines themselves.
    return expectedMsgidLine("2:270/17", serial) + FLAGS_DIR + PID_LINE;
}

// Equality of two message files, naming the first offset that differs.
::testing::AssertionResult sameBytes(const std::string& expected, const std::string& actual)
{
    // Equal strings leave at once, so the search below is sure to find either a differing byte or
    // the end of the shorter string.
    if (expected == actual)
        return ::testing::AssertionSuccess();
    // If one file is the beginning of the other, i stops at the length of the shorter one. Its
    // dump then comes out empty, and the two sizes tell the story.
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    auto show = [](const std::string& s, size_t at) {
        std::string shown;
        // At most 24 bytes from the difference on are shown, enough to recognise a control line
        // without flooding the output.
        for (size_t k = at; k < s.size() && k < at + 24; ++k) {
            char hex[8];
            // The cast keeps bytes from 0x80 up at two digits. A negative char would be widened
            // and printed as ffffff8d, cut off by the small buffer.
            std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(s[k]));
            shown += hex;
        }
        return shown;
    };
    return ::testing::AssertionFailure()
           << "sizes " << expected.size() << " (expected) and " << actual.size()
           << " (actual), first difference at offset " << i << "\n  expected: "
           << show(expected, i) << "\n  actual:   " << show(actual, i);
}

// Each test sets up a configuration and input files, runs fx under the frozen clock, and compares
// whole message files with ones built by expectedMessage. Loops remove 1.MSG after each run, as
// the next run would otherwise number on from it.
class StoredMessages : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = FROZEN_TIME;
    }

    std::string msg(const std::string& name) { return readFile("WG/NETMAIL/" + name); }
    std::vector<std::string> netmail() { return listDir("WG/NETMAIL"); }
    // A missing log reads as empty text, so a failed search for a line prints a plain result and
    // not a file error.
    std::string log() { return exists("WG/WG.LOG") ? readFile("WG/WG.LOG") : std::string(); }
    long modified(const std::string& relative)
    {
        struct stat info;
        // A file that cannot be examined gives -1, which is older than any time the tests compare
        // it with, so a missing file fails a check for renewal.
        return ::stat(hostPath(relative).c_str(), &info) == 0 ? info.st_mtime : -1;
    }
};

using Files = std::vector<std::string>;

// ---------------------------------------------------------------------------
// POLL and GET
// ---------------------------------------------------------------------------

TEST_F(StoredMessages, PollToTwoZones)
{
    RunResult r = runFx({"POLL", "/R2:270/5", "/R1:105/42"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("Command-line: POLL /R2:270/5 /R1:105/42\n\n"
              "POLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n"
              "Created poll message to 1:105/42 (using 2:270/17)\n"
              "\n"
              "Rescan semaphores updated\n",
              afterBanner(r.out));
    // This is an ASSERT because the next steps read both files; going on without them would only
    // add misleading failures.
    ASSERT_EQ((Files{"1.MSG", "2.MSG"}), netmail());

    // The recipient is in the sender's own zone, so the message carries no INTL line.
    EXPECT_TRUE(sameBytes(expectedMessage(Header{}, pollLines(FIRST_SERIAL)), msg("1.MSG")));
    Header second;
    second.destNet = 105;
    second.destNode = 42;
    // The recipient is in zone 1. The header has no field for the zone, so an INTL line naming
    // both addresses comes between MSGID and FLAGS.
    EXPECT_TRUE(sameBytes(
        expectedMessage(second, expectedMsgidLine("2:270/17", FIRST_SERIAL + 1) +
                                    controlLine("INTL 1:105/42 2:270/17") + FLAGS_DIR + PID_LINE),
        msg("2.MSG")));

    std::string logText = log();
    // The log gets the same texts as the console, each with a mark and the time in front and CR LF
    // at the end.
    EXPECT_NE(std::string::npos,
              logText.find("+ 14:03:27  Created poll message to 2:270/5 (using 2:270/17)\r\n"
                           "+ 14:03:27  Created poll message to 1:105/42 (using 2:270/17)\r\n"))
        << logText;
}

TEST_F(StoredMessages, GetTwoSpecificationsToTwoRecipients)
{
    // 80 characters; the subject holds the first 71.
    std::string longSpec;
    for (int i = 0; i < 8; ++i)
        longSpec += "0123456789";
    // The cut length leaves room for a closing NUL in the 72-byte subject field. The console is
    // expected to show the full 80 characters all the same.
    const std::string cutSpec = longSpec.substr(0, 71);

    RunResult r = runFx({"GET", "/R2:270/5", "/R1:105/42", "/FFILES", "/F" + longSpec});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("Command-line: GET /R2:270/5 /R1:105/42 /FFILES /F" + longSpec + "\n\n"
              "GET\n\n"
              "Requesting from 2:270/5 (using 2:270/17)\n"
              "  FILES\n"
              "  " + longSpec + "\n"
              "Requesting from 1:105/42 (using 2:270/17)\n"
              "  FILES\n"
              "  " + longSpec + "\n"
              "\n"
              "Rescan semaphores updated\n",
              afterBanner(r.out));
    // Two recipients times two specifications: every pair becomes a message of its own, and all
    // requests to the first recipient come before those to the second.
    ASSERT_EQ((Files{"1.MSG", "2.MSG", "3.MSG", "4.MSG"}), netmail());

    const uint16_t attribute = ATTR_PVT_KS_LOC | ATTR_FILE_REQUEST;
    struct Expected {
        const char* file;
        uint16_t destNet;
        uint16_t destNode;
        std::string subject;
        std::string intl;
    };
    const std::string intl = controlLine("INTL 1:105/42 2:270/17");
    const Expected expected[] = {
        {"1.MSG", 270, 5, "FILES", ""},
        {"2.MSG", 270, 5, cutSpec, ""},
        {"3.MSG", 105, 42, "FILES", intl},
        {"4.MSG", 105, 42, cutSpec, intl},
    };
    // Raised once for each file in the loop, so the serials must follow the order of the message
    // numbers, across the change of recipient too.
    uint32_t serial = FIRST_SERIAL;
    for (const Expected& e : expected) {
        Header h;
        h.destNet = e.destNet;
        h.destNode = e.destNode;
        h.subject = e.subject;
        h.attribute = attribute;
        // Each request carries its own MSGID serial number.
        EXPECT_TRUE(sameBytes(
            expectedMessage(h, expectedMsgidLine("2:270/17", serial++) + e.intl + PID_LINE),
            msg(e.file)))
            << e.file;
    }
}

TEST_F(StoredMessages, GetRequestBits)
{
    struct Case {
        std::vector<std::string> extra;
        const char* title;
        uint16_t attribute;
    };
    // /U replaces the file request bit by the update bit, and /M can neither remove the one nor
    // bring back the other. In the last case 0x0181 loses bit 0x0001 and gains 0x0002 and 0x0200,
    // which gives 0x0382.
    const Case cases[] = {
        {{}, "GET", ATTR_PVT_KS_LOC | ATTR_FILE_REQUEST},
        // /M cannot take the request bit away.
        {{"/MR-"}, "GET", ATTR_PVT_KS_LOC | ATTR_FILE_REQUEST},
        {{"/U"}, "GET (Update)", ATTR_PVT_KS_LOC | ATTR_UPDATE_REQUEST},
        {{"/U", "/MU-", "/MR+"}, "GET (Update)", ATTR_PVT_KS_LOC | ATTR_UPDATE_REQUEST},
        // Crash and hold reach the header, a reset bit leaves it.
        {{"/MC+H+P-"}, "GET", 0x0382 | ATTR_FILE_REQUEST},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"GET", "/R2:270/5", "/F*.ZIP"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = runFx(args);
        EXPECT_EQ(0, r.exitCode) << c.title;
        std::string console = afterBanner(r.out);
        // The echo differs with the switches of each case, so everything up to its blank line is
        // skipped and only the part that should be alike is compared.
        std::string body = console.substr(console.find("\n\n") + 2);
        EXPECT_EQ(std::string(c.title) +
                      "\n\nRequesting from 2:270/5 (using 2:270/17)\n  *.ZIP\n\n"
                      "Rescan semaphores updated\n",
                  body)
            << c.title;
        ASSERT_EQ(Files{"1.MSG"}, netmail()) << c.title;
        Header h;
        h.subject = "*.ZIP";
        h.attribute = c.attribute;
        EXPECT_TRUE(
            sameBytes(expectedMessage(h, expectedMsgidLine("2:270/17", FIRST_SERIAL) + PID_LINE),
                      msg("1.MSG")))
            << c.title;
        // With this file gone the next case gets number 1 again.
        removeFile("WG/NETMAIL/1.MSG");
    }
}

TEST_F(StoredMessages, FromAnAkaWithAPointToAPoint)
{
    ConfigSpec spec = standardConfig();
    // The second address is the same node with point 9. Since it is not the main address, its
    // messages count as sent from an AKA.
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {2, 270, 17, 9}};
    writeConfig(spec);

    // /O2 selects the second address, counted from 1, for both recipients.
    RunResult r = runFx({"POLL", "/R1:105/42.3", "/R2:270/5", "/O2"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("Command-line: POLL /R1:105/42.3 /R2:270/5 /O2\n\n"
              "POLL\n\n"
              "Created poll message to 1:105/42.3 (using 2:270/17.9)\n"
              "Created poll message to 2:270/5 (using 2:270/17.9)\n"
              "\n"
              "Rescan semaphores updated\n",
              afterBanner(r.out));
    ASSERT_EQ((Files{"1.MSG", "2.MSG"}), netmail());

    // The header holds nets and nodes only; zones and points travel in the
    // control lines.
    Header toPoint;
    // Point 3 is left out here: the header of a message to 1:105/42.3 is the same as that of one
    // to 1:105/42.
    toPoint.destNet = 105;
    toPoint.destNode = 42;
    // INTL names both nodes without their points. FMPT carries the sender's point and TOPT the
    // recipient's, each on its own line.
    EXPECT_TRUE(sameBytes(
        expectedMessage(toPoint, expectedMsgidLine("2:270/17.9", FIRST_SERIAL) +
                                     controlLine("INTL 1:105/42 2:270/17") + controlLine("FMPT 9") +
                                     controlLine("TOPT 3") + FLAGS_DIR + PID_LINE),
        msg("1.MSG")));
    // From an AKA the INTL line is written in the same zone too.
    EXPECT_TRUE(
        sameBytes(expectedMessage(Header{}, expectedMsgidLine("2:270/17.9", FIRST_SERIAL + 1) +
                                                controlLine("INTL 2:270/5 2:270/17") +
                                                controlLine("FMPT 9") + FLAGS_DIR + PID_LINE),
                  msg("2.MSG")));
}

TEST_F(StoredMessages, AkaChosenByTheMatchingTable)
{
    ConfigSpec spec = standardConfig();
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {1, 105, 1, 0}};
    // Recipients in 1:105 are sent from the address at index 1, counted from 0, which is 1:105/1.
    spec.akaMatch = std::vector<AkaMatchEntry>{{1, 105, 1}};
    writeConfig(spec);

    // One recipient matches the table and the other lies in the same zone but in net 106, so a
    // match on the zone alone would show up here.
    RunResult r = runFx({"POLL", "/R1:105/42", "/R1:106/1"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("Created poll message to 1:105/42 (using 1:105/1)\n"
                         "Created poll message to 1:106/1 (using 2:270/17)\n"))
        << r.out;
    Header first;
    first.destNet = 105;
    first.destNode = 42;
    // The sender's net and node in the header follow the chosen address, as do MSGID and INTL.
    first.origNet = 105;
    first.origNode = 1;
    EXPECT_TRUE(sameBytes(
        expectedMessage(first, expectedMsgidLine("1:105/1", FIRST_SERIAL) +
                                   controlLine("INTL 1:105/42 1:105/1") + FLAGS_DIR + PID_LINE),
        msg("1.MSG")));
    Header second;
    second.destNet = 106;
    second.destNode = 1;
    // Without a match the main address is used, even though the other address shares the
    // recipient's zone.
    EXPECT_TRUE(sameBytes(
        expectedMessage(second, expectedMsgidLine("2:270/17", FIRST_SERIAL + 1) +
                                    controlLine("INTL 1:106/1 2:270/17") + FLAGS_DIR + PID_LINE),
        msg("2.MSG")));
}

TEST_F(StoredMessages, DomainInTheMsgid)
{
    ConfigSpec spec = standardConfig();
    // Zone 3 is listed first, so the test fails if the first entry is taken in place of the one
    // for the sender's zone.
    spec.domains = std::vector<DomainEntry>{{3, "thirdnet"}, {2, "fidonet"}};
    writeConfig(spec);

    RunResult r = runFx({"POLL", "/R2:270/5", "/R1:105/42"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    ASSERT_EQ((Files{"1.MSG", "2.MSG"}), netmail());
    // The domain appears in the MSGID address only; the header and the other lines are as without
    // it.
    EXPECT_TRUE(sameBytes(
        expectedMessage(Header{},
                        expectedMsgidLine("2:270/17@fidonet", FIRST_SERIAL) + FLAGS_DIR + PID_LINE),
        msg("1.MSG")));
    // The domain is the origin's, whatever the recipient's zone.
    Header second;
    second.destNet = 105;
    second.destNode = 42;
    EXPECT_TRUE(sameBytes(
        expectedMessage(second, expectedMsgidLine("2:270/17@fidonet", FIRST_SERIAL + 1) +
                                    controlLine("INTL 1:105/42 2:270/17") + FLAGS_DIR + PID_LINE),
        msg("2.MSG")));
}

TEST_F(StoredMessages, FlagsWords)
{
    // No single command keeps all eight FLAGS bits (SEND drops TFS beside
    // KFS, the others drop KFS, TFS and FAX), so the words are seen over
    // these messages; FAX always comes last.
    makeDir("OUT");
    // SEND needs a real file to attach. The specification is relative, while the subject is
    // expected to hold the full C:\OUT\A.ZIP.
    writeFile("OUT/A.ZIP", "zip");
    struct Case {
        std::vector<std::string> args;
        std::string subject;
        uint16_t attribute;
        const char* flags;
    };
    // The first two cases differ only in /ME+: with it KFS takes the place of TFS. The third shows
    // that SEND adds FAX unasked but DIR only on request. In the last one POLL leaves out KFS, TFS
    // and FAX although /M sets E and G.
    const Case cases[] = {
        {{"SEND", "/R2:270/5", "/FOUT\\A.ZIP", "/MI+J+M+A+B+D+G+"}, "C:\\OUT\\A.ZIP",
         ATTR_PVT_KS_LOC | ATTR_FILE_ATTACH, "FLAGS IMM CFM RRQ FPU DIR TFS FAX"},
        {{"SEND", "/R2:270/5", "/FOUT\\A.ZIP", "/MI+J+M+A+B+D+E+G+"}, "C:\\OUT\\A.ZIP",
         ATTR_PVT_KS_LOC | ATTR_FILE_ATTACH, "FLAGS IMM CFM RRQ FPU DIR KFS FAX"},
        {{"SEND", "/R2:270/5", "/FOUT\\A.ZIP", "/MB+E+"}, "C:\\OUT\\A.ZIP",
         ATTR_PVT_KS_LOC | ATTR_FILE_ATTACH, "FLAGS KFS FAX"},
        // A reset bit does not take a word away; POLL always says DIR.
        {{"POLL", "/R2:270/5", "/MI+J+M+A+B+E+G+", "/MI-D-"}, "", ATTR_PVT_KS_LOC,
         "FLAGS IMM CFM RRQ FPU DIR"},
    };
    for (const Case& c : cases) {
        RunResult r = runFx(c.args);
        EXPECT_EQ(0, r.exitCode) << c.flags;
        // Checked before the file is read, and it also shows that the previous case left nothing
        // behind.
        ASSERT_EQ(Files{"1.MSG"}, netmail()) << c.flags;
        Header h;
        h.subject = c.subject;
        h.attribute = c.attribute;
        // Separate runs within one second start from the same serial.
        EXPECT_TRUE(sameBytes(expectedMessage(h, expectedMsgidLine("2:270/17", FIRST_SERIAL) +
                                                     controlLine(c.flags) + PID_LINE),
                              msg("1.MSG")))
            << c.flags;
        removeFile("WG/NETMAIL/1.MSG");
    }
}

TEST_F(StoredMessages, TzutcLineComesLast)
{
    struct Case {
        const char* value;
        const char* line;
    };
    // The plus sign is dropped and the minus sign kept. A value of zero still produces a line.
    const Case cases[] = {
        {"+0100", "TZUTC: 0100"},
        {"-0500", "TZUTC: -0500"},
        {"0000", "TZUTC: 0000"},
    };
    for (const Case& c : cases) {
        // The variable is set for this run only, so no case inherits the value of the one before.
        RunResult r = runFx({"POLL", "/R2:270/5"}, {{"TZUTC", c.value}});
        EXPECT_EQ(0, r.exitCode) << c.value;
        ASSERT_EQ(Files{"1.MSG"}, netmail()) << c.value;
        EXPECT_TRUE(sameBytes(
            expectedMessage(Header{}, pollLines(FIRST_SERIAL) + controlLine(c.line)), msg("1.MSG")))
            << c.value;
        removeFile("WG/NETMAIL/1.MSG");
    }
}

TEST_F(StoredMessages, SenderNameFromTheConfiguredUserNames)
{
    const std::string longName = "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijklmn";  // 43 characters
    ConfigSpec spec = standardConfig();
    // The empty second name keeps its place, so the long name is still number 3.
    spec.users = std::vector<std::string>{"Joe Sysop", "", longName};
    writeConfig(spec);

    struct Case {
        const char* user;
        std::string from;
    };
    // The long name is cut to 35 characters and ends in "Ef", which leaves one byte of the 36-byte
    // name field for the NUL. /N4 points past the last name and gives the same result as an empty
    // slot.
    const Case cases[] = {
        {"/N1", "Joe Sysop"},
        {"/N2", PRODUCT},  // an empty slot gives the product name
        {"/N3", longName.substr(0, 35)},
        {"/N4", PRODUCT},
    };
    for (const Case& c : cases) {
        // A command-line word can do without blanks this way: the underscore in the recipient's
        // name is written to the header as a blank.
        RunResult r = runFx({"POLL", "/R2:270/5,Ann_Receiver", c.user});
        EXPECT_EQ(0, r.exitCode) << c.user;
        ASSERT_EQ(Files{"1.MSG"}, netmail()) << c.user;
        Header h;
        h.from = c.from;
        h.to = "Ann Receiver";
        EXPECT_TRUE(sameBytes(expectedMessage(h, pollLines(FIRST_SERIAL)), msg("1.MSG"))) << c.user;
        removeFile("WG/NETMAIL/1.MSG");
    }
}

// ---------------------------------------------------------------------------
// Text from /T
// ---------------------------------------------------------------------------

std::string allHighBytes(bool withSoftCr)
{
    std::string bytes;
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end. Without 0x8D, the soft CR, 127 of the 128 bytes remain.
    for (int b = 0x80; b <= 0xFF; ++b)
        if (b != 0x8D || withSoftCr)
            bytes += static_cast<char>(b);
    return bytes;
}

TEST_F(StoredMessages, TextFileBecomesMessageText)
{
    // 20000 bytes with a NUL at byte 100: the rest of the first 8191-byte
    // block is not copied, the second block is.
    std::string withNul;
    // A repeating alphabet makes a shifted or lost stretch of text visible in the comparison.
    for (int i = 0; i < 20000; ++i)
        withNul += static_cast<char>('a' + i % 26);
    withNul[100] = '\0';
    // 100 bytes from before the NUL and 11809 from the second and third blocks, 11909 in all.
    const std::string afterNul = withNul.substr(0, 100) + withNul.substr(8191);

    // CR at byte 8190 ends the first block, its LF opens the second.
    const std::string split = std::string(8190, 'x') + "\r\n" + "tail\n";
    // A LF alone at the start of the second block.
    const std::string lfAlone = std::string(8191, 'y') + "\nz";
    // LF at byte 8190 and at byte 8191: an empty line, two CRs.
    const std::string lfLf = std::string(8190, 'w') + "\n\nz";

    // A null wgopt means that WGOPT is not passed at all, which is not the same as passing it
    // empty.
    struct Case {
        const char* what;
        std::string input;
        const char* wgopt;
        std::string expected;
    };
    // Each line end becomes a single CR, whether it was CR LF or LF, and a lone CR stays. Some
    // literals are split in two because a hex escape takes in every hex digit that follows: "\x01"
    // joined to "AREA" would be read as one larger number.
    const Case cases[] = {
        {"CR LF line ends", "abc\r\ndef\r\n", nullptr, "abc\rdef\r"},
        {"LF line ends", "abc\ndef\n", nullptr, "abc\rdef\r"},
        {"empty lines between LF line ends", "abc\n\n\ndef\n", nullptr, "abc\r\r\rdef\r"},
        {"mixed line ends", "a\r\n\nb\n\r\nc", nullptr, "a\r\rb\r\rc"},
        {"lone CR kept", "a\rb", nullptr, "a\rb"},
        {"0x01 becomes @", "\x01" "AREA\r\nx\x01y", nullptr, "@AREA\rx@y"},
        {"tab kept, other control bytes dropped", "a\tb\x0c\x1a\x07\x1b\x7f" "c", nullptr,
         "a\tb\x7f" "c"},
        {"soft CR dropped", "soft\x8d" "cr\r\n", nullptr, "softcr\r"},
        {"soft CR kept with NOISCR", "soft\x8d" "cr\r\n", "NOISCR", "soft\x8d" "cr\r"},
        {"soft CR kept with noiscr among other words", "soft\x8d", "intl,noiscr", "soft\x8d"},
        {"bytes 0x80 to 0xFF", allHighBytes(true), nullptr, allHighBytes(false)},
        {"bytes 0x80 to 0xFF with NOISCR", allHighBytes(true), "NOISCR", allHighBytes(true)},
        {"NUL inside the first block", withNul, nullptr, afterNul},
        {"CR LF across the block boundary", split, nullptr, std::string(8190, 'x') + "\rtail\r"},
        {"LF alone at a block start", lfAlone, nullptr, std::string(8191, 'y') + "\rz"},
        {"empty line across the block boundary", lfLf, nullptr,
         std::string(8190, 'w') + "\r\rz"},
        {"empty file", "", nullptr, ""},
    };
    for (const Case& c : cases) {
        writeFile("WG/BODY.TXT", c.input);
        std::map<std::string, std::string> env;
        if (c.wgopt)
            env["WGOPT"] = c.wgopt;
        // The text is given by its path in the WG folder and has to arrive with its bytes
        // converted but otherwise complete.
        RunResult r = runFx({"POLL", "/R2:270/5", "/TWG\\BODY.TXT"}, env);
        EXPECT_EQ(0, r.exitCode) << c.what;
        ASSERT_EQ(Files{"1.MSG"}, netmail()) << c.what;
        // WGOPT=INTL forces the INTL line.
        std::string intl = c.wgopt && std::string(c.wgopt).find("intl") != std::string::npos
                               ? controlLine("INTL 2:270/5 2:270/17")
                               : std::string();
        // An empty text file still gives a message with its control lines, so the last case
        // expects an empty text and not a missing file.
        EXPECT_TRUE(sameBytes(
            expectedMessage(
                Header{}, expectedMsgidLine("2:270/17", FIRST_SERIAL) + intl + FLAGS_DIR + PID_LINE,
                c.expected),
            msg("1.MSG")))
            << c.what;
        removeFile("WG/NETMAIL/1.MSG");
    }
}

TEST_F(StoredMessages, TextGoesIntoEveryRequest)
{
    writeFile("WG/BODY.TXT", "Please send\n");
    // Two specifications to one recipient make two messages. The text must be complete in the
    // second as well, not used up by the first.
    RunResult r = runFx({"GET", "/R2:270/5", "/FA", "/FB", "/TC:\\WG\\BODY.TXT"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    ASSERT_EQ((Files{"1.MSG", "2.MSG"}), netmail());
    Header h;
    h.attribute = ATTR_PVT_KS_LOC | ATTR_FILE_REQUEST;
    h.subject = "A";
    EXPECT_TRUE(sameBytes(
        expectedMessage(h, expectedMsgidLine("2:270/17", FIRST_SERIAL) + PID_LINE, "Please send\r"),
        msg("1.MSG")));
    h.subject = "B";
    EXPECT_TRUE(
        sameBytes(expectedMessage(h, expectedMsgidLine("2:270/17", FIRST_SERIAL + 1) + PID_LINE,
                                  "Please send\r"),
                  msg("2.MSG")));
}

// ---------------------------------------------------------------------------
// MSGID serials over a run
// ---------------------------------------------------------------------------

TEST_F(StoredMessages, ScriptLinesContinueTheSerials)
{
    // The line ends are mixed on purpose: a CR before the LF must not become part of the address.
    writeFile("WG/POLLS.TXT", "POLL /R2:270/5\r\nPOLL /R2:270/5\nPOLL /R2:270/5\n");
    // The second pass repeats the first exactly. It shows that serials are carried from line to
    // line but not from run to run under these settings.
    for (int run = 1; run <= 2; ++run) {
        RunResult r = runFx({"@WG\\POLLS.TXT"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        // One touch of the semaphores for the whole script.
        std::string console = afterBanner(r.out);
        // If the first and the last place are the same, the line was printed once.
        EXPECT_EQ(console.find("Rescan semaphores updated"),
                  console.rfind("Rescan semaphores updated"));
        // The text begins exactly its own length before the end of the output, so nothing is
        // printed after it.
        EXPECT_EQ(console.size() - std::string("Rescan semaphores updated\n").size(),
                  console.find("Rescan semaphores updated"));
        ASSERT_EQ((Files{"1.MSG", "2.MSG", "3.MSG"}), netmail()) << "run " << run;
        // Each run starts from the time of day again; within the run the
        // serials of the three command lines follow each other.
        for (uint32_t n = 0; n < 3; ++n) {
            std::string name = std::to_string(n + 1) + ".MSG";
            EXPECT_TRUE(
                sameBytes(expectedMessage(Header{}, pollLines(FIRST_SERIAL + n)), msg(name)))
                << name << " of run " << run;
            removeFile("WG/NETMAIL/" + name);
        }
    }
}

// ---------------------------------------------------------------------------
// Numbering and failures
// ---------------------------------------------------------------------------

TEST_F(StoredMessages, NextNumberFollowsTheHighest)
{
    struct Case {
        Files present;
        Files folders;
        const char* next;
    };
    // The next number is one above the highest found. README.MSG has no digits and counts for
    // nothing, 7A.MSG counts as 7, and 99.TXT and 98.MSG.BAK do not end in .MSG.
    const Case cases[] = {
        {{}, {}, "1.MSG"},
        {{"1.MSG", "7.MSG", "README.MSG"}, {}, "8.MSG"},
        {{"3.MSG", "12.msg"}, {}, "13.MSG"},         // names of any case count
        {{"0041.MSG"}, {}, "42.MSG"},                 // leading zeros
        {{"7A.MSG", "2.MSG"}, {}, "8.MSG"},           // only the leading digits count
        {{"2.MSG", "99.TXT", "98.MSG.BAK"}, {}, "3.MSG"},
        {{"2.MSG"}, {"90.MSG"}, "3.MSG"},             // folders never count
        {{"2.MSG", "-9.MSG", " -9.MSG"}, {}, "3.MSG"},  // a sign other than '+' is no number
        {{"2.MSG", " +12.MSG"}, {}, "13.MSG"},        // blanks and '+' before the digits
    };
    for (const Case& c : cases) {
        std::string what = c.next;
        for (const std::string& name : c.present) {
            writeFile("WG/NETMAIL/" + name, "other");
            what += " " + name;
        }
        for (const std::string& name : c.folders)
            makeDir("WG/NETMAIL/" + name);

        RunResult r = runFx({"POLL", "/R2:270/5"});
        EXPECT_EQ(0, r.exitCode) << what;
        // The expected folder is everything that was there plus the one new message, sorted to
        // match the order of the listing.
        Files expected = c.present;
        expected.insert(expected.end(), c.folders.begin(), c.folders.end());
        expected.push_back(c.next);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, netmail()) << what;
        // If the number is wrong, the comparison above has already reported it; the guard avoids a
        // second failure from reading a file that is not there.
        if (exists("WG/NETMAIL/" + std::string(c.next))) {
            EXPECT_TRUE(sameBytes(expectedMessage(Header{}, pollLines(FIRST_SERIAL)), msg(c.next)))
                << what;
        }
        // The files of the other program must keep their content whatever number was chosen.
        for (const std::string& name : c.present)
            EXPECT_EQ("other", msg(name)) << what;

        for (const std::string& name : netmail()) {
            // rmdir for the folders, since removing a file does not work on them. Everything has
            // to go, or it would count in the next case.
            if (std::find(c.folders.begin(), c.folders.end(), name) != c.folders.end())
                ::rmdir(hostPath("WG/NETMAIL/" + name).c_str());
            else
                removeFile("WG/NETMAIL/" + name);
        }
    }
}

// True while some process waits for a lock on the file with inode `inode`
// (a "->" line of /proc/locks).
bool someoneWaitsForLock(ino_t inode)
{
    // Linux lists held and waiting locks here. If the file cannot be opened, no line is read and
    // the answer is false.
    std::ifstream locks("/proc/locks");
    std::string line;
    // The colon and the blank enclose the number, so inode 41 does not match a line for inode
    // 1412.
    const std::string key = ":" + std::to_string(inode) + " ";
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos && line.find(key) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(StoredMessages, NamesThatAnotherProgramMakesBetweenScriptLinesAreNumberedOn)
{
    // The test holds the lock of the MSGID state file, so fx waits for it at
    // the first message of the first line, once that line has its number.
    // Meanwhile another program changes the netmail folder; every later line
    // numbers on from what the folder holds then.
    keepMsgidState = true;
    // This start value lies below the serial of the frozen time, so the serials still begin at
    // FIRST_SERIAL.
    writeFile("WG/FXMSGID.DAT", "00000000\n");
    writeFile("WG/NETMAIL/3.MSG", "other");
    writeFile("JOBS.TXT",
              "POLL /R2:270/5\r\nPOLL /R2:270/6\r\nPOLL /R2:270/7\r\nPOLL /R2:270/8\r\n");
    // O_CLOEXEC matters: a flock belongs to the open file, and if fx inherited this descriptor the
    // lock would stay held after the test closes its own, leaving fx waiting for itself.
    int state = ::open(hostPath("WG/FXMSGID.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(state, 0);
    struct stat st;
    ASSERT_EQ(0, ::fstat(state, &st));
    // Taken before the thread starts, so fx cannot slip past the state file first.
    ASSERT_EQ(0, ::flock(state, LOCK_EX));

    RunResult r;
    // runFx returns only when fx has ended, so it needs a thread of its own. That thread fills r,
    // which may be read only after the join.
    std::thread run([&] { r = runFx({"@JOBS.TXT"}); });
    bool waited = false;
    // Up to 2000 waits of 10 ms, about 20 seconds, before the test gives up.
    for (int i = 0; i < 2000 && !waited; ++i) {
        waited = someoneWaitsForLock(st.st_ino);
        if (!waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The checks inside are EXPECT, not ASSERT. Leaving the test here would destroy a thread that
    // has not been joined and end the whole program.
    if (waited) {
        auto at = [&](const char* name) { return hostPath(std::string("WG/NETMAIL/") + name); };
        writeFile("WG/NETMAIL/20.msg", "other");                  // another case
        EXPECT_EQ(0, ::mkdir(at("30.MSG").c_str(), 0755));      // folders never count
        EXPECT_EQ(0, ::symlink("NOWHERE", at("40.MSG").c_str()));  // nor links to nothing
        // A link by name to 3.MSG. It counts only as long as 3.MSG exists, and that is removed
        // below.
        EXPECT_EQ(0, ::symlink("3.MSG", at("25.MSG").c_str()));
        // A second name for the file itself. It stays a regular file after 3.MSG is gone and so
        // becomes the highest number, 27.
        EXPECT_EQ(0, ::link(at("3.MSG").c_str(), at("27.MSG").c_str()));
        // The old highest goes: the link to it leads nowhere, the other name
        // of its file still counts.
        EXPECT_EQ(0, ::unlink(at("3.MSG").c_str()));
    }
    ::close(state);
    // The lock is released just before. In the other order fx would wait for the lock and the test
    // for fx.
    run.join();
    // Asserted only now, when the thread has ended and the test may be left.
    ASSERT_TRUE(waited) << "fx never waited for the lock of the MSGID state file";

    EXPECT_EQ(0, r.exitCode) << r.err;
    // 4.MSG had its number before the folder changed. The next line goes on from 27 and gives 28,
    // then 29. The name 30.MSG is taken by a folder, so the last message becomes 31.
    EXPECT_EQ((Files{"20.msg", "25.MSG", "27.MSG", "28.MSG", "29.MSG", "30.MSG", "31.MSG",
                     "4.MSG", "40.MSG"}),
              netmail());
    const std::pair<const char*, uint32_t> written[] = {
        {"4.MSG", 5}, {"28.MSG", 6}, {"29.MSG", 7}, {"31.MSG", 8}};
    // The serials run on without a gap although the message numbers jump.
    for (uint32_t n = 0; n < 4; ++n) {
        Header h;
        h.destNode = static_cast<uint16_t>(written[n].second);
        EXPECT_TRUE(
            sameBytes(expectedMessage(h, pollLines(FIRST_SERIAL + n)), msg(written[n].first)))
            << written[n].first;
    }
    std::string console;
    // In a script each line has its own echo, title and blank line, while the semaphore line comes
    // once at the end.
    for (int node = 5; node <= 8; ++node)
        console += "Command-line: POLL /R2:270/" + std::to_string(node) +
                   "\n\nPOLL\n\nCreated poll message to 2:270/" + std::to_string(node) +
                   " (using 2:270/17)\n\n";
    EXPECT_EQ(console + "\nRescan semaphores updated\n", afterBanner(r.out));
}

TEST_F(StoredMessages, MissingTextFileStopsTheCommand)
{
    // The content serves as a marker: touching the semaphore empties the file, so "keep" proves
    // that it was left alone.
    writeFile("WG/WGRESCAN.NOW", "keep");
    struct Case {
        std::vector<std::string> args;
        std::string console;
    };
    // The second line names the path on the host. Its root differs from run to run, so rootAsTag
    // replaces it in the output before the comparison.
    const std::string report =
        "WG\\NOPE.TXT --> No such file or directory\n    host path <root>/WG/NOPE.TXT\n";
    // POLL reports a recipient only once its message is written, so none is named. GET announces
    // the recipient first, and its line therefore stands before the report.
    const Case cases[] = {
        {{"POLL", "/R2:270/5", "/R1:105/42", "/TWG\\NOPE.TXT"}, "POLL\n\n" + report},
        {{"GET", "/R2:270/5", "/R1:105/42", "/FA", "/FB", "/TWG\\NOPE.TXT"},
         "GET\n\nRequesting from 2:270/5 (using 2:270/17)\n" + report},
    };
    for (const Case& c : cases) {
        RunResult r = runFx(c.args);
        EXPECT_EQ(1, r.exitCode) << c.args[0];
        std::string console = rootAsTag(afterBanner(r.out));
        // Nothing after the report: no further recipient, no semaphores.
        EXPECT_EQ(c.console, console.substr(console.find("\n\n") + 2)) << c.args[0];
        EXPECT_EQ(Files{}, netmail()) << c.args[0];
        EXPECT_EQ("keep", readFile("WG/WGRESCAN.NOW")) << c.args[0];
        EXPECT_FALSE(exists("WG/WMRESCAN.NOW")) << c.args[0];
        // The log gets the error with the path as given, under the mark "?".
        EXPECT_NE(std::string::npos,
                  log().find("? 14:03:27  WG\\NOPE.TXT --> No such file or directory\r\n"))
            << log();
    }
}

TEST_F(StoredMessages, UnwritableNetmailFolderStopsTheCommand)
{
    ConfigSpec spec = standardConfig();
    spec.netmail = "C:\\NOSUCH\\";
    writeConfig(spec);
    RunResult r = runFx({"POLL", "/R2:270/5", "/R1:105/42"});
    EXPECT_EQ(1, r.exitCode);
    // Two recipients but one report: the failure on the first message ends the command.
    EXPECT_EQ("Command-line: POLL /R2:270/5 /R1:105/42\n\n"
              "POLL\n\n"
              "C:\\NOSUCH\\1.MSG --> No such file or directory\n",
              afterBanner(r.out));
    // A configured folder that does not exist is not created.
    EXPECT_FALSE(exists("NOSUCH"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
}

// ---------------------------------------------------------------------------
// Rescan semaphores
// ---------------------------------------------------------------------------

TEST_F(StoredMessages, SemaphoresEmptiedAndRenewedAfterAMessage)
{
    // One file has content and the other is empty, so both emptying and a plain renewal of the
    // time are covered.
    writeFile("WG/WGRESCAN.NOW", "old text");
    writeFile("WG/WMRESCAN.NOW", "");
    // The year 2000 lies before any time the run could set, so even a clock with whole seconds
    // shows the change.
    setMtime("WG/WGRESCAN.NOW", 2000, 1, 1, 0, 0, 0);
    setMtime("WG/WMRESCAN.NOW", 2000, 1, 1, 0, 0, 0);
    const long old = modified("WG/WMRESCAN.NOW");

    RunResult r = runFx({"POLL", "/R2:270/5"});
    EXPECT_EQ(0, r.exitCode);
    for (const char* name : {"WG/WGRESCAN.NOW", "WG/WMRESCAN.NOW"}) {
        EXPECT_EQ("", readFile(name)) << name;
        EXPECT_GT(modified(name), old) << name;
    }
    EXPECT_EQ(Files{"1.MSG"}, netmail());
}

TEST_F(StoredMessages, SemaphoreFolderFromTheConfiguration)
{
    // With or without a closing separator, and with slashes in place of backslashes, the same
    // folder has to be found.
    for (const char* folder : {"C:\\SEM", "C:\\SEM\\", "C:/SEM/"}) {
        makeDir("SEM");
        ConfigSpec spec = standardConfig();
        spec.semaphore = folder;
        writeConfig(spec);
        RunResult r = runFx({"POLL", "/R2:270/5"});
        EXPECT_EQ(0, r.exitCode) << folder;
        EXPECT_EQ((Files{"WGRESCAN.NOW", "WMRESCAN.NOW"}), listDir("SEM")) << folder;
        // The configured folder replaces the default one; the files are not written to both.
        EXPECT_FALSE(exists("WG/WGRESCAN.NOW")) << folder;
        EXPECT_NE(std::string::npos, r.out.find("\n\nRescan semaphores updated\n")) << folder;
        // The next spelling must create both files itself, so those of this round are removed.
        removeFile("SEM/WGRESCAN.NOW");
        removeFile("SEM/WMRESCAN.NOW");
        removeFile("WG/NETMAIL/1.MSG");
    }
}

TEST_F(StoredMessages, SemaphoresNotTouchedWithoutAMessage)
{
    // GET without a file specification is refused; nothing is written.
    RunResult refused = runFx({"GET", "/R2:270/5"});
    EXPECT_EQ(254, refused.exitCode);
    // A POLL whose only message fails.
    RunResult failed = runFx({"POLL", "/R2:270/5", "/TWG\\NOPE.TXT"});
    EXPECT_EQ(1, failed.exitCode);
    // Both ways of ending without a message are held to the same rule, the refused command and the
    // failed one.
    for (const RunResult* r : {&refused, &failed})
        EXPECT_EQ(std::string::npos, r->out.find("Rescan semaphores")) << r->out;
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    EXPECT_FALSE(exists("WG/WMRESCAN.NOW"));
}

TEST_F(StoredMessages, NoRescanSwitch)
{
    writeFile("WG/WGRESCAN.NOW", "keep");
    // /NR holds back the files but not the console line, which then says "not updated".
    RunResult r = runFx({"POLL", "/R2:270/5", "/NR"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Command-line: POLL /R2:270/5 /NR\n\n"
              "POLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n"
              "\n"
              "Rescan semaphores not updated\n",
              afterBanner(r.out));
    // The existing file is left as it was, and the check after it shows that the other one is not
    // created.
    EXPECT_EQ("keep", readFile("WG/WGRESCAN.NOW"));
    EXPECT_FALSE(exists("WG/WMRESCAN.NOW"));
    EXPECT_EQ(Files{"1.MSG"}, netmail());
}

TEST_F(StoredMessages, MissingSemaphoreFolderStillSaysUpdated)
{
    ConfigSpec spec = standardConfig();
    spec.semaphore = "C:\\NOSUCH";
    writeConfig(spec);
    RunResult r = runFx({"POLL", "/R2:270/5"});
    // Semaphores that cannot be written do not count as a failure: the message is stored, the exit
    // code stays 0, and the console says "updated" as usual.
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Command-line: POLL /R2:270/5\n\n"
              "POLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n"
              "\n"
              "Rescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_FALSE(exists("NOSUCH"));
    EXPECT_EQ(Files{"1.MSG"}, netmail());
}

TEST_F(StoredMessages, SemaphoreNotesReachTheLogOnlyWithAllLevels)
{
    struct Case {
        uint16_t levels;
        std::vector<std::string> extra;
        const char* line;  // nullptr: no semaphore line in the log
    };
    // The levels 0x0027 lack bit 0x8000, and there the log stays silent with and without /NR. With
    // 0x8000 the note is logged behind blanks where other lines carry a mark.
    const Case cases[] = {
        {0x0027, {}, nullptr},
        {0x0027, {"/NR"}, nullptr},
        {0x8000, {}, "  14:03:27  Rescan semaphores updated\r\n"},
        {0x8000, {"/NR"}, "  14:03:27  Rescan semaphores not updated\r\n"},
    };
    for (const Case& c : cases) {
        ConfigSpec spec = standardConfig();
        spec.logLevels = c.levels;
        writeConfig(spec);
        // The old log goes first, so that a line from an earlier case cannot satisfy or spoil the
        // check of this one.
        removeFile("WG/WG.LOG");
        std::vector<std::string> args = {"POLL", "/R2:270/5"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = runFx(args);
        EXPECT_EQ(0, r.exitCode);
        std::string logText = log();
        if (c.line) {
            EXPECT_NE(std::string::npos, logText.find(c.line)) << logText;
        } else {
            // The search is for the word "Rescan" alone, so neither wording of the note may
            // appear.
            EXPECT_EQ(std::string::npos, logText.find("Rescan")) << logText;
        }
        removeFile("WG/NETMAIL/1.MSG");
    }
}

// Message numbers never wrap.
TEST_F(StoredMessages, NumbersNeverWrapToZeroNorBelowTheHighest)
{
    struct Case {
        const char* stray;
        std::vector<std::string> written;
    };
    // From 4294967294 one step up is still possible. The message after it would wrap to 0 in 32
    // bits and has to become 1.
    const Case cases[] = {
        // Beyond 32 bits: no number of ours, so it does not count.
        {"99999999999.MSG", {"1.MSG", "2.MSG"}},
        // The largest number: the search goes on from 1.
        {"4294967295.MSG", {"1.MSG", "2.MSG"}},
        {"4294967294.MSG", {"4294967295.MSG", "1.MSG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stray);
        clearNetmail();
        writeFile(std::string("WG/NETMAIL/") + c.stray, "stray");
        RunResult r = runFx({"POLL", "/R2:270/5", "/R2:270/6"});
        EXPECT_EQ(0, r.exitCode);
        for (const std::string& name : c.written)
            EXPECT_TRUE(exists("WG/NETMAIL/" + name)) << name;
        // Zero is what a plain 32-bit increment of the largest number would give.
        EXPECT_FALSE(exists("WG/NETMAIL/0.MSG"));
        // The messages written and the stray file, so no message went to an unexpected name.
        EXPECT_EQ(c.written.size() + 1, listDir("WG/NETMAIL").size());
        EXPECT_EQ("stray", readFile(std::string("WG/NETMAIL/") + c.stray));
    }
}

}  // namespace
