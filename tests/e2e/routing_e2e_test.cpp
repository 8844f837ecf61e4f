// Netmail that reaches the network through real peers on 127.0.0.1: fx
// writes into the binkd outbound of our system, binkd delivers it, and
// crashmail tosses it on the far side, checking each packet's password.
//   - a chain of three systems: ours (a point, or a leaf node with a route
//     file), the uplink 2:5020/1 (binkd, crashmail routing netmail on), and
//     the far node 2:5030/1 that the uplink has a link to;
//   - every link with a packet password, from a node line or from binkd's
//     passwords file, one of them longer than the 8 bytes peers compare;
//   - a recipient in another network (@domain, and an alias of it);
//   - Debian's own binkd.cfg with one node line added.
#include "e2e/e2e_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/address_text.h"
#include "base/msg_bits.h"
#include "e2e/binkd_net.h"
#include "outbound/packet_format.h"
#include "support/host_fixtures.h"

namespace routing_e2e {

namespace fs = std::filesystem;

// Files that crashmail refused, left in an inbound as *.bad.
std::vector<std::string> refusedIn(const std::string& dir)
{
    std::vector<std::string> bad;
    for (const std::string& name : folderNames(dir))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".bad")
            bad.push_back(name);
    return bad;
}

// The control lines of a message as written ("INTL 2:5030/1 2:5020/1").
std::vector<std::string> controlLines(const DecodedMsg& msg)
{
    std::vector<std::string> lines;
    for (const MsgControlLine& line : msg.controlLines)
        lines.push_back(line.raw);
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

class RoutingTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        std::string missing = BinkdBench::missingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        fakeTime = "2026-01-05 12:00:00";
        makeDir("net");
        writeFile("WG/BODY.TXT", "Hello from afar.\r\nSecond line.\r\n");
    }

    // Our system's SETUP.WG with these addresses, the first the main one.
    void ourAddresses(const std::vector<NetAddress>& addresses)
    {
        ConfigSpec spec = standardConfig();
        spec.addresses = addresses;
        writeConfig(spec);
    }

    RunResult fx(const std::vector<std::string>& args, const std::string& binkdConfig,
                 const std::map<std::string, std::string>& more = {})
    {
        std::map<std::string, std::string> env = more;
        env["FERROX_BINKD"] = binkdConfig;
        return runFx(args, env);
    }

    void expectRun(const BenchRun& run, const std::string& what, const std::string& log)
    {
        EXPECT_FALSE(run.timedOut) << what << "\n" << log;
        EXPECT_EQ(0, run.exitCode) << what << "\n" << run.output << log;
    }
};

// The uplink 2:5020/1 and the far node 2:5030/1 of a chain; the uplink's
// link to us is `ours` with the packet password PKTA.
void layUplinkAndFarNode(BinkdNet& net, const std::string& ours)
{
    net.writeBinkd("up", "address 2:5020/1@fidonet\n"
                         "node " + ours + "@fidonet - secret,PKTA,secret\n"
                         "node 2:5030/1@fidonet " + net.peer("far") + " farpw,PKTFAR,farpw\n");
    net.writeCrashmail("up", "2:5020/1.0",
                       "AKA 2:5020/1.0\nDOMAIN \"fidonet\"\n"
                       "NODE " + ours + " \"\" \"PKTA\"\n"
                       "NODE 2:5030/1.0 \"\" \"PKTFAR\"\n"
                       "ROUTE \"2:5030/*.*\" \"2:5030/1.0\" 2:5020/1.0\n");
    net.writeBinkd("far", "address 2:5030/1@fidonet\n"
                          "node 2:5020/1@fidonet " + net.peer("up") + " farpw,PKTFAR,farpw\n");
    net.writeCrashmail("far", "2:5030/1.0",
                       "AKA 2:5030/1.0\nDOMAIN \"fidonet\"\n"
                       "NODE 2:5020/1.0 \"\" \"PKTFAR\"\n");
}

