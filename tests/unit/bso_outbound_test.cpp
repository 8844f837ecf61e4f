// The outbound writer: what each kind of message writes into a node's files,
// the busy flag held across the messages to one node, and a busy node.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include "base/bytes.h"
#include "base/msg_bits.h"
#include "outbound/bso_outbound.h"
#include "outbound/packet_format.h"
#include "platform/fault_platform.h"
#include "support/host_fixtures.h"
#include "support/outbound_fixtures.h"

namespace {

// The address is always from 2:5020/1 to 2:5020/2 in net and node; the zone is not in this header.
// The memset matters because it leaves every field not set below at zero. The attribute here is
// the stored one. The tests pass a second set of bits in OutgoingMessage, which may differ from
// it.
MsgHeader header(const char* subject, uint16_t attribute)
{
    MsgHeader h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.fromUserName, "Sysop One");
    std::strcpy(h.toUserName, "Sysop Two");
    h.setSubject(subject);
    std::strcpy(h.dateTime, "26 Dec 26  01:02:03");
    writeU16(h.origNode, 1);
    writeU16(h.destNode, 2);
    writeU16(h.origNet, 5020);
    writeU16(h.destNet, 5020);
    writeU16(h.attribute, attribute);
    return h;
}

// Host files whose processes and waits the test decides.
class ProcessHost : public PosixHostFiles {
public:
    // A process ID missing from this set counts as dead, so an empty set makes every other
    // holder's process look gone.
    std::set<long> alive;
    // Adds up the waits asked for without really waiting, so a test can compare the total with its
    // BusyRules.
    unsigned slept = 0;
    // Stands still until a test moves it, so nothing that depends on elapsed steady time falls due
    // by itself.
    int64_t steady = 0;
    int64_t steadyMillis() override { return steady; }
    // This fixed ID is what the tests look for in a flag of their own, as "4242\n".
    long processId() override { return 4242; }
    bool processAlive(long pid) override { return alive.count(pid) != 0; }
    bool sleepMillis(unsigned millis) override
    {
        slept += millis;
        return true;
    }
};

// Zone 2 is the default zone, so its files go straight into `outbound`, while another zone gets a
// folder with a suffix. Only 2:5020/2 is listed as a node; polls to other addresses are expected
// to carry the notCalled note.
BinkdConfig configFor(const std::string& outbound, const std::string& inbound)
{
    BinkdConfig config;
    BinkdDomain fidonet;
    fidonet.name = "fidonet";
    fidonet.path = outbound;
    fidonet.defaultZone = 2;
    config.domains.push_back(fidonet);
    config.inbound = inbound;
    BinkdNode link;
    link.address = addr(2, 5020, 2);
    link.domain = "fidonet";
    config.nodes.push_back(link);
    return config;
}

}  // namespace

