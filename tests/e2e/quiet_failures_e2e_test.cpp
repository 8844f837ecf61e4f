// Runs that once failed without a word or ended as if nothing were wrong:
// help and version before the configuration, an unknown switch, a rejected
// script line, a names-file key that is not there, a scan without its files
// and an attach folder that is not a full path.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/screens.h"

namespace {

class QuietFailuresTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
    }

    std::vector<std::string> netmail() { return listDir("WG/NETMAIL"); }

    std::vector<std::string> rootAsTag(std::vector<std::string> lines) const
    {
        for (std::string& line : lines)
            line = FxTest::rootAsTag(line);
        return lines;
    }
    using FxTest::rootAsTag;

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
    const std::string usage = std::string(USAGE_SCREEN) + "\nThe manual: man fx\n";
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

// A file specification that finds nothing says where it looked. A name
// without wildcards that is not there is a message not written (exit 1); a
// pattern that matches nothing is a normal run (exit 0). A drive without a
// mapping names the variable that would map it.
TEST_F(QuietFailuresTest, SpecificationThatFindsNothingSaysWhereItLooked)
{
    makeDir("OUT");
    writeFile("OUT/OLD.ARJ", "arj");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string lines;  // after the "  File:" line
        int exitCode;
        char level;  // of the lines in the log
    };
    const std::string quote =
        "    (The shell may have removed its backslashes: quote the argument, as "
        "'/FC:\\OUT\\*.ZIP')\n";
    const std::string hostHint =
        "    (This looks like a host path: fx names files by drive, as C:\\OUT\\FILE.ZIP, each "
        "drive mapped by FERROX_DRIVE_x)\n";
    const Case cases[] = {
        {"a named file", {"SEND", "/R2:280/1", "/FC:\\OUT\\NOPE.ZIP"},
         "    No file found: host path <root>/OUT/NOPE.ZIP\n", 1, '?'},
        {"a pattern", {"SEND", "/R2:280/1", "/FC:\\OUT\\*.ZIP"},
         "    No file found: host path <root>/OUT/*.ZIP\n", 0, '-'},
        {"a drive without a mapping", {"SEND", "/R2:280/1", "/FD:\\OUT\\*.ZIP"},
         "    Drive D: has no host folder: set FERROX_DRIVE_D\n", 1, '?'},
        {"backslashes taken by the shell", {"SEND", "/R2:280/1", "/FC:OUT*.ZIP"},
         "    No file found: host path <root>/OUT*.ZIP\n" + quote, 0, '-'},
        {"a host path", {"SEND", "/R2:280/1", "/F/home/me/a.zip"},
         "    No file found: host path <root>/home/me/a.zip\n" + hostHint, 1, '?'},
        {"a text file to copy", {"TEXT", "/R2:280/1", "/FC:\\OUT\\NOTE.TXT", "/TSubject"},
         "    No file found: host path <root>/OUT/NOTE.TXT\n", 1, '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::remove(hostPath("WG/WG.LOG").c_str());
        RunResult r = runFx(c.args);
        EXPECT_EQ(c.exitCode, r.exitCode);
        std::string spec = c.args[2].substr(2);
        std::string command = c.args[0];
        std::string echo = "Command-line:";
        for (const std::string& a : c.args)
            echo += " " + a;
        EXPECT_EQ(echo + "\n\n" + command + "\n\nSending to 2:280/1 (using 2:270/17)\n  File: " +
                      spec + "\n" + c.lines,
                  rootAsTag(afterBanner(r.out)));
        std::vector<std::string> log = logLines();
        ASSERT_FALSE(log.empty());
        std::string first = c.lines.substr(0, c.lines.find('\n'));
        EXPECT_EQ(std::string(1, c.level) + " " + first, rootAsTag(log[3]));
        EXPECT_TRUE(netmail().empty());
        EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    }
}

// A list, a script or a text file on a drive without a mapping is refused as
// a missing one is, with the variable that would map the drive.
TEST_F(QuietFailuresTest, UnmappedDriveNamesItsVariable)
{
    struct Case {
        std::vector<std::string> args;
        std::string console;
        int exitCode;
    };
    const std::string drive = "    Drive Q: has no host folder: set FERROX_DRIVE_Q\n";
    const Case cases[] = {
        {{"POLL", "/R@Q:\\NODES.LST"},
         "Command-line: POLL /R@Q:\\NODES.LST\n\nQ:\\NODES.LST: Unable to process file\n" + drive,
         254},
        {{"GET", "/R2:280/1", "/F@q:\\FILES.LST"},
         "Command-line: GET /R2:280/1 /F@q:\\FILES.LST\n\nq:\\FILES.LST: Unable to process file\n"
         "    Drive q: has no host folder: set FERROX_DRIVE_Q\n",
         254},
        {{"@Q:\\JOBS.FX"}, "Q:\\JOBS.FX: Unable to process file\n" + drive, 254},
        {{"POLL", "/R2:280/1", "/TQ:\\BODY.TXT"},
         "Command-line: POLL /R2:280/1 /TQ:\\BODY.TXT\n\nPOLL\n\n"
         "Q:\\BODY.TXT --> No such file or directory\n" + drive,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        RunResult r = runFx(c.args);
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_EQ(c.console, afterBanner(r.out));
        EXPECT_TRUE(netmail().empty());
    }
    // The names file lies in the system folder, here on a drive not mapped.
    ConfigSpec spec = standardConfig();
    spec.system = "Q:\\WG";
    writeConfig(spec);
    RunResult r = runFx({"POLL", "/R*JOE"});
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ("Command-line: POLL /R*JOE\n\nQ:\\WG\\NAMES.WG: Unable to process file\n" + drive +
                  "\nInvalid format for \"/R*JOE\"\n",
              afterBanner(r.out));
}

// Every report of a file that could not be read says why and where.
TEST_F(QuietFailuresTest, UnreadableFilesGiveTheReasonAndTheHostPath)
{
    makeDir("LISTS");
    makeDir("LISTS/DIR.LST");
    RunResult r = runFx({"POLL", "/R@C:\\LISTS\\DIR.LST"});
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ("Command-line: POLL /R@C:\\LISTS\\DIR.LST\n\n"
              "C:\\LISTS\\DIR.LST: Unable to process file\n"
              "    Is a directory: host path <root>/LISTS/DIR.LST\n",
              rootAsTag(afterBanner(r.out)));
    EXPECT_EQ((std::vector<std::string>{"+ Command-line: POLL /R@C:\\LISTS\\DIR.LST",
                                        "? C:\\LISTS\\DIR.LST: Unable to process file",
                                        "?     Is a directory: host path <root>/LISTS/DIR.LST"}),
              rootAsTag(logLines()));
    // A relative name is shown from the start directory.
    r = runFxIn("LISTS", {"@JOBS.FX"});
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ("JOBS.FX: Unable to process file\n"
              "    No such file or directory: host path <root>/LISTS/JOBS.FX\n",
              rootAsTag(afterBanner(r.out)));
}

}  // namespace