TEST_F(RoutingTest, ANetmailReachesAFarNodeThroughTheUplink)
{
    struct Case {
        const char* what;
        NetAddress ours;
        const char* routes;  // the route file, or nullptr for none
        std::vector<std::string> point;  // FMPT when ours is a point
    };
    const Case cases[] = {
        {"a point, through its boss", NetAddress{2, 5020, 1, 3}, nullptr, {"FMPT 3"}},
        {"a leaf node, by its route file", NetAddress{2, 5020, 10, 0},
         "# everything through the uplink\nroute normal 2:5020/1 *\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string where = "net/" + std::to_string(c.ours.node);
        makeDir(where);
        BinkdNet net(hostPath(where), {"ours", "up", "far"});
        const std::string ours = fullAddressText(c.ours);
        ourAddresses({c.ours});
        net.writeBinkd("ours", "address " + ours + "@fidonet\n"
                               "node 2:5020/1@fidonet " + net.peer("up") + " secret,PKTA,secret\n");
        layUplinkAndFarNode(net, ours);
        std::map<std::string, std::string> env;
        if (c.routes) {
            writeFile(where + "/routes", c.routes);
            env["FERROX_ROUTES"] = hostPath(where + "/routes");
        }

        RunResult r = fx({"TEXT", "/R2:5030/1", "/FC:\\WG\\BODY.TXT", "/TThrough the uplink"},
                         net.config("ours"), env);
        EXPECT_EQ(0, r.exitCode) << r.out;
        EXPECT_NE(std::string::npos,
                  r.out.find("    C:\\WG\\BODY.TXT -> " + net.outbound("ours") +
                             "/139c0001.out via 2:5020/1\n"))
            << r.out;
        EXPECT_EQ(std::string::npos, r.out.find("node line")) << r.out;
        EXPECT_NE(std::string::npos,
                  readFile("WG/WG.LOG").find(net.outbound("ours") + "/139c0001.out via 2:5020/1"))
            << readFile("WG/WG.LOG");

        expectRun(net.call("ours", "up", "2:5020/1@fidonet"), "ours calls up", net.binkdLog("ours"));
        // Our packet as the uplink got it: for the uplink, with its packet
        // password, the netmail for the far node with its Via line last
        // and of its attribute bits only those FTS-0001 packs.
        std::vector<std::string> packets;
        for (const std::string& name : folderNames(net.inbound("up")))
            if (fs::path(name).extension() == ".pkt")
                packets.push_back(bench::readText(net.inbound("up") + "/" + name));
        ASSERT_EQ(1u, packets.size()) << net.binkdLog("ours");
        DecodedPacket sent = decodePacket(packets[0]);
        ASSERT_TRUE(sent.whole) << sent.damage;
        EXPECT_EQ("PKTA", sent.header.password);
        EXPECT_EQ("2:5020/1", fullAddressText(packetDestination(sent.header)));
        EXPECT_EQ(ours, fullAddressText(packetOrigin(sent.header)));
        ASSERT_EQ(1u, sent.messages.size());
        EXPECT_EQ(MSG_PRIVATE, sent.messages[0].attribute);
        EXPECT_EQ(1u, sent.messages[0].destNode);
        EXPECT_EQ(5030u, sent.messages[0].destNet);
        const std::string ourVia = "\x01Via " + ours + " @20260105.120000.UTC Ferrox-OS2 3\r";
        EXPECT_TRUE(sent.messages[0].text.ends_with("Second line.\r" + ourVia))
            << sent.messages[0].text;

        expectRun(net.toss("up"), "up tosses", net.crashmailLog("up"));
        EXPECT_NE(std::string::npos, net.crashmailLog("up").find("Routing message to 2:5030/1.0"))
            << net.crashmailLog("up");
        expectRun(net.call("up", "far", "2:5030/1@fidonet"), "up calls far", net.binkdLog("up"));
        expectRun(net.toss("far"), "far tosses", net.crashmailLog("far"));

        EXPECT_EQ(std::vector<std::string>{}, refusedIn(net.inbound("up")));
        EXPECT_EQ(std::vector<std::string>{}, refusedIn(net.inbound("far")));
        std::vector<DecodedMsg> arrived = net.netmails("far");
        ASSERT_EQ(1u, arrived.size()) << net.crashmailLog("up") << net.crashmailLog("far");
        const DecodedMsg& m = arrived[0];
        EXPECT_EQ("Through the uplink", m.subject);
        EXPECT_EQ("SysOp", m.toUserName);
        EXPECT_EQ("Hello from afar.\rSecond line.\r", m.body);
        EXPECT_TRUE(m.attribute & MSG_PRIVATE);
        EXPECT_FALSE(m.attribute & MSG_KILL_SENT);  // fx's own business, not the far node's
        const std::vector<std::string> lines = controlLines(m);
        EXPECT_TRUE(hasLine(lines, "INTL 2:5030/1 " + fullAddressText({c.ours.zone, c.ours.net,
                                                                       c.ours.node, 0})))
            << ::testing::PrintToString(lines);
        for (const std::string& point : c.point)
            EXPECT_TRUE(hasLine(lines, point)) << ::testing::PrintToString(lines);
        EXPECT_TRUE(hasLine(lines, "MSGID: " + ours + " ")) << ::testing::PrintToString(lines);
        EXPECT_TRUE(hasLine(lines, "PID: Ferrox-OS2 3")) << ::testing::PrintToString(lines);
        // Our Via line first, then the uplink's.
        std::vector<std::string> via;
        for (const std::string& line : lines)
            if (line.compare(0, 4, "Via ") == 0)
                via.push_back(line);
        ASSERT_EQ(2u, via.size()) << ::testing::PrintToString(lines);
        EXPECT_EQ("Via " + ours + " @20260105.120000.UTC Ferrox-OS2 3", via[0]);
        EXPECT_EQ(0u, via[1].find("Via 2:5020/1 @")) << via[1];
    }
}

TEST_F(RoutingTest, EveryLinkWithAPacketPasswordGetsItsNetmailTossed)
{
    BinkdNet net(hostPath("net"), {"ours", "up", "far"});
    ourAddresses({NetAddress{2, 5020, 10, 0}});
    // The uplink's packet password is in its node line; the far node's in
    // binkd's passwords file, longer than the 8 bytes a packet holds.
    writeFile("net/passwords.lst", "; links\npassword 2:5030/1 farin,LONGPACKETPW,farout\n");
    net.writeBinkd("ours", "address 2:5020/10@fidonet\n"
                           "passwords " + hostPath("net/passwords.lst") + "\n"
                           "node 2:5020/1@fidonet " + net.peer("up") + " secret,PKTA,secret\n"
                           "node 2:5030/1@fidonet " + net.peer("far") + " -\n");
    net.writeBinkd("up", "address 2:5020/1@fidonet\n"
                         "node 2:5020/10@fidonet - secret,PKTA,secret\n");
    net.writeCrashmail("up", "2:5020/1.0",
                       "AKA 2:5020/1.0\nDOMAIN \"fidonet\"\nNODE 2:5020/10.0 \"\" \"PKTA\"\n");
    net.writeBinkd("far", "address 2:5030/1@fidonet\n"
                          "node 2:5020/10@fidonet - farout,LONGPACKETPW,farin\n");
    net.writeCrashmail("far", "2:5030/1.0",
                       "AKA 2:5030/1.0\nDOMAIN \"fidonet\"\n"
                       "NODE 2:5020/10.0 \"\" \"LONGPACKETPW\"\n");
    makeDir("OUT");
    writeFile("OUT/FILES.ZIP", "an attached file");

    std::string console;
    for (const char* to : {"/R2:5020/1", "/R2:5030/1"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"TEXT", to, "/FC:\\WG\\BODY.TXT", "/TA text"},
              std::vector<std::string>{"SEND", to, "/FC:\\OUT\\FILES.ZIP"},
              std::vector<std::string>{"POLL", to, "/TC:\\WG\\BODY.TXT"}}) {
            RunResult r = fx(args, net.config("ours"));
            EXPECT_EQ(0, r.exitCode) << r.out;
            console += r.out;
        }
    }
    // The passwords are never shown; the cut is told, once per run.
    for (const char* secret : {"PKTA", "LONGPACK", "secret", "farin", "farout"}) {
        EXPECT_EQ(std::string::npos, console.find(secret)) << secret << "\n" << console;
        EXPECT_EQ(std::string::npos, readFile("WG/WG.LOG").find(secret)) << secret;
    }
    const std::string cut = "the packet password of 2:5030/1 is longer than 8 characters: "
                            "its first 8 are sent, as peers compare no more";
    EXPECT_NE(std::string::npos, console.find(cut)) << console;
    EXPECT_NE(std::string::npos, readFile("WG/WG.LOG").find(cut)) << readFile("WG/WG.LOG");
    // The log names the outbound file of every message, as the console does.
    EXPECT_NE(std::string::npos, readFile("WG/WG.LOG").find(
                                     "C:\\OUT\\FILES.ZIP -> " + net.outbound("ours") + "/13a60001.flo"))
        << readFile("WG/WG.LOG");
    // fxmsg tells that a packet has a password, never what it is.
    const std::map<std::string, std::string> binkdEnv = {{"FERROX_BINKD", net.config("ours")}};
    RunResult shown = runTool(FXMSG_BINARY, {"show", net.outbound("ours") + "/13a60001.out"});
    EXPECT_EQ(0, shown.exitCode) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("\npassword      set (not shown)\n")) << shown.out;
    RunResult queue = runTool(FXMSG_BINARY, {"list"}, binkdEnv);
    RunResult json = runTool(FXMSG_BINARY, {"list", "--json"}, binkdEnv);
    for (const std::string& out : {shown.out, queue.out, json.out})
        EXPECT_EQ(std::string::npos, out.find("LONGPACK")) << out;

    expectRun(net.call("ours", "up", "2:5020/1@fidonet"), "ours calls up", net.binkdLog("ours"));
    expectRun(net.call("ours", "far", "2:5030/1@fidonet"), "ours calls far", net.binkdLog("ours"));
    for (const char* node : {"up", "far"}) {
        SCOPED_TRACE(node);
        // The packets carry the passwords binkd has for each link.
        for (const std::string& name : folderNames(net.inbound(node)))
            if (fs::path(name).extension() == ".pkt") {
                std::ifstream in(net.inbound(node) + "/" + name, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), {});
                ASSERT_GE(bytes.size(), PKT_HEADER_SIZE);
                EXPECT_EQ(std::string(node) == "up" ? "PKTA" : "LONGPACK",
                          decodePacket(bytes).header.password);
            }
        expectRun(net.toss(node), "toss", net.crashmailLog(node));
        EXPECT_EQ(std::vector<std::string>{}, refusedIn(net.inbound(node))) << net.crashmailLog(node);
        EXPECT_EQ(std::string::npos, net.crashmailLog(node).find("Wrong password"));
        EXPECT_EQ(std::string::npos, net.crashmailLog(node).find("Killed empty netmail"))
            << net.crashmailLog(node);
        std::multiset<std::string> subjects;
        for (const DecodedMsg& m : net.netmails(node))
            subjects.insert(m.subject);
        EXPECT_EQ((std::multiset<std::string>{"A text", "FILES.ZIP", ""}), subjects)
            << net.crashmailLog(node);
        EXPECT_EQ("an attached file", bench::readText(net.inbound(node) + "/FILES.ZIP"));
    }
}

