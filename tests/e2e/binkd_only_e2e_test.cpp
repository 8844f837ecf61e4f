// A node that runs binkd and nothing else: no SETUP.WG anywhere, no drive
// variable, only FERROX_BINKD and the optional host paths FERROX_NAMES,
// FERROX_LOG (with FERROX_LOG_LEVELS), FERROX_REQUEST_ALIAS and
// FERROX_REQUEST_DIRS. fx takes its addresses, domains and the sysop's name
// from binkd's configuration, host paths as the shell gives them, and binkd
// delivers each kind of mail to a second node whose crashmail reads the
// netmail. With a SETUP.WG beside, the same commands give what they always
// gave.
#include "e2e/e2e_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/binkd_bench.h"
#include "msg/msg_decode.h"
#include "outbound/packet_format.h"
#include "support/host_fixtures.h"

namespace binkd_only_e2e {

namespace fs = std::filesystem;

// Every file below `dir` with its contents, by its path relative to `dir`.
std::map<std::string, std::string> treeOf(const std::string& dir)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), dir).string()] = readHost(entry.path().string());
    return tree;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string msgidOf(const DecodedMsg& msg)
{
    for (const MsgControlLine& line : msg.controlLines)
        if (line.keyword == "MSGID")
            return line.value;
    return "";
}

// The binkd-only node: fx runs in <root>/home, where no SETUP.WG is, with
// neither WHARFGATE nor a drive variable; drive C is the host's root.
class BinkdOnlyTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        makeDir("home");
        makeDir("srv");
        writeFile("home/REPORT.TXT", "The weekly report.\r\n");
        writeFile("srv/A.ZIP", "an archive");
    }

    // fx as the sysop of a binkd-only node runs it.
    RunResult fxOnly(const std::vector<std::string>& args,
                     std::map<std::string, std::string> extra = {})
    {
        extra["FERROX_BINKD"] = binkdConf;
        return runFxIn("home", args, extra, {"WHARFGATE", "FERROX_DRIVE_C"});
    }

    std::string binkdConf;
};

class BinkdOnlyBenchTest : public BinkdOnlyTest {
protected:
    void SetUp() override
    {
        BinkdOnlyTest::SetUp();
        std::string missing = BinkdBench::missingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        makeDir("bench");
        bench = std::make_unique<BinkdBench>(hostPath("bench"));
        binkdConf = bench->node1Dir() + "/binkd.conf";
    }
    std::unique_ptr<BinkdBench> bench;
};

