// Script files run through the real fx: sections, labels, results, log
// blocks and the semaphores.
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/screens.h"

namespace {

// Shared fixture for the tests below: each one writes its script files, runs fx on them with
// runFx, then checks the exit code, the screen text, the message files, the log or the semaphore
// files.
class ScriptTest : public FxTest {
protected:
    void SetUp() override
    {
        // The override replaces the base SetUp, so it has to be called explicitly before anything
        // is added to it.
        FxTest::SetUp();
        // Expected log text depends on this fixed time: it gives the "Tue 05 Mar 24" header and
        // the "14:03:27" in front of each log line.
        fakeTime = "2024-03-05 14:03:27";
        ConfigSpec spec = standardConfig();
        spec.logLevels = 0x0027;  // ! ? + -
        writeConfig(spec);
    }

    // Messages pile up over all runs of one test, so a test that calls runFx several times sees
    // the total, not the last run's share.
    std::vector<std::string> messages() { return listDir("WG/NETMAIL"); }

    // The number of header lines (log blocks) in the log.
    int logBlocks()
    {
        // A run may leave no log file at all; that counts as zero blocks.
        if (!exists("WG/WG.LOG"))
            return 0;
        std::string log = readFile("WG/WG.LOG");
        int blocks = 0;
        // The pattern ends in two blanks, so restarting one character further cannot match the
        // same dashes again, and each header counts once.
        for (size_t at = log.find("----------  "); at != std::string::npos;
             at = log.find("----------  ", at + 1))
            ++blocks;
        return blocks;
    }
};

TEST_F(ScriptTest, EveryLineRunsWithItsOwnLogBlock)
{
    // This script has CR LF line ends while the others use a bare LF; both must work.
    writeFile("JOBS.TXT", "POLL /R2:270/100\r\nPOLL /R2:270/101\r\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    // The whole text is compared to pin the order: each line is echoed before its result, and the
    // semaphore notice comes once, after the last line.
    EXPECT_EQ("Command-line: POLL /R2:270/100\n\n"
              "POLL\n\n"
              "Created poll message to 2:270/100 (using 2:270/17)\n"
              "\n"
              "Command-line: POLL /R2:270/101\n\n"
              "POLL\n\n"
              "Created poll message to 2:270/101 (using 2:270/17)\n"
              "\n"
              "\n"
              "Rescan semaphores updated\n",
              afterBanner(r.out));
    EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), messages());
    EXPECT_EQ(2, logBlocks());
    // The log uses CR LF where the screen text has LF, and the semaphore notice does not appear in
    // it.
    EXPECT_EQ("\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n"
              "+ 14:03:27  Command-line: POLL /R2:270/100\r\n"
              "+ 14:03:27  Created poll message to 2:270/100 (using 2:270/17)\r\n"
              "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n"
              "+ 14:03:27  Command-line: POLL /R2:270/101\r\n"
              "+ 14:03:27  Created poll message to 2:270/101 (using 2:270/17)\r\n",
              readFile("WG/WG.LOG"));
}

TEST_F(ScriptTest, LabelSelectsOneSectionWhateverItsCase)
{
    writeFile("JOBS.TXT",
              ":DAILY\nPOLL /R2:270/1\n:WEEKLY\nPOLL /R2:270/2\n:MONTHLY\nPOLL /R2:270/3\n");
    // The last argument also writes the file name in lower case, so the lookup of JOBS.TXT must
    // ignore case too.
    for (const char* argument : {"@JOBS.TXT@weekly", "@JOBS.TXT@Weekly", "@jobs.txt@WEEKLY"}) {
        RunResult r = runFx({argument});
        EXPECT_EQ(0, r.exitCode) << argument;
        EXPECT_NE(std::string::npos, r.out.find("Created poll message to 2:270/2 ")) << argument;
        // The blank after the address matters: without it the search would hit the sender in
        // "(using 2:270/17)".
        EXPECT_EQ(std::string::npos, r.out.find("2:270/1 ")) << argument;
        EXPECT_EQ(std::string::npos, r.out.find("2:270/3 ")) << argument;
    }
    // One message from each of the three runs.
    EXPECT_EQ(3u, messages().size());
}

TEST_F(ScriptTest, WithoutLabelEverySectionRunsAndLabelLinesAreSkipped)
{
    writeFile("JOBS.TXT", ":A\nPOLL /R2:270/1\n:B\nPOLL /R2:270/2\n");
    RunResult r = runFx({"@JOBS.TXT"});
    // A label line taken for a command would not leave two messages and a clean result.
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(2u, messages().size());
}

