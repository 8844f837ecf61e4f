// Tests of the message writer: the header, the control lines, the text
// conversion and the writing of whole messages by POLL and GET, on real
// files in a temporary folder that is drive C:, through the platform test
// double.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cmdline/run_options.h"
#include "commands/commands.h"
#include "config/config.h"
#include "config/config_image.h"
#include "clock/clock.h"
#include "log/reporter.h"
#include "log/semaphores.h"
#include "run/run.h"
#include "msg/control_lines.h"
#include "base/msg_bits.h"
#include "msg/msg_file.h"
#include "msg/msg_text.h"
#include "platform/fault_platform.h"
#include "support/new_file_methods.h"
#include "support/expected_message.h"
#include "support/text_rules.h"
#include "support/host_fixtures.h"
#include "support/standard_config.h"

namespace msg_writer_test {

// This is CLOCK below as the message date text: a two-digit year and two blanks before the time.
// The two constants have to change together, because Header expects this text in messages written
// under the clock that SetUp fixes from CLOCK.
const char* const CLOCK_DATE = "05 Mar 94  14:07:09";
const LocalDateTime CLOCK = {1994, 3, 5, 14, 7, 9};
// 5 March 1994 is day 64 of its year; the serial counter starts at 0x12345.
constexpr uint32_t START_COUNTER = 0x12345;
// The day of the year sits above bit 22 and the counter below it, so day 64 gives 0x20000000 and
// the whole serial is 0x20012345. A second message of the same command is expected with this value
// plus 1.
constexpr uint32_t CLOCK_SERIAL = (64u << 23) | START_COUNTER;
// MSG_DIR lies outside the 16-bit header attribute and shows up as the control line FLAGS DIR. The
// file request bit of GET_BITS is the opposite case: it gives no FLAGS word, but turns the
// attribute 0x0181 into 0x0981.
constexpr uint32_t POLL_BITS = MSG_INITIAL_SET | MSG_DIR;
constexpr uint32_t GET_BITS = MSG_INITIAL_SET | MSG_FILE_REQUEST;

// Starts from the defaults of ExpectedHeader with the date of the fixed clock, so that a test sets
// only the fields in which its message differs from a plain one to 2:270/5.
struct Header : ExpectedHeader {
    Header() { date = CLOCK_DATE; }
};

// Takes the header as raw memory, so a comparison with expectedHeaderBytes also covers the bytes
// behind the end of each name and subject, which a comparison field by field would pass over.
std::string bytesOf(const MsgHeader& header)
{
    return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

// The run of one message writer test: drive C: is a fresh temporary folder
// with C:\WG\NETMAIL, the platform is the test double with a fixed clock, the
// configuration comes from a ConfigSpec, the run options start as the parser
// starts them.
class MsgWriterTest : public ::testing::Test {
protected:
    // A fatal failure in here keeps googletest from running the test body, but TearDown still
    // runs, so it must cope with a root that was not set yet.
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X characters, which is why this is a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ferrox-msg-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern)) << std::strerror(errno);
        // Links in the path are resolved because some reports print the host path of a file and
        // the tests compare that text with host(), which is built from root.
        char resolved[PATH_MAX];
        ASSERT_NE(nullptr, ::realpath(pattern, resolved));
        root = resolved;
        std::filesystem::create_directories(root + "/WG/NETMAIL");
        env.set("FERROX_DRIVE_C", root);

