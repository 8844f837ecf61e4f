// The outbound's packets, flow files, request files and busy flags as the real
// peers take them: node 1's binkd delivers them to node 2, whose binkd
// receives them and whose crashmail tosses the netmail into a *.MSG area.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/bytes.h"
#include "e2e/binkd_bench.h"
#include "base/msg_bits.h"
#include "msg/msg_decode.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/line_file.h"
#include "outbound/packet.h"
#include "outbound/packet_format.h"
#include "run/binkd_failure.h"
#include "support/host_fixtures.h"
#include "support/outbound_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Every file below `dir`, with its path relative to it.
std::vector<std::string> filesBelow(const std::string& dir)
{
    // Folders themselves are not listed, so an outbound whose folders remain but hold no file
    // gives an empty list. The tests that check that nothing is left behind rely on this.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), dir).string());
    // The iterator gives entries in no fixed order; sorting lets callers compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// One netmail as the test writes it and expects it back.
struct Netmail {
    // The message header takes net and node from here, never zone or point. A point sender, such
    // as 2:5020/1.3, must therefore also have its FMPT line in `controlLines`.
    NetAddress from;
    NetAddress to;
    std::string domain;  // of the destination, "" for the one its zone gives
    // The low 16 bits go into the message header; the whole value picks the flavour, and with it
    // the extension of the packet.
    uint32_t bits;
    std::string toName;
    std::string subject;
    // Zero or more lines, each starting with \x01 and ending in \r, set directly in front of the
    // text when the message is packed. The tosser test splits them at \r again, so a line without
    // its \r would be looked up in the wrong form.
    std::string controlLines;
    std::string text;
};

// Builds the header that packedMessage() takes together with the control lines and the text. The
// names are copied with strcpy into fixed fields, so a new test netmail must keep its addressee
// short. Zone and point have no place here: the packet header and the control lines carry them.
// The sender's name is repeated as a literal in the expectations of the packet test and has to
// change with them.
MsgHeader headerOf(const Netmail& m)
{
    MsgHeader h;
    // Fields not set below stay zero, so the bytes packed from this header do not depend on what
    // was on the stack.
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.fromUserName, "Sysop One");
    std::strcpy(h.toUserName, m.toName.c_str());
    h.setSubject(m.subject);
    // The same day that writePackets() puts into the packet header, 26 December 2026; being fixed,
    // it keeps the clock out of the test data.
    std::strcpy(h.dateTime, "26 Dec 26  01:02:03");
    writeU16(h.origNode, m.from.node);
    writeU16(h.destNode, m.to.node);
    writeU16(h.origNet, m.from.net);
    writeU16(h.destNet, m.to.net);
    // Flavour bits above the low 16 have no room in this field, so the mask drops them; they have
    // their effect through the packet's extension instead.
    writeU16(h.attribute, static_cast<uint16_t>((m.bits & 0xFFFF) | MSG_LOCAL));
    return h;
}

// The destination comes first, then the origin: intl(2:5020/2, 2:5020/1) gives \x01INTL 2:5020/2
// 2:5020/1 and a \r. A point in either address is dropped, which is why the netmails to and from
// points add TOPT or FMPT lines of their own.
std::string intl(const NetAddress& to, const NetAddress& from)
{
    auto three = [](const NetAddress& a) {
        return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    };
    return "\x01INTL " + three(to) + " " + three(from) + "\r";
}

// Gives each test a bench of two nodes in a temporary folder. A test asks nodeOf() for the node's
// file names, takes the node's busy flag, writes, releases the flag, and then has the bench
// deliver and looks at both sides. The release has to come before deliver(): binkd does not call a
// node whose flag a live process holds.
class BinkdE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test meets the null `bench` that
        // an early return leaves.
        std::string missing = BinkdBench::missingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        bench = std::make_unique<BinkdBench>(dir.path);
    }

    // The node of `address` in node 1's outbound.
    BsoNode nodeOf(const NetAddress& address, const std::string& domainName = "")
    {
        // With no domain name given, the configuration itself has to lead from the address to a
        // domain, as for 22:1/2, which ends up in othernet.
        const BinkdDomain* domain = domainOf(bench->config1(), address, domainName);
        if (!domain) {
            // The fatal assertions of googletest need a function returning void, so this helper
            // records a failure and hands back an empty node; the test goes on and still fails.
            ADD_FAILURE() << "no domain for the address";
            return {};
        }
        Result<BsoNode> node = bsoNode(*domain, address);
        if (!node.ok()) {
            ADD_FAILURE() << node.status().item();
            return {};
        }
        // The parent goes first because a point's folder lies one level deeper: outb/139c0002.pnt
        // needs outb. Several netmails may go to one node, so a folder that is already there has
        // to count as success.
        EXPECT_TRUE(files.makeFolder(fs::path(node->folder).parent_path().string()).ok());
        EXPECT_TRUE(files.makeFolder(node->folder).ok());
        return *node;
    }

    // Adds `mail` to node 1's packets under the node's busy flag; the bytes
    // of each packet written, by its path.
    std::map<std::string, std::string> writePackets(const std::vector<Netmail>& mail)
    {
        // Keyed by path, so netmails that share a packet share an entry, and the order of the keys
        // is the order of the paths that the packet test expects.
        std::map<std::string, std::string> written;
        for (const Netmail& m : mail) {
            // The flag is taken and released anew for each netmail. The second one for a node and
            // flavour thus opens a packet that already exists and must add to it, not begin it
            // again.
            BsoNode node = nodeOf(m.to, m.domain);
            BusyNote note;
            Result<BusyFlag> flag =
                BusyFlag::take(files, node.file("bsy"), BusyRules{}, note);
            if (!flag.ok()) {
                ADD_FAILURE() << "busy flag: " << flag.status().item();
                continue;
            }
            // The flavour decides the file: no flavour bit gives out, crash cut, hold hut, direct
            // dut. With direct and immediate both set the result is iut, so immediate wins.
            const std::string path = node.file(packetExtension(flavourOfBits(m.bits)));
            LocalDateTime date;
            date.year = 2026;
            date.month = 12;
            date.day = 26;
            Result<PacketFile> packet =
                PacketFile::open(files, path, packetHeader(m.from, m.to, date));
            if (!packet.ok()) {
                ADD_FAILURE() << "packet: " << packet.status().item();
                continue;
            }
            EXPECT_TRUE(packet->append(packedMessage(headerOf(m), m.controlLines, m.text)).ok());
            // Closed before it is read back below, so that the bytes kept are those of the
            // finished packet.
            EXPECT_TRUE(packet->close().ok());
            EXPECT_TRUE(flag->release().ok());
            // Reads the whole packet again after each netmail; for a shared packet the later,
            // longer content replaces the earlier one. What stays in the map is what binkd should
            // deliver.
            written[path] = readBytes(path);
        }
        return written;
    }

    // Declared before `bench`, and so destroyed after it: the folder outlives the bench that works
    // inside it.
    TempFolder dir{"binkd"};
    PosixHostFiles files;
    std::unique_ptr<BinkdBench> bench;
};

