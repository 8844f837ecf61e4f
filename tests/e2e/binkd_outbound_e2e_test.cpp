// fx writing into a binkd node's outbound (FERROX_BINKD): what each command
// writes there and says, a configuration that cannot be used, and a node
// whose busy flag another process holds. The real fx runs on a temporary
// drive C: with its clock frozen.
#include "e2e/e2e_support.h"

#include <sys/stat.h>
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
        // These are the two addresses on binkd's address line below. Were they to differ, fx and
        // the doctor would add a warning about the main address.
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0}, NetAddress{3, 633, 1, 0}};
        writeConfig(spec);
        makeDir("BINKD/outb");
        makeDir("BINKD/in");
        makeDir("OUT");
        // Only 2:5020/2 has a node line, so mail for another node brings the warning that binkd
        // will not call it. Zone 2 is the domain's own zone and uses outb itself; zone 3 gets the
        // folder outb.003 beside it.
        writeConfigText("domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                        "address 2:5020/1@fidonet 3:633/1@fidonet\n"
                        "inbound " + hostPath("BINKD/in") + "\n"
                        "node 2:5020/2@fidonet 127.0.0.1 -\n");
    }

    // Replaces the whole configuration that SetUp wrote; a test that only wants to add a line
    // reads the file first and passes the old text along.
    void writeConfigText(const std::string& text) { writeFile("BINKD/binkd.conf", text); }
    // Each call builds a new map, so a test can add FERROX_ROUTES to its copy without changing the
    // environment of its other runs.
    std::map<std::string, std::string> binkdEnv() const
    {
        // The clock is frozen, the times of files are not.
        return {{"FERROX_BINKD", hostPath("BINKD/binkd.conf")}, {"NO_FAKE_STAT", "1"}};
    }
    // The path is relative to the test's root, as readFile, writeFile and exists take it; a
    // program's argument or an expected full path needs hostPath around it.
    std::string outb(const std::string& name) const { return "BINKD/outb/" + name; }
};

