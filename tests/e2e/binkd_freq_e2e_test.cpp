// fx GET on node 1 of the bench of two binkd nodes, answered by fxfreq on
// node 2 (`exec "fxfreq *S" *.req`): node 1's inbound gets each file it asks
// for and nothing else.
#include "e2e/e2e_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/binkd_bench.h"
#include "outbound/packet_format.h"
#include "support/host_fixtures.h"

namespace binkd_freq_e2e {

namespace fs = std::filesystem;

// The requester's copies of NEWER.ZIP and OLDER.ZIP were made at this time.
constexpr int64_t REQUESTER_COPY = 1700000000;

void put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Call this after the contents are written, since a later write would move the time again.
// from_sys turns Unix seconds into the file clock, whose epoch need not be 1970.
void stamp(const std::string& path, int64_t unixSeconds)
{
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(unixSeconds))));
}

// The files of node 1's inbound but its packets, with their bytes.
std::map<std::string, std::string> filesArrived(const std::string& inbound)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(inbound))
        if (entry.path().extension() != ".pkt")
            files[entry.path().filename().string()] = readHost(entry.path().string());
    return files;
}

// SetUp only readies fx's configuration. Each test then calls makeBench, queues its requests with
// get, and runs binkd with deliver, the step in which fxfreq answers them.
class BinkdFreqTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        std::string missing = BinkdBench::missingPrograms();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so on a host without
        // the programs no test reaches the bench pointer, which is still null.
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ConfigSpec spec = standardConfig();
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0},
                                                 NetAddress{3, 633, 1, 0}, NetAddress{21, 1, 1, 0}};
        writeConfig(spec);
        makeDir("bench");
    }

    // Lays the bench out: node 2 serves a folder of files, a folder beside
    // it that only aliases reach, and a link out of the served folder.
    void makeBench(bool sessionPasswords)
    {
        // Built here and not in SetUp because the tests differ in whether the sessions have
        // passwords. The served folder is asked of the bench, so the bench has to come first.
        bench = std::make_unique<BinkdBench>(hostPath("bench"), sessionPasswords);
        served = bench->served();
        aside = hostPath("bench/n2/aside");
        fs::create_directories(aside);
        // The contents name the file, so a test sees which one arrived and not just that something
        // did. The lengths matter too: "served REPORT.ZIP" is 17 bytes and "served Mixed.Txt" is
        // 16, which the byte totals and limits below build on.
        for (const char* name : {"REPORT.ZIP", "OTHER.ZIP", "Mixed.Txt", ".hidden.zip"})
            put(served + "/" + name, std::string("served ") + name);
        put(served + "/NEWER.ZIP", "newer than the requester's copy");
        put(served + "/OLDER.ZIP", "no newer than the requester's copy");
        // One file is a minute newer than the requester's copy, the other exactly as old: an equal
        // time is the boundary and must count as not newer.
        stamp(served + "/NEWER.ZIP", REQUESTER_COPY + 60);
        stamp(served + "/OLDER.ZIP", REQUESTER_COPY);
        put(aside + "/NODELIST.123", "the nodelist");
        put(aside + "/SECRET.ZIP", "for the password only");
        put(aside + "/PRIVATE.TXT", "never requestable");
        ASSERT_EQ(0, ::symlink((aside + "/PRIVATE.TXT").c_str(), (served + "/LINK.TXT").c_str()));
        // A line gives an alias and the full path of its file; a third word that starts with '!'
        // is the password a request has to bring.
        put(bench->requestAliasFile(), "NODELIST " + aside + "/NODELIST.123\n"
                                       "SECRET " + aside + "/SECRET.ZIP !Sesame\n");
        // The requester's own copies, which /U asks to update.
        for (const char* name : {"NEWER.ZIP", "OLDER.ZIP"}) {
            put(bench->node1Inbound() + "/" + name, "the requester's copy");
            stamp(bench->node1Inbound() + "/" + name, REQUESTER_COPY);
        }
    }

    // Puts one more request for 2:5020/2 into node 1's outbound, found through node 1's own binkd
    // configuration. Nothing is sent yet, so the requests of several calls go out together at the
    // next deliver.
    void get(const std::vector<std::string>& args)
    {
        std::vector<std::string> command = {"GET", "/R2:5020/2"};
        command.insert(command.end(), args.begin(), args.end());
        RunResult r = runFx(command, {{"FERROX_BINKD", bench->node1Dir() + "/binkd.conf"}});
        EXPECT_EQ(0, r.exitCode) << r.out;
    }

    void deliver()
    {
        BenchRun run = bench->deliver();
        ASSERT_FALSE(run.timedOut) << bench->node1Log();
        EXPECT_EQ(0, run.exitCode) << run.output;
    }

    std::unique_ptr<BinkdBench> bench;
    std::string served;
    std::string aside;
};