        // With the clock fixed, the date in each header and the day in each serial can be
        // predicted, and constants such as CLOCK_SERIAL can stand in the expected bytes.
        fake.setClock(CLOCK);
        fake.noteInterrupt(0);
        useConfig(standardConfig());
        startOptions();
    }

    void TearDown() override
    {
        std::error_code ec;
        // The overload with an error code reports a failed removal in ec instead of throwing, and
        // the result is ignored: a leftover folder does not fail the test.
        std::filesystem::remove_all(root, ec);
    }

    // Builds the image from the spec and loads it into the fixture. The assertion returns from
    // this function only, so after a failure the calling test goes on with the configuration it
    // had before, although it is marked as failed.
    void useConfig(const ConfigSpec& spec)
    {
        MailerConfig image;
        std::string error;
        ASSERT_TRUE(makeImage(spec, image).ok());
        // Assigned to the existing member, since run was constructed from that same member before
        // any configuration was loaded.
        config = loadedImage(image);
    }

    // Fresh run options as the parser starts them, a fresh count of messages
    // and the serial counter at START_COUNTER.
    void startOptions()
    {
        // Replacing the whole object also empties the recipients and file specs, so tests that
        // loop over cases call this first and add recipients afterwards. The values in run.start,
        // such as the time zone text, and msgNumber are left as they are.
        options = RunOptions{};
        options.attrSet = MSG_INITIAL_SET;
        run.counters = RunCounters{};
        // Has to follow the reset of the counters, which would otherwise wipe out the start value.
        run.counters.serials.msgidSerial = START_COUNTER;
    }

    // Recipients are appended, and their order counts: controlLines uses the first one, and POLL
    // and GET are expected to number their messages in this order.
    void addRecipient(NetAddress address, const std::string& name = "SysOp")
    {
        options.recipients.push_back(Recipient{address, name});
    }

    // Sets the run options as the parser leaves them for POLL or GET, and
    // the message number as the dispatcher finds it.
    void preparePoll(const std::vector<NetAddress>& to)
    {
        // Works on top of startOptions: a second call without it would add to the recipients of
        // the first.
        options.command = CommandCode::Poll;
        options.attrSet = POLL_BITS;
        for (const NetAddress& a : to)
            addRecipient(a);
        // The folder is scanned here and not in runCommand, so a test can put files into it
        // between the two and so make the number out of date, as another program would.
        msgNumber = readMsgNumbering(fake, config.netmailPath()).highest;
    }
    void prepareGet(const std::vector<NetAddress>& to, const std::vector<std::string>& specs)
    {
        options.command = CommandCode::Get;
        options.attrSet = GET_BITS;
        for (const NetAddress& a : to)
            addRecipient(a);
        // A refused spec ends this helper only, before msgNumber is read; the calling test still
        // goes on and is marked as failed.
        for (const std::string& s : specs)
            ASSERT_TRUE(options.addFileSpec(s).ok());
        msgNumber = readMsgNumbering(fake, config.netmailPath()).highest;
    }

    // Runs a command as the dispatcher does, numbering on from msgNumber,
    // which then holds the number used last.
    void runCommand(void (*command)(RunContext&, const RunOptions&, Outbound&))
    {
        // The writer starts from the highest number known so far and picks its own from there, so
        // with msgNumber 0 the first file tried is 1.MSG.
        MsgWriter writer(fake, config.netmailPath(), msgNumber,
                         options.addressing.has(Addressing::NoIscr));
        MsgFolderOutbound folder(writer);
        command(run, options, folder);
        // The writer ends with this function, so its number is taken back here. After a POLL to
        // two recipients in an empty folder it is 2.
        msgNumber = writer.msgNumber;
    }

    // The control lines to the first recipient, as a command builds them.
    std::string controlLines(unsigned aka, uint32_t stampTime)
    {
        // Needs at least one recipient, as it reads the first without a check. Each call draws a
        // serial from the counters, so two calls with the same arguments differ in their MSGID
        // line; stampTime supplies the day part of that serial.
        return buildControlLines(config, options, aka, options.recipients[0].address,
                                 run.start.tzutc,
                                 run.counters.serials.next(fake, stampTime).serial);
    }

    // The argument is relative to drive C: and written with forward slashes and in the exact case,
    // for example WG/NETMAIL/1.MSG for C:\\WG\\NETMAIL\\1.MSG.
    std::string host(const std::string& relative) const { return root + "/" + relative; }
    void writeHostFile(const std::string& relative, const std::string& bytes)
    {
        // An existing file is replaced, but folders are not created, so the parent has to exist.
        // Binary mode keeps CR and LF bytes as given.
        std::ofstream file(host(relative), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good()) << relative;
    }
    std::string readHostFile(const std::string& relative) const
    {
        // A file that cannot be opened reads as an empty string without a failure of its own.
        // Where a message is expected, a missing file therefore shows up as a mismatch of its
        // bytes.
        std::ifstream file(host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> netmail() const
    {
        // Every entry of the folder is listed, not only names ending in .MSG, so a temporary file
        // left behind by a failed message shows up too. The order of a directory listing is
        // unspecified, hence the sort; it goes by characters, which would put 10.MSG before 2.MSG.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(host("WG/NETMAIL")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void clearNetmail()
    {
        // The names are collected completely before the first one is deleted, so the folder is not
        // changed while it is being read. Afterwards numbering starts from 1 again.
        for (const std::string& name : netmail())
            ::unlink(host("WG/NETMAIL/" + name).c_str());
    }
    // The number of open descriptors of this process.
    static int openDescriptors()
    {
        // The count includes the entries for the folder itself and its parent as well as the
        // descriptor that opendir uses. That does no harm, because the tests only compare two
        // counts made in the same way. If the folder cannot be opened the result is 0.
        int count = 0;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (::readdir(dir))
                ++count;
            ::closedir(dir);
        }
        return count;
    }

    std::string root;
    EnvGuard env;
    FaultPlatform fake;
    // Members are constructed in the order of their declaration, so fake has to stand before out,
    // and fake, config and out before run, which is built from them.
    Reporter out{fake};
    MailerConfig config;
    RunOptions options;
    RunContext run{fake, config, out, StartValues{}, RunCounters{}};
    // Holds the highest number found by the last scan or used by the last command. It is not reset
    // by startOptions but read afresh by preparePoll and prepareGet.
    uint32_t msgNumber = 0;
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The header
// ---------------------------------------------------------------------------

TEST_F(MsgWriterTest, BuildHeaderFields)
{
    ConfigSpec spec = standardConfig();
    // Index 0 is the main address, index 1 a point in zone 2 and index 2 an address in zone 1. The
    // matching entry below sends zone 1, net 106 to index 2, while 1:105 has no entry and keeps
    // the main address.
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {2, 280, 3, 9}, {1, 105, 1, 0}};
    // Three kinds of name slot: a usable name, an empty one, which has to fall back to the default
    // sender, and one of 44 characters, of which the header keeps 35.
    spec.users = std::vector<std::string>{"Joe Sysop", "", std::string(44, 'L')};
    spec.akaMatch = std::vector<AkaMatchEntry>{{1, 106, 2}};

    // The defaults describe a plain message, so each case names only what it changes. An expect
    // function gets the plain expected header and alters the fields that should differ; the
    // default one alters nothing.
    struct Case {
        const char* what;
        uint16_t defaultAttr = 0;
        uint32_t attrSet = MSG_INITIAL_SET;
        uint32_t attrReset = 0;
        uint32_t userIndex = 0;
        uint32_t originAka = 0;
        NetAddress to = {2, 270, 5, 0};
        std::string toName = "SysOp";
        std::function<void(Header&)> expect = [](Header&) {};
        // An expected result, not an input: the index that chooseAka should return. The input that
        // forces an index is originAka, where 0 leaves the choice to the matching table.
        unsigned aka = 0;
    };
    std::vector<Case> cases;
    cases.push_back({.what = "plain"});
    // The default bits are joined to the set bits, but 0x0400 is masked out: 0x0181 with 0x0402
    // gives 0x0183 and not 0x0583.
    cases.push_back({.what = "default 0x0402 gives Crash, never 0x0400",
                     .defaultAttr = 0x0402,
                     .expect = [](Header& h) { h.attribute = 0x0183; }});
    cases.push_back({.what = "bits only the default can give",
                     .defaultAttr = 0x7000,
                     .expect = [](Header& h) { h.attribute = 0x7181; }});
    // The reset is applied after default and set bits are joined, so it clears them both; only
    // 0x0100, the Local bit, is present in the result whatever was reset.
    cases.push_back({.what = "reset removes default and set bits, Local stays",
                     .defaultAttr = 0xFFFF,
                     .attrReset = 0xFFFF,
                     .expect = [](Header& h) { h.attribute = 0x0100; }});
    cases.push_back({.what = "/M L- keeps Local",
                     .attrReset = MSG_LOCAL,
                     .expect = [](Header& h) { h.attribute = 0x0181; }});
    // Bits 16 to 23 select words of the FLAGS control line. The attribute field has 16 bits, so
    // only 0x0181 of 0x00FF0181 may arrive there.
    cases.push_back({.what = "FLAGS bits stay out of the attribute",
                     .attrSet = 0x00FF0181,
                     .expect = [](Header& h) { h.attribute = 0x0181; }});
    cases.push_back({.what = "/N1", .userIndex = 1,
                     .expect = [](Header& h) { h.from = "Joe Sysop"; }});
    cases.push_back({.what = "/N2 with an empty slot", .userIndex = 2});
    cases.push_back({.what = "/N3 with a 44-character name", .userIndex = 3,
                     .expect = [](Header& h) { h.from = std::string(35, 'L'); }});
    // Only net and node of the recipient reach the header. Zone 1 and point 3 must leave no trace
    // in it; they travel in the INTL and TOPT control lines.
    cases.push_back({.what = "1:105/42.3 from 2:270/17",
                     .to = {1, 105, 42, 3},
                     .expect = [](Header& h) {
                         h.destNet = 105;
                         h.destNode = 42;
                     }});
    // Index 2 is 1:105/1, so the origin fields change along with the destination: the recipient's
    // net 106 is found in the matching table.
    cases.push_back({.what = "AKA from the matching table",
                     .to = {1, 106, 7, 0},
                     .expect = [](Header& h) {
                         h.destNet = 106;
                         h.destNode = 7;
                         h.origNet = 105;
                         h.origNode = 1;
                     },
                     .aka = 2});
    // The same recipient as in the case before, but the explicit index 1 gives the origin
    // 2:280/3.9. Its point 9 does not appear in the header.
    cases.push_back({.what = "/O wins over the matching table",
                     .originAka = 1,
                     .to = {1, 106, 7, 0},
                     .expect = [](Header& h) {
                         h.destNet = 106;
                         h.destNode = 7;
                         h.origNet = 280;
                         h.origNode = 3;
                     },
                     .aka = 1});
    cases.push_back({.what = "recipient name", .toName = "Ann Receiver",
                     .expect = [](Header& h) { h.to = "Ann Receiver"; }});

    // The spec is shared by the cases and only its default attribute changes, so the configuration
    // is built again for each. startOptions comes before the single options are set, because it
    // would discard them.
    for (const Case& c : cases) {
        spec.defaultAttr = c.defaultAttr;
        useConfig(spec);
        startOptions();
        options.attrSet = c.attrSet;
        options.attrReset = c.attrReset;
        options.userIndex = c.userIndex;
        options.originAka = c.originAka;
        options.textArg = "C:\\BODY.TXT";  // never the subject of a header
        Recipient to{c.to, c.toName};

        // The chosen index is passed on to buildHeader, so a case checks both the choice and the
        // origin address that follows from it.
        unsigned aka = chooseAka(config, options, to.address);
        MsgHeader header =
            buildHeader(config, options, to, aka, localTimeValue(1994, 3, 5, 14, 7, 9));
        Header expected;
        c.expect(expected);
        EXPECT_EQ(expectedHeaderBytes(expected), bytesOf(header)) << c.what;
        EXPECT_EQ(c.aka, aka) << c.what;
    }
}

TEST_F(MsgWriterTest, SubjectIsCutTo71Characters)
{
    // The recipient comes in as an argument; options.recipients is empty in this test and the next
    // one, so the header cannot depend on that list.
    MsgHeader header = buildHeader(config, options, Recipient{{2, 270, 5, 0}, "SysOp"}, 0,
                                   localTimeValue(1994, 3, 5, 14, 7, 9));
    // Of the 80 characters 71 remain. As the whole header is compared, the test would also notice
    // characters that spilled into the field behind the subject.
    header.setSubject(std::string(80, 'T'));
    Header expected;
    expected.subject = std::string(71, 'T');
    EXPECT_EQ(expectedHeaderBytes(expected), bytesOf(header));
}

TEST_F(MsgWriterTest, HeaderOfAnotherRecipient)
{
    MsgHeader header = buildHeader(config, options, Recipient{{2, 271, 6, 0}, "Second One"}, 0,
                                   localTimeValue(1994, 3, 5, 14, 7, 9));
    Header expected;
    expected.to = "Second One";
    expected.destNet = 271;
    expected.destNode = 6;
    EXPECT_EQ(expectedHeaderBytes(expected), bytesOf(header));
}

TEST_F(MsgWriterTest, MsgDateText)
{
    struct Case {
        LocalDateTime clock;
        const char* text;
    };
    // The year is cut to its last two digits, so 2000 gives 00 and 2099 gives 99. Days, hours,
    // minutes and seconds below 10 need their leading zero.
    const Case cases[] = {
        {{1994, 3, 5, 14, 7, 9}, "05 Mar 94  14:07:09"},
        {{2000, 1, 1, 0, 0, 0}, "01 Jan 00  00:00:00"},
        {{2024, 2, 29, 23, 59, 59}, "29 Feb 24  23:59:59"},
        {{2099, 12, 31, 9, 5, 1}, "31 Dec 99  09:05:01"},
        {{1980, 6, 15, 12, 30, 45}, "15 Jun 80  12:30:45"},
        {{2024, 10, 9, 8, 7, 6}, "09 Oct 24  08:07:06"},
    };
    for (const Case& c : cases) {
        fake.setClock(c.clock);
        // The text has 19 characters and a closing NUL, so 20 bytes are used. The array is one
        // byte longer and filled with Z, and the last byte must still be Z after the call.
        char buffer[21];
        std::memset(buffer, 'Z', sizeof buffer);
        // Both sides are character pointers here, so this compares addresses: the function has to
        // return the buffer it was given. The text itself is compared on the next line.
        EXPECT_EQ(buffer, msgDateText(localTimeNow(fake), buffer)) << c.text;
        EXPECT_EQ(std::string(c.text), std::string(buffer)) << c.text;
        EXPECT_EQ('Z', buffer[20]) << "the text takes 20 bytes";
    }
    // Every field of every date the clock can give, against the format.
    for (uint32_t t = localTimeValue(1980, 1, 1, 0, 0, 0); t < localTimeValue(2099, 12, 31, 23, 0, 0);
         t += 7919) {
        LocalTimeFields f;
        splitLocalTime(t, f);
        char expected[64];
        // The expected text is put together from the split fields by the C library, independently
        // of the function under test. The modulo keeps the index into the month names between 0
        // and 11.
        std::snprintf(expected, sizeof expected, "%02u %3s %02u  %02u:%02u:%02u", f.day,
                      MONTH_NAMES[f.month % 12], f.year % 100u, f.hour, f.minute, f.second);
        // Exactly the 20 bytes the text needs, the smallest buffer a caller may pass.
        char buffer[20];
        ASSERT_STREQ(expected, msgDateText(t, buffer)) << t;
    }
}

// ---------------------------------------------------------------------------
// The control lines
// ---------------------------------------------------------------------------

TEST_F(MsgWriterTest, BuildControlLines)
{
    // The stamp used below is 1 January, day 1, which gives 0x00800000; joined with the counter
    // 0x12345 that is 00812345. It holds for every case because startOptions resets the counter
    // each time.
    const std::string serial = " 00812345";
    const std::string id = controlLine("MSGID: 2:270/17" + serial);
    const std::string aka1 = controlLine("MSGID: 2:270/17.9" + serial);
    struct Case {
        const char* what;
        NetAddress to = {2, 270, 5, 0};
        unsigned aka = 0;
        uint32_t attrSet = MSG_INITIAL_SET;
        // Resetting a bit does not take its FLAGS word away. With MSG_IMM both set and reset the
        // line still reads FLAGS IMM, and reset bits alone give no line.
        uint32_t attrReset = 0;
        uint32_t addressing = 0;  // Addressing bits
        // An empty text leaves the TZUTC line out altogether. Otherwise the text is copied behind
        // the keyword, sign included, as in TZUTC: -0500.
        std::string zone = "";
        std::vector<DomainEntry> domains = {};
        std::string expected = "";
    };
    // The order is MSGID, INTL, FMPT, TOPT, FLAGS, PID, TZUTC, and lines without content are left
    // out. INTL appears when the zones differ, when it is forced, or when the sender is the point
    // AKA; a recipient that is a point gets TOPT but no INTL for that alone. INTL shows both
    // addresses without their points, destination first: 1:105/42.3 from 2:270/17.9 gives INTL
    // 1:105/42 2:270/17, then FMPT 9 and TOPT 3.
    const std::vector<Case> cases = {
        {.what = "POLL to 2:270/5",
         .attrSet = POLL_BITS,
         .expected = id + controlLine("FLAGS DIR") + PID_LINE},
        {.what = "GET to 1:105/42 in another zone",
         .to = {1, 105, 42, 0},
         .attrSet = GET_BITS,
         .expected = id + controlLine("INTL 1:105/42 2:270/17") + PID_LINE},
        {.what = "to 1:105/42.3 from the AKA 2:270/17.9",
         .to = {1, 105, 42, 3},
         .aka = 1,
         .expected = aka1 + controlLine("INTL 1:105/42 2:270/17") + controlLine("FMPT 9") +
                     controlLine("TOPT 3") + PID_LINE},
        {.what = "from an AKA in the same zone",
         .aka = 1,
         .expected =
             aka1 + controlLine("INTL 2:270/5 2:270/17") + controlLine("FMPT 9") + PID_LINE},
        {.what = "same zone, main address", .expected = id + PID_LINE},
        {.what = "/I forces INTL",
         .addressing = static_cast<uint32_t>(Addressing::ForceIntl),
         .expected = id + controlLine("INTL 2:270/5 2:270/17") + PID_LINE},
        {.what = "to a point of the same zone",
         .to = {2, 270, 5, 3},
         .expected = id + controlLine("TOPT 3") + PID_LINE},
        {.what = "domain of zone 2",
         .domains = {{1, "othernet"}, {2, "fidonet"}, {2, "second"}},
         .expected = controlLine("MSGID: 2:270/17@fidonet" + serial) + PID_LINE},
        {.what = "domain of another zone only",
         .domains = {{1, "othernet"}},
         .expected = id + PID_LINE},
        {.what = "point AKA with domain",
         .aka = 1,
         .domains = {{2, "fidonet"}},
         .expected = controlLine("MSGID: 2:270/17.9@fidonet" + serial) +
                     controlLine("INTL 2:270/5 2:270/17") + controlLine("FMPT 9") + PID_LINE},
        {.what = "all eight FLAGS words",
         .attrSet = 0x00FF0181,
         .expected = id + controlLine("FLAGS IMM CFM RRQ FPU DIR KFS TFS FAX") + PID_LINE},
        {.what = "FAX alone",
         .attrSet = MSG_FAX,
         .expected = id + controlLine("FLAGS FAX") + PID_LINE},
        {.what = "KFS and TFS",
         .attrSet = MSG_KFS | MSG_TFS,
         .expected = id + controlLine("FLAGS KFS TFS") + PID_LINE},
        {.what = "I+ together with I-",
         .attrSet = MSG_INITIAL_SET | MSG_IMM,
         .attrReset = MSG_IMM,
         .expected = id + controlLine("FLAGS IMM") + PID_LINE},
        {.what = "reset bits alone give no FLAGS",
         .attrReset = 0x00FF0000,
         .expected = id + PID_LINE},
        {.what = "TZUTC", .zone = "0100", .expected = id + PID_LINE + controlLine("TZUTC: 0100")},
        {.what = "all lines in their order",
         .to = {1, 105, 42, 3},
         .aka = 1,
         .attrSet = 0x00FF0181,
         .zone = "-0500",
         .domains = {{2, "fidonet"}},
         .expected = controlLine("MSGID: 2:270/17.9@fidonet" + serial) +
                     controlLine("INTL 1:105/42 2:270/17") + controlLine("FMPT 9") +
                     controlLine("TOPT 3") + controlLine("FLAGS IMM CFM RRQ FPU DIR KFS TFS FAX") +
                     PID_LINE + controlLine("TZUTC: -0500")},
    };
    for (const Case& c : cases) {
        ConfigSpec spec = standardConfig();
        // The same node once as itself and once as its point 9, so choosing index 1 changes
        // nothing but the point.
        spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {2, 270, 17, 9}};
        spec.domains = c.domains;
        useConfig(spec);
        startOptions();
        options.attrSet = c.attrSet;
        options.attrReset = c.attrReset;
        options.addressing.bits = c.addressing;
        // Set in every round, as startOptions does not touch it and the zone text of an earlier
        // case would otherwise stay.
        run.start.tzutc = c.zone;
        addRecipient(c.to);

        EXPECT_EQ(c.expected, controlLines(c.aka, localTimeValue(2024, 1, 1, 10, 0, 0)))
            << c.what;
        // One set of control lines uses up exactly one serial, however many lines it has.
        EXPECT_EQ(START_COUNTER + 1, run.counters.serials.msgidSerial) << c.what;
    }
}

