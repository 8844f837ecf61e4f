// fx writing into node 1's outbound of the bench of two binkd nodes: binkd
// delivers what each command wrote to node 2, whose inbound holds every
// netmail, every attached file and the answers to the requests, and whose
// crashmail tosses every netmail.
#include "e2e/e2e_support.h"

#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/msg_bits.h"
#include "e2e/binkd_bench.h"
#include "msg/msg_decode.h"
#include "outbound/packet_format.h"
#include "support/host_fixtures.h"

namespace binkd_fx_e2e {

namespace fs = std::filesystem;

// Has to follow the writing of the file, as a write sets the time anew.
void stamp(const std::string& path, int64_t unixSeconds)
{
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(unixSeconds))));
}

// SetUp builds the whole bench, so a test can call fx at once. fx queues into node 1's outbound,
// where the mail stays until a bench call such as deliver runs binkd; the tests then read node 2's
// inbound.
class BinkdFxTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        std::string missing = BinkdBench::missingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ConfigSpec spec = standardConfig();
        // The order matters: /O2 and /O3 in the tests pick the second and the third address, so
        // mail to 3:633/2 leaves from 3:633/1 and mail to 21:1/2 from 21:1/1.
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0}, NetAddress{3, 633, 1, 0},
                                                 NetAddress{21, 1, 1, 0}};
        writeConfig(spec);
        makeDir("bench");
        bench = std::make_unique<BinkdBench>(hostPath("bench"));
    }

    // For commands that must succeed; a test that expects a refusal calls runFx itself.
    RunResult fx(const std::vector<std::string>& args)
    {
        RunResult r = runFx(args, {{"FERROX_BINKD", bench->node1Dir() + "/binkd.conf"}});
        EXPECT_EQ(0, r.exitCode) << r.out;
        return r;
    }

    std::unique_ptr<BinkdBench> bench;
};

