// fx writing into a binkd node's outbound (FERROX_BINKD): what each command
// writes there and says, a configuration that cannot be used, and a node
// whose busy flag another process holds. The real fx runs on a temporary
// drive C: with its clock frozen.
#include "e2e/e2e_support.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/msg_bits.h"
#include "outbound/packet_format.h"

namespace binkd_outbound_e2e {

namespace fs = std::filesystem;

class BinkdOutboundTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
        ConfigSpec spec = standardConfig();
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0}, NetAddress{3, 633, 1, 0}};
        writeConfig(spec);
        makeDir("BINKD/outb");
        makeDir("BINKD/in");
        makeDir("OUT");
        writeConfigText("domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                        "address 2:5020/1@fidonet 3:633/1@fidonet\n"
                        "inbound " + hostPath("BINKD/in") + "\n"
                        "node 2:5020/2@fidonet 127.0.0.1 -\n");
    }

    void writeConfigText(const std::string& text) { writeFile("BINKD/binkd.conf", text); }
    std::map<std::string, std::string> binkdEnv() const
    {
        // The clock is frozen, the times of files are not.
        return {{"FERROX_BINKD", hostPath("BINKD/binkd.conf")}, {"NO_FAKE_STAT", "1"}};
    }
    std::string outb(const std::string& name) const { return "BINKD/outb/" + name; }
};