TEST_F(MsgWriterTest, NextMessageOfTheCommandGetsTheNextSerial)
{
    // The stamp stays the same for the three draws below, so the day part 0x00800000 is constant
    // and the counter alone makes the serials differ.
    const uint32_t stamp = localTimeValue(2024, 1, 1, 0, 0, 0);
    options.attrSet = POLL_BITS;
    addRecipient({2, 270, 5, 0});
    EXPECT_EQ(expectedMsgidLine("2:270/17", 0x00812345) + controlLine("FLAGS DIR") + PID_LINE,
              controlLines(0, stamp));
    EXPECT_EQ(expectedMsgidLine("2:270/17", 0x00812346) + controlLine("FLAGS DIR") + PID_LINE,
              controlLines(0, stamp));
    EXPECT_EQ(expectedMsgidLine("2:270/17", 0x00812347),
              msgidLine(config, 0, run.counters.serials.next(fake, stamp).serial));
    // Three draws from 0x12345 leave 0x12348: the counter holds the next value to hand out, not
    // the last one used.
    EXPECT_EQ(0x12348u, run.counters.serials.msgidSerial);
}

TEST_F(MsgWriterTest, MsgidSerialCarriesTheDayOfTheYear)
{
    struct Case {
        int year, month, day;
        uint32_t counter;
        uint32_t serial;
    };
    // The serial is the day of the year shifted left by 23, joined with the counter. Day 60 gives
    // 0x1E000000, day 366 gives 0xB7000000. The counter 1572461 is 0x17FE6D, well below 0x800000,
    // so even the last case of a day does not run into the day bits.
    const Case cases[] = {
        {2024, 1, 1, 0x12345, 0x00812345},
        {2024, 2, 29, 0x12345, 0x1E012345},     // day 60
        {2024, 12, 31, 0x12345, 0xB7012345},    // day 366 of a leap year
        {2023, 12, 31, 0x12345, 0xB6812345},    // day 365
        {2024, 12, 31, 1572461, 0xB717FE6D},    // the last tick of the day
        {2024, 1, 1, 0, 0x00800000},
    };
    for (const Case& c : cases) {
        // A counter object of its own, so that a case can start from any value without disturbing
        // the one in run.
        MsgidSerials serials;
        serials.msgidSerial = c.counter;
        // One second before midnight, the latest time that must still count as the same day.
        uint32_t stamp = localTimeValue(c.year, c.month, c.day, 23, 59, 59);
        EXPECT_EQ(expectedMsgidLine("2:270/17", c.serial),
                  msgidLine(config, 0, serials.next(fake, stamp).serial))
            << c.year << "-" << c.month;
    }
}