// The five commands write into the same outbound one after the other, and everything after them
// checks the sum of their work: flow files, packets, the queue as fxmsg lists it, and the log. A
// change to one command therefore changes the expected listing and packet counts further down.
TEST_F(BinkdOutboundTest, EachCommandWritesItsFilesAndSaysWhere)
{
    writeFile("OUT/TOOLS.ZIP", "tools");
    writeFile("OUT/DOCS.TXT", "docs");
    writeFile("WG/BODY.TXT", "Line one\r\nLine two\r\n");
    writeFile("BINKD/in/NODELIST.ZIP", "old");
    // The age of the copy in binkd's inbound is what GET with /U puts into the request, as the
    // +1709251200 checked below.
    setMtime("BINKD/in/NODELIST.ZIP", 2024, 3, 1, 0, 0, 0);

    RunResult send = runFx({"SEND", "/R2:5020/2", "/FC:\\OUT\\TOOLS.ZIP", "/ME+"}, binkdEnv());
    EXPECT_EQ(0, send.exitCode) << send.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(send.out).find("    C:\\OUT\\TOOLS.ZIP -> <root>/BINKD/outb/139c0002.flo\n"))
        << send.out;
    // This file goes out as crash mail, so its flow line and its netmail land in the .clo and .cut
    // files, apart from the normal .flo and .out of the command before.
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
    // binkd has no node line for 3:633/2: it sends the poll's files only
    // when 3:633/2 calls.
    const std::string notCalled = "binkd has no node line for 3:633/2: it will not call, and "
                                  "sends this mail only when 3:633/2 calls in\n";
    // The text is kept in a variable because the log is searched for the same sentence at the end
    // of the test.
    EXPECT_NE(std::string::npos, poll.out.find(notCalled)) << poll.out;

    // The flow file holds the host's path and not the C: path given to fx, since binkd is the one
    // to open it. The leading ^ has binkd delete the file once sent, and the # in the next one has
    // it cut to zero length.
    EXPECT_EQ("^" + hostPath("OUT/TOOLS.ZIP") + "\n", readFile(outb("139c0002.flo")));
    EXPECT_EQ("#" + hostPath("OUT/DOCS.TXT") + "\n", readFile(outb("139c0002.clo")));
    // 2024-03-01 00:00:00 UTC in Unix seconds.
    EXPECT_EQ("NODELIST.ZIP +1709251200\n", readFile(outb("139c0002.req")));
    // A poll is an empty flow file. The node is 3:633/2: zone 3 gives outb.003, net 633 is 0x0279,
    // and the hold flavour gives .hlo.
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
    // SEND and TEXT were both normal mail to the same node, so the second run added its message to
    // the packet the first had made. The order of the messages is that of the runs.
    ASSERT_EQ(2u, normal.messages.size());
    EXPECT_EQ("TOOLS.ZIP", normal.messages[0].subject);
    EXPECT_TRUE(normal.messages[0].attribute & MSG_FILE_ATTACH);
    EXPECT_EQ("Hello", normal.messages[1].subject);
    const std::string& body = normal.messages[1].text;
    // The INTL line names the destination first and the origin second, and has to open the message
    // text.
    EXPECT_EQ(0u, body.find("\x01INTL 2:5020/2 2:5020/1\r")) << body;
    EXPECT_NE(std::string::npos, body.find("\x01MSGID: 2:5020/1 "));
    // The body file has CR LF line ends; in the packet a line ends with CR alone.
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
    // Takes the length from the packet itself, so the expected listing does not depend on how long
    // the message texts come out.
    const auto sizeOf = [&](const std::string& name) {
        return std::to_string(readFile(outb(name)).size());
    };
    // The whole output is compared, so an extra line fails as well. Within a node the lines follow
    // the file names .clo, .cut, .flo, .out and .req; the .pkttime record is not listed.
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
                             "password      none\n"
                             "\nmessage       1\n"))
        << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("subject       Hello\n")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("  ^AINTL 2:5020/2 2:5020/1\n")) << shown.out;
    // The packet header takes 58 bytes, so 100 bytes keep it whole and break off 42 bytes into the
    // first message.
    writeFile("cut.pkt", readFile(outb("139c0002.out")).substr(0, 100));
    RunResult damaged = runTool(FXMSG_BINARY, {"show", hostPath("cut.pkt")});
    EXPECT_EQ(3, damaged.exitCode) << damaged.out;
    EXPECT_NE(std::string::npos, damaged.out.find("damaged: ")) << damaged.out;

    const std::string log = readFile("WG/WG.LOG");
    EXPECT_NE(std::string::npos, rootAsTag(log).find("  NODELIST.ZIP -> <root>/BINKD/outb/139c0002.req\r\n"))
        << log;
    // The log ends its lines with CR LF, while the screen output has LF alone, so the newline of
    // the expected sentence is exchanged.
    EXPECT_NE(std::string::npos, log.find(notCalled.substr(0, notCalled.size() - 1) + "\r\n"));
}

