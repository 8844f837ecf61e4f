// SETUP.WG pinned byte by byte: an image put together in this file from the
// mailer's own description of the file (every offset and size written out
// here as a number, the CRCs computed here), read by the real fx and by
// fxsetup show, and the images that fxsetup init and set write compared with
// it byte for byte. A field that the program's table places a byte off fails
// here even where every round trip through that table agrees with itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/golden_bytes.h"

namespace golden_setup {

// The CRC-32 register of the file's check values, bit by bit: reflected,
// polynomial 0xEDB88320, started at 0xFFFFFFFF, no final inversion.
uint32_t crcRegister(const std::string& bytes, size_t from, size_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = from; i < from + length; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return crc;
}

// Eight upper-case hex digits.
std::string hex32(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// A 71-byte path field: the text, and NULs to the end of the field.
void pathField(GoldenBytes& image, size_t offset, const std::string& text)
{
    image.raw(offset, std::string(71, '\0')).text(offset, text);
}

// A 4D address of the address table: zone, net, node, point.
void addressEntry(GoldenBytes& image, size_t offset, uint16_t zone, uint16_t net, uint16_t node,
                  uint16_t point)
{
    image.u16(offset, zone).u16(offset + 2, net).u16(offset + 4, node).u16(offset + 6, point);
}

// The check values: the body's over offsets 11 to 14694 at 7, the file's
// over offsets 0 to 14694 at 14695.
void seal(GoldenBytes& image)
{
    image.u32(7, crcRegister(image.bytes(), 11, 14684));
    image.u32(14695, crcRegister(image.bytes(), 0, 14695));
}

// Bytes of the mailer's own that fx does not read: between the named fields
// and behind the last table. They are carried, never written.
void mailersOwnBytes(GoldenBytes& image)
{
    image.u8(84, 0x5A).u8(1000, 0xC3).u8(6556, 0x01).u8(9548, 0xA5).u8(9690, 0x11)
        .u8(9975, 0x7E).u8(12000, 0x77).u8(14694, 0x42);
}

// The node's configuration, every field that fx reads given a value of its
// own, sealed.
GoldenBytes goldenSetup(bool withMailersOwnBytes)
{
    GoldenBytes image(14699);
    image.raw(0, std::string("Vexa\0", 5));
    image.u16(5, 0x0100);
    pathField(image, 11, "C:\\LOGS\\NODE.LOG");
    image.u16(82, 0x0025);  // '!', '+' and '-' reach the log; '?' does not
    pathField(image, 1060, "C:\\REQ\\DIRS.LST");
    image.text(1131, "C:\\REQ\\ALIAS.LST");
    image.text(4076, "C:\\SREQ\\DIRS.LST");
    image.text(4166, "C:\\SREQ\\ALIAS.LST");
    image.u16(6554, 0x0202);  // Crash and Hold
    pathField(image, 9406, "C:\\NODE");
    pathField(image, 9477, "C:\\NODE\\MAIL\\");
    pathField(image, 9619, "C:\\NODE\\SEM");
    addressEntry(image, 9976, 2, 270, 17, 0);
    addressEntry(image, 9976 + 8, 21, 3, 4, 5);
    addressEntry(image, 9976 + 16, 1, 105, 1, 0);
    image.text(10069, "Sam Sysop");
    image.text(10069 + 45, "Second User");
    // AKA matching: zone, net (0: the whole zone), index into the addresses.
    image.u16(10527, 21).u16(10527 + 2, 0).u16(10527 + 4, 1);
    image.u16(10527 + 6, 1).u16(10527 + 8, 105).u16(10527 + 10, 2);
    // Domains: zone, two bytes not read, the name.
    image.u16(10647, 2).text(10647 + 4, "fidonet");
    image.u16(10647 + 32, 21).text(10647 + 32 + 4, "fsxnet");
    if (withMailersOwnBytes)
        mailersOwnBytes(image);
    seal(image);
    return image;
}

class GoldenSetupTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
        for (const char* folder : {"LOGS", "NODE/MAIL", "NODE/SEM", "REQ", "SREQ", "PUB", "SPUB"})
            makeDir(folder);
        writeConfigBytes(goldenSetup(true).bytes());
    }