TEST_F(MsgWriterTest, DomainSuffix)
{
    ConfigSpec spec = standardConfig();
    // Zone 1 is listed twice, and the first entry wins. The last entry has the highest zone number
    // and a name of 27 characters, which has to come back uncut.
    spec.domains = std::vector<DomainEntry>{{1, "alpha"}, {2, "beta"}, {1, "gamma"},
                                            {65535, std::string(27, 'd')}};
    useConfig(spec);
    EXPECT_EQ("@alpha", domainSuffix(config, 1));
    EXPECT_EQ("@beta", domainSuffix(config, 2));
    EXPECT_EQ("", domainSuffix(config, 3));
    EXPECT_EQ("@" + std::string(27, 'd'), domainSuffix(config, 65535));
    // Unused table entries have zone 0 and no name.
    EXPECT_EQ("", domainSuffix(config, 0));
    // An entry of the zone without a name is passed over for a later one.
    config.setU16(CFG_DOMAINS + 4 * CFG_DOMAIN_SIZE, 7);
    // The spec filled entries 0 to 3, so entry 4 is the first unused one. It now has zone 7 but no
    // name, which must give no suffix at all rather than a lone @.
    EXPECT_EQ("", domainSuffix(config, 7));
    // Entry 5 gets the same zone and a name. An entry starts with its 16-bit zone, and its name
    // begins 4 bytes in, so the name is written at that offset.
    config.setU16(CFG_DOMAINS + 5 * CFG_DOMAIN_SIZE, 7);
    config.setText(CFG_DOMAINS + 5 * CFG_DOMAIN_SIZE + 4, CFG_DOMAIN_NAME, "seven");
    EXPECT_EQ("@seven", domainSuffix(config, 7));
}

TEST_F(MsgWriterTest, DomainEndsAtItsFirstControlCharacter)
{
    // A name that would end the MSGID line and forge a FLAGS line after it.
    ConfigSpec spec = standardConfig();
    useConfig(spec);
    // The entry is written into the loaded image directly: zone 2 in the first table entry, then a
    // name with control characters in it.
    config.setU16(CFG_DOMAINS, 2);
    // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    config.setText(CFG_DOMAINS + 4, CFG_DOMAIN_NAME, "fido\r\x01" "FLAGS IMM");
    EXPECT_EQ("@fido", domainSuffix(config, 2));
    addRecipient({2, 270, 5, 0});
    // Only the part before the CR gets into the MSGID line, and PID follows at once, so the rest
    // of the name has not turned into a control line.
    EXPECT_EQ(controlLine("MSGID: 2:270/17@fido 00812345") + PID_LINE,
              controlLines(0, localTimeValue(2024, 1, 1, 10, 0, 0)));
    // One that begins with one is no name: the next entry of the zone counts.
    config.setText(CFG_DOMAINS + 4, CFG_DOMAIN_NAME, "\x1b[31mred");
    // The second entry gets the same zone. The first one now begins with a control character and
    // is left with an empty name, so the search has to go on as it does for an entry without a
    // name.
    config.setU16(CFG_DOMAINS + CFG_DOMAIN_SIZE, 2);
    config.setText(CFG_DOMAINS + CFG_DOMAIN_SIZE + 4, CFG_DOMAIN_NAME, "second");
    EXPECT_EQ("@second", domainSuffix(config, 2));
}