TEST_F(RoutingTest, ARecipientInAnotherNetworkReachesThatNetworksNode)
{
    // Both networks have a 2:5020/2: fidonet's is "up", othernet's "other".
    BinkdNet net(hostPath("net"), {"ours", "up", "other"});
    ourAddresses({NetAddress{2, 5020, 1, 0}});
    fs::create_directories(net.dir("ours") + "/other");
    net.writeBinkd("ours", "domain othernet " + net.dir("ours") + "/other 2\n"
                           "domain on alias-for othernet\n"
                           "address 2:5020/1@fidonet 2:5020/1@othernet\n"
                           "node 2:5020/2@fidonet " + net.peer("up") + " -\n"
                           "node 2:5020/2@othernet " + net.peer("other") + " -\n");
    net.writeBinkd("up", "address 2:5020/2@fidonet\nnode 2:5020/1@fidonet - -\n");
    net.writeBinkd("other", "domain othernet " + net.dir("other") + "/other 2\n"
                            "address 2:5020/2@othernet\nnode 2:5020/1@othernet - -\n");
    net.writeCrashmail("other", "2:5020/2.0",
                       "AKA 2:5020/2.0\nDOMAIN \"othernet\"\nNODE 2:5020/1.0 \"\" \"\"\n");

    RunResult r = fx({"TEXT", "/R2:5020/2@othernet", "/R2:5020/2@ON", "/FC:\\WG\\BODY.TXT",
                      "/TOther network"},
                     net.config("ours"));
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("-> " + net.dir("ours") + "/other/139c0002.out"))
        << r.out;
    EXPECT_EQ(std::vector<std::string>{}, folderNames(net.outbound("ours")));

    // A network binkd does not name is refused for that recipient alone.
    RunResult unknown = fx({"TEXT", "/R2:5020/2@nowhere", "/FC:\\WG\\BODY.TXT", "/TLost"},
                           net.config("ours"));
    EXPECT_EQ(254, unknown.exitCode) << unknown.out;
    EXPECT_NE(std::string::npos,
              unknown.out.find("/R2:5020/2@nowhere: Invalid network address: binkd's "
                               "configuration names no domain nowhere\n"))
        << unknown.out;
    EXPECT_EQ(std::vector<std::string>{}, folderNames(net.outbound("ours")));

    expectRun(net.call("ours", "other", "2:5020/2@othernet"), "ours calls other",
              net.binkdLog("ours"));
    expectRun(net.toss("other"), "other tosses", net.crashmailLog("other"));
    std::vector<DecodedMsg> arrived = net.netmails("other");
    ASSERT_EQ(2u, arrived.size()) << net.crashmailLog("other");
    for (const DecodedMsg& m : arrived)
        EXPECT_EQ("Other network", m.subject);
    EXPECT_EQ(std::vector<std::string>{}, folderNames(net.inbound("up")));
}