// One BsoOutbound takes a netmail, attachments, requests and a poll for the same node, and the
// files are read back only after finish(). The base name comes from net and node as four hex
// digits each: 5020 is 139c and 2 is 0002.
TEST(BsoOutboundTest, EachKindOfMessageWritesItsFilesUnderTheFlag)
{
    TempFolder dir("bso");
    std::filesystem::create_directory(dir / "out");
    std::filesystem::create_directory(dir / "in");
    writeBytes(dir / "in/NODELIST.ZIP", "old");
    std::filesystem::last_write_time(dir / "in/NODELIST.ZIP",
                                     std::filesystem::file_time_type::clock::now());
    const BinkdConfig config = configFor(dir / "out", dir / "in");
    FaultPlatform os;
    ProcessHost host;
    os.useHostFiles(host);
    BsoOutbound outbound(os, config, BusyRules{});

    const std::string none;
    const std::string intl = "\x01INTL 2:5020/2 2:5020/1\r";
    const MsgHeader plain = header("Hello", MSG_PRIVATE | MSG_LOCAL);
    // Neither control lines nor a text file are given, so the INTL line expected in the packet
    // further down must come from the writer itself. Without a crash, hold or direct bit the
    // packet is the normal one, `.out`.
    OutgoingMessage text{plain, none, none, MSG_PRIVATE | MSG_LOCAL, addr(2, 5020, 1), addr(2, 5020, 2)};
    Result<Placed> a = outbound.netmail(text);
    ASSERT_TRUE(a.ok()) << a.status().item();
    EXPECT_EQ(dir / "out/139c0002.out", a->file);
    EXPECT_FALSE(a->notes.notCalled);
    EXPECT_EQ("4242\n", readBytes(dir / "out/139c0002.bsy"));  // held across messages

    const MsgHeader attachHeader = header("/x/TOOLS.ZIP", MSG_LOCAL | MSG_FILE_ATTACH);
    // MSG_KFS becomes the `^` before the path in the `.flo` file, and MSG_TFS, set below for the
    // second file, becomes `#`.
    OutgoingMessage attach{attachHeader, intl, none, MSG_LOCAL | MSG_FILE_ATTACH | MSG_KFS,
                      addr(2, 5020, 1), addr(2, 5020, 2)};
    Result<Placed> b = outbound.attach(attach, "/x/TOOLS.ZIP");
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(dir / "out/139c0002.flo", b->file);
    ASSERT_TRUE(outbound.attach(attach, "/x/TOOLS.ZIP").ok());  // the same line only once
    attach.bits = MSG_LOCAL | MSG_FILE_ATTACH | MSG_TFS;
    ASSERT_TRUE(outbound.attach(attach, "/x/DOCS.TXT").ok());

    const MsgHeader requestHeader = header("NODELIST.ZIP", MSG_LOCAL | MSG_CRASH);
    // The request bits choose the call file, not the name of the request file: `.req` is the same
    // for every kind, and the crash bit shows up as an empty `.clo` beside it.
    OutgoingMessage request{requestHeader, none, none, MSG_LOCAL | MSG_CRASH | MSG_UPDATE_REQUEST,
                       addr(2, 5020, 1), addr(2, 5020, 2)};
    // The last argument asks for an update: the line then carries a plus sign and the time of the
    // copy in the inbound folder.
    Result<Placed> c = outbound.request(request, "NODELIST.ZIP", true);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(dir / "out/139c0002.req", c->file);
    ASSERT_TRUE(outbound.request(request, "FILES.TXT !secret", false).ok());
    // Repeating a request must add no second line, which the exact comparison of the rest of the
    // `.req` file checks below.
    ASSERT_TRUE(outbound.request(request, "FILES.TXT !secret", false).ok());

    // A poll has nothing to send, so it leaves only an empty flow file; the hold bit makes that
    // `.hlo`.
    OutgoingMessage poll{plain, none, none, MSG_LOCAL | MSG_HOLD, addr(2, 5020, 1), addr(2, 5020, 2)};
    Result<Placed> d = outbound.poll(poll);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(dir / "out/139c0002.hlo", d->file);

    // finish() ends the hold on the node: the flag seen after the first message must be gone now.
    ASSERT_TRUE(outbound.finish().ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "out/139c0002.bsy"));

    EXPECT_EQ("^/x/TOOLS.ZIP\n#/x/DOCS.TXT\n", readBytes(dir / "out/139c0002.flo"));
    // The file clock need not count from 1970, so its time is turned into Unix seconds by way of
    // its distance from now. A file written 3 seconds ago gives -3 plus the system clock's present
    // time. The clocks are read one after the other and the result is cut to whole seconds, hence
    // the tolerance of 2 seconds below.
    const int64_t mtime = std::chrono::duration_cast<std::chrono::seconds>(
                              std::filesystem::last_write_time(dir / "in/NODELIST.ZIP")
                                  .time_since_epoch() -
                              std::filesystem::file_time_type::clock::now().time_since_epoch() +
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const std::string req = readBytes(dir / "out/139c0002.req");
    const std::string firstReq = req.substr(0, req.find('\n'));
    // "NODELIST.ZIP" is 12 characters, and the blank and the plus make 14, so the number starts at
    // offset 14.
    EXPECT_EQ("NODELIST.ZIP +", firstReq.substr(0, 14));
    EXPECT_NEAR(static_cast<double>(mtime), std::stod(firstReq.substr(14)), 2.0);
    EXPECT_EQ("FILES.TXT !secret\n", req.substr(req.find('\n') + 1));
    EXPECT_EQ("", readBytes(dir / "out/139c0002.clo"));  // so that binkd calls
    EXPECT_TRUE(std::filesystem::exists(dir / "out/139c0002.clo"));
    EXPECT_EQ("", readBytes(dir / "out/139c0002.hlo"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/139c0002.cut"));  // a request without text

    DecodedPacket packet = decodePacket(readBytes(dir / "out/139c0002.out"));
    ASSERT_TRUE(packet.whole) << packet.damage;
    // Four calls could have packed a message: one netmail and three attachments. The repeated
    // TOOLS.ZIP adds neither a flow line nor a message, which leaves three.
    ASSERT_EQ(3u, packet.messages.size());
    EXPECT_EQ("Hello", packet.messages[0].subject);
    // INTL names the destination first and the origin second, the reverse of the order of the two
    // addresses in OutgoingMessage.
    EXPECT_EQ(intl, packet.messages[0].text);  // every packed netmail has its INTL
    EXPECT_EQ("TOOLS.ZIP", packet.messages[1].subject);  // the name without its folder
    // INTL not doubled; the file named, so that a tosser keeps the message.
    EXPECT_EQ(intl + "File attached: TOOLS.ZIP\r", packet.messages[1].text);
    EXPECT_TRUE(packet.messages[1].attribute & MSG_FILE_ATTACH);
    EXPECT_EQ("DOCS.TXT", packet.messages[2].subject);
    EXPECT_EQ(2u, packetDestination(packet.header).node);
}

// All rows run against one BsoOutbound, so what it remembers from an earlier row affects a later
// one.
TEST(BsoOutboundTest, APointAnotherZoneAndANodeBinkdDoesNotCall)
{
    TempFolder dir("bso");
    std::filesystem::create_directory(dir / "out");
    const BinkdConfig config = configFor(dir / "out", "");
    FaultPlatform os;
    ProcessHost host;
    os.useHostFiles(host);
    BsoOutbound outbound(os, config, BusyRules{});
    const std::string none;
    const MsgHeader plain = header("Hi", MSG_LOCAL);
    struct Case {
        NetAddress to;
        const char* file;
        // True where the result must carry the note that binkd does not call the address.
        bool unsent;
    };
    // The order of the rows counts, since the third repeats the second to show the note given
    // once. Net 633 is 0279 in hex, and zone 3 is not the default, so its folder is `out.003`.
    // Point 7 of the listed node gets a folder named after that node, and is still noted because
    // the point itself is not listed.
    const Case cases[] = {
        {addr(2, 5020, 2, 7), "out/139c0002.pnt/00000007.dlo", true},
        {addr(3, 633, 1), "out.003/02790001.dlo", true},
        {addr(3, 633, 1), "out.003/02790001.dlo", false},  // said once
        {addr(2, 5020, 2), "out/139c0002.dlo", false},
    };
    for (const Case& c : cases) {
        // The direct bit gives the `.dlo` ending in every row.
        OutgoingMessage poll{plain, none, none, MSG_LOCAL | MSG_DIR, addr(2, 5020, 1), c.to};
        Result<Placed> w = outbound.poll(poll);
        ASSERT_TRUE(w.ok()) << c.file << ": " << w.status().item();
        EXPECT_EQ(dir / c.file, w->file);
        EXPECT_EQ(c.unsent, w->notes.notCalled.has_value()) << c.file;
        // Only `out` was made beforehand, so the writer has to create the zone and point folders
        // itself.
        EXPECT_TRUE(std::filesystem::exists(dir / c.file));
    }
    ASSERT_TRUE(outbound.finish().ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.003/02790001.bsy"));
}

// Two flags are met by one writer: one whose process lives, which must be respected, and one whose
// process is gone, which may be replaced.
TEST(BsoOutboundTest, ABusyNodeIsWaitedForOnceAndAStaleFlagTakenOver)
{
    TempFolder dir("bso");
    std::filesystem::create_directories(dir / "out");
    const BinkdConfig config = configFor(dir / "out", "");
    FaultPlatform os;
    ProcessHost host;
    // 777 is alive and 778 is left out, which is the only difference between the two holders that
    // the host reports.
    host.alive.insert(777);
    os.useHostFiles(host);
    writeBytes(dir / "out/139c0002.bsy", "777\n");
    // Its process is gone and nobody has touched it for an hour.
    writeBytes(dir / "out/139c0003.bsy", "778\n");
    std::filesystem::last_write_time(dir / "out/139c0003.bsy",
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(1));
    BusyRules rules;
    // The wait ends with the flag still there, so the host's total must come to exactly this
    // figure.
    rules.waitMillis = 2000;
    BsoOutbound outbound(os, config, rules);
    const std::string none;
    const MsgHeader plain = header("Hi", MSG_LOCAL);
    OutgoingMessage poll{plain, none, none, MSG_LOCAL, addr(2, 5020, 1), addr(2, 5020, 2)};

    Result<Placed> busy = outbound.poll(poll);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(EBUSY, busy.code());
    // The failure names the flag as its item and the holder's ID as its detail, so that a caller
    // can report both.
    EXPECT_EQ(dir / "out/139c0002.bsy", busy.status().item());
    EXPECT_EQ(OUT_STEP_BUSY, busy.status().step());
    EXPECT_EQ("777", busy.status().detail());
    EXPECT_EQ(2000u, host.slept);
    // The writer remembers that the node was busy: the next message to it fails with the same
    // code, and the sleep total stays at 2000.
    EXPECT_EQ(EBUSY, outbound.netmail(poll).code());
    EXPECT_EQ(2000u, host.slept);  // not waited for a second time
    EXPECT_FALSE(std::filesystem::exists(dir / "out/139c0002.flo"));
    EXPECT_EQ("777\n", readBytes(dir / "out/139c0002.bsy"));

    // Only the address in the message changes; the header still says node 2. The file names below
    // therefore show that `to` decides where things go.
    poll.to = addr(2, 5020, 3);
    Result<Placed> stale = outbound.poll(poll);
    ASSERT_TRUE(stale.ok());
    EXPECT_EQ(StaleReason::DeadProcess, stale->notes.takenOver);
    // The earlier holder's ID has to be kept for the note, because the flag's contents are
    // replaced by the new holder's.
    EXPECT_EQ(778, stale->notes.staleHolder);
    EXPECT_EQ(dir / "out/139c0003.bsy", stale->notes.flagPath);
    EXPECT_EQ("4242\n", readBytes(dir / "out/139c0003.bsy"));
    Result<Placed> again = outbound.netmail(poll);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(StaleReason::None, again->notes.takenOver);  // said once
}

// The flag is taken for a message that then fails on its text file, so both the packet and the
// flag have to be cleaned up.
TEST(BsoOutboundTest, AFailedPacketWriteLeavesNoFileAndReleasesTheFlag)
{
    TempFolder dir("bso");
    std::filesystem::create_directories(dir / "out");
    const BinkdConfig config = configFor(dir / "out", "");
    FaultPlatform os;
    BsoOutbound outbound(os, config, BusyRules{});
    const std::string none;
    const std::string missing = "/no/such/text/file";
    const MsgHeader plain = header("Hi", MSG_LOCAL);
    OutgoingMessage text{plain, none, missing, MSG_LOCAL, addr(2, 5020, 1), addr(2, 5020, 2)};
    Result<Placed> w = outbound.netmail(text);
    ASSERT_FALSE(w.ok());
    // The error names the text that could not be read, not the packet being written.
    EXPECT_EQ(missing, w.status().item());
    // A message that failed does not make finish() fail.
    ASSERT_TRUE(outbound.finish().ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "out/139c0002.out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/139c0002.bsy"));
}

namespace {

// The platform double with an interrupt noted once the first read of a file
// has returned, as a signal arriving during a long copy notes it.
class InterruptedAfterFirstRead : public FaultPlatform {
public:
    // The real read comes first, so the first block arrives whole and the call is already counted
    // when the count is compared with 1. The interrupt is then pending before the second block is
    // read.
    int read(FileHandle file, void* data, size_t size, size_t& got) override
    {
        int rc = FaultPlatform::read(file, data, size, got);
        if (calls(FaultCall::READ) == 1)
            noteInterrupt(SIGINT);
        return rc;
    }
};

}  // namespace

// A message's text goes into a packet as it goes into a stored message: read
// in blocks of 8191 bytes, a NUL dropping the rest of its block, and an
// interrupt between two blocks dropping the message.
TEST(BsoOutboundTest, TheTextIsReadAsForAStoredMessage)
{
    TempFolder dir("bso");
    std::filesystem::create_directories(dir / "out");
    const BinkdConfig config = configFor(dir / "out", "");
    std::string text(20000, 'x');
    // A letter at every 61st byte breaks up the run of x, so a lost or shifted block would show in
    // the comparison. At offset 61, for example, 61 % 26 is 9 and the byte is 'j'.
    for (size_t i = 0; i < text.size(); i += 61)
        text[i] = static_cast<char>('a' + i % 26);
    // The NUL lies in the first block, bytes 0 to 8190. Bytes 0 to 99 are kept, 100 to 8190 are
    // dropped, and reading goes on with byte 8191. Of 20000 bytes, 100 + 11809 = 11909 are left.
    text[100] = '\0';
    writeBytes(dir / "BODY.TXT", text);
    const std::string none;
    const std::string body = dir / "BODY.TXT";
    const MsgHeader plain = header("Hi", MSG_LOCAL);
    OutgoingMessage message{plain, none, body, MSG_LOCAL, addr(2, 5020, 1), addr(2, 5020, 2)};
    {
        FaultPlatform os;
        BsoOutbound outbound(os, config, BusyRules{});
        ASSERT_TRUE(outbound.netmail(message).ok());
        ASSERT_TRUE(outbound.finish().ok());
    }
    DecodedPacket packet = decodePacket(readBytes(dir / "out/139c0002.out"));
    ASSERT_EQ(1u, packet.messages.size());
    EXPECT_EQ("\x01INTL 2:5020/2 2:5020/1\r" + text.substr(0, 100) + text.substr(8191),
              packet.messages[0].text);

    // Without this the good packet of the first run would still be there, and its absence could
    // not be checked after the interrupted one.
    std::filesystem::remove(dir / "out/139c0002.out");
    InterruptedAfterFirstRead os;
    BsoOutbound outbound(os, config, BusyRules{});
    Result<Placed> interrupted = outbound.netmail(message);
    EXPECT_EQ(ST_INTERRUPTED, interrupted.code());
    ASSERT_TRUE(outbound.finish().ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "out/139c0002.out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/139c0002.bsy"));
}

namespace {

// The time of the host file `path` in Unix seconds.
int64_t timeOf(const std::string& path)
{
    // The structure starts zeroed because EXPECT_EQ does not leave the function: after a failed
    // stat the result is 0 and not a chance value.
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return static_cast<int64_t>(st.st_mtime);
}

}  // namespace

// Each packet left for a node gets a 2-second step of its own after the one
// its packet before was given, also when binkd sent that one (and it is gone)
// within the same second, and the record keeps the last time given.
TEST(BsoOutboundTest, EachPacketOfANodeGetsATimeStepOfItsOwn)
{
    TempFolder dir("bso");
    std::filesystem::create_directories(dir / "out");
    const BinkdConfig config = configFor(dir / "out", "");
    FaultPlatform os;
    ProcessHost host;
    os.useHostFiles(host);
    const std::string none;
    const MsgHeader plain = header("Hi", MSG_LOCAL);
    OutgoingMessage normal{plain, none, none, MSG_LOCAL, addr(2, 5020, 1), addr(2, 5020, 2)};
    OutgoingMessage crash{plain, none, none, MSG_LOCAL | MSG_CRASH, addr(2, 5020, 1),
                          addr(2, 5020, 2)};
    const std::string record = dir / "out/139c0002.pkttime";
    int64_t last = 0;
    // Each run has a new writer, and both packets are removed at its end. Only the record file can
    // carry the last time given from one run to the next.
    for (int run = 0; run < 3; ++run) {
        BsoOutbound outbound(os, config, BusyRules{});
        ASSERT_TRUE(outbound.netmail(normal).ok());
        ASSERT_TRUE(outbound.netmail(crash).ok());
        ASSERT_TRUE(outbound.finish().ok());
        // The crash packet is expected to have the earlier time, although its message is handed
        // over second.
        const int64_t first = timeOf(dir / "out/139c0002.cut");
        const int64_t second = timeOf(dir / "out/139c0002.out");
        if (run > 0) {
            // Halving the seconds compares 2-second steps: 100 and 101 both give 50 and would
            // fail, while 101 and 102 give 50 and 51 and pass. The first run has no earlier time
            // to compare with.
            EXPECT_GT(first / 2, last / 2) << run;
        }
        EXPECT_GT(second / 2, first / 2) << run;
        EXPECT_EQ(second, timeOf(record)) << run;
        // The record is an empty file; the time is kept as its modification time.
        EXPECT_EQ("", readBytes(record));
        last = second;
        // binkd sends both and removes them.
        std::filesystem::remove(dir / "out/139c0002.cut");
        std::filesystem::remove(dir / "out/139c0002.out");
    }
}

// A run whose flag another process took over stops writing to that node:
// the next message fails, and the other's flag stays.
TEST(BsoOutboundTest, ARunWhoseFlagIsTakenStopsWritingToTheNode)
{
    TempFolder dir("bso");
    std::filesystem::create_directories(dir / "out");
    const BinkdConfig config = configFor(dir / "out", "");
    FaultPlatform os;
    ProcessHost host;
    os.useHostFiles(host);
    BsoOutbound outbound(os, config, BusyRules{});
    const std::string none;
    const MsgHeader plain = header("Hi", MSG_LOCAL);
    OutgoingMessage text{plain, none, none, MSG_LOCAL, addr(2, 5020, 1), addr(2, 5020, 2)};
    ASSERT_TRUE(outbound.netmail(text).ok());
    const std::string flag = dir / "out/139c0002.bsy";
    // Removing and rewriting the flag puts a different file with another ID under the same name,
    // as a takeover leaves it.
    std::filesystem::remove(flag);
    writeBytes(flag, "777\n");
    // The steady clock stands still otherwise, so this makes the next touch of the flag due, and
    // with it the loss is noticed.
    host.steady += BUSY_TOUCH_MILLIS;
    Result<Placed> lost = outbound.netmail(text);
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(OUT_STEP_FLAG_LOST, lost.status().step());
    EXPECT_EQ(flag, lost.status().item());
    // The first failure reports the loss and later ones report a busy node, so the two steps must
    // stay distinct.
    EXPECT_EQ(OUT_STEP_BUSY, outbound.netmail(text).status().step());  // not tried again
    EXPECT_TRUE(outbound.finish().ok());
    EXPECT_EQ("777\n", readBytes(flag));
    DecodedPacket packet = decodePacket(readBytes(dir / "out/139c0002.out"));
    EXPECT_TRUE(packet.whole);
    // The message written before the loss stays in a whole packet, and neither of the two later
    // ones was added to it.
    EXPECT_EQ(1u, packet.messages.size());
}