TEST_F(MsgWriterTest, LongestControlLinesFitTheirBound)
{
    ConfigSpec spec = standardConfig();
    // The largest 16-bit numbers make each address as long as it can be. The recipient below is in
    // zone 65534, and both sides have a point, so INTL, FMPT and TOPT are all written.
    spec.addresses = std::vector<NetAddress>{{65535, 65535, 65535, 65535}};
    spec.domains = std::vector<DomainEntry>{{65535, std::string(27, 'd')}};
    useConfig(spec);
    run.start.tzutc = "-1200";
    run.counters.serials.msgidSerial = 1572461;
    options.attrSet = 0x00FF0181;
    options.addressing.set(Addressing::ForceIntl);
    addRecipient({65534, 65534, 65534, 65534});
    std::string lines = controlLines(0, localTimeValue(2024, 12, 31, 23, 59, 59));
    // MSGID takes 69 bytes, INTL 42, FMPT and TOPT 12 each, FLAGS with its eight words 39 and
    // TZUTC 14, which is 188; the remaining 19 are PID_LINE. Each length includes the two bytes
    // that frame a control line.
    EXPECT_EQ(207u, lines.size()) << lines;
    EXPECT_EQ(controlLine("MSGID: 65535:65535/65535.65535@" + std::string(27, 'd') + " b717fe6d"),
              lines.substr(0, 69));
}

// ---------------------------------------------------------------------------
// The text conversion
// ---------------------------------------------------------------------------

TEST_F(MsgWriterTest, ConvertTextBlock)
{
    // Every byte from 0x80 up, once complete and once without 0x8D, the soft CR. That is the only
    // high byte the conversion may drop, and only when it is not told to keep it.
    std::string high;
    std::string highWithoutSoftCr;
    for (int b = 0x80; b <= 0xFF; ++b) {
        high += static_cast<char>(b);
        if (b != 0x8D)
            highWithoutSoftCr += static_cast<char>(b);
    }
    struct Case {
        const char* what;
        std::string input;
        bool keepSoftCr;
        // Carries the state over a block boundary: whether the previous block ended in a CR. It
        // decides if an LF at the start of this block belongs to that CR and is dropped, or ends a
        // line itself and becomes a CR.
        bool crBefore;
        std::string output;
        bool crAfter;
    };
    // An LF turns into a CR unless the byte right before it was a CR, in which case it is dropped.
    // So CR LF LF gives two CRs, and a control byte between CR and LF separates them although it
    // is dropped itself. A NUL ends the output, yet the CR state follows the last byte of the
    // whole block: ab, NUL, c, CR keeps ab and leaves the state true. An empty block leaves the
    // state as it was.
    const Case cases[] = {
        {"CR LF lines", "abc\r\ndef\r\n", false, false, "abc\rdef\r", false},
        {"LF lines", "abc\ndef\n", false, false, "abc\rdef\r", false},
        {"LF after a CR of the previous block", "\nx", false, true, "x", false},
        {"LF after another byte of the previous block", "\nx", false, false, "\rx", false},
        {"CR at the end", "x\r", false, false, "x\r", true},
        {"CR CR LF", "\r\r\n", false, false, "\r\r", false},
        {"LF LF: an empty line", "\n\n", false, false, "\r\r", false},
        {"LF LF after a CR", "\n\n", false, true, "\r", false},
        {"CR LF LF", "\r\n\n", false, false, "\r\r", false},
        {"a dropped byte between CR and LF", "\r\x1a\n", false, false, "\r\r", false},
        {"0x01 becomes @", "\x01PID\x01", false, false, "@PID@", false},
        {"tab kept", "a\tb", false, false, "a\tb", false},
        {"control bytes dropped", "\x02\x07\x08\x0b\x0c\x0e\x1a\x1b\x1f" "a", false, false,
         "a", false},
        {"0x7F and blank kept", "\x7f \x7f", false, false, "\x7f \x7f", false},
        {"soft CR dropped", "a\x8d" "b", false, false, "ab", false},
        {"soft CR kept with NOISCR", "a\x8d" "b", true, false, "a\x8d" "b", false},
        {"bytes 0x80 to 0xFF", high, false, false, highWithoutSoftCr, false},
        {"bytes 0x80 to 0xFF with NOISCR", high, true, false, high, false},
        {"NUL ends the block", std::string("ab\0cd", 5), false, false, "ab", false},
        {"NUL first", std::string("\0abc", 4), false, false, "", false},
        {"NUL, block ends in CR", std::string("ab\0c\r", 5), false, false, "ab", true},
        {"NUL, block ends in LF", std::string("a\r\0c\n", 5), false, true, "a\r", false},
        {"empty block", "", false, true, "", true},
    };
    for (const Case& c : cases) {
        // The conversion works in place, so it gets a writable copy, one byte longer than the
        // length passed to it.
        std::vector<char> block(c.input.begin(), c.input.end());
        block.push_back('\0');  // the caller's NUL behind the bytes read
        bool lastWasCr = c.crBefore;
        size_t kept = convertTextBlock(block.data(), c.input.size(), c.keepSoftCr, lastWasCr);
        EXPECT_EQ(c.output, std::string(block.data(), kept)) << c.what;
        EXPECT_EQ(c.crAfter, lastWasCr) << c.what;
        // A byte becomes at most one byte. The in-place conversion rests on this, since a longer
        // result would overwrite input not yet read.
        EXPECT_LE(kept, c.input.size()) << c.what;
    }
}

// Blocks of long plain runs with the bytes that need a look of their own
// anywhere among them, against the byte rules applied one byte at a time.
TEST_F(MsgWriterTest, ConvertTextBlockFollowsTheByteRulesAnywhereInABlock)
{
    // The bytes on which the rules turn, together with direct neighbours such as 0x8C and 0x8E.
    // NUL is kept apart as the thirteenth, so that a round can leave it out by choosing among the
    // first twelve.
    const std::string special = std::string("\r\n\t\x01\x1f\x20\x7f\x80\x8c\x8d\x8e\xff", 12) +
                                std::string(1, '\0');
    // The fixed seed gives the same blocks in each run, so a round number from a failure message
    // can be reproduced.
    std::mt19937 random(8191);
    for (int round = 0; round < 20000; ++round) {
        std::string block(random() % 100, 'x');
        // Fills the block with bytes from 0x20 to 0xFF. Lower bytes come in only through the
        // special ones below.
        for (char& c : block)
            c = static_cast<char>(0x20 + random() % 0xE0);
        // Puts in up to five special bytes. NUL can be drawn in one round of seven only, because
        // it ends the output and would hide what the conversion does with the bytes behind it.
        for (unsigned n = random() % 6; n > 0 && !block.empty(); --n)
            block[random() % block.size()] = special[random() % (round % 7 == 0 ? 13 : 12)];
        const bool keepSoftCr = random() % 2 == 0;
        bool expectedCr = random() % 2 == 0;
        // Copied before textByByteRules runs, because that call moves expectedCr on to the state
        // after the block, while the function under test has to start from the same state as
        // before it.
        bool lastWasCr = expectedCr;
        const std::string expected = textByByteRules(block, keepSoftCr, expectedCr);
        std::vector<char> buffer(block.begin(), block.end());
        buffer.push_back('\0');
        size_t kept = convertTextBlock(buffer.data(), block.size(), keepSoftCr, lastWasCr);
        // Stops at the first difference, so one error does not produce thousands of reports.
        ASSERT_EQ(expected, std::string(buffer.data(), kept)) << "round " << round;
        ASSERT_EQ(expectedCr, lastWasCr) << "round " << round;
    }
}

