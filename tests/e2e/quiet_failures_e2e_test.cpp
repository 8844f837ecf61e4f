// Runs that once failed without a word or ended as if nothing were wrong:
// help and version before the configuration, an unknown switch, a rejected
// script line, a names-file key that is not there, a scan without its files
// and an attach folder that is not a full path.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

class QuietFailuresTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
    }

    std::vector<std::string> netmail() { return listDir("WG/NETMAIL"); }

    // The log's lines without the header and the times, as "L text".
    std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        if (!exists("WG/WG.LOG"))
            return lines;
        std::string log = readFile("WG/WG.LOG");
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find("\r\n", start);
            if (end == std::string::npos)
                break;
            std::string line = log.substr(start, end - start);
            start = end + 2;
            if (line.size() > 12 && line.rfind("----------", 0) != 0)
                lines.push_back(line.substr(0, 1) + " " + line.substr(12));
        }
        return lines;
    }
};

// --help, -h and --version answer where no configuration is set up at all.
TEST_F(QuietFailuresTest, HelpAndVersionAnswerBeforeTheConfigurationIsRead)
{
    ::remove(hostPath("WG/SETUP.WG").c_str());
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string usage =
        "USAGE:\n  fx <command> <switches>\n\nList possible commands:\n  fx commands\n\n"
        "List possible switches:\n  fx switches\n\nThe manual: man fx\n";
    const Case cases[] = {
        {{"--version"}, "fx 3.00\n"},
        {{"--help"}, usage},
        {{"-h"}, usage},
        {{"--help", "SEND"}, usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        for (const std::vector<std::string>& unset :
             {std::vector<std::string>{}, std::vector<std::string>{"WHARFGATE", "TZUTC"}}) {
            RunResult r = runFx(c.args, {{"TZUTC", "bad"}}, unset);
            EXPECT_EQ(0, r.exitCode);
            EXPECT_EQ(c.out, r.out);
            EXPECT_EQ("", r.err);
        }
    }
    // The mailer's own words keep their order: the configuration comes first.
    RunResult r = runFx({"SWITCHES"});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("Unable to retrieve Wharfgate configuration file"));
}

// An unknown switch is still passed over, with a note that names it.
TEST_F(QuietFailuresTest, UnknownSwitchIsNamed)
{
    RunResult r = runFx({"POLL", "/R2:280/100", "/X", "-Quiet"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Command-line: POLL /R2:280/100 /X -Quiet\n\n"
              "Unknown switch \"/X\" ignored\n"
              "Unknown switch \"-Quiet\" ignored\n"
              "POLL\n\n"
              "Created poll message to 2:280/100 (using 2:270/17)\n\n"
              "Rescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmail());
}

// A script in which a line was rejected ends with 254, whatever the lines
// after it did; else with 1 when a message was not written; else with 0.
TEST_F(QuietFailuresTest, RejectedScriptLineFailsTheScript)
{
    struct Case {
        const char* what;
        std::string script;
        int exitCode;
        size_t messages;
    };
    const Case cases[] = {
        {"third line rejected", "POLL /R2:280/1\nPOLL /R2:280/2\nPOLL /R2:28O/1\nPOLL /R2:280/3\n",
         254, 3},
        {"rejected line and a failed message", "SEND /R2:280/1 /FC:\\NOPE.ZIP\nPOLL\n", 254, 0},
        {"a failed message alone", "SEND /R2:280/1 /FC:\\NOPE.ZIP\nPOLL /R2:280/1\n", 1, 1},
        {"every line accepted", "POLL /R2:280/1\nPOLL /R2:280/2\n", 0, 2},
        {"a rejected line before a help screen", "POLL\nSWITCHES\nPOLL /R2:280/1\n", 254, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(hostPath("WG/NETMAIL"));
        makeDir("WG/NETMAIL");
        writeFile("JOBS.FX", c.script);
        RunResult r = runFx({"@JOBS.FX"});
        EXPECT_EQ(c.exitCode, r.exitCode) << r.out;
        EXPECT_EQ(c.messages, netmail().size());
    }
    // An interrupt still decides over a rejected line: see the signal tests.
}

// /R*key says why the key gave no recipient before "Invalid format for".
TEST_F(QuietFailuresTest, MissingNamesFileKeyIsSaid)
{
    writeFile("WG/NAMES.WG", "JOE,Joe,2:280/100\r\nNOADDR,Nobody\r\n");
    RunResult r = runFx({"POLL", "/R*nobody"});
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ("Command-line: POLL /R*nobody\n\n"
              "C:\\WG\\NAMES.WG: Key \"nobody\" not found\n"
              "Invalid format for \"/R*nobody\"\n",
              afterBanner(r.out));
    EXPECT_EQ((std::vector<std::string>{"+ Command-line: POLL /R*nobody",
                                        "? C:\\WG\\NAMES.WG: Key \"nobody\" not found",
                                        "? Invalid format for \"/R*nobody\""}),
              logLines());
    r = runFx({"POLL", "/R*noaddr"});
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ("Command-line: POLL /R*noaddr\n\n"
              "C:\\WG\\NAMES.WG: Key \"noaddr\" has no valid address\n"
              "Invalid format for \"/R*noaddr\"\n",
              afterBanner(r.out));
    EXPECT_TRUE(netmail().empty());
}

// SEND /A names the files for the mailer, which reads any subject that is
// not a full path against its own folder: such an /A is refused.
TEST_F(QuietFailuresTest, AttachFolderMustBeAFullPath)
{
    makeDir("OUT");
    writeFile("OUT/OK.ZIP", "zip");
    for (const char* attach : {"/Arelative\\", "/AC:", "/A..\\", "/A\\X", "/A:\\X", "/AC:OUT\\"}) {
        SCOPED_TRACE(attach);
        RunResult r = runFx({"SEND", "/R2:280/1", "/FC:\\OUT\\OK.ZIP", attach});
        EXPECT_EQ(254, r.exitCode);
        EXPECT_EQ("Command-line: SEND /R2:280/1 /FC:\\OUT\\OK.ZIP " + std::string(attach) +
                      "\n\nInvalid format for \"" + attach + "\"\n",
                  afterBanner(r.out));
        EXPECT_TRUE(netmail().empty());
    }
    struct Case {
        const char* attach;
        const char* subject;
    };
    const Case accepted[] = {
        {"/AE:\\SEND", "E:\\SEND\\OK.ZIP"},
        {"/Ae:/send/", "e:\\send\\OK.ZIP"},
        {"/A\\\\SRV\\OUT", "\\\\SRV\\OUT\\OK.ZIP"},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.attach);
        std::filesystem::remove_all(hostPath("WG/NETMAIL"));
        makeDir("WG/NETMAIL");
        RunResult r = runFx({"SEND", "/R2:280/1", "/FC:\\OUT\\OK.ZIP", c.attach});
        EXPECT_EQ(0, r.exitCode);
        EXPECT_NE(std::string::npos, r.out.find(std::string("\n    ") + c.subject + "\n"))
            << r.out;
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmail());
    }
    // Only SEND uses /A.
    RunResult r = runFx({"POLL", "/R2:280/1", "/Arelative"});
    EXPECT_EQ(0, r.exitCode);
}

}  // namespace