// Follows seven netmails through the whole chain and checks them at three points: the packet files
// as binkd delivers them, the packets decoded, and the messages the tosser stores. The first two
// netmails share one packet, so six packets travel.
TEST_F(BinkdE2E, PacketsReachTheOtherNodeWholeAndItsTosserReadsEveryNetmail)
{
    const NetAddress one = addr(2, 5020, 1);
    const std::vector<Netmail> mail = {
        {one, addr(2, 5020, 2), "", MSG_PRIVATE, "Sysop Two", "Normal flavour",
         intl(addr(2, 5020, 2), one) + "\x01MSGID: 2:5020/1 6a000001\r", "First of two.\r"},
        {one, addr(2, 5020, 2), "", MSG_PRIVATE, "Sysop Two", "Same packet",
         intl(addr(2, 5020, 2), one) + "\x01MSGID: 2:5020/1 6a000002\r", "Second of two.\r"},
        {one, addr(2, 5020, 2, 7), "", MSG_PRIVATE | MSG_CRASH, "Point Seven", "To a point",
         intl(addr(2, 5020, 2), one) + "\x01TOPT 7\r\x01MSGID: 2:5020/1 6a000003\r",
         "Crash to the point.\r"},
        {addr(2, 5020, 1, 3), addr(2, 5020, 2), "", MSG_PRIVATE | MSG_DIR, "Sysop Two",
         "From a point",
         intl(addr(2, 5020, 2), one) + "\x01" "FMPT 3\r\x01MSGID: 2:5020/1.3 6a000006\r",
         "Direct, in a packet from a point.\r"},
        {addr(3, 633, 1), addr(3, 633, 2), "", MSG_PRIVATE | MSG_HOLD, "Sysop Two", "Other zone",
         intl(addr(3, 633, 2), addr(3, 633, 1)) + "\x01MSGID: 3:633/1 6a000004\r",
         "Held for zone 3.\r"},
        {addr(21, 1, 1), addr(21, 1, 2), "othernet", MSG_PRIVATE | MSG_DIR | MSG_IMM, "Sysop Two",
         "Other domain",
         intl(addr(21, 1, 2), addr(21, 1, 1)) + "\x01MSGID: 21:1/1@othernet 6a000005\r",
         "Immediate, second domain.\r"},
        // No domain given: the node line of 22:1/2 says othernet.
        {addr(21, 1, 1), addr(22, 1, 2), "", MSG_PRIVATE | MSG_CRASH, "Sysop Two",
         "Zone of a second domain",
         intl(addr(22, 1, 2), addr(21, 1, 1)) + "\x01MSGID: 21:1/1@othernet 6a000007\r",
         "Crash to zone 22 of othernet.\r"},
    };
    std::map<std::string, std::string> written = writePackets(mail);
    const std::string n1 = bench->node1Dir();
    std::vector<std::string> expectedPackets;
    for (const auto& [path, bytes] : written)
        expectedPackets.push_back(fs::relative(path, n1).string());
    // Names are net and node in hex: 5020/2 is 139c0002 and 633/2 is 02790002. A zone other than
    // the domain's default adds three hex digits to the folder, so zone 22 is other.016. The map
    // sorts by path, and '.' comes before '/', which puts other.016 ahead of other/ and outb.003
    // ahead of outb/.
    EXPECT_EQ((std::vector<std::string>{"other.016/00010002.cut", "other/00010002.iut",
                                        "outb.003/02790002.hut",
                                        "outb/139c0002.dut", "outb/139c0002.out",
                                        "outb/139c0002.pnt/00000007.cut"}),
              expectedPackets);

    BenchRun run = bench->deliver();
    ASSERT_FALSE(run.timedOut) << bench->node1Log();
    EXPECT_EQ(0, run.exitCode) << run.output;

    // Each packet arrives as it was written, and leaves node 1's outbound.
    std::multiset<std::string> sent;
    for (const auto& [path, bytes] : written) {
        // A multiset, so that two packets with equal bytes would have to arrive twice.
        sent.insert(bytes);
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    std::multiset<std::string> received;
    // The packets arrive under new names ending in .pkt, so they cannot be matched with the sent
    // ones by name; the contents are compared instead.
    for (const std::string& name : folderNames(bench->node2Inbound())) {
        EXPECT_EQ(".pkt", fs::path(name).extension().string()) << name;
        received.insert(readBytes(bench->node2Inbound() + "/" + name));
    }
    EXPECT_EQ(sent, received) << bench->node1Log();
    // Decoded, the packets hold every netmail with its header and text.
    std::multiset<std::string> arrived;
    for (const std::string& bytes : received) {
        DecodedPacket packet = decodePacket(bytes);
        EXPECT_TRUE(packet.whole) << packet.damage;
        EXPECT_EQ("", packet.header.password);
        // The packet header and the messages packed in it name the sender separately; the checks
        // below hold the two to the same net and node.
        const NetAddress from = packetOrigin(packet.header);
        for (const PackedMessage& p : packet.messages) {
            EXPECT_EQ(from.net, p.origNet);
            EXPECT_EQ(from.node, p.origNode);
            // A packed message has just net and node, so zone and point of the addressee are taken
            // from the packet header. The netmail to the point thus reads "To a point|Point
            // Seven|Sysop One|2:5020/2.7|" and then its text.
            NetAddress to = packetDestination(packet.header);
            arrived.insert(p.subject + "|" + p.toName + "|" + p.fromName + "|" +
                           std::to_string(to.zone) + ":" + std::to_string(p.destNet) + "/" +
                           std::to_string(p.destNode) + "." + std::to_string(to.point) + "|" +
                           p.text);
        }
    }
    std::multiset<std::string> expectedMail;
    // The decoded text still has the control lines in front, so the expected string joins them
    // with the message text.
    for (const Netmail& m : mail)
        expectedMail.insert(m.subject + "|" + m.toName + "|Sysop One|" + std::to_string(m.to.zone) +
                            ":" + std::to_string(m.to.net) + "/" + std::to_string(m.to.node) +
                            "." + std::to_string(m.to.point) + "|" + m.controlLines + m.text);
    EXPECT_EQ(expectedMail, arrived);

    BenchRun toss = bench->toss();
    ASSERT_FALSE(toss.timedOut);
    EXPECT_EQ(0, toss.exitCode) << toss.output;
    // Packets the tosser cannot take are set aside in this folder, so an empty one means that it
    // accepted all six.
    EXPECT_EQ(std::vector<std::string>{}, folderNames(dir / "n2/bad"));

    // Subjects are the key, so each netmail in the table above needs one of its own. Two alike
    // would fall into one entry and the size check below would fail, with six entries for seven
    // netmails.
    std::map<std::string, DecodedMsg> tossed;  // by subject
    for (const std::string& name : folderNames(bench->netmailArea())) {
        DecodedMsg msg;
        Status decoded = decodeMessage(readBytes(bench->netmailArea() + "/" + name), msg);
        // Fatal, since a message that does not decode would leave fields that make the checks
        // below meaningless.
        ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.item();
        tossed[msg.subject] = msg;
    }
    ASSERT_EQ(mail.size(), tossed.size()) << toss.output;
    for (const Netmail& m : mail) {
        ASSERT_EQ(1u, tossed.count(m.subject)) << m.subject;
        const DecodedMsg& msg = tossed[m.subject];
        EXPECT_EQ("Sysop One", msg.fromUserName);
        EXPECT_EQ(m.toName, msg.toUserName);
        EXPECT_EQ(m.from.net, msg.origNet);
        EXPECT_EQ(m.from.node, msg.origNode);
        EXPECT_EQ(m.to.net, msg.destNet);
        EXPECT_EQ(m.to.node, msg.destNode);
        // headerOf() writes neither zone nor point, so these checks show that both addresses came
        // through in full by way of the packet header and the control lines.
        EXPECT_EQ(m.to.point, msg.destination.address.point) << m.subject;
        EXPECT_EQ(m.to.zone, msg.destination.address.zone) << m.subject;
        EXPECT_EQ(m.from.point, msg.origin.address.point) << m.subject;
        EXPECT_TRUE(msg.attribute & MSG_PRIVATE) << m.subject;
        // Every control line written is there (the tosser adds its own).
        std::set<std::string> lines;
        // The decoder gives a control line without its \x01 and \r; both are put back so that it
        // compares with the line as the test wrote it.
        for (const MsgControlLine& line : msg.controlLines)
            lines.insert("\x01" + line.raw + "\r");
        std::stringstream written(m.controlLines);
        std::string line;
        // getline() drops the \r it splits at, so the lookup adds it again: from "\x01TOPT 7\r"
        // comes "\x01TOPT 7", searched for with its \r. The failure text leaves out the control
        // character.
        while (std::getline(written, line, '\r'))
            EXPECT_EQ(1u, lines.count(line + "\r")) << m.subject << ": " << line.substr(1);
        EXPECT_NE(std::string::npos, msg.body.find(m.text)) << m.subject;
    }
}

TEST_F(BinkdE2E, FlowFilesSendEachFileWholeAndDeleteOrTruncateItAfterwards)
{
    const std::string store = bench->node1Dir() + "/files";
    // KEEP.ZIP is given with its length of 7 because it holds a zero byte that would otherwise end
    // it after "kept". DELETE.ZIP has 70003 bytes, and a binkp frame carries at most 32767, so it
    // needs at least three frames and checks that they are put together in order.
    const std::map<std::string, std::string> contents = {
        {"KEEP.ZIP", std::string("kept\0\x01\xff", 7)},
        {"DELETE.ZIP", std::string(70000, 'd') + "end"},
        {"TRUNC.TXT", "cut to nothing once sent\r\n"},
        {"CRASH.BIN", "sent by the crash flow file"},
    };
    for (const auto& [name, bytes] : contents)
        writeBytes(store + "/" + name, bytes);

    // Both flow files are written under one hold of the node's flag, so binkd cannot find one of
    // them half filled.
    BsoNode node = nodeOf(addr(2, 5020, 2));
    BusyNote note;
    Result<BusyFlag> flag = BusyFlag::take(files, node.file("bsy"), BusyRules{}, note);
    ASSERT_TRUE(flag.ok());
    Result<LineFile> normal = LineFile::open(files, node.file(flowExtension(Flavour::Normal)));
    ASSERT_TRUE(normal.ok());
    EXPECT_EQ(true, *normal->add(flowLine(store + "/KEEP.ZIP", AfterSending::Keep)));
    EXPECT_EQ(true, *normal->add(flowLine(store + "/DELETE.ZIP", AfterSending::Delete)));
    // The same line a second time is not added, and add() says so with false. The file is then
    // named once, and binkd does not look again for something it has already deleted.
    EXPECT_EQ(false, *normal->add(flowLine(store + "/DELETE.ZIP", AfterSending::Delete)));
    EXPECT_EQ(true, *normal->add(flowLine(store + "/TRUNC.TXT", AfterSending::Truncate)));
    Result<LineFile> crash = LineFile::open(files, node.file(flowExtension(Flavour::Crash)));
    ASSERT_TRUE(crash.ok());
    EXPECT_EQ(true, *crash->add(flowLine(store + "/CRASH.BIN", AfterSending::Delete)));
    // Pins the form of a line: '^' for delete after sending, the full path, then a newline. The
    // crash flavour gives the flow file the extension clo.
    EXPECT_EQ("^" + store + "/CRASH.BIN\n", readBytes(node.file("clo")));
    ASSERT_TRUE(flag->release().ok());

    BenchRun run = bench->deliver();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(0, run.exitCode) << run.output;

    EXPECT_EQ((std::vector<std::string>{"CRASH.BIN", "DELETE.ZIP", "KEEP.ZIP", "TRUNC.TXT"}),
              folderNames(bench->node2Inbound()))
        << bench->node1Log();
    for (const auto& [name, bytes] : contents)
        EXPECT_EQ(bytes, readBytes(bench->node2Inbound() + "/" + name)) << name;
    // The two files sent with Delete are gone from the store. TRUNC.TXT keeps its name but has no
    // content left, which the size check below confirms.
    EXPECT_EQ((std::vector<std::string>{"KEEP.ZIP", "TRUNC.TXT"}), folderNames(store));
    EXPECT_EQ(contents.at("KEEP.ZIP"), readBytes(store + "/KEEP.ZIP"));
    EXPECT_EQ(0u, fs::file_size(store + "/TRUNC.TXT"));
    // The flow files and the flag must be gone as well: a flow file left over would have its files
    // sent again at the next call.
    EXPECT_EQ(std::vector<std::string>{}, filesBelow(bench->node1Dir() + "/outb"));
}

TEST_F(BinkdE2E, RequestsAreAnsweredAndAnUpdateRequestOnlyByANewerFile)
{
    const std::string served = bench->served();
    // The lengths of these texts appear in the log lines expected below: 19 and 31 bytes, 50
    // together. Changing a text means changing those numbers too.
    writeBytes(served + "/FILES.TXT", "the list of files\r\n");
    writeBytes(served + "/NEWER.ZIP", "newer than the requester's copy");
    writeBytes(served + "/OLDER.ZIP", "no newer than the requester's copy");
    // The filesystem clock has an epoch of its own, so Unix seconds are converted by way of the
    // system clock before the time is set.
    const auto stamp = [](const std::string& path, int64_t unixSeconds) {
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                      std::chrono::sys_seconds(std::chrono::seconds(unixSeconds))));
    };
    const int64_t requesterCopy = 1700000000;
    // One minute newer than the requester's copy, so it is sent; OLDER.ZIP gets exactly the
    // requester's time, which tests the boundary: an equal time does not count as newer.
    stamp(served + "/NEWER.ZIP", requesterCopy + 60);
    stamp(served + "/OLDER.ZIP", requesterCopy);

    BsoNode node = nodeOf(addr(2, 5020, 2));
    BusyNote note;
    Result<BusyFlag> flag = BusyFlag::take(files, node.file("bsy"), BusyRules{}, note);
    ASSERT_TRUE(flag.ok());
    Result<LineFile> req = LineFile::open(files, node.file("req"));
    ASSERT_TRUE(req.ok());
    // The four cases are a plain request, an update request that is met, one that is not, and a
    // request with a password for a file that does not exist. An update request carries the time
    // of the requester's copy, as in "NEWER.ZIP +1700000000".
    const std::vector<std::string> lines = {
        requestLine("FILES.TXT", "", std::nullopt),
        requestLine("NEWER.ZIP", "", requesterCopy),
        requestLine("OLDER.ZIP", "", requesterCopy),
        requestLine("MISSING.ZIP", "secret", std::nullopt),
    };
    for (const std::string& line : lines)
        EXPECT_EQ(true, *req->add(line));
    // A request already in the file is not added again, so the other side counts four requests and
    // not five.
    EXPECT_EQ(false, *req->add(lines[1]));
    // binkd calls for a flow file, never for a request file alone.
    Result<LineFile> poll = LineFile::open(files, node.file(flowExtension(Flavour::Crash)));
    ASSERT_TRUE(poll.ok());
    // An empty crash flow file is enough to make binkd call; the request file goes along in that
    // session. True means that the flow file was not there before.
    EXPECT_EQ(true, *poll->ensureExists());
    ASSERT_TRUE(flag->release().ok());

    // What fxfreq answers by netmail is another test's: here only what it sends.
    bench->setEnv("FERROX_FREQ_ANSWER", "0");
    BenchRun run = bench->deliver();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(0, run.exitCode) << run.output;

    // fxfreq on node 2 got every request line as written, and answered.
    EXPECT_EQ((std::vector<std::string>{
                  "+ File requests from 2:5020/1@fidonet, unprotected session",
                  "+ Request FILES.TXT: sent " + served + "/FILES.TXT, 19 bytes",
                  "+ Request NEWER.ZIP +1700000000: sent " + served + "/NEWER.ZIP, 31 bytes",
                  "? Request OLDER.ZIP +1700000000: " + served + "/OLDER.ZIP not sent: not "
                  "newer than the requester's copy",
                  "? Request MISSING.ZIP !***: no file of that name takes a password",
                  "+ Answered 4 requests: 2 files, 50 bytes; 2 requests send nothing"}),
              bench->freqLogLines())
        << bench->node2Log();
    // The answers come back to the caller during the same deliver(). The two requests that send
    // nothing leave no empty file behind.
    EXPECT_EQ((std::vector<std::string>{"FILES.TXT", "NEWER.ZIP"}), folderNames(bench->node1Inbound()))
        << bench->node1Log();
    EXPECT_EQ(readBytes(served + "/FILES.TXT"), readBytes(bench->node1Inbound() + "/FILES.TXT"));
    EXPECT_EQ(readBytes(served + "/NEWER.ZIP"), readBytes(bench->node1Inbound() + "/NEWER.ZIP"));
    // The request file must be gone too; if it stayed, the next call would ask for the same files
    // again.
    EXPECT_EQ(std::vector<std::string>{}, filesBelow(bench->node1Dir() + "/outb"));
}