TEST_F(BinkdFreqTest, NodeOneGetsEachFileItAsksForAndNothingElse)
{
    makeBench(false);
    get({"/FNODELIST"});        // an alias, to a file outside the served folder
    get({"/FR*.ZIP"});          // a wildcard in a requestable directory
    get({"/Fmixed.TXT"});       // a name in another case
    get({"/FNEWER.ZIP", "/U"});  // newer than the requester's copy
    get({"/FOLDER.ZIP", "/U"});  // no newer
    get({"/F../aside/PRIVATE.TXT"});
    get({"/F" + aside + "/PRIVATE.TXT"});
    get({"/FLINK.TXT"});
    get({"/F.hidden.zip"});
    get({"/FSECRET Sesame"});   // a password over an unprotected session
    deliver();

    const std::map<std::string, std::string> expected = {
        {"NODELIST.123", "the nodelist"},
        {"REPORT.ZIP", "served REPORT.ZIP"},
        {"Mixed.Txt", "served Mixed.Txt"},
        // binkd keeps the copy that is there and stores the newer file
        // beside it.
        {"NEWER.ZIP", "the requester's copy"},
        {"NEWER.ZIP.1", "newer than the requester's copy"},
        {"OLDER.ZIP", "the requester's copy"},
    };
    // Comparing the whole map catches a file that should not have come as well as one that is
    // missing.
    EXPECT_EQ(expected, filesArrived(bench->node1Inbound())) << bench->freqLog();
    std::vector<std::string> log = bench->freqLogLines();
    ASSERT_FALSE(log.empty()) << bench->node2Log();
    EXPECT_EQ("+ File requests from 2:5020/1@fidonet, unprotected session", log.front());
    // Lines are matched whole but in any order. The total is 12 + 17 + 16 + 31 = 76 bytes, for the
    // nodelist, REPORT.ZIP, Mixed.Txt and NEWER.ZIP; the other six of the ten requests send
    // nothing.
    for (const std::string& line : std::vector<std::string>{
             "? Request ../aside/PRIVATE.TXT: refused: it holds '..'",
             "? Request " + aside + "/PRIVATE.TXT: refused: it is an absolute path",
             "? Request LINK.TXT: " + served + "/LINK.TXT not sent: it leads out of the "
             "requestable directory",
             "? Request .hidden.zip: not found",
             "? Request SECRET !***: a password is taken only in a session with a session "
             "password",
             "+ Answered 10 requests: 4 files, 76 bytes; 6 requests send nothing"})
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), line)) << line << "\n"
                                                                       << bench->freqLog();
    // The answer went in the same session, from node 2's address in the
    // caller's zone, and binkd removed it from node 2's outbound at the end.
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(bench->node1Inbound())) {
        if (entry.path().extension() != ".pkt")
            continue;
        DecodedPacket packet = decodePacket(readHost(entry.path().string()));
        EXPECT_TRUE(packet.whole) << packet.damage;
        EXPECT_EQ(2u, packet.header.origNode);
        // Subject and text are joined by a newline so that one search list covers both: "Your file
        // request\n" matches the end of the subject.
        for (const PackedMessage& m : packet.messages)
            texts.push_back(m.subject + "\n" + m.text);
    }
    // The test must stop here if this fails, since texts[0] is read below. A count of one also
    // shows that all six refusals share a single netmail.
    ASSERT_EQ(1u, texts.size()) << bench->node2Log();
    // The refusals stand in the order of the requests. The number after OLDER.ZIP is the time of
    // the requester's copy, which /U adds to the request. For LINK.TXT the netmail gives the bare
    // name, where the log gives the host path.
    for (const std::string& said : std::vector<std::string>{
             "Your file request\n",
             "\x01INTL 2:5020/1 2:5020/2\r",
             "from 2:5020/2 in this session, this is not sent:\r\r"
             "  OLDER.ZIP +1700000000: OLDER.ZIP not sent: not newer than the requester's copy\r"
             "  ../aside/PRIVATE.TXT: refused: it holds '..'\r"
             "  " + aside + "/PRIVATE.TXT: refused: it is an absolute path\r"
             "  LINK.TXT: LINK.TXT not sent: it leads out of the requestable directory\r"
             "  .hidden.zip: not found\r"
             "  SECRET: a password is taken only in a session with a session password\r"
             "\rThis session sends you 4 files, 76 bytes.\r"})
        EXPECT_NE(std::string::npos, texts[0].find(said)) << said << "\n" << texts[0];
    std::vector<std::string> leftInNode2;
    for (const auto& entry : fs::directory_iterator(bench->node2Outbound()))
        if (entry.is_regular_file())
            leftInNode2.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{}, leftInNode2);

    // binkd removed the request file after the good session.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(bench->node1Dir() + "/outb"))
        if (entry.is_regular_file())
            left.push_back(entry.path().string());
    EXPECT_EQ(std::vector<std::string>{}, left);
}