TEST_F(BinkdOutboundTest, EachCommandWritesItsFilesAndSaysWhere)
{
    writeFile("OUT/TOOLS.ZIP", "tools");
    writeFile("OUT/DOCS.TXT", "docs");
    writeFile("WG/BODY.TXT", "Line one\r\nLine two\r\n");
    writeFile("BINKD/in/NODELIST.ZIP", "old");
    setMtime("BINKD/in/NODELIST.ZIP", 2024, 3, 1, 0, 0, 0);

    RunResult send = runFx({"SEND", "/R2:5020/2", "/FC:\\OUT\\TOOLS.ZIP", "/ME+"}, binkdEnv());
    EXPECT_EQ(0, send.exitCode) << send.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(send.out).find("    C:\\OUT\\TOOLS.ZIP -> <root>/BINKD/outb/139c0002.flo\n"))
        << send.out;
    RunResult trunc = runFx({"SEND", "/R2:5020/2", "/FC:\\OUT\\DOCS.TXT", "/MG+C+"}, binkdEnv());
    EXPECT_EQ(0, trunc.exitCode) << trunc.out;
    RunResult text = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/THello"}, binkdEnv());
    EXPECT_EQ(0, text.exitCode) << text.out;
    RunResult get = runFx({"GET", "/R2:5020/2", "/FNODELIST.ZIP", "/U"}, binkdEnv());
    EXPECT_EQ(0, get.exitCode) << get.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(get.out).find("  NODELIST.ZIP -> <root>/BINKD/outb/139c0002.req\n"))
        << get.out;
    RunResult poll = runFx({"POLL", "/R3:633/2", "/MH+"}, binkdEnv());
    EXPECT_EQ(0, poll.exitCode) << poll.out;
    // binkd has no node line for 3:633/2: it would never send the poll.
    EXPECT_NE(std::string::npos,
              poll.out.find("binkd has no node line for 3:633/2 and no defnode"))
        << poll.out;

    EXPECT_EQ("^" + hostPath("OUT/TOOLS.ZIP") + "\n", readFile(outb("139c0002.flo")));
    EXPECT_EQ("#" + hostPath("OUT/DOCS.TXT") + "\n", readFile(outb("139c0002.clo")));
    // 2024-03-01 00:00:00 UTC in Unix seconds.
    EXPECT_EQ("NODELIST.ZIP +1709251200\n", readFile(outb("139c0002.req")));
    EXPECT_EQ("", readFile("BINKD/outb.003/02790002.hlo"));
    // No busy flag left, no stored message; the empty record of the time
    // given to the node's last packet.
    EXPECT_EQ((std::vector<std::string>{"139c0002.clo", "139c0002.cut", "139c0002.flo",
                                        "139c0002.out", "139c0002.pkttime", "139c0002.req"}),
              listDir("BINKD/outb"));
    EXPECT_EQ("", readFile(outb("139c0002.pkttime")));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());

    DecodedPacket normal = decodePacket(readFile(outb("139c0002.out")));
    ASSERT_TRUE(normal.whole) << normal.damage;
    ASSERT_EQ(2u, normal.messages.size());
    EXPECT_EQ("TOOLS.ZIP", normal.messages[0].subject);
    EXPECT_TRUE(normal.messages[0].attribute & MSG_FILE_ATTACH);
    EXPECT_EQ("Hello", normal.messages[1].subject);
    const std::string& body = normal.messages[1].text;
    EXPECT_EQ(0u, body.find("\x01INTL 2:5020/2 2:5020/1\r")) << body;
    EXPECT_NE(std::string::npos, body.find("\x01MSGID: 2:5020/1 "));
    EXPECT_NE(std::string::npos, body.find("Line one\rLine two\r"));
    EXPECT_EQ(2u, packetDestination(normal.header).node);
    EXPECT_EQ(1u, packetOrigin(normal.header).node);
    EXPECT_EQ(std::string(8, '\0'), std::string(readFile(outb("139c0002.out")).substr(26, 8)));
    DecodedPacket crash = decodePacket(readFile(outb("139c0002.cut")));
    ASSERT_EQ(1u, crash.messages.size());
    EXPECT_EQ("DOCS.TXT", crash.messages[0].subject);

    // fxmsg lists the queue node by node; a file to send that is gone is flagged.
    fs::remove(hostPath("OUT/DOCS.TXT"));
    RunResult queue = runTool(FXMSG_BINARY, {"list"}, binkdEnv());
    EXPECT_EQ(0, queue.exitCode) << queue.out;
    const auto sizeOf = [&](const std::string& name) {
        return std::to_string(readFile(outb(name)).size());
    };
    EXPECT_EQ("2:5020/2@fidonet  <root>/BINKD/outb\n"
              "  crash     file #<root>/OUT/DOCS.TXT (missing)\n"
              "  crash     1 netmail(s), " + sizeOf("139c0002.cut") + " bytes in 139c0002.cut\n"
              "  normal    file ^<root>/OUT/TOOLS.ZIP\n"
              "  normal    2 netmail(s), " + sizeOf("139c0002.out") + " bytes in 139c0002.out\n"
              "  request   NODELIST.ZIP +1709251200\n"
              "3:633/2@fidonet  <root>/BINKD/outb.003\n"
              "  hold      poll (02790002.hlo)\n",
              rootAsTag(queue.out));

    // fxmsg shows a packet message by message, as it shows a stored message.
    RunResult shown = runTool(FXMSG_BINARY, {"show", hostPath(outb("139c0002.out"))});
    EXPECT_EQ(0, shown.exitCode) << shown.out;
    EXPECT_NE(std::string::npos,
              shown.out.find("packet        from 2:5020/1 to 2:5020/2, type 2+, 2 message(s)\n"
                             "\nmessage       1\n"))
        << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("subject       Hello\n")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("  ^AINTL 2:5020/2 2:5020/1\n")) << shown.out;
    writeFile("cut.pkt", readFile(outb("139c0002.out")).substr(0, 100));
    RunResult damaged = runTool(FXMSG_BINARY, {"show", hostPath("cut.pkt")});
    EXPECT_EQ(3, damaged.exitCode) << damaged.out;
    EXPECT_NE(std::string::npos, damaged.out.find("damaged: ")) << damaged.out;

    const std::string log = readFile("WG/WG.LOG");
    EXPECT_NE(std::string::npos, rootAsTag(log).find("  NODELIST.ZIP -> <root>/BINKD/outb/139c0002.req\r\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("binkd has no node line for 3:633/2 and no defnode"));
}

TEST_F(BinkdOutboundTest, AConfigurationThatCannotBeUsedEndsTheRun)
{
    struct Case {
        const char* name;
        std::string text;  // nullptr-like empty: no file at all
        std::string said;
    };
    const Case cases[] = {
        {"missing", "", "binkd configuration (FERROX_BINKD): <root>/BINKD/binkd.conf: No such file"},
        {"bad zone", "domain fidonet /tmp/x zero\n",
         "binkd configuration (FERROX_BINKD): <root>/BINKD/binkd.conf: line 1: "},
        {"no domain", "address 2:5020/1\n",
         "binkd configuration (FERROX_BINKD): <root>/BINKD/binkd.conf: line 1: at least one domain"},
    };
    for (const Case& c : cases) {
        if (c.text.empty())
            fs::remove(hostPath("BINKD/binkd.conf"));
        else
            writeConfigText(c.text);
        RunResult r = runFx({"POLL", "/R2:5020/2"}, binkdEnv());
        EXPECT_EQ(253, r.exitCode) << c.name << r.out;
        EXPECT_NE(std::string::npos, rootAsTag(r.out).find(c.said)) << c.name << "\n" << r.out;
        EXPECT_TRUE(listDir("WG/NETMAIL").empty()) << c.name;  // never stored messages instead
    }
}

TEST_F(BinkdOutboundTest, AMainAddressBinkdDoesNotHaveIsSaid)
{
    writeConfigText("domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                    "address 2:5020/9@fidonet\n"
                    "defnode -\n");
    RunResult r = runFx({"POLL", "/R2:5020/2"}, binkdEnv());
    EXPECT_EQ(0, r.exitCode) << r.out;
    const std::string said = "SETUP.WG's main address 2:5020/1 is not among binkd's address lines";
    EXPECT_NE(std::string::npos, r.out.find(said)) << r.out;
    EXPECT_NE(std::string::npos, readFile("WG/WG.LOG").find(said));
    EXPECT_EQ(std::string::npos, r.out.find("no node line"));  // defnode sends to any node
    EXPECT_TRUE(exists(outb("139c0002.dlo")));  // POLL is Direct
}

TEST_F(BinkdOutboundTest, ANodeBusyWithAnotherProcessIsWaitedForThenReported)
{
    // This test's own process holds the flag, as a running binkd would.
    const std::string holder = std::to_string(::getpid());
    writeFile(outb("139c0002.bsy"), holder + "\n");
    // No such process, and untouched for an hour before the run: stale.
    writeFile(outb("139c0003.bsy"), "999999\n");
    setMtime(outb("139c0003.bsy"), 2024, 3, 5, 13, 0, 0);
    RunResult r = runFx({"POLL", "/R2:5020/2", "/R2:5020/3"}, binkdEnv());
    EXPECT_EQ(1, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(r.out).find("<root>/BINKD/outb/139c0002.bsy: Node busy: its busy flag is "
                                    "held by process " + holder + "; message not written"))
        << r.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(r.out).find("<root>/BINKD/outb/139c0003.bsy: stale busy flag of process "
                                    "999999 taken over (no such process, untouched for over 5 "
                                    "minutes)"))
        << r.out;
    EXPECT_EQ(holder + "\n", readFile(outb("139c0002.bsy")));
    EXPECT_FALSE(exists(outb("139c0002.dlo")));
    EXPECT_TRUE(exists(outb("139c0003.dlo")));
    EXPECT_FALSE(exists(outb("139c0003.bsy")));
    RunResult queue = runTool(FXMSG_BINARY, {"list"}, binkdEnv());
    EXPECT_EQ("2:5020/2@fidonet  <root>/BINKD/outb\n"
              "  busy      139c0002.bsy held by process " + holder + "\n"
              "2:5020/3@fidonet  <root>/BINKD/outb\n"
              "  direct    poll (139c0003.dlo)\n",
              rootAsTag(queue.out));
}