TEST_F(ScriptTest, MissingLabelRunsNothing)
{
    writeFile("JOBS.TXT", ":DAILY\nPOLL /R2:270/1\n");
    RunResult r = runFx({"@JOBS.TXT@yearly"});
    EXPECT_EQ(254, r.exitCode);
    // The label is reported in capitals although it was given as "yearly".
    EXPECT_EQ("JOBS.TXT: Label 'YEARLY' not found\n", afterBanner(r.out));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(exists("WG/WG.LOG"));
}

// A rejected line fails the script even when later lines run well.
TEST_F(ScriptTest, AnyRejectedLineFailsTheScript)
{
    struct Case {
        const char* script;
        int exitCode;
        // Number of messages this script adds, not the total in the folder.
        size_t messages;
    };
    const Case cases[] = {
        {"POLL\nPOLL /R2:270/5\n", 254, 1},         // a failing line, then a good one
        {"POLL /R2:270/5\nPOLL /R2:270/6\n", 0, 2}, // every line accepted
        {"POLL /R2:270/5\nPOLL /Rx:0/0\n", 254, 1},  // a failing last line
        {"GET /R2:270/5\n", 254, 0},                 // no files
    };
    int round = 0;
    for (const Case& c : cases) {
        std::string name = "S" + std::to_string(++round) + ".TXT";
        writeFile(name, c.script);
        // The folder is not emptied between rounds, so only the growth is compared: the total goes
        // 0, 1, 3, 4, 4.
        size_t before = messages().size();
        RunResult r = runFx({"@" + name});
        EXPECT_EQ(c.exitCode, r.exitCode) << c.script;
        EXPECT_EQ(before + c.messages, messages().size()) << c.script;
    }
}