TEST_F(BinkdE2E, ABusyFlagKeepsBinkdFromTheNodeUntilItIsReleased)
{
    const NetAddress one = addr(2, 5020, 1);
    const NetAddress two = addr(2, 5020, 2);
    BsoNode node = nodeOf(two);
    Netmail m = {one, two, "", MSG_CRASH, "Sysop Two", "Waited for the flag",
                 intl(two, one), "Sent once the flag is gone.\r"};
    // Has to come before this test takes the flag: writePackets() takes and releases the same flag
    // itself, and a flag this process already holds is refused to it as well.
    std::map<std::string, std::string> written = writePackets({m});
    ASSERT_EQ(1u, written.size());

    // A flag of this (live) process: binkd leaves the node alone.
    BusyNote note;
    Result<BusyFlag> flag = BusyFlag::take(files, node.file("bsy"), BusyRules{}, note);
    ASSERT_TRUE(flag.ok());
    // The packet is waiting and the flag is held, so binkd must not even try a call: the checks
    // look for its log line of the call as well as at the inbound and the packet.
    BenchRun blocked = bench->deliver();
    ASSERT_FALSE(blocked.timedOut);
    EXPECT_EQ(std::vector<std::string>{}, folderNames(bench->node2Inbound()));
    EXPECT_TRUE(fs::exists(node.file("cut")));
    EXPECT_EQ(std::string::npos, bench->node1Log().find("call to 2:5020/2@fidonet"))
        << bench->node1Log();

    // Another writer waits for it, then reports the node busy.
    BusyRules brief;
    // A fifth of a second in place of the default wait, which would just make the test longer.
    brief.waitMillis = 200;
    BusyNote other;
    // The flag is not re-entrant. Although the same process asks, the second take waits out its
    // 200 ms, fails with EBUSY, and finds this process's ID in the flag as the holder.
    Result<BusyFlag> second = BusyFlag::take(files, node.file("bsy"), brief, other);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(EBUSY, second.code());
    EXPECT_EQ(static_cast<long>(::getpid()), other.holder);

    ASSERT_TRUE(flag->release().ok());
    BenchRun run = bench->deliver();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(0, run.exitCode) << run.output;
    std::vector<std::string> received = folderNames(bench->node2Inbound());
    ASSERT_EQ(1u, received.size()) << bench->node1Log();
    // The packet arrives under a new name, so the one file received is compared by its bytes.
    // Equality shows that the blocked attempt left the packet as it was.
    EXPECT_EQ(written.begin()->second, readBytes(bench->node2Inbound() + "/" + received[0]));
    EXPECT_FALSE(fs::exists(node.file("cut")));
}