TEST_F(RoutingTest, DebiansOwnBinkdCfgWithOneNodeLineServes)
{
    const std::string stock = "/etc/binkd/binkd.cfg";
    if (!fs::exists(stock))
        GTEST_SKIP() << stock << " is not installed (Debian's binkd package)";
    BinkdNet net(hostPath("net"), {"ours", "up"});
    // Debian's file as it comes, its folders moved into the test's.
    std::ifstream in(stock);
    std::string cfg((std::istreambuf_iterator<char>(in)), {});
    const std::pair<std::string, std::string> moves[] = {
        {"/var/spool/ftn/outb", net.outbound("ours")},
        {"/var/spool/ftn/inb", net.inbound("ours")},
        {"/var/log/binkd/binkd", net.dir("ours") + "/binkd.log"},
        {"/run/ftn/binkd.pid", net.dir("ours") + "/binkd.pid"},
        {"/etc/binkd/binkd.inc", net.dir("ours") + "/binkd.inc"},
    };
    for (const auto& [from, to] : moves) {
        ASSERT_NE(std::string::npos, cfg.find(from)) << from;
        for (size_t at; (at = cfg.find(from)) != std::string::npos;)
            cfg.replace(at, from.size(), to);
    }
    bench::writeText(net.config("ours"), cfg);
    // The one node line, where Debian's file says to add the links.
    bench::writeText(net.dir("ours") + "/binkd.inc",
                     "node 2:5020/2@fidonet " + net.peer("up") + " secret,PKTUP\n");
    ourAddresses({NetAddress{2, 5047, 999, 0}, NetAddress{2, 5020, 999, 1}});
    net.writeBinkd("up", "address 2:5020/2@fidonet\nnode 2:5047/999@fidonet - secret,PKTUP\n");
    net.writeCrashmail("up", "2:5020/2.0",
                       "AKA 2:5020/2.0\nDOMAIN \"fidonet\"\nNODE 2:5047/999.0 \"\" \"PKTUP\"\n");

    RunResult r = fx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TOn Debian"},
                     net.config("ours"));
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("-> " + net.outbound("ours") + "/139c0002.out"))
        << r.out;
    // The sample's DOS path of pascalnet is no folder here, and no mail goes there.
    EXPECT_NE(std::string::npos, r.out.find("pascalnet")) << r.out;

    expectRun(net.call("ours", "up", "2:5020/2@fidonet"), "ours calls up", net.binkdLog("ours"));
    expectRun(net.toss("up"), "up tosses", net.crashmailLog("up"));
    EXPECT_EQ(std::vector<std::string>{}, refusedIn(net.inbound("up")));
    std::vector<DecodedMsg> arrived = net.netmails("up");
    ASSERT_EQ(1u, arrived.size()) << net.crashmailLog("up");
    EXPECT_EQ("On Debian", arrived[0].subject);
}

}  // namespace routing_e2e