    RunResult fxsetup(const std::vector<std::string>& args) { return runTool(FXSETUP_BINARY, args); }
};

// The log's lines of one command line, as the mailer writes them: a blank
// line and the header of the day, then one line per entry.
std::string logOf(const std::vector<std::string>& lines)
{
    std::string log = "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n";
    for (const std::string& line : lines)
        log += line.substr(0, 1) + " 14:03:27  " + line.substr(2) + "\r\n";
    return log;
}

// fx reads each field from its own bytes: the messages go to the netmail
// path, the names file is looked up in the system path, the semaphores are
// touched in the semaphore path, the log is the log path and holds the
// levels of the log levels only; the addresses, the AKA matching, the user
// names, the domains and the default attribute bits each show in what is
// written, as do the four request files of SEND /ZN and /ZS.
TEST_F(GoldenSetupTest, FxReadsEveryFieldFromItsOwnBytes)
{
    writeFile("NODE/NAMES.WG", "JOE,Joe Bloggs,1:105/42\n");
    RunResult polls = runFx({"POLL", "/R2:270/5", "/R21:1/100", "/R1:105/42", "/R*JOE", "/N2"});
    EXPECT_EQ(0, polls.exitCode) << polls.out;
    EXPECT_EQ("Command-line: POLL /R2:270/5 /R21:1/100 /R1:105/42 /R*JOE /N2\n\n"
              "POLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n"
              "Created poll message to 21:1/100 (using 21:3/4.5)\n"
              "Created poll message to 1:105/42 (using 1:105/1)\n"
              "Created poll message to 1:105/42 (using 1:105/1)\n\n"
              "Rescan semaphores updated\n",
              afterBanner(polls.out));
    EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG", "4.MSG"}),
              wholeMessages("NODE/MAIL"));
    EXPECT_EQ((std::vector<std::string>{"WGRESCAN.NOW", "WMRESCAN.NOW"}), listDir("NODE/SEM"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));

    struct Written {
        const char* file;
        const char* to;         // the header's to-name
        const char* msgidFrom;  // the address and domain of the MSGID line
    };
    const Written written[] = {
        {"1.MSG", "SysOp", "2:270/17@fidonet"},
        {"2.MSG", "SysOp", "21:3/4.5@fsxnet"},
        {"3.MSG", "SysOp", "1:105/1"},
        {"4.MSG", "Joe Bloggs", "1:105/1"},
    };
    for (const Written& w : written) {
        SCOPED_TRACE(w.file);
        const std::string bytes = readFile(std::string("NODE/MAIL/") + w.file);
        EXPECT_EQ("Second User", textAt(bytes, 0, 36));
        EXPECT_EQ(w.to, textAt(bytes, 36, 36));
        // Private, Kill/Sent and Local of every command line, and the
        // default's Crash and Hold.
        EXPECT_EQ(0x0383, u16At(bytes, 186));
        EXPECT_NE(std::string::npos,
                  bytes.find(std::string("\x01MSGID: ") + w.msgidFrom + " "))
            << bytes;
    }

    // /O3 chooses the third address, /N1 signs with the first user.
    RunResult chosen = runFx({"POLL", "/R2:270/5", "/O3", "/N1"});
    EXPECT_EQ(0, chosen.exitCode) << chosen.out;
    EXPECT_NE(std::string::npos,
              chosen.out.find("Created poll message to 2:270/5 (using 1:105/1)\n"))
        << chosen.out;
    EXPECT_EQ("Sam Sysop", textAt(readFile("NODE/MAIL/5.MSG"), 0, 36));

    // A '?' line is shown and not logged.
    RunResult refused = runFx({"POLL", "/R*NOBODY"});
    EXPECT_EQ(254, refused.exitCode) << refused.out;
    EXPECT_NE(std::string::npos, refused.out.find("Invalid format for \"/R*NOBODY\"\n"))
        << refused.out;

    EXPECT_EQ(logOf({"+ Command-line: POLL /R2:270/5 /R21:1/100 /R1:105/42 /R*JOE /N2",
                     "+ Created poll message to 2:270/5 (using 2:270/17)",
                     "+ Created poll message to 21:1/100 (using 21:3/4.5)",
                     "+ Created poll message to 1:105/42 (using 1:105/1)",
                     "+ Created poll message to 1:105/42 (using 1:105/1)"}) +
                  logOf({"+ Command-line: POLL /R2:270/5 /O3 /N1",
                         "+ Created poll message to 2:270/5 (using 1:105/1)"}) +
                  logOf({"+ Command-line: POLL /R*NOBODY"}),
              readFile("LOGS/NODE.LOG"));
    EXPECT_FALSE(exists("WG/WG.LOG"));

    writeFile("REQ/ALIAS.LST", "NODELIST C:\\PUB\\NODELIST.ZIP\n");
    writeFile("REQ/DIRS.LST", "C:\\PUB\n");
    writeFile("SREQ/ALIAS.LST", "NODELIST C:\\SPUB\\SECRET.ZIP\n");
    writeFile("SREQ/DIRS.LST", "C:\\SPUB\n");
    for (const char* file : {"PUB/NODELIST.ZIP", "PUB/REPORT.ZIP", "SPUB/SECRET.ZIP",
                             "SPUB/REPORT.ZIP"})
        writeFile(file, file);
    struct Scan {
        const char* how;
        const char* folder;
        const char* byAlias;
    };
    const Scan scans[] = {{"/ZN", "REQ", "C:\\PUB\\NODELIST.ZIP"},
                          {"/ZS", "SREQ", "C:\\SPUB\\SECRET.ZIP"}};
    for (const Scan& s : scans) {
        SCOPED_TRACE(s.how);
        const std::string folder = std::string("C:\\") + s.folder + "\\";
        const std::string found = std::string(s.how) == "/ZN" ? "C:\\PUB\\REPORT.ZIP"
                                                              : "C:\\SPUB\\REPORT.ZIP";
        RunResult send = runFx({"SEND", "/R2:270/5", "/FNODELIST", "/FREPORT.ZIP", s.how});
        EXPECT_EQ(0, send.exitCode) << send.out;
        EXPECT_EQ(std::string("Command-line: SEND /R2:270/5 /FNODELIST /FREPORT.ZIP ") + s.how +
                      "\n\nSEND\n\n"
                      "Scanning '" + folder + "ALIAS.LST' for files\n"
                      "Scanning '" + folder + "DIRS.LST' for files\n"
                      "Sending to 2:270/5 (using 2:270/17)\n"
                      "  File: " + s.byAlias + "\n    " + s.byAlias + "\n"
                      "  File: " + found + "\n    " + found + "\n\n"
                      "Rescan semaphores updated\n",
                  afterBanner(send.out));
    }
}

