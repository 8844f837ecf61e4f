// What fx writes, pinned byte by byte: a stored message and type 2+ packets,
// each put together in this file from the formats' own descriptions (the
// stored message of FTS-0001, the packet header of FTS-0001 with FSC-0039's
// type 2+ fields and FSC-0048's points, the packed message), every offset
// written out here as a number, and compared whole with the files of a real
// fx run under a frozen clock.
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/golden_bytes.h"

namespace golden_mail {

// The clock of every run, 2024-03-05 14:03:27 (a Tuesday, day 65 of the year).
const char* const FROZEN = "2024-03-05 14:03:27";
const char* const DATE_TEXT = "05 Mar 24  14:03:27";
// The first MSGID serial of a run at that time: the day of the year in the
// upper 9 bits (65 << 23), the time of day in ticks of 1/18.2 second below
// ((14 * 3600 + 3 * 60 + 27) * 182 / 10 = 921047 = 0xE0DD7).
const char* const FIRST_SERIAL = "208e0dd7";

// The text file both kinds of mail carry, and what it becomes in a message:
// CR LF becomes CR, the line feed and Ctrl-Z go, 0x01 becomes '@', a tab stays.
const char* const BODY_FILE = "Line one\r\n\tTabbed \x01 line\r\n\x1A";
const char* const BODY_TEXT = "Line one\r\tTabbed @ line\r";

std::string line(const std::string& text)
{
    return "\x01" + text + "\r";
}

class GoldenMailTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = FROZEN;
        writeFile("WG/BODY.TXT", BODY_FILE);
    }
};

// A message from a point AKA with a domain to a point in another zone, with
// a user name, FLAGS, TZUTC and a text: every field of the header and every
// control line.
TEST_F(GoldenMailTest, StoredMessageIsByteForByteTheFormat)
{
    ConfigSpec spec = standardConfig();
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {2, 270, 17, 9}};
    spec.users = std::vector<std::string>{"Sam Sysop"};
    spec.domains = std::vector<DomainEntry>{{2, "fidonet"}};
    spec.defaultAttr = 0x4400;  // Audit request reaches the header; 0x0400 never does
    writeConfig(spec);

    RunResult text = runFx({"TEXT", "/R1:105/42.3,Joe_Bloggs", "/FC:\\WG\\BODY.TXT",
                            "/THello_there", "/O2", "/N1", "/MI+C+"},
                           {{"TZUTC", "+0100"}});
    ASSERT_EQ(0, text.exitCode) << text.out;

    GoldenBytes want(190);
    want.text(0, "Sam Sysop");      // from, 36 bytes
    want.text(36, "Joe Bloggs");    // to, 36 bytes
    want.text(72, "Hello there");   // subject, 72 bytes
    want.text(144, DATE_TEXT);      // date and time, 20 bytes
    want.u16(164, 0);               // times read
    want.u16(166, 42);              // destination node
    want.u16(168, 17);              // origin node
    want.u16(170, 0);               // cost
    want.u16(172, 270);             // origin net
    want.u16(174, 105);             // destination net
    // 176 to 183: 8 bytes of 0 (zones and points go in the control lines)
    want.u16(184, 0);               // reply to
    // Private, Kill/Sent, Local and /M C+'s Crash, with the default's Audit request.
    want.u16(186, 0x4183);          // attribute
    want.u16(188, 0);               // next reply
    want.append(line(std::string("MSGID: 2:270/17.9@fidonet ") + FIRST_SERIAL) +
                line("INTL 1:105/42 2:270/17") + line("FMPT 9") + line("TOPT 3") +
                line("FLAGS IMM") + line("PID: Ferrox-OS2 3") + line("TZUTC: 0100"));
    want.append(BODY_TEXT);
    want.append(std::string(1, '\0'));

    ASSERT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    EXPECT_EQ("", byteDifference(readFile("WG/NETMAIL/1.MSG"), want.bytes()));
}

// The packed message: its fixed part, then the to-name, the from-name, the
// subject and the text, each ending in a NUL.
std::string packedMessage(uint16_t origNode, uint16_t destNode, uint16_t origNet, uint16_t destNet,
                          uint16_t attribute, const std::string& to, const std::string& from,
                          const std::string& subject, const std::string& text)
{
    GoldenBytes message(34);
    message.u16(0, 2);          // message type
    message.u16(2, origNode);
    message.u16(4, destNode);
    message.u16(6, origNet);
    message.u16(8, destNet);
    message.u16(10, attribute);
    message.u16(12, 0);         // cost
    message.text(14, DATE_TEXT);  // 20 bytes
    for (const std::string* field : {&to, &from, &subject, &text})
        message.append(*field + std::string(1, '\0'));
    return message.bytes();
}