TEST_F(BinkdE2E, AStaleBusyFlagIsTakenOverAndTheMailStillGoes)
{
    const NetAddress two = addr(2, 5020, 2);
    BsoNode node = nodeOf(two);
    // binkd's own kind of flag, left by a process that is gone, and not
    // touched since.
    pid_t gone = ::fork();
    // The child leaves through _exit() so that it runs no exit handlers and flushes no buffers
    // copied from the test process. The parent then reaps it; until that happens the ID still
    // belongs to a zombie and would pass for a live process.
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    writeBytes(node.file("bsy"), std::to_string(gone) + "\n");
    // An hour without a touch, as for a flag whose owner died long ago. The reason expected below
    // is still the dead process, not the age.
    fs::last_write_time(node.file("bsy"), fs::file_time_type::clock::now() - std::chrono::hours(1));

    BusyNote note;
    Result<BusyFlag> flag = BusyFlag::take(files, node.file("bsy"), BusyRules{}, note);
    ASSERT_TRUE(flag.ok());
    // The note tells a takeover from a plain take and keeps the ID found in the old flag, which is
    // what allows the takeover to be reported.
    EXPECT_EQ(StaleReason::DeadProcess, note.takenOver);
    EXPECT_EQ(static_cast<long>(gone), note.staleHolder);
    Result<LineFile> flow = LineFile::open(files, node.file(flowExtension(Flavour::Crash)));
    ASSERT_TRUE(flow.ok());
    writeBytes(bench->node1Dir() + "/files/AFTER.TXT", "after the stale flag");
    EXPECT_EQ(true, *flow->add(flowLine(bench->node1Dir() + "/files/AFTER.TXT",
                                        AfterSending::Keep)));
    // The flag taken over now belongs to this process and is given up like any other; otherwise
    // binkd would find a live holder and leave the node alone.
    ASSERT_TRUE(flag->release().ok());

    BenchRun run = bench->deliver();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::vector<std::string>{"AFTER.TXT"}, folderNames(bench->node2Inbound()))
        << bench->node1Log();
    EXPECT_EQ("after the stale flag", readBytes(bench->node2Inbound() + "/AFTER.TXT"));
}