TEST_F(BinkdOnlyBenchTest, EachKindOfMailReachesTheOtherNode)
{
    const std::string served = bench->served();
    std::ofstream(served + "/NODELIST.ZIP") << "the nodelist";
    const std::string zip = hostPath("srv/A.ZIP");

    struct Sent {
        std::vector<std::string> args;
        std::string using_;  // the address fx says it uses
    };
    const std::vector<Sent> sent = {
        {{"TEXT", "/R2:5020/2", "/FREPORT.TXT", "/TWeekly", "/N1"}, "2:5020/1"},
        {{"SEND", "/R2:5020/2", "/F" + zip, "/N1"}, "2:5020/1"},
        {{"GET", "/R2:5020/2", "/FNODELIST.ZIP", "/N1", "/TREPORT.TXT"}, "2:5020/1"},
        {{"POLL", "/R3:633/2", "/TREPORT.TXT", "/N1"}, "3:633/1"},
        {{"TEXT", "/R21:1/2", "/FREPORT.TXT", "/TOther network", "/N1"}, "21:1/1"},
        {{"TEXT", "/R2:5020/2", "/FREPORT.TXT", "/TNo name"}, "2:5020/1"},
    };
    for (const Sent& s : sent) {
        RunResult r = fxOnly(s.args);
        EXPECT_EQ(0, r.exitCode) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("(using " + s.using_ + ")")) << r.out;
        // No semaphore is touched on such a node, and none is said to be.
        EXPECT_EQ(std::string::npos, r.out.find("Rescan semaphores")) << r.out;
    }
    // Nothing was written beside the outbound: no log, no message, no state.
    EXPECT_EQ((std::vector<std::string>{"REPORT.TXT"}), folderNames(hostPath("home")));

    BenchRun run = bench->deliver();
    ASSERT_FALSE(run.timedOut) << bench->node1Log();
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("an archive", readHost(bench->node2Inbound() + "/A.ZIP"));
    // The request was answered: what node 2 serves arrived here.
    EXPECT_EQ("the nodelist", readHost(bench->node1Inbound() + "/NODELIST.ZIP")) << bench->node2Log();

    BenchRun toss = bench->toss();
    ASSERT_FALSE(toss.timedOut);
    EXPECT_EQ(0, toss.exitCode) << toss.output;
    std::map<std::string, DecodedMsg> tossed;
    for (const std::string& name : folderNames(bench->netmailArea())) {
        DecodedMsg msg;
        Status decoded = decodeMessage(readHost(bench->netmailArea() + "/" + name), msg);
        ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.item();
        tossed[msg.subject] = msg;
    }
    // The sender's name is binkd's sysop for /N1, the program's without /N;
    // the MSGID carries the binkd domain of the sending address's zone.
    struct Arrived {
        std::string subject, from, msgid;
    };
    const std::vector<Arrived> expected = {
        {"Weekly", "Sysop one", "2:5020/1@fidonet "},
        {"A.ZIP", "Sysop one", "2:5020/1@fidonet "},
        {"NODELIST.ZIP", "Sysop one", "2:5020/1@fidonet "},
        {"", "Sysop one", "3:633/1@fidonet "},
        {"Other network", "Sysop one", "21:1/1@othernet "},
        {"No name", "Ferrox 3.00 (OS/2)", "2:5020/1@fidonet "},
    };
    EXPECT_EQ(expected.size(), tossed.size()) << toss.output;
    for (const Arrived& a : expected) {
        SCOPED_TRACE(a.subject);
        ASSERT_EQ(1u, tossed.count(a.subject)) << toss.output;
        const DecodedMsg& msg = tossed[a.subject];
        EXPECT_EQ(a.from, msg.fromUserName);
        EXPECT_EQ(0u, msgidOf(msg).find(a.msgid)) << msgidOf(msg);
    }
    EXPECT_NE(std::string::npos, tossed["Weekly"].body.find("The weekly report.")) << tossed["Weekly"].body;
}

// Without a sysop line, /N1 gives the program's name as an empty user slot
// does; /N2 to /N10 name slots that such a node does not have.
TEST_F(BinkdOnlyTest, TheSendersNameComesFromBinkdsSysopLine)
{
    makeDir("outb");
    binkdConf = hostPath("binkd.conf");
    writeFile("binkd.conf", "domain fidonet " + hostPath("outb") + " 2\n"
                            "address 2:5020/1@fidonet\n"
                            "node 2:5020/2 127.0.0.1 -\n");
    RunResult plain = fxOnly({"TEXT", "/R2:5020/2", "/FREPORT.TXT", "/THello", "/N1"});
    EXPECT_EQ(0, plain.exitCode) << plain.out;
    DecodedPacket packet = decodePacket(readFile("outb/139c0002.out"));
    ASSERT_EQ(1u, packet.messages.size()) << plain.out;
    EXPECT_EQ("Ferrox 3.00 (OS/2)", packet.messages[0].fromName);
    for (const char* n : {"/N2", "/N10"}) {
        RunResult refused = fxOnly({"POLL", "/R2:5020/2", n});
        EXPECT_EQ(254, refused.exitCode) << refused.out;
        EXPECT_NE(std::string::npos, refused.out.find(std::string("Invalid format for \"") + n))
            << refused.out;
    }
}