TEST_F(MsgWriterTest, AppendMsgTextCopiesBlockByBlock)
{
    // 20000 bytes: blocks of 8191, 8191 and 3618 bytes, one read and one
    // write each, and a last read that finds the end.
    std::string text;
    // Every fiftieth byte is an LF and there is no CR, so each LF becomes one CR and the output is
    // as long as the input.
    for (int i = 0; i < 20000; ++i)
        text += (i % 50 == 49) ? '\n' : static_cast<char>('a' + i % 26);
    writeHostFile("BODY.TXT", text);
    writeHostFile("OUT.BIN", "");
    Result<File> opened = fake.openEmptied("C:\\OUT.BIN");
    ASSERT_TRUE(opened.ok());
    // Hides the Reporter of the same name in the fixture; in this test out is the opened target
    // file.
    File& out = *opened;
    // Calls are counted from here on, so that calls made by the preparations do not enter the
    // numbers checked below.
    int reads = fake.calls(FaultCall::READ);
    int writes = fake.calls(FaultCall::WRITE);
    EXPECT_TRUE(appendMsgText(fake, out, "C:\\BODY.TXT", "C:\\OUT.BIN", false).ok());
    // Closed before the content is read back through the host path.
    EXPECT_TRUE(out.close().ok());
    EXPECT_EQ(4, fake.calls(FaultCall::READ) - reads);
    EXPECT_EQ(3, fake.calls(FaultCall::WRITE) - writes);
    std::string expected = text;
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    EXPECT_EQ(expected, readHostFile("OUT.BIN"));
    EXPECT_EQ("", fake.consoleText());
}

TEST_F(MsgWriterTest, AppendMsgTextOfAnEmptyFileWritesNothing)
{
    writeHostFile("BODY.TXT", "");
    writeHostFile("OUT.BIN", "");
    Result<File> opened = fake.openEmptied("C:\\OUT.BIN");
    ASSERT_TRUE(opened.ok());
    File& out = *opened;
    int writes = fake.calls(FaultCall::WRITE);
    EXPECT_TRUE(appendMsgText(fake, out, "C:\\BODY.TXT", "C:\\OUT.BIN", false).ok());
    EXPECT_TRUE(out.close().ok());
    // The first read already finds the end, and no write call of zero bytes may follow from that.
    EXPECT_EQ(writes, fake.calls(FaultCall::WRITE));
    EXPECT_EQ("", readHostFile("OUT.BIN"));
}

TEST_F(MsgWriterTest, OsErrorText)
{
    // The path comes exactly as passed in, then the arrow, then the system's text for the error
    // number.
    EXPECT_EQ("C:\\WG\\NETMAIL\\2.MSG --> No space left on device",
              osErrorText(fake, "C:\\WG\\NETMAIL\\2.MSG", ENOSPC));
    std::string longName(400, 'n');
    std::string text = osErrorText(fake, longName, ENOENT);
    // The whole text is limited to 383 characters. A name of 400 fills that alone, so neither the
    // arrow nor the error text is left.
    EXPECT_EQ(383u, text.size());
    EXPECT_EQ(longName.substr(0, 383), text);
}

// ---------------------------------------------------------------------------
// Whole messages and their failures
// ---------------------------------------------------------------------------

TEST_F(MsgWriterTest, PollWritesWholeMessages)
{
    // The folder is empty, so the numbers start at 1. The second recipient is in another zone,
    // which adds the INTL line to its message only.
    preparePoll({{2, 270, 5, 0}, {1, 105, 42, 0}});
    runCommand(cmdPoll);
    EXPECT_EQ("POLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n"
              "Created poll message to 1:105/42 (using 2:270/17)\n",
              fake.consoleText());
    ASSERT_EQ((Names{"1.MSG", "2.MSG"}), netmail());
    EXPECT_EQ(expectedMessage(Header{}, expectedMsgidLine("2:270/17", CLOCK_SERIAL) +
                                            controlLine("FLAGS DIR") + PID_LINE),
              readHostFile("WG/NETMAIL/1.MSG"));
    Header second;
    second.destNet = 105;
    second.destNode = 42;
    EXPECT_EQ(expectedMessage(second, expectedMsgidLine("2:270/17", CLOCK_SERIAL + 1) +
                                          controlLine("INTL 1:105/42 2:270/17") +
                                          controlLine("FLAGS DIR") + PID_LINE),
              readHostFile("WG/NETMAIL/2.MSG"));
    // Both the count of messages and the last number used are 2 here. They differ as soon as the
    // folder holds messages already or a number is skipped.
    EXPECT_EQ(2u, run.counters.messagesCreated);
    EXPECT_EQ(2u, msgNumber);
}

TEST_F(MsgWriterTest, TakenNumbersAreSkipped)
{
    struct Case {
        const char* what;
        Names before;           // present at the scan
        Names afterScan;        // made by another program after the scan
        int failedCreations;    // creations that find the name taken
        int failedNamings;      // namings of the whole file that find it taken
        const char* written;
        uint32_t number;
    };
    // The writer moves on by one for each name found taken, at creation or at naming. With 7 as
    // the highest at the scan and 8.MSG added later, it ends at 9; with 4 and two failed namings,
    // 5 and 6 are passed over and 7 is written. A lower-case 8.msg counts as taken too. One
    // failure of each kind in an empty folder uses up 1 and 2.
    const Case cases[] = {
        {"8.MSG made after the scan", {"1.MSG", "7.MSG"}, {"8.MSG"}, 0, 0, "9.MSG", 9},
        {"8.msg made after the scan", {"1.MSG", "7.MSG"}, {"8.msg"}, 0, 0, "9.MSG", 9},
        {"8.MSG and 9.MSG made after the scan", {"7.MSG"}, {"8.MSG", "9.MSG"}, 0, 0, "10.MSG", 10},
        {"creation finds the name taken", {}, {}, 1, 0, "2.MSG", 2},
        {"creation finds two names taken", {}, {}, 2, 0, "3.MSG", 3},
        {"naming finds the name taken", {}, {}, 0, 1, "2.MSG", 2},
        {"naming finds two names taken", {"4.MSG"}, {}, 0, 2, "7.MSG", 7},
        {"creation and naming find names taken", {}, {}, 1, 1, "3.MSG", 3},
    };
    // In each way of making a new file, as file systems allow them.
    for (NewFileMethod method : NEW_FILE_METHODS) {
        for (const Case& c : cases) {
            // A file made under its own name has that name when it is named.
            if (method == NewFileMethod::Exclusive && c.failedNamings > 0)
                continue;
            SCOPED_TRACE(newFileMethodName(method));
            // Restricts the real platform below the test double to one way of making new files, so
            // each way is tried whatever the file system of the temporary folder would offer.
            fake.real().limitNewFileMethod(method);
            clearNetmail();
            for (const std::string& name : c.before)
                writeHostFile("WG/NETMAIL/" + name, "other");
            startOptions();
            fake.clearConsole();
            // The order matters: the files of c.before are present when this scans the folder,
            // those of c.afterScan are added below, so the writer starts from a number that is out
            // of date.
            preparePoll({{2, 270, 5, 0}});
            for (const std::string& name : c.afterScan)
                writeHostFile("WG/NETMAIL/" + name, "other");
            // EEXIST is what the system answers when another program has made the name first,
            // which a test could not otherwise time to the right moment.
            for (int n = 1; n <= c.failedCreations; ++n)
                fake.failCall(FaultCall::CREATE_NEW, n, EEXIST);
            for (int n = 1; n <= c.failedNamings; ++n)
                fake.failCall(FaultCall::PUBLISH_NEW, n, EEXIST);

            runCommand(cmdPoll);
            // Skipped numbers are not reported; the console looks the same as without any
            // collision.
            EXPECT_EQ("POLL\n\nCreated poll message to 2:270/5 (using 2:270/17)\n",
                      fake.consoleText())
                << c.what;
            // The serial is still the first one: trying another number must not draw a new serial.
            EXPECT_EQ(expectedMessage(Header{}, expectedMsgidLine("2:270/17", CLOCK_SERIAL) +
                                                    controlLine("FLAGS DIR") + PID_LINE),
                      readHostFile(std::string("WG/NETMAIL/") + c.written))
                << c.what;
            // The files of the other program keep their content, so a taken name was neither
            // overwritten nor emptied.
            for (const std::string& name : c.before)
                EXPECT_EQ("other", readHostFile("WG/NETMAIL/" + name)) << c.what;
            for (const std::string& name : c.afterScan)
                EXPECT_EQ("other", readHostFile("WG/NETMAIL/" + name)) << c.what;
            EXPECT_EQ(c.number, msgNumber) << c.what;
            EXPECT_EQ(1u, run.counters.messagesCreated) << c.what;
        }
    }
}