// The lines of one section of `binkd -d`'s dump ("domain", "address",
// "node"), each as it prints them, blanks around it taken off.
std::vector<std::string> dumpSection(const std::string& dump, const std::string& section)
{
    std::vector<std::string> lines;
    std::stringstream in(dump);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // A line that starts in the first column opens or ends a section; indented lines are its
        // entries. An empty line does neither.
        if (!line.empty() && line[0] != ' ') {
            // The blank is part of the comparison, so looking for "node" does not match a line
            // that starts with "nodeinfo".
            inside = line.compare(0, section.size() + 1, section + " ") == 0;
            continue;
        }
        if (inside) {
            size_t start = line.find_first_not_of(' ');
            size_t end = line.find_last_not_of(' ');
            // A line with nothing but blanks has no first character to find and is passed over.
            if (start != std::string::npos)
                lines.push_back(line.substr(start, end - start + 1));
        }
    }
    return lines;
}

std::string addressText(const BinkdAddress& a)
{
    // The result is compared as text with binkd's dump, so it has to be spelled the same way: a
    // point of zero is left out, giving 2:5020/1@fidonet, while point 5 gives 2:5020/1.5@fidonet.
    std::string text = std::to_string(a.address.zone) + ":" + std::to_string(a.address.net) +
                       "/" + std::to_string(a.address.node);
    if (a.address.point)
        text += "." + std::to_string(a.address.point);
    return text + "@" + a.domain;
}