TEST_F(BinkdFreqTest, APasswordRequestIsAnsweredOnlyInAProtectedSessionWithItsPassword)
{
    makeBench(true);
    get({"/FSECRET Sesame"});
    get({"/FREPORT.ZIP"});
    deliver();
    // The extra parentheses keep the commas inside the map's braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::map<std::string, std::string>{{"SECRET.ZIP", "for the password only"},
                                                  {"REPORT.ZIP", "served REPORT.ZIP"},
                                                  {"NEWER.ZIP", "the requester's copy"},
                                                  {"OLDER.ZIP", "the requester's copy"}}),
              filesArrived(bench->node1Inbound()))
        << bench->freqLog() << bench->node2Log();
    std::vector<std::string> log = bench->freqLogLines();
    ASSERT_FALSE(log.empty()) << bench->node2Log();
    EXPECT_EQ("+ File requests from 2:5020/1@fidonet, protected session", log.front());

    // Without this the copy from the first session would still be there, and the check after the
    // second could not tell it from a new one.
    fs::remove(bench->node1Inbound() + "/SECRET.ZIP");
    get({"/FSECRET sesame"});  // the password of another case
    deliver();
    EXPECT_FALSE(fs::exists(bench->node1Inbound() + "/SECRET.ZIP")) << bench->freqLog();
    log = bench->freqLogLines();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "? Request SECRET !***: wrong password"))
        << bench->freqLog();
    // The answer carries the packet password node 2's binkd has for node 1,
    // so that node 1's tosser takes it.
    size_t answers = 0;
    // The first session had nothing to refuse, so the one answer expected over both is that to the
    // wrong password.
    for (const auto& entry : fs::directory_iterator(bench->node1Inbound())) {
        if (entry.path().extension() != ".pkt")
            continue;
        DecodedPacket packet = decodePacket(readHost(entry.path().string()));
        EXPECT_TRUE(packet.whole) << packet.damage;
        EXPECT_EQ("Bench2Pw", packet.header.password);
        ++answers;
    }
    EXPECT_EQ(1u, answers) << bench->node2Log();
}

TEST_F(BinkdFreqTest, NoAnswerNetmailWhenNoneIsWanted)
{
    makeBench(false);
    bench->setEnv("FERROX_FREQ_ANSWER", "0");
    get({"/FMISSING.ZIP"});
    deliver();
    for (const auto& entry : fs::directory_iterator(bench->node1Inbound()))
        EXPECT_NE(".pkt", entry.path().extension()) << entry.path();
    // The refusal is still logged: the setting silences the netmail, not the log.
    std::vector<std::string> log = bench->freqLogLines();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "? Request MISSING.ZIP: not found"))
        << bench->freqLog();
}

TEST_F(BinkdFreqTest, TheSessionsLimitsHoldInRequestOrder)
{
    makeBench(false);
    {
        // The trace lasts to the closing brace and labels the failures of this part. Both parts
        // share one bench, so files and settings carry over from the first to the second.
        SCOPED_TRACE("two files");
        bench->setEnv("FERROX_FREQ_FILES", "2");
        get({"/FREPORT.ZIP"});
        get({"/FOTHER.ZIP"});
        get({"/FMixed.Txt"});
        deliver();
        // Two of the three requests are met, and the one left out has to be the last one asked
        // for.
        std::map<std::string, std::string> arrived = filesArrived(bench->node1Inbound());
        EXPECT_EQ(1u, arrived.count("REPORT.ZIP"));
        EXPECT_EQ(1u, arrived.count("OTHER.ZIP"));
        EXPECT_EQ(0u, arrived.count("Mixed.Txt")) << bench->freqLog();
    }
    {
        SCOPED_TRACE("bytes: the file that does not fit is left out, a later one still fits");
        // REPORT.ZIP came in the first part and would satisfy the check below without being sent
        // again. Mixed.Txt needs no removal, as the limit of two files kept it out.
        for (const char* name : {"REPORT.ZIP", "OTHER.ZIP"})
            fs::remove(bench->node1Inbound() + "/" + name);
        // Raised well above the three requests, so that the byte limit alone decides.
        bench->setEnv("FERROX_FREQ_FILES", "50");
        // A file left out must not count towards the total: with the 31 bytes of NEWER.ZIP added,
        // Mixed.Txt would bring it to 64 and be refused too.
        bench->setEnv("FERROX_FREQ_BYTES", "40");
        get({"/FREPORT.ZIP"});                 // 17 bytes
        get({"/FNEWER.ZIP"});                  // 31 bytes: 48 would be too many
        get({"/FMixed.Txt"});                  // 16 bytes: 33
        deliver();
        std::map<std::string, std::string> arrived = filesArrived(bench->node1Inbound());
        EXPECT_EQ(1u, arrived.count("REPORT.ZIP"));
        EXPECT_EQ("the requester's copy", arrived["NEWER.ZIP"]) << bench->freqLog();
        EXPECT_EQ(1u, arrived.count("Mixed.Txt"));
    }
}

}  // namespace binkd_freq_e2e