TEST_F(MsgWriterTest, TextFileThatIsTheMessageItselfIsRefused)
{
    // /T names the very file the message is written to: where the file is
    // made under its name, the copy would never end.
    for (NewFileMethod method : NEW_FILE_METHODS) {
        SCOPED_TRACE(newFileMethodName(method));
        fake.real().limitNewFileMethod(method);
        clearNetmail();
        startOptions();
        fake.clearConsole();
        // The folder is empty, so 1.MSG is also the name the writer will choose. No such file
        // exists before the command runs.
        options.textArg = "C:\\WG\\NETMAIL\\1.MSG";
        preparePoll({{2, 270, 5, 0}});
        runCommand(cmdPoll);
        // With the exclusive method the message already stands under its name when the text is
        // opened, so it is found and recognised as the message itself. With the other methods the
        // name does not exist until the message is complete, so opening the text fails with a
        // missing file.
        const std::string report =
            method == NewFileMethod::Exclusive
                ? "C:\\WG\\NETMAIL\\1.MSG: Unable to process file\n"
                  "    It is the message being written: C:\\WG\\NETMAIL\\1.MSG\n"
                : "C:\\WG\\NETMAIL\\1.MSG --> No such file or directory\n    host path " +
                      host("WG/NETMAIL/1.MSG") + "\n";
        EXPECT_EQ("POLL\n\n" + report, fake.consoleText());
        // The message begun before the text was opened must be gone again, in either case.
        EXPECT_TRUE(netmail().empty());
        EXPECT_EQ(0u, run.counters.messagesCreated);
    }
}

TEST_F(MsgWriterTest, NumberingSaysWhenTheFolderCouldNotBeRead)
{
    writeHostFile("WG/NETMAIL/5.MSG", "x");
    MsgNumbering read = readMsgNumbering(fake, config.netmailPath());
    EXPECT_EQ(5u, read.highest);
    EXPECT_TRUE(read.unread.ok());

    // The failed scan gives 0, the same number as an empty folder. What tells the two apart is the
    // error in unread, which carries the code and names the folder.
    fake.failCall(FaultCall::HIGHEST_MSG_NUMBER, 1, EACCES);
    MsgNumbering failed = readMsgNumbering(fake, config.netmailPath());
    EXPECT_EQ(0u, failed.highest);
    EXPECT_TRUE(failed.unread.is(EACCES));
    EXPECT_EQ(config.netmailPath(), failed.unread.item());
    // The failure was set for one call only, so the next scan finds 5.MSG again.
    EXPECT_EQ(5u, readMsgNumbering(fake, config.netmailPath()).highest);

    // A folder that does not exist holds no number; each message meets it.
    std::filesystem::remove_all(host("WG/NETMAIL"));
    MsgNumbering missing = readMsgNumbering(fake, config.netmailPath());
    EXPECT_EQ(0u, missing.highest);
    EXPECT_TRUE(missing.unread.ok());
}

// A failure injected while POLL writes to three recipients.
struct PollFailure {
    const char* what;
    // Calls are counted across the messages of the command. With text, writes 1 to 3 belong to the
    // first message, and 4, 5 and 6 are header, text block and closing NUL of the second; read 3
    // is the text block of the second message.
    std::function<void(FaultPlatform&)> inject;
    bool withText;
    // Its size is also the expected count of created messages.
    Names left;             // message files left behind
    // The wording shows where it failed: a failed write of a text block names the message with
    // Unable to process file, a failed read names the text file, and other failed writes give the
    // system's text, or Write incomplete for a short one.
    std::string lastLine;   // the report that ends the console text
};

TEST_F(MsgWriterTest, FailedPollMessageIsRemovedAndStopsTheCommand)
{
    const std::string second = "C:\\WG\\NETMAIL\\2.MSG";
    const std::string created = "Created poll message to 2:270/5 (using 2:270/17)\n";
    // Without text each message is one write (header, control lines, NUL);
    // with text three (header and control lines, the text's one block, NUL)
    // and two reads (the block, the end).
    const PollFailure cases[] = {
        {"the first message",
         [](FaultPlatform& f) { f.failCall(FaultCall::WRITE, 1, ENOSPC); }, false, {},
         "C:\\WG\\NETMAIL\\1.MSG --> No space left on device\n"},
        {"the second message",
         [](FaultPlatform& f) { f.failCall(FaultCall::WRITE, 2, ENOSPC); }, false, {"1.MSG"},
         created + second + " --> No space left on device\n"},
        {"the second message, an I/O error",
         [](FaultPlatform& f) { f.failCall(FaultCall::WRITE, 2, EIO); }, false, {"1.MSG"},
         created + second + " --> Input/output error\n"},
        {"the second message, a file-size limit",
         [](FaultPlatform& f) { f.failCall(FaultCall::WRITE, 2, EFBIG); }, false, {"1.MSG"},
         created + second + " --> File too large\n"},
        {"a disk that stays full from the second message on",
         [](FaultPlatform& f) { f.failFrom(FaultCall::WRITE, 2, ENOSPC); }, false, {"1.MSG"},
         created + second + " --> No space left on device\n"},
        // A short write has no code of its own; it is named as such.
        {"short write of the second message", [](FaultPlatform& f) { f.shortWrite(2); }, false,
         {"1.MSG"}, created + second + " --> Write incomplete\n"},
        {"header and control lines before the text",
         [](FaultPlatform& f) { f.failCall(FaultCall::WRITE, 4, ENOSPC); }, true, {"1.MSG"},
         created + second + " --> No space left on device\n"},
        {"short header and control lines before the text",
         [](FaultPlatform& f) { f.shortWrite(4); }, true, {"1.MSG"},
         created + second + " --> Write incomplete\n"},
        {"closing NUL not written", [](FaultPlatform& f) { f.shortWrite(6); }, true, {"1.MSG"},
         created + second + " --> Write incomplete\n"},
        // Naming the whole file includes its close, which may report that
        // bytes were lost.
        {"naming and closing of the second message",
         [](FaultPlatform& f) { f.failCall(FaultCall::PUBLISH_NEW, 2, EIO); }, false, {"1.MSG"},
         created + second + " --> Input/output error\n"},
        {"creation of the second message",
         [](FaultPlatform& f) { f.failCall(FaultCall::CREATE_NEW, 2, EACCES); }, false, {"1.MSG"},
         created + second + " --> Permission denied\n"},
        {"text block of the second message",
         [](FaultPlatform& f) { f.failCall(FaultCall::WRITE, 5, ENOSPC); }, true, {"1.MSG"},
         created + second + ": Unable to process file\n"},
        {"short text block of the second message", [](FaultPlatform& f) { f.shortWrite(5); }, true,
         {"1.MSG"}, created + second + ": Unable to process file\n"},
        {"closing NUL after the text",
         [](FaultPlatform& f) { f.failCall(FaultCall::WRITE, 6, ENOSPC); }, true, {"1.MSG"},
         created + second + " --> No space left on device\n"},
        {"reading the text for the second message",
         [](FaultPlatform& f) { f.failCall(FaultCall::READ, 3, EIO); }, true, {"1.MSG"},
         created + "C:\\BODY.TXT: Read error\n    Input/output error: host path " +
             host("BODY.TXT") + "\n"},
        {"opening the text for the second message",
         [](FaultPlatform& f) { f.failCall(FaultCall::OPEN_READ, 2, EACCES); }, true, {"1.MSG"},
         created + "C:\\BODY.TXT --> Permission denied\n    host path " + host("BODY.TXT") +
             "\n"},
    };
    // The LF is converted, so the complete first message ends with Hi and a CR as its text.
    writeHostFile("BODY.TXT", "Hi\n");
    // In each way of making a new file: a failed one leaves no name behind,
    // not even a temporary one.
    for (NewFileMethod method : NEW_FILE_METHODS) {
        for (const PollFailure& c : cases) {
            SCOPED_TRACE(newFileMethodName(method));
            fake.real().limitNewFileMethod(method);
            clearNetmail();
            startOptions();
            // Removes what an earlier case left behind, such as the disk that stays full for every
            // write from the second on.
            fake.clearFailures();
            fake.clearConsole();
            if (c.withText)
                options.textArg = "C:\\BODY.TXT";
            preparePoll({{2, 270, 5, 0}, {2, 270, 6, 0}, {2, 270, 7, 0}});
            // Taken before the command and compared after it, so that the path out of each failure
            // must close the text file and the message file.
            int descriptors = openDescriptors();
            c.inject(fake);

            runCommand(cmdPoll);
            // The whole console text is compared, so it also shows that nothing was reported for
            // the recipients after the failing one.
            EXPECT_EQ("POLL\n\n" + c.lastLine, fake.consoleText()) << c.what;
            // Lists the folder completely, which covers temporary names as well.
            EXPECT_EQ(c.left, netmail()) << c.what;
            EXPECT_EQ(c.left.size(), run.counters.messagesCreated) << c.what;
            EXPECT_EQ(descriptors, openDescriptors()) << c.what << ": a file stays open";
            if (!c.left.empty()) {
                // The earlier message is whole.
                EXPECT_EQ(expectedMessage(Header{},
                                          expectedMsgidLine("2:270/17", CLOCK_SERIAL) +
                                              controlLine("FLAGS DIR") + PID_LINE,
                                          c.withText ? "Hi\r" : ""),
                          readHostFile("WG/NETMAIL/1.MSG"))
                    << c.what;
            }
        }
    }
}