// binkd takes a domain whose name is empty; its zone's MSGIDs carry none.
TEST_F(BinkdOnlyTest, ADomainWithAnEmptyNameGivesMsgidsWithoutADomain)
{
    makeDir("outb");
    binkdConf = hostPath("binkd.conf");
    writeFile("binkd.conf", "domain \"\" " + hostPath("outb") + " 2\n"
                            "address 2:5020/1\n"
                            "node 2:5020/2 127.0.0.1 -\n");
    RunResult r = fxOnly({"TEXT", "/R2:5020/2", "/FREPORT.TXT", "/THello"});
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Sending to 2:5020/2 (using 2:5020/1)")) << r.out;
    DecodedPacket packet = decodePacket(readFile("outb/139c0002.out"));
    ASSERT_EQ(1u, packet.messages.size()) << r.out;
    const std::string& text = packet.messages[0].text;
    const size_t at = text.find("\x01MSGID: ");
    ASSERT_NE(std::string::npos, at) << text;
    const std::string msgid = text.substr(at + 8, text.find('\r', at) - at - 8);
    EXPECT_EQ(0u, msgid.find("2:5020/1 ")) << msgid;
    EXPECT_EQ(std::string::npos, msgid.find('@')) << msgid;
}

// The AKA of a binkd-only node: our address in the destination's domain and
// zone, else the main address.
TEST_F(BinkdOnlyTest, TheAddressUsedIsOursInTheDestinationsZoneElseTheMainOne)
{
    makeDir("outb");
    makeDir("other");
    binkdConf = hostPath("binkd.conf");
    writeFile("binkd.conf", "domain fidonet " + hostPath("outb") + " 2\n"
                            "domain othernet " + hostPath("other") + " 21\n"
                            "address 2:5020/1@fidonet 3:633/1@fidonet 21:1/1@othernet\n"
                            "address 22:1/1@othernet\n"
                            "defnode -\n");
    struct Case {
        std::string to;      // as given
        std::string shown;   // as fx says it
        std::string from;
    };
    const std::vector<Case> cases = {
        {"2:5020/2", "2:5020/2", "2:5020/1"}, {"3:633/2", "3:633/2", "3:633/1"},
        {"21:1/2", "21:1/2", "21:1/1"},       {"1:1/1", "1:1/1", "2:5020/1"},
        {"4:1/1", "4:1/1", "2:5020/1"},
        // Zone 22 is othernet's by the address given, fidonet's (the first
        // domain) for binkd without a domain, where we have no address.
        {"22:1/2@othernet", "22:1/2", "22:1/1"}, {"22:1/2", "22:1/2", "2:5020/1"},
        // Our othernet address is not in zone 2.
        {"2:5020/9@othernet", "2:5020/9", "2:5020/1"},
    };
    for (const Case& c : cases) {
        RunResult r = fxOnly({"POLL", "/R" + c.to});
        EXPECT_EQ(0, r.exitCode) << r.out;
        EXPECT_NE(std::string::npos,
                  r.out.find("Created poll message to " + c.shown + " (using " + c.from + ")"))
            << c.to << "\n" << r.out;
    }
}

struct VariableCase {
    const char* variable;
    std::vector<std::string> args;
    // Without the variable: the exit code and what the run says.
    int exitWithout;
    std::string saidWithout;
};

TEST_F(BinkdOnlyTest, EachOptionalVariablesCommandWithAndWithoutIt)
{
    makeDir("outb");
    binkdConf = hostPath("binkd.conf");
    writeFile("binkd.conf", "domain fidonet " + hostPath("outb") + " 2\n"
                            "address 2:5020/1@fidonet\n"
                            "defnode -\n");
    writeFile("names.txt", "JOE,Joe Sysop,2:5020/7\r\n");
    writeFile("alias.txt", "WEEKLY " + hostPath("srv/A.ZIP") + "\r\n");
    writeFile("dirs.txt", hostPath("srv") + "\r\n");
    const std::map<std::string, std::string> values = {
        {"FERROX_NAMES", hostPath("names.txt")},
        {"FERROX_REQUEST_ALIAS", hostPath("alias.txt")},
        {"FERROX_REQUEST_DIRS", hostPath("dirs.txt")},
    };
    const std::vector<VariableCase> cases = {
        {"FERROX_NAMES", {"POLL", "/R*JOE"}, 254, "set FERROX_NAMES"},
        {"FERROX_REQUEST_ALIAS", {"SEND", "/R2:5020/2", "/FWEEKLY", "/ZN"}, 254,
         "FERROX_REQUEST_ALIAS"},
        {"FERROX_REQUEST_DIRS", {"SEND", "/R2:5020/2", "/FA.ZIP", "/ZN"}, 254,
         "FERROX_REQUEST_DIRS"},
    };
    for (const VariableCase& c : cases) {
        SCOPED_TRACE(c.variable);
        fs::remove_all(hostPath("outb"));
        makeDir("outb");
        RunResult without = fxOnly(c.args);
        EXPECT_EQ(c.exitWithout, without.exitCode) << without.out;
        EXPECT_NE(std::string::npos, without.out.find(c.saidWithout)) << without.out;
        EXPECT_TRUE(folderNames(hostPath("outb")).empty());

        RunResult with = fxOnly(c.args, {{c.variable, values.at(c.variable)}});
        EXPECT_EQ(0, with.exitCode) << with.out;
        EXPECT_FALSE(folderNames(hostPath("outb")).empty()) << with.out;
    }
    // The names file's recipient, the files the lists found.
    EXPECT_NE(std::string::npos,
              readFile("outb/139c0002.flo").find(hostPath("srv/A.ZIP")));
}