// Why `binkd -d` refused a configuration: the file and line it names
// ("FILE: line N") and its reason, each empty when it names none.
struct BinkdRefusal {
    std::string place;
    std::string reason;
};
BinkdRefusal binkdRefusal(const std::string& dump)
{
    BinkdRefusal refusal;
    std::stringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Log lines carry a prefix that ends in "] "; the message is what follows the first of
        // these. Lines without it are no log lines and are passed over.
        size_t stamp = line.find("] ");
        if (stamp == std::string::npos)
            continue;
        const std::string text = line.substr(stamp + 2);
        // The place is what stands before this fixed ending. The error mark "? " is searched for
        // in the whole line, prefix included, and the first line that has it gives the reason, so
        // later errors do not replace it.
        if (text.ends_with(": error in configuration files"))
            refusal.place = text.substr(0, text.find(": error in configuration files"));
        else if (line.find("? ") != std::string::npos && refusal.reason.empty())
            refusal.reason = text;
    }
    return refusal;
}

// fx's reader takes what binkd takes, refuses what binkd refuses with binkd's
// words and at the line binkd names, and finds the same domains, addresses
// and nodes in what both take.
TEST(BinkdConfigAgreement, FxReadsAConfigurationAsBinkdDoes)
{
    // A plain TEST without the fixture, as nothing is delivered here, so it has to make the check
    // for the programs itself.
    std::string missing = BinkdBench::missingPrograms();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    TempFolder dir("binkdconf");
    fs::create_directories(dir / "in");
    writeBytes(dir / "nodes.inc", "node 3:633/7 - -\n");
    // What binkd needs besides the lines under test; fx passes over all of it.
    const std::string required = "sysname \"bench\"\nsysop \"Sysop\"\nlocation here\n"
                                 "nodeinfo 115200,TCP,BINKP\ninbound " + dir.path + "/in\n";
    // Default zones 2 and 3 with a domain each; most cases start with this and add the lines they
    // are about.
    const std::string domains = "domain fidonet /o/outb 2\ndomain other /o/oth 3\n";
    const std::string address = "address 2:5020/1\n";
    // Two files that include each other, so a reader that follows includes without a limit would
    // never finish.
    writeBytes(dir / "a.inc", "include " + dir.path + "/b.inc\n");
    writeBytes(dir / "b.inc", "include " + dir.path + "/a.inc\n");
    // Nine files in a row, each including the next and the ninth ending the chain. Unlike the pair
    // above this is finite, so it checks that both readers treat deep nesting alike.
    for (int i = 1; i <= 9; ++i)
        writeBytes(dir / ("chain" + std::to_string(i) + ".inc"),
                   i < 9 ? "include " + dir.path + "/chain" + std::to_string(i + 1) + ".inc\n"
                         : "# the end\n");
    // One word of a megabyte with no blank in it. Steps of 7 run through all 26 letters before
    // they repeat, since 7 and 26 have no common factor.
    std::string junk;
    for (int i = 0; junk.size() < 1024 * 1024; ++i)
        junk += static_cast<char>('a' + i * 7 % 26);
    // Outbound paths that binkd reads in ways of its own: a DOS path (a
    // backslash, a control character) fx keeps as a domain it cannot write
    // into; one read from the folder binkd is started in, which fx cannot
    // know, fx refuses.
    const std::set<std::string> unusableToFx = {
        "domain fidonet /o\\\\back\\\\slash 2\n" + address,
        "domain fidonet /o\\tab 2\n" + address,
    };
    const std::set<std::string> refusedByFx = {
        "domain fidonet rel/outb 2\n" + address,
        "domain fidonet / 2\n" + address,
    };
    // A node's boxes must be folders when binkd starts; a relative one binkd
    // reads from the folder it is started in, which fx cannot know: fx, which
    // never writes there, takes it.
    fs::create_directories(dir / "ob");
    // `ob` and `ib` exist as folders, while none, none3, x and y below the same folder are never
    // made; the cases that name boxes use both kinds.
    fs::create_directories(dir / "ib");
    const std::string outbox = dir / "ob";
    const std::string inbox = dir / "ib";
    const std::set<std::string> takenByFx = {
        domains + address + "node 2:5020/9 - - - relative/box\n",
    };
    // The box that does not exist is named in an included file, so this checks that both readers
    // give the place as this file and its line, not as the line of the include.
    writeBytes(dir / "boxes.inc", "node 2:5020/9 - - - " + dir.path + "/none\n");
    // Password lines in several shapes: with and without the leading word, one without a zone, one
    // that is junk, and one for a point with its domain. The case that uses them also has
    // passwords on its node lines.
    writeBytes(dir / "pw.lst", "password 2:5020/5 fromfile,FPKT\n2:5020/6 fileone\n5020/12 short\n"
                               "garbage line\n2:5020/13.4@fidonet pt\n");
    // The three sets of deliberate differences are run like other cases. Later they are recognised
    // by their full text, so an entry must equal its case to the last character.
    std::vector<std::string> cases(unusableToFx.begin(), unusableToFx.end());
    cases.insert(cases.end(), refusedByFx.begin(), refusedByFx.end());
    cases.insert(cases.end(), takenByFx.begin(), takenByFx.end());
    // No outcome is written down here: the real binkd is run on each case and its answer is the
    // expectation. A new case needs just its text, unless fx is meant to differ, in which case it
    // belongs in one of the sets above.
    cases.insert(cases.end(), {
        domains + address,
        "domain fidonet \"/o/with blank/\" 2 # a comment\n" + address,
        "domain fidonet /o/outb 70000\n" + address,
        "domain fidonet /o/outb 2 root.example\n" + address,
        "domain fidonet /o/outb 0\n" + address,
        "domain fidonet /o/outb -1\n" + address,
        "domain fidonet /o/outb 2x\n" + address,
        "domain fidonet /o/outb\n" + address,
        "domain fidonet /o/outb 2\ndomain fidonet /o/b 3\n" + address,
        "domain fido alias-for fidonet\ndomain fidonet /o/outb 2\n" + address,
        domains + "domain fido alias-for fidonet\naddress 2:5020/1@fido 3:633/1 4:1/1 "
                  "2:5020/1.5@nodomain\n",
        domains + "address 5020/1\n",
        domains + "address 2:5020/x\n",
        domains + address + "node 5020/3 - -\nnode 2:5020/4.1 -\nnode 3:1/2@fidonet -\n"
                            "node 2:5020/9@nowhere -\ninclude " + dir.path + "/nodes.inc\n",
        domains + address + "node\n",
        domains + address + "node .5 -\nnode 17 -\n",
        domains + address + "node @fidonet -\n",
        domains + address + "kill-old-bsy 1h30m\n",
        domains + address + "kill-old-bsy 1x\n",
        domains + address + "include " + dir.path + "/none.inc\n",
        domains + address + "sysop \"unclosed\n",
        "domain fidonet \"/o/unclosed # no comment\n" + address,
        "domain fidonet /o/a\\ b\\#c 2\n" + address,
        domains + address + "passwords " + dir.path + "/pw.lst\n"
                            "node 2:5020/2 -nr -bw 100 127.0.0.1:1 secret,PKTPW,out\n"
                            "node 2:5020/3 - a,,c\nnode 2:5020/4 - a,-,c\nnode 2:5020/5 - -\n"
                            "node 2:5020/6 - a\nnode 2:5020/7 - a,b\nnode 2:5020/7 - -\n",
        domains + address + "passwords " + dir.path + "/none.lst\n",
        // What binkd will not start with.
        domains + "address 2:5020/1.0@fidonet@x\n",
        domains + "address 2:5020/1@\n",
        domains + "address 2:5020/\n",
        domains + address + "node 5020/3@fidonet -\n",
        domains + address + "kill-old-bsy 0\n",
        domains + address + "kill-old-bsy -1\n",
        domains + address + "unknownword x\n",
        domains + address + junk + "\n",
        "domain fidonet /o/outb 2 x y\n" + address,
        "domain fidonet /o/outb 2\n",
        domains + "domain third /o/thr.x 4\n" + address,
        "domain fidonet /o/outb. 2\n" + address,
        domains + address + "log a b\n",
        domains + address + "ftrans a\n",
        domains + address + "printq x\n",
        domains + address + "include " + dir.path + "/chain1.inc\n",
        domains + address + "include " + dir.path + "/a.inc\n",
        // A node line: options (a word of '-' and more) anywhere, then at most
        // six fields: address, hosts, password, flavour, outbox and inbox.
        domains + address + "node 2:5020/9 127.0.0.1 pw Q\n",
        domains + address + "node 2:5020/9 127.0.0.1 pw n\n",
        domains + address + "node 2:5020/2 127.0.0.1 pw ii\nnode 2:5020/3 - pw C\n"
                            "node 2:5020/4 - pw -\nnode 2:5020/5 - pw o\nnode 2:5020/6 - pw h\n"
                            "node 2:5020/7 - pw d\nnode 2:5020/8 - pw f\n",
        domains + address + "node 2:5020/9 - - - - - - -\n",
        domains + address + "node 2:5020/9 - - - - -\n",
        domains + address + "node 2:5020/9 127.0.0.1 pw x - - -\n",
        domains + address + "node 2:5020/9 -zz 127.0.0.1\n",
        domains + address + "node 2:5020/9 127.0.0.1 pw c -proxy\n",
        domains + address + "node -nr 2:5020/9 h pw9,PK9 c\n"
                            "node 2:5020/8 h -md pw8 -bw 10 c -NOMD -pipe \"ssh -x\" -4\n",
        domains + address + "node 2:5020/9 h pw -bw\n",
        domains + address + "node 2:5020/9 -BW\n",
        domains + address + "node 2:5020/9 h -pipe\n",
        domains + address + "node -\n",
        domains + address + "node -nr\n",
        domains + address + "node 2:5020/9 h \"\" c\n",
        domains + address + "node 2:5020/x h \"\" c\n",
        domains + address + "node 2:5020/9 h \"\" x\n",
        domains + address + "node 2:5020/9 h pw \"\"\n",
        domains + address + "node 2:5020/9 \"\" pw\n",
        domains + address + "node 2:5020/9 127.0.0.1 pw c " + dir.path + "/x " + dir.path +
            "/y\n",
        domains + address + "node 2:5020/9 127.0.0.1 pw c " + outbox + " " + inbox + "\n"
                            "node 2:5020/8 - - - - " + inbox + "/\nnode 2:5020/7 - - - " +
            outbox + " -\n",
        domains + address + "node 2:5020/9 - - - " + dir.path + "/nodes.inc\n",
        domains + address + "node 2:5020/9 - - - " + outbox + " " + dir.path + "/none\n"
                            "node 2:5020/3.1 - - - - " + dir.path + "/none3\nsysop x\n\n",
        domains + address + "node 2:5020/9 - - - " + dir.path + "/none\nnode 2:5020/9 - - - " +
            outbox + "\n",
        domains + address + "include " + dir.path + "/boxes.inc\nsysop x\n",
        domains + address + "defnode -nr * pw\n",
        domains + address + "defnode h pw x\n",
        domains + address + "defnode - - - - - -\n",
        domains + address + "defnode - - - " + dir.path + "/none\n",
    });
    PosixHostFiles files;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir / ("case" + std::to_string(i) + ".conf");
        writeBytes(path, required + cases[i]);
        BenchRun dump = BinkdBench::dumpConfig(path);
        ASSERT_FALSE(dump.timedOut);
        Result<BinkdConfig> ours = readBinkdConfig(files, path);
        const bool refused = refusedByFx.count(cases[i]) != 0;
        const bool taken = takenByFx.count(cases[i]) != 0;
        // fx must accept what binkd accepts, apart from the two sets. A relative box is refused by
        // binkd but is in `takenByFx`, so true is expected; rel/outb is accepted by binkd but is
        // in `refusedByFx`, so false is.
        ASSERT_EQ((dump.exitCode == 0 || taken) && !refused, ours.ok())
            << cases[i] << "binkd:\n" << dump.output << "fx: " << ours.status().item();
        // Keeps the set honest: if binkd refused the case as well, it would be no difference and
        // would not belong there.
        if (refused) {
            EXPECT_EQ(0, dump.exitCode) << cases[i];
        }
        // binkd must really refuse it; having refused, it offers no sections to compare, so the
        // case ends here.
        if (taken) {
            EXPECT_NE(0, dump.exitCode) << cases[i];
            continue;
        }
        // Refusals with another status are held just to the check above; the wording is compared
        // for invalid data alone.
        if (!ours.ok() && !refused && ours.status().is(ST_INVALID_DATA)) {
            // binkd's reason, in fx's words of the refusal; a word of a
            // megabyte is cut in both (fx shows its first 60 characters).
            const BinkdRefusal binkd = binkdRefusal(dump.output);
            const std::string said = binkdConfigFailureText(ours.status());
            // A reason over 200 characters is compared by its first 60; shorter ones must appear
            // whole in fx's text.
            const std::string reason =
                binkd.reason.size() > 200 ? binkd.reason.substr(0, 60) : binkd.reason;
            // An empty reason would be found in whatever fx says, so without this the next check
            // could pass with nothing compared.
            EXPECT_FALSE(reason.empty()) << dump.output;
            EXPECT_NE(std::string::npos, said.find(reason))
                << cases[i].substr(0, 300) << "binkd: " << binkd.reason.substr(0, 300)
                << "\nfx: " << said.substr(0, 300);
            // A missing address, as in the case with just a domain line, has no single line to
            // blame, so the place is not compared for it.
            if (ours.status().step() != BC_NO_ADDRESS) {
                EXPECT_EQ(binkd.place, ours.status().item()) << cases[i].substr(0, 300);
            }
        }
        if (!ours.ok())
            continue;
        if (unusableToFx.count(cases[i]) != 0) {
            // These cases define one domain, so the first is the one with the odd path. fx reads
            // the configuration but marks the domain; the comparison with the dump is left out.
            EXPECT_EQ(BC_PATH_NOT_PLAIN, ours->domains.front().unusable) << cases[i];
            continue;
        }
        // Written the way the dump shows them: "fidonet /o/outb 2" for a domain and "fido
        // alias-for fidonet" for an alias.
        std::vector<std::string> domainLines;
        for (const BinkdDomain& d : ours->domains)
            domainLines.push_back(d.name + " " + d.path + " " + std::to_string(d.defaultZone));
        for (const auto& [alias, target] : ours->aliases)
            domainLines.push_back(alias + " alias-for " + target);
        std::vector<std::string> binkdDomains = dumpSection(dump.output, "domain");
        const std::string root = " root.example";  // not fx's concern
        // Takes the root domain off the end, so "fidonet /o/outb 2 root.example" becomes "fidonet
        // /o/outb 2". Just this one name is known here; a case with another root domain would not
        // match.
        for (std::string& line : binkdDomains)
            if (line.size() > root.size() && line.ends_with(root))
                line.erase(line.size() - root.size());
        // fx keeps aliases apart from domains, so the two lists come in different orders and are
        // sorted before they are compared.
        std::sort(domainLines.begin(), domainLines.end());
        std::sort(binkdDomains.begin(), binkdDomains.end());
        EXPECT_EQ(binkdDomains, domainLines) << cases[i];

        std::vector<std::string> addresses;
        for (const BinkdAddress& a : ours->addresses)
            addresses.push_back(addressText(a));
        // Not sorted, unlike domains and nodes: the addresses must also come in the same order.
        EXPECT_EQ(dumpSection(dump.output, "address"), addresses) << cases[i];

        // Each node with its passwords as binkd prints them: one word when the
        // three are one, else in,pkt,out with '-' for none.
        auto passwordsText = [](const LinkPasswords& p) {
            auto word = [](const std::string& w) { return w.empty() ? std::string("-") : w; };
            // The test for an empty password keeps a node with none out of this branch: its three
            // are equal too, but it has to read "-,-,-" and not as an empty text.
            if (!p.in.empty() && p.packet == p.in && p.out == p.in)
                return p.in;
            return word(p.in) + "," + word(p.packet) + "," + word(p.out);
        };
        std::vector<std::string> nodes;
        for (const BinkdNode& n : ours->nodes)
            nodes.push_back(addressText(n) + " " + passwordsText(n.passwords));
        std::vector<std::string> binkdNodes;
        for (const std::string& line : dumpSection(dump.output, "node")) {
            std::istringstream words(line);
            std::string node;
            std::string hosts;
            std::string passwords;
            // Takes the first three words of the entry; the hosts are read just to reach the
            // passwords, and neither they nor what follows is compared.
            words >> node >> hosts >> passwords;
            // fx keeps a defnode line as the fact that binkd calls any node.
            if (node != "0:0/0@defnode")
                binkdNodes.push_back(node + " " + passwords);
        }
        // Order does not count, but repetition does: a node given on two lines, like 2:5020/7 in
        // one case, must be merged into as many entries by fx as by binkd.
        std::sort(nodes.begin(), nodes.end());
        std::sort(binkdNodes.begin(), binkdNodes.end());
        EXPECT_EQ(binkdNodes, nodes) << cases[i];
    }
}

}  // namespace