// The 58-byte type 2+ header of a packet made at the frozen time, without
// a password.
struct Ends {
    uint16_t zone, net, node, point;
};
std::string packetHeader(const Ends& orig, const Ends& dest)
{
    GoldenBytes header(58);
    header.u16(0, orig.node);
    header.u16(2, dest.node);
    header.u16(4, 2024);   // year
    header.u16(6, 2);      // month, 0 for January
    header.u16(8, 5);      // day
    header.u16(10, 14);    // hour
    header.u16(12, 3);     // minute
    header.u16(14, 27);    // second
    header.u16(16, 0);     // baud
    header.u16(18, 2);     // packet type
    // A point's packet says net 0xFFFF here and its net in the auxiliary net.
    header.u16(20, orig.point ? 0xFFFF : orig.net);
    header.u16(22, dest.net);
    header.u8(24, 0xFE);   // product code, low byte: no code of its own
    header.u8(25, 3);      // product revision, major
    // 26 to 33: the password, 8 bytes of 0
    header.u16(34, orig.zone);
    header.u16(36, dest.zone);
    header.u16(38, orig.point ? orig.net : 0);  // auxiliary net
    header.u16(40, 0x0100);  // capability word, byte-swapped copy
    header.u8(42, 0);        // product code, high byte
    header.u8(43, 0);        // product revision, minor
    header.u16(44, 0x0001);  // capability word: type 2+
    header.u16(46, orig.zone);
    header.u16(48, dest.zone);
    header.u16(50, orig.point);
    header.u16(52, dest.point);
    header.u32(54, 0);       // product-specific data
    return header.bytes();
}

class GoldenPacketTest : public GoldenMailTest {
protected:
    void SetUp() override
    {
        GoldenMailTest::SetUp();
        ConfigSpec spec = standardConfig();
        spec.addresses = std::vector<NetAddress>{{2, 5020, 1, 0}, {2, 5020, 1, 7}};
        writeConfig(spec);
        makeDir("BINKD/outb");
        writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                                      "address 2:5020/1@fidonet 2:5020/1.7@fidonet\n"
                                      "node 2:5020/2@fidonet 127.0.0.1 -\n"
                                      "node 2:5020/2.7@fidonet 127.0.0.1 -\n");
    }

    std::map<std::string, std::string> binkdEnv() const
    {
        return {{"FERROX_BINKD", hostPath("BINKD/binkd.conf")}, {"NO_FAKE_STAT", "1"}};
    }
};

// Every packet ends with two NUL bytes behind its last message.
const std::string PACKET_END(2, '\0');

// A packet from the main address to a node of the same net: the packed
// message carries an INTL line although the stored message would not.
TEST_F(GoldenPacketTest, PacketToANodeIsByteForByteTheFormat)
{
    RunResult text = runFx({"TEXT", "/R2:5020/2,Joe_Bloggs", "/FC:\\WG\\BODY.TXT", "/THello_there"},
                           binkdEnv());
    ASSERT_EQ(0, text.exitCode) << text.out;
    // The packet, and the record of the time it was given.
    ASSERT_EQ((std::vector<std::string>{"139c0002.out", "139c0002.pkttime"}),
              listDir("BINKD/outb"));

    // Of the stored message's attribute word (Private, Kill/Sent and Local)
    // FTS-0001 packs only Private.
    const std::string want =
        packetHeader({2, 5020, 1, 0}, {2, 5020, 2, 0}) +
        packedMessage(1, 2, 5020, 5020, 0x0001, "Joe Bloggs", "Ferrox 3.00 (OS/2)", "Hello there",
                      line("INTL 2:5020/2 2:5020/1") +
                          line(std::string("MSGID: 2:5020/1 ") + FIRST_SERIAL) +
                          line("PID: Ferrox-OS2 3") + BODY_TEXT) +
        PACKET_END;
    EXPECT_EQ("", byteDifference(readFile("BINKD/outb/139c0002.out"), want));
}

// A packet from a point AKA to a point: the points in the header's type 2+
// fields, the origin's net in the auxiliary net, the points in FMPT and TOPT.
TEST_F(GoldenPacketTest, PacketBetweenPointsIsByteForByteTheFormat)
{
    RunResult text = runFx({"TEXT", "/R2:5020/2.7,Pat", "/FC:\\WG\\BODY.TXT", "/THi", "/O2",
                            "/MI+"},
                           binkdEnv());
    ASSERT_EQ(0, text.exitCode) << text.out;
    ASSERT_EQ((std::vector<std::string>{"00000007.iut", "00000007.pkttime"}),
              listDir("BINKD/outb/139c0002.pnt"));

    const std::string want =
        packetHeader({2, 5020, 1, 7}, {2, 5020, 2, 7}) +
        packedMessage(1, 2, 5020, 5020, 0x0001, "Pat", "Ferrox 3.00 (OS/2)", "Hi",
                      line(std::string("MSGID: 2:5020/1.7 ") + FIRST_SERIAL) +
                          line("INTL 2:5020/2 2:5020/1") + line("FMPT 7") + line("TOPT 7") +
                          line("FLAGS IMM") + line("PID: Ferrox-OS2 3") + BODY_TEXT) +
        PACKET_END;
    EXPECT_EQ("", byteDifference(readFile("BINKD/outb/139c0002.pnt/00000007.iut"), want));
}

}  // namespace golden_mail