// binkd's kill-old-bsy makes a flag stale by its age alone, whoever holds it.
TEST_F(BinkdOutboundTest, AFlagOlderThanKillOldBsyIsTakenOverFromALiveHolder)
{
    writeConfigText(readFile("BINKD/binkd.conf") + "kill-old-bsy 1h\n");
    const std::string holder = std::to_string(::getpid());
    writeFile(outb("139c0002.bsy"), holder + "\n");
    setMtime(outb("139c0002.bsy"), 2024, 3, 5, 12, 0, 0);  // two hours before the run
    RunResult r = runFx({"POLL", "/R2:5020/2"}, binkdEnv());
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(r.out).find("<root>/BINKD/outb/139c0002.bsy: stale busy flag of process " +
                                    holder + " taken over (untouched for over kill-old-bsy 1h)"))
        << r.out;
    EXPECT_TRUE(exists(outb("139c0002.dlo")));
    EXPECT_FALSE(exists(outb("139c0002.bsy")));
}

}  // namespace binkd_outbound_e2e

namespace binkd_outbound_e2e {

TEST_F(BinkdOutboundTest, TheDoctorExplainsTheBinkdSide)
{
    writeFile(outb("139c0009.flo"), "");  // mail for a node binkd has no line for
    RunResult good = runTool(FXSETUP_BINARY, {"doctor"}, binkdEnv());
    EXPECT_EQ(0, good.exitCode) << good.out;
    EXPECT_NE(std::string::npos, rootAsTag(good.out).find(
                                     "  domain fidonet        <root>/BINKD/outb (zone 2), writable\n"))
        << good.out;
    EXPECT_NE(std::string::npos, good.out.find("  binkd addresses       2:5020/1 3:633/1\n"))
        << good.out;
    EXPECT_NE(std::string::npos,
              good.out.find("warning: mail for 2:5020/9 waits in " + hostPath("BINKD/outb") +
                            " but binkd has no node line for it and no defnode"))
        << good.out;
    EXPECT_EQ(std::string::npos, good.out.find("main address")) << good.out;

    struct Case {
        const char* name;
        std::string config;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {"missing outbound", "domain fidonet " + hostPath("BINKD/none") + " 2\naddress 2:5020/1\n",
         1, "problem: the outbound " + hostPath("BINKD/none") + " of domain fidonet is not there"},
        {"bad line", "domain fidonet\n", 1,
         "problem: FERROX_BINKD names " + hostPath("BINKD/binkd.conf") + ", which fx cannot use ("},
        {"other address", "domain fidonet " + hostPath("BINKD/outb") + " 2\naddress 2:5020/7\n", 0,
         "warning: SETUP.WG's main address 2:5020/1 is not among binkd's address lines"},
    };
    for (const Case& c : cases) {
        writeConfigText(c.config);
        RunResult r = runTool(FXSETUP_BINARY, {"doctor"}, binkdEnv());
        EXPECT_EQ(c.exitCode, r.exitCode) << c.name << "\n" << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.said)) << c.name << "\n" << r.out;
    }
}

}  // namespace binkd_outbound_e2e