TEST_F(BinkdFxTest, EveryCommandReachesTheOtherNode)
{
    makeDir("OUT");
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The 21 bytes are 17 of text, then 0, 1 and 0xff, and last the literal's own closing zero.
    writeFile("OUT/GONE.ZIP", std::string("deleted once sent\0\x01\xff", 21));
    writeFile("OUT/EMPTIED.TXT", "truncated once sent\r\n");
    writeFile("OUT/KEPT.BIN", "kept as it is");
    writeFile("WG/BODY.TXT", "A line of text.\r\nAnd another.\r\n");
    const std::string served = bench->served();
    std::ofstream(served + "/NODELIST.ZIP") << "the nodelist";
    std::ofstream(served + "/OLDER.ZIP") << "no newer than the copy here";
    std::ofstream(bench->node1Inbound() + "/OLDER.ZIP") << "the copy here";
    // Both copies get the same time, so that /U finds the served file not newer and the copy here
    // has to stay.
    stamp(served + "/OLDER.ZIP", 1700000000);
    stamp(bench->node1Inbound() + "/OLDER.ZIP", 1700000000);

    // What fxfreq answers by netmail is another test's: here only what it sends.
    bench->setEnv("FERROX_FREQ_ANSWER", "0");
    fx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TNormal text"});
    // The three SENDs differ in what becomes of the file after delivery: the one sent with /ME+ is
    // deleted, the one with /MG+C+ is emptied, and the last is kept.
    fx({"SEND", "/R2:5020/2", "/FC:\\OUT\\GONE.ZIP", "/ME+"});
    fx({"SEND", "/R2:5020/2", "/FC:\\OUT\\EMPTIED.TXT", "/MG+C+"});
    fx({"SEND", "/R2:5020/2.7", "/FC:\\OUT\\KEPT.BIN"});
    fx({"GET", "/R2:5020/2", "/FNODELIST.ZIP"});
    fx({"GET", "/R2:5020/2", "/FOLDER.ZIP", "/U"});
    fx({"POLL", "/R3:633/2", "/MC+", "/TC:\\WG\\BODY.TXT", "/O2"});
    fx({"TEXT", "/R21:1/2", "/FC:\\WG\\BODY.TXT", "/TSecond domain", "/MI+", "/O3"});

    BenchRun run = bench->deliver();
    ASSERT_FALSE(run.timedOut) << bench->node1Log();
    EXPECT_EQ(0, run.exitCode) << run.output;

    // The attached files arrive byte for byte; ^ is deleted, # emptied.
    const std::string in2 = bench->node2Inbound();
    EXPECT_EQ(readFile("OUT/KEPT.BIN"), readHost(in2 + "/KEPT.BIN"));
    EXPECT_EQ(std::string("deleted once sent\0\x01\xff", 21), readHost(in2 + "/GONE.ZIP"));
    EXPECT_EQ("truncated once sent\r\n", readHost(in2 + "/EMPTIED.TXT"));
    EXPECT_FALSE(exists("OUT/GONE.ZIP"));
    EXPECT_EQ("", readFile("OUT/EMPTIED.TXT"));

    // Every netmail, decoded from the packets that arrived.
    std::map<std::string, PackedMessage> arrived;
    // Attached files lie in the same folder, so the extension picks out the packets. Keying the
    // map by subject works because the six netmails have six different subjects, the poll's being
    // empty.
    for (const std::string& name : folderNames(in2)) {
        if (fs::path(name).extension() != ".pkt")
            continue;
        DecodedPacket packet = decodePacket(readHost(in2 + "/" + name));
        EXPECT_TRUE(packet.whole) << name << ": " << packet.damage;
        EXPECT_EQ("", packet.header.password);
        for (const PackedMessage& m : packet.messages)
            arrived[m.subject] = m;
    }
    // Eight commands make six netmails: the two GETs write requests, not messages. The subject of
    // a SEND is the name of its file.
    const std::set<std::string> subjects = {"Normal text", "GONE.ZIP", "EMPTIED.TXT", "KEPT.BIN",
                                            "", "Second domain"};
    std::set<std::string> got;
    for (const auto& [subject, m] : arrived)
        got.insert(subject);
    EXPECT_EQ(subjects, got) << bench->node1Log();
    // Position 0 asks that INTL be the very first line of the text. Should a subject be missing,
    // operator[] yields an empty message, and the check fails without a crash.
    EXPECT_EQ(0u, arrived["Normal text"].text.find("\x01INTL 2:5020/2 2:5020/1\r"));
    EXPECT_NE(std::string::npos, arrived["Normal text"].text.find("A line of text.\rAnd another.\r"));
    // This one was addressed to 2:5020/2.7: the packet goes to the node, and the point number
    // travels in the TOPT line.
    EXPECT_NE(std::string::npos, arrived["KEPT.BIN"].text.find("\x01TOPT 7\r"));
    EXPECT_TRUE(arrived["KEPT.BIN"].attribute & MSG_FILE_ATTACH);
    EXPECT_NE(std::string::npos, arrived[""].text.find("\x01INTL 3:633/2 3:633/1\r")) << arrived[""].text;  // the poll's text
    EXPECT_NE(std::string::npos, arrived["Second domain"].text.find("\x01INTL 21:1/2 21:1/1\r")) << arrived["Second domain"].text;

    // The requests, as fxfreq on node 2 got them, and answered.
    EXPECT_EQ((std::vector<std::string>{
                  "+ File requests from 2:5020/1@fidonet, unprotected session",
                  "+ Request NODELIST.ZIP: sent " + served + "/NODELIST.ZIP, 12 bytes",
                  "? Request OLDER.ZIP +1700000000: " + served + "/OLDER.ZIP not sent: not "
                  "newer than the requester's copy",
                  "+ Answered 2 requests: 1 files, 12 bytes; 1 requests send nothing"}),
              bench->freqLogLines())
        << bench->node2Log();
    EXPECT_EQ("the nodelist", readHost(bench->node1Inbound() + "/NODELIST.ZIP"));
    EXPECT_EQ("the copy here", readHost(bench->node1Inbound() + "/OLDER.ZIP"));

    // Runs after the packets have been decoded, so the checks above do not depend on what the
    // tosser does with the inbound.
    BenchRun toss = bench->toss();
    ASSERT_FALSE(toss.timedOut);
    EXPECT_EQ(0, toss.exitCode) << toss.output;
    std::set<std::string> tossed;
    for (const std::string& name : folderNames(bench->netmailArea())) {
        DecodedMsg msg;
        Status decoded = decodeMessage(readHost(bench->netmailArea() + "/" + name), msg);
        ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.item();
        bool hasMsgid = false;
        for (const MsgControlLine& line : msg.controlLines)
            hasMsgid = hasMsgid || line.keyword == "MSGID";
        EXPECT_TRUE(hasMsgid) << msg.subject;
        tossed.insert(msg.subject);
    }
    EXPECT_EQ(subjects, tossed) << toss.output;
}