TEST_F(BinkdOutboundTest, AConfigurationThatCannotBeUsedEndsTheRun)
{
    struct Case {
        const char* name;
        std::string text;  // nullptr-like empty: no file at all
        std::string said;
    };
    // The expected texts for the two bad files include the line number, because the user has to
    // find the place in binkd's own file. An address before any domain line is an error too, as it
    // has no domain to belong to.
    const Case cases[] = {
        {"missing", "", "binkd configuration (FERROX_BINKD): <root>/BINKD/binkd.conf: No such file"},
        {"bad zone", "domain fidonet /tmp/x zero\n",
         "binkd configuration (FERROX_BINKD): <root>/BINKD/binkd.conf: line 1: "},
        {"no domain", "address 2:5020/1\n",
         "binkd configuration (FERROX_BINKD): <root>/BINKD/binkd.conf: line 1: at least one domain"},
    };
    for (const Case& c : cases) {
        // SetUp has already written a valid file, so the case without one must delete it.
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

// Run as root, fx leaves what it makes in the outbound to the outbound's
// owner, the user binkd runs as: binkd must make its busy flags in a point's
// folder and remove what it sent.
TEST_F(BinkdOutboundTest, RunAsRootWhatFxMakesInTheOutboundIsTheOutboundsOwners)
{
    // chown to another user needs root, so the test skips itself under an ordinary account.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to another user";
    const uid_t owner = 65534;
    const gid_t group = 65534;
    // The owner is changed before the first run, because fx takes the owner for new files from
    // this folder. Only the folder itself is given away, so what is found under this owner later
    // was made by fx.
    ASSERT_EQ(0, ::chown(hostPath("BINKD/outb").c_str(), owner, group));
    writeFile("OUT/TOOLS.ZIP", "tools");
    // A point's mail lies in a folder named after its boss node: 2:5020/1.3 gives 139c0001.pnt,
    // which fx has to make first.
    RunResult text = runFx({"TEXT", "/R2:5020/1.3", "/THello"}, binkdEnv());
    EXPECT_EQ(0, text.exitCode) << text.out;
    RunResult send = runFx({"SEND", "/R2:5020/1.3", "/FC:\\OUT\\TOOLS.ZIP"}, binkdEnv());
    EXPECT_EQ(0, send.exitCode) << send.out;
    RunResult get = runFx({"GET", "/R2:5020/2", "/FNODELIST.ZIP"}, binkdEnv());
    EXPECT_EQ(0, get.exitCode) << get.out;
    RunResult other = runFx({"POLL", "/R3:633/2"}, binkdEnv());
    EXPECT_EQ(0, other.exitCode) << other.out;

    // The doctor, run as root, finds everything writable: it says that this
    // is root's view, not binkd's user's.
    RunResult doctor = runTool(FXSETUP_BINARY, {"doctor"}, binkdEnv());
    EXPECT_NE(std::string::npos,
              doctor.out.find("warning: fxsetup runs as root, who may write where binkd's user "
                              "may not: check as that user, and run fx as the user binkd runs "
                              "as (Debian's ftn: sudo -u ftn env FERROX_BINKD=" +
                              hostPath("BINKD/binkd.conf") + " ... fx ...)"))
        << doctor.out;

    // outb.003 lies beside outb and not in it, yet it must get outb's owner as well. The poll for
    // 3:633/2 created both it and the .dlo inside.
    std::vector<std::string> made = {outb("139c0001.pnt"), outb("139c0002.req"),
                                     "BINKD/outb.003", "BINKD/outb.003/02790002.dlo"};
    // The point's files are taken from the folder as found, so a new kind of file there is checked
    // too.
    for (const std::string& name : listDir(outb("139c0001.pnt")))
        made.push_back(outb("139c0001.pnt/" + name));
    // Four names were listed by hand, so six means that the point's folder held at least two
    // files. Without this check an empty folder would pass unnoticed.
    EXPECT_GE(made.size(), 6u);  // the point's packet and flow file among them
    for (const std::string& name : made) {
        // lstat looks at the entry itself and would not follow a link to a file with another
        // owner.
        struct stat st {};
        ASSERT_EQ(0, ::lstat(hostPath(name).c_str(), &st)) << name;
        EXPECT_EQ(owner, st.st_uid) << name;
        EXPECT_EQ(group, st.st_gid) << name;
    }
}

TEST_F(BinkdOutboundTest, AMainAddressBinkdDoesNotHaveIsSaid)
{
    // binkd now has 2:5020/9 while SETUP.WG still has 2:5020/1. This is worth a warning, but the
    // run goes on and writes its poll with exit code 0.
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

// One run polls two nodes whose flags are both taken, one by a live process and one by a dead one.
// The first poll is refused and the second written, which shows that a busy node does not stop the
// recipients after it.
TEST_F(BinkdOutboundTest, ANodeBusyWithAnotherProcessIsWaitedForThenReported)
{
    // This test's own process holds the flag, as a running binkd would.
    const std::string holder = std::to_string(::getpid());
    writeFile(outb("139c0002.bsy"), holder + "\n");
    // No such process, and untouched for an hour before the run: stale.
    writeFile(outb("139c0003.bsy"), "999999\n");
    // The frozen clock says 14:03:27, so the flag is 63 minutes old, well over the 5 minutes that
    // the message names.
    setMtime(outb("139c0003.bsy"), 2024, 3, 5, 13, 0, 0);
    RunResult r = runFx({"POLL", "/R2:5020/2", "/R2:5020/3"}, binkdEnv());
    // Exit code 1 stands for a run in which a message was not written, even though the other one
    // was.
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
    // The other process's flag must stay as it was, down to its contents; removing it would let
    // two programs write to the node at once.
    EXPECT_EQ(holder + "\n", readFile(outb("139c0002.bsy")));
    EXPECT_FALSE(exists(outb("139c0002.dlo")));
    EXPECT_TRUE(exists(outb("139c0003.dlo")));
    // fx held this flag itself after taking it over, and must remove it when done or the node
    // would stay busy.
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
    // The line is added to SetUp's configuration, so the domain, addresses and node line remain in
    // force.
    writeConfigText(readFile("BINKD/binkd.conf") + "kill-old-bsy 1h\n");
    // The holder is this test, which is alive, so the rule for flags of vanished processes cannot
    // apply and only the age decides. From 12:00:00 to 14:03:27 is more than the configured hour.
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
    // 0009 is node 9 of net 5020. The file is empty, yet its name alone is enough for the doctor
    // to report waiting mail.
    writeFile(outb("139c0009.flo"), "");  // mail for a node binkd has no line for
    RunResult good = runTool(FXSETUP_BINARY, {"doctor"}, binkdEnv());
    // The doctor has a warning to give here and still ends with 0; only a line marked "problem" in
    // the cases below makes it 1.
    EXPECT_EQ(0, good.exitCode) << good.out;
    EXPECT_NE(std::string::npos, rootAsTag(good.out).find(
                                     "  domain fidonet        <root>/BINKD/outb (zone 2), writable\n"))
        << good.out;
    EXPECT_NE(std::string::npos, good.out.find("  binkd addresses       2:5020/1 3:633/1\n"))
        << good.out;
    EXPECT_NE(std::string::npos,
              good.out.find("warning: mail for 2:5020/9 waits in " + hostPath("BINKD/outb") +
                            ": binkd has no node line for 2:5020/9: it will not call, and sends "
                            "this mail only when 2:5020/9 calls in; add a node line for "
                            "2:5020/9 (files and requests go to the node itself)\n"))
        << good.out;
    // SETUP.WG and binkd.conf agree on the main address in SetUp's state, so there must be no word
    // about it. The last case below changes binkd's address to bring the warning out.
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

namespace binkd_outbound_e2e {

TEST_F(BinkdOutboundTest, TheQueueMarksHeldAndTriedNodesAndTheNetmailsRoutedOn)
{
    writeFile("WG/BODY.TXT", "Line one\r\n");
    // Netmail for any node of net 5030 goes to 2:5020/2 to be passed on, so the four messages sent
    // below end up in the one packet 139c0002.out.
    writeFile("BINKD/routes", "route normal 2:5020/2 2:5030/*\n");
    std::map<std::string, std::string> env = binkdEnv();
    env["FERROX_ROUTES"] = hostPath("BINKD/routes");
    // 2:5030/5 comes twice so that the listing has something to count: the text output shows it
    // once with (2), the JSON output names it twice. The message to 2:5020/2 itself is not routed
    // on and counts only among the 4 netmails.
    for (const char* to : {"/R2:5030/1", "/R2:5030/5", "/R2:5030/5", "/R2:5020/2"}) {
        RunResult r = runFx({"TEXT", to, "/FC:\\WG\\BODY.TXT", "/TRouted"}, env);
        EXPECT_EQ(0, r.exitCode) << r.out;
    }
    // What binkd leaves for a node it failed to call: the time it holds the
    // node until, and its try file (two counts, the last failure's text).
    writeFile(outb("139c0002.hld"), "1799107193");
    // The length 5 is needed because the literal begins with a zero byte, at which a plain
    // conversion to std::string would stop. The byte 0x12 is 18, the length of "Connection
    // refused", and the count of 2 is the one reported as failed calls.
    writeFile(outb("139c0002.try"), std::string("\0\0\2\0\x12", 5) + "Connection refused");
    writeFile(outb("139c0002.dlo"), "");
    const std::string size = std::to_string(readFile(outb("139c0002.out")).size());

    // The environment here has no FERROX_ROUTES, so the "routed on" line has to come from what
    // lies in the outbound and not from the route file.
    RunResult queue = runTool(FXMSG_BINARY, {"list"}, binkdEnv());
    EXPECT_EQ(0, queue.exitCode) << queue.out;
    EXPECT_EQ("2:5020/2@fidonet  <root>/BINKD/outb\n"
              "  direct    poll (139c0002.dlo)\n"
              "  held      no call before 2027-01-04 23:59:53 UTC (139c0002.hld)\n"
              "  normal    4 netmail(s), " + size + " bytes in 139c0002.out\n"
              "            routed on to 2:5030/1, 2:5030/5 (2)\n"
              "  tried     2 failed call(s) since the last hold, the last: Connection refused "
              "(139c0002.try)\n",
              rootAsTag(queue.out));

    RunResult json = runTool(FXMSG_BINARY, {"list", "--json"}, binkdEnv());
    EXPECT_EQ(0, json.exitCode) << json.out;
    const std::string node = "{\"node\": \"2:5020/2\", \"domain\": \"fidonet\", \"folder\": "
                             "\"<root>/BINKD/outb\", ";
    // Each entry repeats the node, domain and folder, so one can be read without those before it.
    // An undamaged packet has null under "damaged".
    EXPECT_EQ("[\n " + node + "\"kind\": \"poll\", \"flavour\": \"direct\", \"file\": \"139c0002.dlo\"},\n " +
                  node + "\"kind\": \"held\", \"file\": \"139c0002.hld\", \"until\": 1799107193},\n " +
                  node + "\"kind\": \"netmail\", \"flavour\": \"normal\", \"file\": \"139c0002.out\", "
                  "\"netmails\": 4, \"bytes\": " + size + ", \"damaged\": null, \"routed\": "
                  "[\"2:5030/1\", \"2:5030/5\", \"2:5030/5\"]},\n " +
                  node + "\"kind\": \"tried\", \"file\": \"139c0002.try\", \"failed\": 2, "
                  "\"last\": \"Connection refused\"}\n]\n",
              rootAsTag(json.out));
}

}  // namespace binkd_outbound_e2e

namespace binkd_outbound_e2e {

TEST_F(BinkdOutboundTest, TheWarningIsOnlyForNodesBinkdWillNotCall)
{
    writeFile("WG/BODY.TXT", "Line one\r\n");
    // Builds the full sentence. The colon after the address matters: the text for 2:5020/1 cannot
    // match one about 2:5020/1.5 or 2:5020/10.
    const auto warning = [](const std::string& node) {
        return "binkd has no node line for " + node + ": it will not call, and sends this mail "
               "only when " + node + " calls in\n";
    };
    // Our own point and our own address: binkd hands a point its mail when
    // it calls; a node without a node line is told of once a run.
    RunResult r = runFx({"TEXT", "/R2:5020/1.5", "/R2:5020/1", "/R2:5020/99", "/R2:5020/99",
                         "/FC:\\WG\\BODY.TXT", "/TNotes"},
                        binkdEnv());
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(warning("2:5020/1.5"))) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(warning("2:5020/1"))) << r.out;
    const size_t first = r.out.find(warning("2:5020/99"));
    EXPECT_NE(std::string::npos, first) << r.out;
    // The search goes on one character behind the first hit, so a hit here is a second warning for
    // the same node, which was given twice on the command line. Had there been no first hit, first
    // + 1 wraps to 0 and the whole output is searched again.
    EXPECT_EQ(std::string::npos, r.out.find(warning("2:5020/99"), first + 1)) << r.out;
    // In a point's folder the file name is the point number in eight hex digits, here 5 of
    // 2:5020/1.
    EXPECT_TRUE(exists(outb("139c0001.pnt/00000005.out")));

    // Routed through a node binkd calls, the netmail needs no word.
    writeFile("BINKD/routes", "route normal 2:5020/2 *\n");
    std::map<std::string, std::string> env = binkdEnv();
    env["FERROX_ROUTES"] = hostPath("BINKD/routes");
    RunResult routed = runFx({"TEXT", "/R2:5020/98", "/FC:\\WG\\BODY.TXT", "/TNotes"}, env);
    EXPECT_EQ(0, routed.exitCode) << routed.out;
    // 2:5020/98 has no node line either, but its mail waits for 2:5020/2, which binkd does call.
    // The output names the packet of that node and says "via".
    EXPECT_EQ(std::string::npos, routed.out.find("node line")) << routed.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(routed.out).find("    C:\\WG\\BODY.TXT -> <root>/BINKD/outb/139c0002.out "
                                         "via 2:5020/2\n"))
        << routed.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(readFile("WG/WG.LOG")).find("      C:\\WG\\BODY.TXT -> "
                                                    "<root>/BINKD/outb/139c0002.out via 2:5020/2\r\n"))
        << readFile("WG/WG.LOG");
}

TEST_F(BinkdOutboundTest, ARecipientsNetworkIsCheckedOnlyWhereItChoosesTheOutbound)
{
    writeFile("WG/BODY.TXT", "Line one\r\n");
    // A network binkd does not name is refused for that recipient.
    RunResult unknown = runFx({"POLL", "/R2:5020/2@nowhere"}, binkdEnv());
    EXPECT_EQ(254, unknown.exitCode) << unknown.out;
    EXPECT_NE(std::string::npos,
              unknown.out.find("/R2:5020/2@nowhere: Invalid network address: binkd's "
                               "configuration names no domain nowhere\n"))
        << unknown.out;
    // The recipient is refused before anything is made in the outbound: neither a busy flag nor a
    // time record is left.
    EXPECT_EQ(std::vector<std::string>{}, listDir("BINKD/outb"));
    // Without FERROX_BINKD a stored message is written as ever.
    RunResult stored = runFx({"POLL", "/R2:5020/2@nowhere"});
    EXPECT_EQ(0, stored.exitCode) << stored.out;
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    // A name of the names file in a network binkd does not name either.
    writeFile("WG/NAMES.WG", "JOE,Joe Bloggs,2:5020/2@nowhere\n");
    // The names file has JOE and the command says joe, so the name is found whatever its case. The
    // error shows the argument as typed, not the address behind it.
    RunResult named = runFx({"POLL", "/R*joe"}, binkdEnv());
    EXPECT_EQ(254, named.exitCode) << named.out;
    EXPECT_NE(std::string::npos,
              named.out.find("/R*joe: Invalid network address: binkd's configuration names no "
                             "domain nowhere\n"))
        << named.out;
}

}  // namespace binkd_outbound_e2e