// show decodes each field from its own bytes and finds both check values
// matching.
TEST_F(GoldenSetupTest, ShowDecodesEveryField)
{
    RunResult show = fxsetup({"show", hostPath("WG/SETUP.WG")});
    EXPECT_EQ(0, show.exitCode) << show.err;
    EXPECT_EQ("<root>/WG/SETUP.WG: 14699 bytes\n"
              "  Fingerprint:           56 65 78 61 00 (\"Vexa\\x00\")\n"
              "  Revision:              0x0100\n"
              "  Body CRC:              0x" + hex32(crcRegister(goldenSetup(true).bytes(), 11, 14684)) +
                  " (matches)\n"
              "  Log file:              C:\\LOGS\\NODE.LOG\n"
              "  Log levels:            0x0025 (! + -)\n"
              "  Request list:          C:\\REQ\\DIRS.LST\n"
              "  Request alias:         C:\\REQ\\ALIAS.LST\n"
              "  Secure request list:   C:\\SREQ\\DIRS.LST\n"
              "  Secure request alias:  C:\\SREQ\\ALIAS.LST\n"
              "  Default attributes:    0x0202 (Crash, Hold)\n"
              "  System path:           C:\\NODE\n"
              "  Netmail path:          C:\\NODE\\MAIL\\\n"
              "  Semaphore path:        C:\\NODE\\SEM\n"
              "  Address 1 (main):      2:270/17\n"
              "  Address 2:             21:3/4.5\n"
              "  Address 3:             1:105/1\n"
              "  User 1:                Sam Sysop\n"
              "  User 2:                Second User\n"
              "  AKA match 1:           21:* -> address 2 (21:3/4.5)\n"
              "  AKA match 2:           1:105 -> address 3 (1:105/1)\n"
              "  Domain 1:              zone 2: fidonet\n"
              "  Domain 2:              zone 21: fsxnet\n"
              "  File CRC:              0x" + hex32(crcRegister(goldenSetup(true).bytes(), 0, 14695)) +
                  " (matches)\n"
              "Verdict: accepted by fx\n",
              rootAsTag(show.out));
}