TEST_F(BinkdFxTest, FxAddsToAPacketWhileBinkdSendsToAnotherNode)
{
    // A large netmail keeps binkd's session with 2:5020/2 busy for a while.
    std::string big;
    for (int i = 0; big.size() < 4 * 1024 * 1024; ++i)
        big += "Line " + std::to_string(i) + " of a long netmail.\r\n";
    writeFile("WG/BIG.TXT", big);
    writeFile("WG/BODY.TXT", "To the other node.\r\n");
    fx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BIG.TXT", "/TLarge"});

    BenchRun first;
    // The thread fills `first` through a reference, so nothing may read it before join. No ASSERT
    // may stand between here and join either: it would return while the thread is still joinable,
    // and the thread's destructor would then end the whole process. fx() records failures with
    // EXPECT, which does not return.
    std::thread session([&] { first = bench->deliver(); });
    constexpr int ADDED = 12;
    for (int i = 0; i < ADDED; ++i)
        fx({"TEXT", "/R3:633/2", "/O2", "/FC:\\WG\\BODY.TXT", "/TAdded" + std::to_string(i)});
    session.join();
    ASSERT_FALSE(first.timedOut) << bench->node1Log();
    // Whatever the first session left for 3:633/2 goes in a second one.
    BenchRun second = bench->deliver();
    ASSERT_FALSE(second.timedOut) << bench->node1Log();

    // A multiset, so a message that arrives twice fails the test just as a lost one does. No
    // extension is checked here, because the TEXT commands of this test attach no files.
    std::multiset<std::string> subjects;
    for (const std::string& name : folderNames(bench->node2Inbound())) {
        DecodedPacket packet = decodePacket(readHost(bench->node2Inbound() + "/" + name));
        EXPECT_TRUE(packet.whole) << name << ": " << packet.damage;
        for (const PackedMessage& m : packet.messages)
            subjects.insert(m.subject);
    }
    std::multiset<std::string> expected = {"Large"};
    for (int i = 0; i < ADDED; ++i)
        expected.insert("Added" + std::to_string(i));
    EXPECT_EQ(expected, subjects) << bench->node1Log();
}

// The subjects of the netmails in the packets of `dir`, each packet whole.
std::multiset<std::string> subjectsIn(const std::string& dir)
{
    // The check below is an EXPECT because gtest allows ASSERT only in functions that return void.
    std::multiset<std::string> subjects;
    for (const std::string& name : folderNames(dir)) {
        if (fs::path(name).extension() != ".pkt")
            continue;
        DecodedPacket packet = decodePacket(readHost(dir + "/" + name));
        EXPECT_TRUE(packet.whole) << name << ": " << packet.damage;
        for (const PackedMessage& m : packet.messages)
            subjects.insert(m.subject);
    }
    return subjects;
}