TEST_F(ScriptTest, CommentBehindCommandIsDropped)
{
    writeFile("JOBS.TXT", "POLL /R2:270/100 ; weekly poll\n; a whole comment line\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    // The line break right after the address shows that the blank before the semicolon is gone as
    // well.
    EXPECT_NE(std::string::npos, r.out.find("Command-line: POLL /R2:270/100\n"));
    EXPECT_EQ(1u, messages().size());
}

TEST_F(ScriptTest, LongLinesAreRefusedUnlessOnlyBlanksAreCut)
{
    // A line is read up to 254 characters. A line that loses more than
    // blanks to that limit may be another command than the one written: it
    // is refused, the script goes on and ends with 254.
    std::string ignored;
    // 120 times two characters makes 240. With the 14 of "POLL /R2:270/9" line A reaches exactly
    // 254, so only the 300 blanks behind it are lost.
    for (int i = 0; i < 120; ++i)
        ignored += " -";  // a prefix alone is passed over
    writeFile("A.TXT", "POLL /R2:270/9" + ignored + std::string(300, ' ') + "\n");
    RunResult a = runFx({"@A.TXT"});
    EXPECT_EQ(0, a.exitCode);
    EXPECT_EQ(1u, messages().size());

    // "POLL", the 240 filler characters and " /R2:270/8" fill exactly 254. Cut there, the line
    // would still be a valid poll, but without 2:270/6, which is why it must be refused and not
    // shortened.
    writeFile("B.TXT", "POLL" + ignored + " /R2:270/8 /R2:270/6\nPOLL /R2:270/7\n");
    RunResult b = runFx({"@B.TXT"});
    EXPECT_EQ(254, b.exitCode);
    // Position 0 means that the refusal is the first thing printed after the banner.
    EXPECT_EQ(0u, afterBanner(b.out).find("B.TXT: Line longer than 254 characters: POLL - - -"));
    EXPECT_NE(std::string::npos, b.out.find("Created poll message to 2:270/7 "));
    EXPECT_EQ(std::string::npos, b.out.find("Command-line: POLL -"));
    // One message from A.TXT and one from the second line of B.TXT.
    EXPECT_EQ(2u, messages().size());
}

TEST_F(ScriptTest, HelpWordEndsTheWholeRun)
{
    writeFile("JOBS.TXT", "POLL /R2:270/1\nCOMMANDS\nPOLL /R2:270/2\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("COMMANDS:\n"));
    EXPECT_EQ(1u, messages().size());
    // The screen ends the run, and the end of the run tells the mailer of
    // the message the first line wrote.
    EXPECT_NE(std::string::npos,
              r.out.find("MSGBITS   Display allowed values for /M parameter.\n"
                         "\nRescan semaphores updated\n"));
    EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
    EXPECT_EQ(std::string::npos, r.out.find("2:270/2"));
}

TEST_F(ScriptTest, LineStartingWithAtIsAnUnknownWord)
{
    // The line does not open OTHER.TXT as a nested script. It brings up the usage screen, which
    // ends the run, so neither POLL writes a message.
    writeFile("JOBS.TXT", "@OTHER.TXT\nPOLL /R2:270/1\n");
    writeFile("OTHER.TXT", "POLL /R2:270/2\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find(USAGE_SCREEN));
    EXPECT_TRUE(messages().empty());
}

TEST_F(ScriptTest, LoneAtAndMissingFile)
{
    RunResult lone = runFx({"@"});
    EXPECT_EQ(254, lone.exitCode);
    // The file name is empty here, so the text starts with the colon.
    EXPECT_EQ(": Unable to process file\n    No such file or directory: no host path\n",
              afterBanner(lone.out));
    RunResult missing = runFx({"@NOPE.TXT", "ignored"});
    EXPECT_EQ(254, missing.exitCode);
    EXPECT_EQ("NOPE.TXT: Unable to process file\n"
              "    No such file or directory: host path <root>/NOPE.TXT\n",
              rootAsTag(afterBanner(missing.out)));
}

TEST_F(ScriptTest, SemaphoresTouchedOnceAndLastLineDecidesNoRescan)
{
    // Touching empties the file, so old content that is gone proves the update.
    writeFile("WG/WGRESCAN.NOW", "old");
    writeFile("JOBS.TXT", "POLL /R2:270/1\nPOLL /R2:270/2\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    size_t first = r.out.find("Rescan semaphores updated");
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, r.out.find("Rescan semaphores updated", first + 1));
    EXPECT_EQ("", readFile("WG/WGRESCAN.NOW"));
    EXPECT_EQ("", readFile("WG/WMRESCAN.NOW"));

    // The /NR on the last line holds for the whole run, even though the first line wrote mail
    // without it.
    writeFile("NR.TXT", "POLL /R2:270/1\nPOLL /R2:270/2 /NR\n");
    RunResult nr = runFx({"@NR.TXT"});
    EXPECT_NE(std::string::npos, nr.out.find("\n\nRescan semaphores not updated\n"));

    // The reverse case: the line that writes mail has /NR, the last one does not.
    writeFile("NONE.TXT", "POLL /R2:270/1 /NR\nTEXT /R2:270/2\n");
    // The first run left this file empty, so it needs content again for the check below to mean
    // anything.
    writeFile("WG/WGRESCAN.NOW", "kept");
    RunResult last = runFx({"@NONE.TXT"});
    // The last line parsed had no /NR, so the semaphores are touched.
    EXPECT_NE(std::string::npos, last.out.find("Rescan semaphores updated"));
    EXPECT_EQ("", readFile("WG/WGRESCAN.NOW"));
}

TEST_F(ScriptTest, ScriptThatWritesNothingLeavesTheSemaphores)
{
    writeFile("JOBS.TXT", "TEXT /R2:270/1\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    // The shortened text rules out both the "updated" and the "not updated" notice.
    EXPECT_EQ(std::string::npos, r.out.find("Rescan semaphores"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
}

TEST_F(ScriptTest, NoLogOnOneLineOnly)
{
    writeFile("JOBS.TXT", "POLL /R2:270/1 /NL\nPOLL /R2:270/2\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    std::string log = readFile("WG/WG.LOG");
    // The echo of the first line precedes its /NL; nothing after it is logged.
    EXPECT_NE(std::string::npos, log.find("Command-line: POLL /R2:270/1 /NL\r\n"));
    EXPECT_EQ(std::string::npos, log.find("Created poll message to 2:270/1 "));
    // The second line is logged again, so /NL ends with its own line.
    EXPECT_NE(std::string::npos, log.find("Created poll message to 2:270/2 "));
}

// A help screen in a script still tells the mailer of the mail written.
TEST_F(ScriptTest, ScreenAfterWrittenMailStillTouchesTheSemaphores)
{
    // The unknown word POLLX shows the usage screen and ends the run, so the third line never
    // writes a message.
    writeFile("JOBS.TXT", "POLL /R2:270/5\nPOLLX /R2:270/6\nPOLL /R2:270/7\n");
    RunResult r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find(std::string(USAGE_SCREEN) + "\nRescan semaphores updated\n"))
        << r.out;
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, listDir("WG/NETMAIL"));
    EXPECT_TRUE(exists("WG/WGRESCAN.NOW"));
    EXPECT_TRUE(exists("WG/WMRESCAN.NOW"));

    // Without mail written first, nothing is touched.
    clearNetmail();
    // The first run created both files; they must go before their absence can show that nothing
    // was touched.
    removeFile("WG/WGRESCAN.NOW");
    removeFile("WG/WMRESCAN.NOW");
    writeFile("JOBS.TXT", "POLLX /R2:270/6\nPOLL /R2:270/7\n");
    r = runFx({"@JOBS.TXT"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(std::string::npos, r.out.find("Rescan semaphores"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
}

}  // namespace