// init with every field given writes the golden image, with every byte
// that fx does not read 0.
TEST_F(GoldenSetupTest, InitWritesTheGoldenImage)
{
    RunResult init = fxsetup(
        {"init", hostPath("NEW.WG"), "--netmail", "C:\\NODE\\MAIL", "--system", "C:\\NODE",
         "--semaphore", "C:\\NODE\\SEM", "--log", "C:\\LOGS\\NODE.LOG", "--log-levels", "0025",
         "--default-attr", "0202", "--address", "2:270/17", "--address", "21:3/4.5", "--address",
         "1:105/1", "--user", "Sam Sysop", "--user", "Second User", "--aka-match", "21:*=2",
         "--aka-match", "1:105=3", "--domain", "2=fidonet", "--domain", "21=fsxnet",
         "--request-list", "C:\\REQ\\DIRS.LST", "--request-alias", "C:\\REQ\\ALIAS.LST",
         "--secure-request-list", "C:\\SREQ\\DIRS.LST", "--secure-request-alias",
         "C:\\SREQ\\ALIAS.LST"});
    ASSERT_EQ(0, init.exitCode) << init.err;
    EXPECT_EQ("", byteDifference(readFile("NEW.WG"), goldenSetup(false).bytes()));
}

// set rewrites the fields it is given, in full, and the check values; every
// other byte, the mailer's own among them, stays as it was.
TEST_F(GoldenSetupTest, SetWritesOnlyTheNamedFieldsAndTheCheckValues)
{
    RunResult set = fxsetup({"set", hostPath("WG/SETUP.WG"), "--netmail", "C:\\IN\\", "--semaphore",
                             "C:\\FLAGS", "--user", "New Sysop", "--add-address", "3:633/1",
                             "--log-levels", "8000"});
    ASSERT_EQ(0, set.exitCode) << set.err;
    GoldenBytes want = goldenSetup(true);
    pathField(want, 9477, "C:\\IN\\");
    pathField(want, 9619, "C:\\FLAGS");
    want.raw(10069, std::string(450, '\0')).text(10069, "New Sysop");
    addressEntry(want, 9976 + 24, 3, 633, 1, 0);
    want.u16(82, 0x8000);
    seal(want);
    EXPECT_EQ("", byteDifference(readFile("WG/SETUP.WG"), want.bytes()));
}

TEST(GoldenSetupCrc, RegisterOfTheCheckString)
{
    // The register of "123456789": the usual check value 0xCBF43926, complemented.
    EXPECT_EQ(0x340BC6D9u, crcRegister("123456789", 0, 9));
}

}  // namespace golden_setup