TEST_F(BinkdOnlyTest, TheLogIsWhereFerroxLogSaysAtItsLevels)
{
    makeDir("outb");
    makeDir("log");
    binkdConf = hostPath("binkd.conf");
    writeFile("binkd.conf", "domain fidonet " + hostPath("outb") + " 2\n"
                            "address 2:5020/1@fidonet\n"
                            "defnode -\n");
    const std::string log = hostPath("log/fx.log");

    // Without FERROX_LOG there is no log: nothing but the outbound is written.
    const std::map<std::string, std::string> before = treeOf(hostPath(""));
    RunResult quiet = fxOnly({"POLL", "/R2:5020/2"});
    EXPECT_EQ(0, quiet.exitCode) << quiet.out;
    std::map<std::string, std::string> after = treeOf(hostPath(""));
    for (const auto& [path, bytes] : after) {
        if (path.rfind("outb/", 0) != 0) {
            EXPECT_EQ(1u, before.count(path)) << "new file " << path;
        }
    }

    // With it, the log at the levels fxsetup init sets (! ? + -); the run
    // says once that it runs on binkd's configuration alone.
    writeFile("JOBS.FX", "POLL /R2:5020/2\r\nPOLL /R2:5020/3\r\n");
    RunResult logged = fxOnly({"@" + hostPath("JOBS.FX")}, {{"FERROX_LOG", log}});
    EXPECT_EQ(0, logged.exitCode) << logged.out;
    const std::string text = readFile("log/fx.log");
    EXPECT_NE(std::string::npos, text.find("+ ")) << text;
    EXPECT_NE(std::string::npos, text.find("Created poll message to 2:5020/3")) << text;
    EXPECT_EQ(1u, countOf(text, "binkd's configuration " + binkdConf)) << text;
    EXPECT_EQ(1u, countOf(logged.out, "binkd's configuration " + binkdConf)) << logged.out;

    // FERROX_LOG_LEVELS chooses the levels: 0001 logs '!' lines alone.
    fs::remove(log);
    RunResult some = fxOnly({"POLL", "/R2:5020/2"}, {{"FERROX_LOG", log}, {"FERROX_LOG_LEVELS", "0001"}});
    EXPECT_EQ(0, some.exitCode) << some.out;
    // No line of the run is of level '!': the log is not even made.
    EXPECT_FALSE(exists("log/fx.log"));

    // A value that is no level bits is said, and the default taken.
    fs::remove(log);
    RunResult bad = fxOnly({"POLL", "/R2:5020/2"}, {{"FERROX_LOG", log}, {"FERROX_LOG_LEVELS", "xyz"}});
    EXPECT_EQ(0, bad.exitCode) << bad.out;
    EXPECT_NE(std::string::npos, bad.out.find("FERROX_LOG_LEVELS")) << bad.out;
    EXPECT_NE(std::string::npos, readFile("log/fx.log").find("Created poll message"));
}