TEST_F(MsgWriterTest, FailedRequestKeepsTheEarlierOnes)
{
    struct Case {
        const char* what;
        // Without a text each request is a single write, so write number n is the n-th request.
        // Requests go recipient by recipient: FILES and *.ZIP to 2:270/5, then both to 1:105/42.
        int failingWrite;
        Names left;
        std::string console;
    };
    // Written once per recipient before its first request. The name of a spec follows only after
    // its message is complete, so the failing spec is not listed in the expected texts.
    const std::string first = "Requesting from 2:270/5 (using 2:270/17)\n";
    const Case cases[] = {
        // Each request is one write.
        {"second request to the first recipient", 2, {"1.MSG"},
         first + "  FILES\nC:\\WG\\NETMAIL\\2.MSG --> No space left on device\n"},
        {"first request to the second recipient", 3, {"1.MSG", "2.MSG"},
         first + "  FILES\n  *.ZIP\nRequesting from 1:105/42 (using 2:270/17)\n"
                 "C:\\WG\\NETMAIL\\3.MSG --> No space left on device\n"},
        {"the very first request", 1, {},
         first + "C:\\WG\\NETMAIL\\1.MSG --> No space left on device\n"},
    };
    for (const Case& c : cases) {
        clearNetmail();
        startOptions();
        fake.clearFailures();
        fake.clearConsole();
        prepareGet({{2, 270, 5, 0}, {1, 105, 42, 0}}, {"FILES", "*.ZIP"});
        fake.failCall(FaultCall::WRITE, c.failingWrite, ENOSPC);

        runCommand(cmdGet);
        EXPECT_EQ("GET\n\n" + c.console, fake.consoleText()) << c.what;
        EXPECT_EQ(c.left, netmail()) << c.what;
        EXPECT_EQ(c.left.size(), run.counters.messagesCreated) << c.what;
        Header h;
        // The initial 0x0181 with the file request bit 0x0800. No FLAGS line is expected, as none
        // of the bits 16 to 23 is set.
        h.attribute = 0x0981;
        const char* subjects[] = {"FILES", "*.ZIP"};
        // At most two messages are left in these cases, both to the first recipient, so the
        // destination stays the default one and only the subject and the serial change: the second
        // has CLOCK_SERIAL plus 1.
        for (size_t i = 0; i < c.left.size(); ++i) {
            h.subject = subjects[i];
            EXPECT_EQ(expectedMessage(h, expectedMsgidLine(
                                             "2:270/17", CLOCK_SERIAL + static_cast<uint32_t>(i)) +
                                             PID_LINE),
                      readHostFile("WG/NETMAIL/" + c.left[i]))
                << c.what << " " << c.left[i];
        }
    }
}

TEST_F(MsgWriterTest, GetUpdateRequest)
{
    prepareGet({{2, 270, 5, 0}}, {"NODELIST.*"});
    // Set after prepareGet, which fills in the plain request. The attribute bits are replaced and
    // not added to, so the file request bit is gone and the header gets 0x8181 instead of 0x8981.
    options.switches.set(Switch::UpdateRequest);
    options.attrSet = MSG_INITIAL_SET | MSG_UPDATE_REQUEST;
    runCommand(cmdGet);
    EXPECT_EQ("GET (Update)\n\nRequesting from 2:270/5 (using 2:270/17)\n  NODELIST.*\n",
              fake.consoleText());
    Header h;
    h.attribute = 0x8181;
    h.subject = "NODELIST.*";
    EXPECT_EQ(expectedMessage(h, expectedMsgidLine("2:270/17", CLOCK_SERIAL) + PID_LINE),
              readHostFile("WG/NETMAIL/1.MSG"));
}

// ---------------------------------------------------------------------------
// Rescan semaphores
// ---------------------------------------------------------------------------

TEST_F(MsgWriterTest, SemaphoreThatCannotBeMadeDoesNotStopTheOther)
{
    ConfigSpec spec = standardConfig();
    spec.semaphore = "C:\\WG";
    useConfig(spec);
    // Two files are made in the configured folder, WGRESCAN.NOW first. Failing the first opening
    // leaves that one missing, while WMRESCAN.NOW still has to appear.
    fake.failCall(FaultCall::OPEN_TRUNCATE, 1, EACCES);
    tellMailer(run, false);
    // The closing line is the same as when both files could be made.
    EXPECT_EQ("\nRescan semaphores updated\n", fake.consoleText());
    EXPECT_FALSE(std::filesystem::exists(host("WG/WGRESCAN.NOW")));
    EXPECT_TRUE(std::filesystem::exists(host("WG/WMRESCAN.NOW")));
}

TEST_F(MsgWriterTest, NoRescanTouchesNothing)
{
    ConfigSpec spec = standardConfig();
    spec.semaphore = "C:\\WG";
    useConfig(spec);
    // The second argument turns the semaphores off, even though the configuration names a folder
    // for them.
    tellMailer(run, true);
    EXPECT_EQ("\nRescan semaphores not updated\n", fake.consoleText());
    // Counts from the construction of the test double, so it would also notice an opening that
    // failed and left no file behind.
    EXPECT_EQ(0, fake.calls(FaultCall::OPEN_TRUNCATE));
    EXPECT_FALSE(std::filesystem::exists(host("WG/WGRESCAN.NOW")));
}

}  // namespace msg_writer_test