TEST_F(BinkdFxTest, ANodeBusyWithBinkdIsLeftAloneByBoth)
{
    writeFile("WG/BODY.TXT", "To the other node.\r\n");
    fx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TBefore the flag"});

    // This test's own process holds node 2's flag, as a running binkd or
    // another program of the node would.
    const std::string flag = bench->node1Dir() + "/outb/139c0002.bsy";
    // The id is that of the test process, which is alive for the whole test, so the flag cannot
    // pass for one whose holder has ended.
    const std::string holder = std::to_string(::getpid());
    std::ofstream(flag) << holder << "\n";
    // Listed after the flag is written, so that the comparison below covers the flag as well as
    // the queued packet.
    const std::vector<std::string> queued = folderNames(bench->node1Dir() + "/outb");

    RunResult r = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TWhile busy"},
                        {{"FERROX_BINKD", bench->node1Dir() + "/binkd.conf"}});
    EXPECT_EQ(1, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(flag + ": Node busy: its busy flag is held by process " +
                                            holder + "; message not written"))
        << r.out;
    EXPECT_EQ(queued, folderNames(bench->node1Dir() + "/outb"));  // nothing added, the flag kept
    EXPECT_EQ(holder + "\n", readHost(flag));

    // binkd does not call the busy node either: nothing arrives.
    BenchRun held = bench->deliver();
    ASSERT_FALSE(held.timedOut) << bench->node1Log();
    // This check and the one for the empty queue belong together: no session was completed, and
    // yet binkd did go through its queue, so the silence is not that of a run that ended early.
    EXPECT_EQ(std::string::npos, bench->node1Log().find("done (to ")) << bench->node1Log();
    EXPECT_EQ(0, held.exitCode) << held.output;
    EXPECT_NE(std::string::npos, bench->node1Log().find("the queue is empty")) << bench->node1Log();
    EXPECT_EQ(std::multiset<std::string>{}, subjectsIn(bench->node2Inbound())) << bench->node1Log();
    EXPECT_EQ(holder + "\n", readHost(flag));

    // Once the flag is gone, what was written before it arrives, and only that.
    fs::remove(flag);
    BenchRun freed = bench->deliver();
    ASSERT_FALSE(freed.timedOut) << bench->node1Log();
    EXPECT_EQ(0, freed.exitCode) << freed.output;
    // The message tried while the node was busy must be absent: fx refused it outright and did not
    // put it aside for later.
    EXPECT_EQ(std::multiset<std::string>{"Before the flag"}, subjectsIn(bench->node2Inbound()))
        << bench->node1Log();
}

TEST_F(BinkdFxTest, HoldMailWaitsForTheOtherNodeToCall)
{
    writeFile("WG/BODY.TXT", "To the other node.\r\n");
    fx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/THeld", "/MH+"});
    // The name is the node's address in hexadecimal: net 5020 is 139c and node 2 is 0002. Mail
    // written with /MH+ goes into the .hut file.
    const std::string held = bench->node1Dir() + "/outb/139c0002.hut";
    ASSERT_TRUE(fs::exists(held));

    // Node 1's binkd goes through its queue and calls no one for held mail.
    BenchRun call = bench->callOut();
    ASSERT_FALSE(call.timedOut) << bench->node1Log();
    EXPECT_EQ(0, call.exitCode) << call.output;
    EXPECT_NE(std::string::npos, bench->node1Log().find("the queue is empty")) << bench->node1Log();
    EXPECT_EQ(std::string::npos, bench->node1Log().find("done (to ")) << bench->node1Log();
    EXPECT_EQ(std::multiset<std::string>{}, subjectsIn(bench->node2Inbound()));
    // The packet must still be in place, not merely unsent, or node 2 would find nothing to fetch
    // when it calls.
    EXPECT_TRUE(fs::exists(held));

    // Node 2 calls node 1 and takes the held mail along.
    BenchRun collected = bench->collect();
    ASSERT_FALSE(collected.timedOut) << bench->node2Log();
    EXPECT_EQ(0, collected.exitCode) << collected.output;
    EXPECT_EQ(std::multiset<std::string>{"Held"}, subjectsIn(bench->node2Inbound()))
        << bench->node1Log() << bench->node2Log();
    // Gone once delivered, so that a further call does not fetch the same mail again.
    EXPECT_FALSE(fs::exists(held));
}

}  // namespace binkd_fx_e2e