namespace binkd_outbound_e2e {

TEST_F(BinkdOutboundTest, TheDoctorsFindingsOfTheBinkdSideAreTrue)
{
    writeFile("BINKD/pw.lst", "2:5020/3 in,averylongpacketpassword\n");
    writeFile("BINKD/routes", "route normal 2:5020/2 *\n");
    writeConfigText("domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                    "domain pascalnet d:\\\\fido\\\\outbound 115\n"
                    "address 2:5020/1@fidonet 3:633/1@fidonet\n"
                    "passwords " + hostPath("BINKD/pw.lst") + "\n"
                    "node 2:5020/2@fidonet 127.0.0.1 secret,PKTPW\n");
    // binkd's empty folder of our own points, mail for a point of ours, for
    // our own address, netmail and a poll for nodes binkd does not call.
    makeDir("BINKD/outb/139c0001.pnt");
    makeDir("BINKD/outb/139c0002.pnt");
    writeFile(outb("139c0001.pnt/00000005.out"), "");
    writeFile(outb("139c0001.out"), "");
    // 0063 and 0064 are hex for nodes 99 and 100. One has netmail waiting and the other a poll and
    // a busy flag, and neither has a node line.
    writeFile(outb("139c0063.out"), "");
    writeFile(outb("139c0064.dlo"), "");
    writeFile(outb("139c0064.bsy"), "");
    std::map<std::string, std::string> env = binkdEnv();
    env["FERROX_ROUTES"] = hostPath("BINKD/routes");
    RunResult d = runTool(FXSETUP_BINARY, {"doctor"}, env);
    EXPECT_EQ(0, d.exitCode) << d.out;
    const std::string out = rootAsTag(d.out);
    EXPECT_NE(std::string::npos, out.find("  route file            <root>/BINKD/routes: 1 route(s)\n"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("  link passwords        2:5020/2@fidonet: a packet password\n"
                       "                        2:5020/3@fidonet: a packet password longer than 8 "
                       "characters (its first 8 are sent)\n"))
        << out;
    // The doctor describes the packet passwords and their length, but its output must not repeat
    // them, since users pass such reports on.
    for (const char* secret : {"secret", "PKTPW", "averylong"})
        EXPECT_EQ(std::string::npos, out.find(secret)) << secret;
    EXPECT_NE(std::string::npos,
              out.find("warning: <root>/BINKD/binkd.conf: line 2: domain pascalnet: its outbound "
                       "d:\\fido\\outbound is no path of this system (a backslash or a control "
                       "character); fx passes it over, and mail to it ends its run with status "
                       "253\n"))
        << out;
    // The route file already covers this node, but a packet written earlier stays where it is, so
    // the warning is still due. The hint about a route line fits because netmail can go through
    // another node.
    EXPECT_NE(std::string::npos,
              out.find("warning: mail for 2:5020/99 waits in <root>/BINKD/outb: binkd has no node "
                       "line for 2:5020/99: it will not call, and sends this mail only when "
                       "2:5020/99 calls in; add a node line for 2:5020/99, or send its netmail "
                       "through a node binkd calls with a line of the route file "
                       "(FERROX_ROUTES): route normal UPLINK 2:5020/99\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("warning: mail for 2:5020/100 waits in")) << out;
    // The blank after 2:5020/1 keeps this from matching the rightful warning about 2:5020/100. A
    // point collects its mail by calling in, so mail for our own addresses is no finding.
    for (const char* ours : {"2:5020/1 ", "2:5020/1.5", "139c0001.pnt", "139c0002.pnt"})
        EXPECT_EQ(std::string::npos, out.find(std::string("mail for ") + ours)) << ours << out;
    EXPECT_EQ(std::string::npos, out.find("139c0002.pnt")) << out;

    // Without FERROX_BINKD, binkd's own configuration where Debian puts it
    // is named, with how to use it.
    makeDir("etc-binkd");
    writeFile("etc-binkd/binkd.cfg", "domain fidonet /var/spool/ftn/outb 2\n");
    // This run has no binkdEnv, so the doctor has to come upon the file by itself. It gives a note
    // and not a problem, and the exit code stays 0.
    RunResult debian = runTool(FXSETUP_BINARY, {"doctor"});
    EXPECT_EQ(0, debian.exitCode) << debian.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(debian.out)
                  .find("note: binkd's configuration <root>/etc-binkd/binkd.cfg is here, and fx "
                        "stores its messages in the netmail folder until FERROX_BINKD names it; "
                        "to write into binkd's outbound, run fx as the user binkd runs as with "
                        "the file named: sudo -u ftn env FERROX_BINKD=<root>/etc-binkd/binkd.cfg "
                        "... fx ...\n"))
        << debian.out;
}

}  // namespace binkd_outbound_e2e

namespace binkd_outbound_e2e {

TEST_F(BinkdOutboundTest, ARouteFileThatCannotBeUsedEndsTheRun)
{
    struct Case {
        const char* text;  // nullptr: no file
        std::string said;
    };
    const Case cases[] = {
        {nullptr, "route file (FERROX_ROUTES): <root>/BINKD/routes: No such file or directory\n"},
        {"# uplink\nroute normal 2:5020/2 *\nroute fast 2:5020/2 2:*\n",
         "route file (FERROX_ROUTES): <root>/BINKD/routes: line 3: fast: not a flavour (normal, "
         "hold, crash, direct or immediate)\n"},
        {"route normal hub 2:*\n",
         "route file (FERROX_ROUTES): <root>/BINKD/routes: line 1: hub: the hub of a node is "
         "known from a nodelist only: name the hub's address\n"},
    };
    std::map<std::string, std::string> env = binkdEnv();
    env["FERROX_ROUTES"] = hostPath("BINKD/routes");
    for (const Case& c : cases) {
        if (c.text)
            writeFile("BINKD/routes", c.text);
        else
            removeFile("BINKD/routes");
        // 2:5020/2 has a node line and could be polled without any route, but a route file that is
        // named and cannot be read still ends the run with 253 and leaves the outbound empty.
        RunResult r = runFx({"POLL", "/R2:5020/2"}, env);
        EXPECT_EQ(253, r.exitCode) << r.out;
        EXPECT_NE(std::string::npos, rootAsTag(r.out).find(c.said)) << r.out;
        EXPECT_EQ(std::vector<std::string>{}, listDir("BINKD/outb"));
    }
}

}  // namespace binkd_outbound_e2e