// With a SETUP.WG where fx looks for it (or WHARFGATE set), everything is as
// it always was: SETUP.WG's addresses, names and log; the optional
// variables play no part.
TEST_F(BinkdOnlyTest, WithSetupWgBesideTheVariablesPlayNoPart)
{
    fakeTime = "2024-03-05 14:03:27";
    keepMsgidState = false;
    makeDir("outb");
    binkdConf = hostPath("binkd.conf");
    writeFile("binkd.conf", "domain fidonet " + hostPath("outb") + " 2\n"
                            "address 2:270/17@fidonet\n"
                            "sysop \"Binkd Sysop\"\n"
                            "defnode -\n");
    writeFile("WG/NAMES.WG", "JOE,Joe,2:270/5\r\n");
    writeFile("names.txt", "JOE,Joe Other,2:270/9\r\n");
    const std::map<std::string, std::string> variables = {
        {"FERROX_NAMES", hostPath("names.txt")},
        {"FERROX_LOG", hostPath("other.log")},
        {"FERROX_LOG_LEVELS", "FFFF"},
        {"FERROX_REQUEST_ALIAS", hostPath("alias.txt")},
        {"FERROX_REQUEST_DIRS", hostPath("dirs.txt")},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"POLL", "/R*JOE", "/N1"},
        {"TEXT", "/R2:270/5", "/FC:\\WG\\NAMES.WG", "/TNames"},
        {"SEND", "/R2:270/5", "/FWEEKLY", "/ZN"},
        {"POLL", "/R2:270/5", "/N2"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        for (bool binkd : {false, true}) {
            std::map<std::string, std::string> env;
            if (binkd)
                env["FERROX_BINKD"] = binkdConf;
            removeFile("WG/WG.LOG");
            fs::remove_all(hostPath("outb"));
            makeDir("outb");
            clearNetmail();
            RunResult today = runFx(args, env);
            const std::map<std::string, std::string> wrote = treeOf(hostPath(""));

            for (const auto& [name, value] : variables)
                env[name] = value;
            removeFile("WG/WG.LOG");
            fs::remove_all(hostPath("outb"));
            makeDir("outb");
            clearNetmail();
            RunResult beside = runFx(args, env);
            EXPECT_EQ(today.exitCode, beside.exitCode);
            EXPECT_EQ(today.out, beside.out);
            EXPECT_EQ(wrote, treeOf(hostPath("")));
            EXPECT_FALSE(exists("other.log"));
            // SETUP.WG found in the current folder, without WHARFGATE.
            removeFile("WG/WG.LOG");
            fs::remove_all(hostPath("outb"));
            makeDir("outb");
            clearNetmail();
            RunResult found = runFxIn("WG", args, env, {"WHARFGATE"});
            EXPECT_EQ(today.exitCode, found.exitCode);
            EXPECT_EQ(today.out, found.out);
            EXPECT_EQ(wrote, treeOf(hostPath("")));
        }
    }
}

// A set-up that names SETUP.WG is never taken for a binkd-only node: a
// SETUP.WG that WHARFGATE (or WG) names and that is not there ends the run
// as it always did.
TEST_F(BinkdOnlyTest, ASetupWgThatIsNamedAndMissingIsStillAnError)
{
    makeDir("outb");
    binkdConf = hostPath("binkd.conf");
    writeFile("binkd.conf", "domain fidonet " + hostPath("outb") + " 2\naddress 2:5020/1\n");
    for (const std::string variable : {"WHARFGATE", "WG"}) {
        std::vector<std::string> unset = {"FERROX_DRIVE_C"};
        if (variable != "WHARFGATE")
            unset.push_back("WHARFGATE");
        RunResult r = runFxIn("home", {"POLL", "/R2:5020/2"},
                              {{"FERROX_BINKD", binkdConf}, {variable, "C:\\NOWHERE"}}, unset);
        EXPECT_EQ(255, r.exitCode) << variable << r.out;
        EXPECT_NE(std::string::npos, r.out.find("Unable to retrieve Wharfgate configuration file"));
        EXPECT_TRUE(folderNames(hostPath("outb")).empty());
    }
    // Without FERROX_BINKD there is nothing to run from.
    RunResult none = runFxIn("home", {"POLL", "/R2:5020/2"}, {}, {"WHARFGATE", "FERROX_DRIVE_C"});
    EXPECT_EQ(255, none.exitCode) << none.out;
}

}  // namespace binkd_only_e2e
