// Tests of the log: the enabled level characters, the LogFile's header and
// line format on a real file under a fixed clock, and report's console and
// log output with every switch that decides what reaches the log.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "config/config.h"
#include "log/log_file.h"
#include "log/reporter.h"
#include "platform/fault_platform.h"
#include "support/host_fixtures.h"

namespace {

// Name and version part of the block header. Tests that build a LogFile pass it in, while those
// that go through Reporter expect openLog to bring the same text, so this, EXAMPLE_BLOCK and
// HEADER_0503 must change together.
const char* const TAG = "Ferrox 3.00 (OS/2)";
// The first logged message of a run on Tuesday 5 March 2024 at 14:03:27.
const char* const EXAMPLE_BLOCK =
    "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n? 14:03:27  No files specified\r\n";
// The header alone, for tests that join it to lines built by line(). It matches only while the
// clock stands at the date set in SetUp.
const std::string HEADER_0503 = "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n";

LocalDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return LocalDateTime{year, month, day, hour, minute, second};
}

// A log line as the writer makes it at 14:03:27.
std::string line(char level, const std::string& text)
{
    // The count and character form of the string constructor turns the level into text. A level of
    // ' ' is kept as a character, so such a line starts with two spaces before the time.
    return std::string(1, level) + " 14:03:27  " + text + "\r\n";
}

// A fresh host folder mapped as drive L:, the platform double with a fixed
// clock (Tuesday 5 March 2024, 14:03:27, separator ':'), and a configuration
// whose log is L:\WG.LOG. Everything is put back afterwards.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ferrox-log-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        char resolved[PATH_MAX];
        // Resolves symbolic links in the temporary path, so that the drive mapping and the host
        // paths built by host() use the real folder.
        ASSERT_NE(nullptr, ::realpath(pattern, resolved));
        folder = resolved;
        // Has to be set before a test opens anything on L:, since the log paths of these tests all
        // stand on that drive.
        env.set("FERROX_DRIVE_L", folder);

        fake.setClock(at(2024, 3, 5, 14, 3, 27));
        fake.setTimeSeparator(':');
        // 0x0027 enables the levels "!?+-", so a test that keeps this setting logs done, skip and
        // detail lines, but not note lines.
        setLog("L:\\WG.LOG", 0x0027);
    }

    // Closes the log before its folder is deleted. Tests that have already closed it rely on a
    // second closeLog doing nothing.
    void TearDown() override
    {
        out.closeLog();
        std::error_code ec;
        // The overload with an error code reports a failed removal through ec instead of throwing
        // out of TearDown.
        std::filesystem::remove_all(folder, ec);
    }

    // Opens the log of the configuration as the run flow does.
    void openLog() { out.openLog(config.logPath(), config.logLevels()); }

    // Changes the configuration only. A log that is already open keeps its path and levels until
    // the next openLog.
    void setLog(const std::string& path, uint16_t levels)
    {
        config.setText(CFG_LOG_PATH, CFG_PATH_FIELD, path);
        config.setU16(CFG_LOG_LEVELS, levels);
    }

    std::string host(const std::string& name) const { return folder + "/" + name; }

    bool exists(const std::string& name) const
    {
        return std::filesystem::exists(host(name));
    }

    // Returns the whole file as bytes; binary mode keeps each "\r\n" as written. A missing file is
    // reported with EXPECT, because ASSERT cannot be used in a function that returns a value, and
    // the result is then an empty string.
    std::string readLog(const std::string& name = "WG.LOG") const
    {
        std::ifstream file(host(name), std::ios::binary);
        EXPECT_TRUE(file) << "no log file " << host(name);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Replaces the named host file, giving a test a log with known content before the writer
    // touches it.
    void writeHostFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream file(host(name), std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    // Members are built in the order of declaration, so the platform double has to stand before
    // the Reporter that takes it, and it outlives that Reporter on destruction.
    FaultPlatform fake;
    Reporter out{fake};
    MailerConfig config;
    std::string folder;
    EnvGuard env;
};

}  // namespace

// ---------------------------------------------------------------------------
// Enabled levels
// ---------------------------------------------------------------------------

TEST(LogLevels, EnabledLevelsFollowTheBitTable)
{
    struct Case {
        uint16_t bits;
        const char* levels;
    };
    // The characters come out in the order of their bits, lowest first. For example 0x0098 is 0x80
    // + 0x10 + 0x08 and gives "$*=". The three bits 0x0200, 0x0400 and 0x0800 share '~', which
    // appears once even when all are set, as 0x0E00 shows. 0x2000, 0x4000 and 0x8000 add no
    // character.
    const Case cases[] = {
        {0x0000, ""},
        {0x8000, ""},
        {0x0400, "~"},
        {0x0200, "~"},
        {0x0800, "~"},
        {0x0E00, "~"},
        {0x0027, "!?+-"},
        {0x1FFF, "!?+$*-%=:~#"},
        {0xFFFF, "!?+$*-%=:~#"},
        {0x6000, ""},
        {0x1001, "!#"},
        {0x0140, "%:"},
        {0x0098, "$*="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.levels, enabledLevelsFor(c.bits)) << std::hex << c.bits;
}

// The list must be built anew by each openLog. If it were extended instead, the second open would
// show the eleven earlier characters besides "~".
TEST_F(LogTest, OpenLogRebuildsEnabledLevels)
{
    setLog("L:\\WG.LOG", 0x1FFF);
    openLog();
    EXPECT_EQ("!?+$*-%=:~#", out.enabledLevels);
    EXPECT_TRUE(out.logEnabled);
    ASSERT_NE(nullptr, out.theLog);
    out.closeLog();
    EXPECT_FALSE(out.logEnabled);
    EXPECT_EQ(nullptr, out.theLog);

    setLog("L:\\WG.LOG", 0x0400);
    openLog();
    EXPECT_EQ("~", out.enabledLevels);
    out.closeLog();

    // An empty list does not mean that nothing is logged: 0x8000 adds no character here, yet
    // logsLevel accepts every nonzero level tried with it further down.
    setLog("L:\\WG.LOG", 0x8000);
    openLog();
    EXPECT_EQ("", out.enabledLevels);
}

// TearDown calls closeLog whatever the test did, so the call has to accept both a log that was not
// opened and one already closed.
TEST_F(LogTest, CloseLogWithoutLogIsHarmless)
{
    out.closeLog();
    out.closeLog();
    EXPECT_FALSE(out.logEnabled);
    EXPECT_EQ(nullptr, out.theLog);
}

// ---------------------------------------------------------------------------
// LogFile
// ---------------------------------------------------------------------------

TEST_F(LogTest, LogFileWritesHeaderAndLineInTheMailersFormat)
{
    LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
    // The constructor adds the pending flag itself; the caller passes only the time and level
    // flags.
    EXPECT_EQ(LF_TIME | LF_LEVEL | LF_HEADER_PENDING, log.flags);
    EXPECT_FALSE(log.file.isOpen());
    EXPECT_STREQ("L:\\WG.LOG", log.path);
    EXPECT_STREQ(TAG, log.tag);
    EXPECT_FALSE(exists("WG.LOG")) << "creation must not touch the file";

    // The first line does all the delayed work: it opens the file, writes the header, clears the
    // pending flag and then writes the text.
    EXPECT_TRUE(log.writeLine("No files specified", '?').ok());
    EXPECT_TRUE(log.flags & LF_OPEN);
    EXPECT_FALSE(log.flags & LF_HEADER_PENDING);
    log.close();
    EXPECT_FALSE(log.file.isOpen());
    EXPECT_FALSE(log.flags & LF_OPEN);
    EXPECT_EQ(EXAMPLE_BLOCK, readLog());
}

// The header belongs to the LogFile object, not to each opening of the file. The inner scopes
// matter: the first object still has the file open after "three", and its destruction closes it
// before the second object appends.
TEST_F(LogTest, HeaderOncePerLogFileAndOneBlockPerObject)
{
    {
        LogFile first(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
        EXPECT_TRUE(first.writeLine("one", '+').ok());
        EXPECT_TRUE(first.writeLine("two", '-').ok());
        first.close();
        // A closed log opens again for a later line, without a new header.
        EXPECT_TRUE(first.writeLine("three", ' ').ok());
    }
    {
        LogFile second(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
        EXPECT_TRUE(second.writeLine("four", '!').ok());
    }
    EXPECT_EQ(HEADER_0503 + line('+', "one") + line('-', "two") + line(' ', "three") +
                  HEADER_0503 + line('!', "four"),
              readLog());
}

TEST_F(LogTest, AppendsToAnExistingLog)
{
    // Content from before the run, which would vanish if the log were opened with truncation.
    writeHostFile("WG.LOG", "older lines\r\n");
    LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
    EXPECT_TRUE(log.writeLine("No files specified", '?').ok());
    log.close();
    EXPECT_EQ(std::string("older lines\r\n") + EXAMPLE_BLOCK, readLog());
}

TEST_F(LogTest, HeaderShowsTheDateOfTheFirstLine)
{
    struct Case {
        LocalDateTime time;
        char separator;
        const char* block;
    };
    // The rows cover a year that shortens to "00", one from the last century, a leap day, and zero
    // padding of day and time. The '.' row shows that the separator changes the time only:
    // 23.59.59.
    const Case cases[] = {
        {at(2000, 1, 1, 0, 0, 0), ':',
         "\r\n----------  Sat 01 Jan 00, Ferrox 3.00 (OS/2)\r\n+ 00:00:00  x\r\n"},
        {at(1993, 6, 15, 8, 9, 10), ':',
         "\r\n----------  Tue 15 Jun 93, Ferrox 3.00 (OS/2)\r\n+ 08:09:10  x\r\n"},
        {at(2005, 12, 31, 23, 59, 59), '.',
         "\r\n----------  Sat 31 Dec 05, Ferrox 3.00 (OS/2)\r\n+ 23.59.59  x\r\n"},
        {at(2024, 2, 29, 13, 5, 9), ':',
         "\r\n----------  Thu 29 Feb 24, Ferrox 3.00 (OS/2)\r\n+ 13:05:09  x\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        fake.setClock(c.time);
        fake.setTimeSeparator(c.separator);
        // A file of its own for each case, so that readLog returns exactly one block to compare.
        std::string name = "case" + std::to_string(++n) + ".log";
        LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\" + name, TAG);
        EXPECT_TRUE(log.writeLine("x", '+').ok());
        log.close();
        EXPECT_EQ(c.block, readLog(name));
    }
}

// The writer's limit counts the text alone. With level, space, eight characters of time, two
// spaces and the line end, a full line takes 1 + 1 + 8 + 2 + 273 + 2 = 287 bytes.
TEST_F(LogTest, LineTextOf273CharactersFitsOneLine)
{
    const std::string text(273, 'a');
    LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
    EXPECT_TRUE(log.writeLine(text.c_str(), '-').ok());
    // A longer text given straight to the writer is cut, never overrun.
    const std::string longer = std::string(273, 'b') + "cdef";
    // Of these 277 characters the last four, "cdef", are dropped, and the line still ends in
    // "\r\n". Reporter avoids this loss by splitting long text before it reaches the writer.
    EXPECT_TRUE(log.writeLine(longer.c_str(), '-').ok());
    log.close();
    EXPECT_EQ(HEADER_0503 + line('-', text) + line('-', std::string(273, 'b')), readLog());
}

TEST_F(LogTest, TextIsWrittenUnchanged)
{
    LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
    // The writer takes text as data, not as a format, so percent signs and backslashes must come
    // through as they are.
    EXPECT_TRUE(log.writeLine("100% %s %d \\ done", '?').ok());
    // An empty text still makes a line, with level, time and the two spaces after it.
    EXPECT_TRUE(log.writeLine("", '?').ok());
    log.close();
    EXPECT_EQ(HEADER_0503 + line('?', "100% %s %d \\ done") + line('?', ""), readLog());
}

// The file is opened by the first line, not by the constructor, so neither close nor the
// destructor has anything to create here.
TEST_F(LogTest, LogFileThatGetsNoLineNeverTouchesTheFile)
{
    {
        LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
        log.close();
    }
    EXPECT_FALSE(exists("WG.LOG"));
}

TEST_F(LogTest, LinesAreSyncedOnceWhenTheLogCloses)
{
    // Each line is one write and no wait for the disk; the close syncs what
    // the lines wrote, once, and a log that got no line is never synced.
    const std::vector<std::string> texts = {"one", "two", "three"};
    {
        LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
        // Closing before any line must not count as a sync, which the check for zero syncs after
        // the loop confirms.
        log.close();
        for (const std::string& text : texts) {
            int writes = fake.calls(FaultCall::WRITE);
            EXPECT_TRUE(log.writeLine(text.c_str(), '+').ok());
            // The first line costs two writes because the header goes out as a write of its own;
            // the later ones cost one each.
            EXPECT_EQ(text == "one" ? 2 : 1, fake.calls(FaultCall::WRITE) - writes) << text;
        }
        EXPECT_EQ(0, fake.calls(FaultCall::SYNC));
        int closes = fake.calls(FaultCall::CLOSE);
        log.close();
        EXPECT_EQ(1, fake.calls(FaultCall::SYNC));
        EXPECT_EQ(closes + 1, fake.calls(FaultCall::CLOSE));
        // Nothing was written since the last close, so the sync count stays at 1.
        log.close();
        EXPECT_EQ(1, fake.calls(FaultCall::SYNC));
        // A sync that fails still closes the file, and loses no line.
        EXPECT_TRUE(log.writeLine("four", '-').ok());
        // The failed sync is still counted, which brings the total to 2, and the file must be
        // closed in spite of it.
        fake.failCall(FaultCall::SYNC, 1, EIO);
        log.close();
        EXPECT_FALSE(log.file.isOpen());
        EXPECT_EQ(2, fake.calls(FaultCall::SYNC));
        // A log that goes with a line still open syncs as it closes.
        EXPECT_TRUE(log.writeLine("five", ' ').ok());
    }
    // The third sync comes from the destructor at the end of the scope above, so this check has to
    // stand outside it.
    EXPECT_EQ(3, fake.calls(FaultCall::SYNC));
    EXPECT_EQ(HEADER_0503 + line('+', "one") + line('+', "two") + line('+', "three") +
                  line('-', "four") + line(' ', "five"),
              readLog());
}

// The folder LOGS does not exist yet, so the open fails. The text "lost" is not kept for later:
// once the folder is there, the file holds only the header and the second text.
TEST_F(LogTest, OpenFailureKeepsTheHeaderPendingAndIsRetried)
{
    LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\LOGS\\WG.LOG", TAG);
    EXPECT_FALSE(log.writeLine("lost", '?').ok());
    EXPECT_FALSE(log.file.isOpen());
    EXPECT_FALSE(log.flags & LF_OPEN);
    EXPECT_TRUE(log.flags & LF_HEADER_PENDING);

    // The same LogFile object has to recover, since each writeLine tries the open again while the
    // file is not open.
    std::filesystem::create_directory(host("LOGS"));
    EXPECT_TRUE(log.writeLine("No files specified", '?').ok());
    log.close();
    EXPECT_EQ(EXAMPLE_BLOCK, readLog("LOGS/WG.LOG"));
}

TEST_F(LogTest, FailedHeaderWriteStaysPending)
{
    LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
    // The first write is the header. When it fails, the line after it is not attempted, so the
    // final file shows no trace of "lost".
    fake.failCall(FaultCall::WRITE, 1, ENOSPC);
    EXPECT_FALSE(log.writeLine("lost", '?').ok());
    EXPECT_TRUE(log.flags & LF_HEADER_PENDING);
    EXPECT_TRUE(log.flags & LF_OPEN) << "the file stays open after a failed write";

    // Uses the file that stayed open, and writes the pending header before the text.
    EXPECT_TRUE(log.writeLine("No files specified", '?').ok());
    EXPECT_FALSE(log.flags & LF_HEADER_PENDING);
    log.close();
    EXPECT_EQ(EXAMPLE_BLOCK, readLog());
}

TEST_F(LogTest, ShortWritesReportFailure)
{
    LogFile log(fake, LF_TIME | LF_LEVEL, "L:\\WG.LOG", TAG);
    // Shortens the next write, which is the header, so half of it stays in the file and "first" is
    // not written.
    fake.shortWrite(1);
    EXPECT_FALSE(log.writeLine("first", '+').ok());
    EXPECT_TRUE(log.flags & LF_HEADER_PENDING) << "a short header is written again";

    EXPECT_TRUE(log.writeLine("second", '+').ok());
    EXPECT_FALSE(log.flags & LF_HEADER_PENDING);
    // The header went out whole before the line; a failed line leaves the
    // header done.
    fake.shortWrite(1);
    // The header is done by now, so the shortened write is the line itself. Its failure must not
    // bring the header back.
    EXPECT_FALSE(log.writeLine("third", '+').ok());
    EXPECT_FALSE(log.flags & LF_HEADER_PENDING);
    log.close();
    std::string text = readLog();
    // This block is searched for and not compared from the start, because the half header stands
    // before it. The sizes then account for the rest: 49 / 2 + 69 + 19 / 2, rounded down, is 24 +
    // 69 + 9 = 102 bytes.
    const std::string secondBlock = HEADER_0503 + line('+', "second");
    EXPECT_NE(std::string::npos, text.find(secondBlock)) << text;
    // Only half of the failed header and of the failed line reached the file.
    EXPECT_EQ(HEADER_0503.size() / 2 + secondBlock.size() + line('+', "third").size() / 2,
              text.size());
}

// ---------------------------------------------------------------------------
// report
// ---------------------------------------------------------------------------

TEST_F(LogTest, ReportPrintsTextWithExactlyTheLineEndsAndLogsOneLine)
{
    openLog();
    // The console gets one line end from done and one more for each blankLine, while the log gets
    // one line per round and no blank ones. A single openLog covers all three rounds, hence the
    // single header.
    for (int blankLines : {0, 1, 2}) {
        fake.clearConsole();
        out.done("Sending to %s (using %s)", "2:270/5", "2:270/17");
        for (int i = 0; i < blankLines; ++i)
            out.blankLine();
        EXPECT_EQ("Sending to 2:270/5 (using 2:270/17)" + std::string(1 + blankLines, '\n'),
                  fake.consoleText())
            << blankLines;
    }
    out.closeLog();
    const std::string logged = line('+', "Sending to 2:270/5 (using 2:270/17)");
    EXPECT_EQ(HEADER_0503 + logged + logged + logged, readLog());
}

TEST_F(LogTest, EachKindOfLineHasItsLevel)
{
    using Operation = void (Reporter::*)(const char*, ...);
    struct Case {
        Operation operation;
        char level;
    };
    // runEnds and warn share '!', so the log cannot tell them apart.
    const Case cases[] = {
        {&Reporter::runEnds, '!'}, {&Reporter::warn, '!'},  {&Reporter::skip, '?'},
        {&Reporter::done, '+'},    {&Reporter::detail, '-'}, {&Reporter::note, ' '},
    };
    // With 0x8000 the ' ' level of note is logged too; under 0x0027 that row would be missing from
    // the file.
    setLog("L:\\WG.LOG", 0x8000);
    openLog();
    std::string expected = HEADER_0503;
    for (const Case& c : cases) {
        (out.*c.operation)("%s %d", "line", c.level);
        expected += line(c.level, "line " + std::to_string(c.level));
    }
    // say and blankLine have no level. They add to the console text but nothing to the expected
    // log.
    out.say("%s", "console only");
    out.blankLine();
    out.closeLog();
    EXPECT_EQ(expected, readLog());
    EXPECT_EQ("line 33\nline 33\nline 63\nline 43\nline 45\nline 32\nconsole only\n\n",
              fake.consoleText());
}

TEST_F(LogTest, ReportLogsOnlyEnabledLevels)
{
    struct Case {
        uint16_t bits;
        char level;
        bool logged;
    };
    // Level 0 is refused even with 0x8000 or 0xFFFF. The ' ' level needs 0x8000: 0x1FFF, with
    // every character enabled, still leaves it out.
    const Case cases[] = {
        {0x0027, '!', true},  {0x0027, '?', true},  {0x0027, '+', true},
        {0x0027, '-', true},  {0x0027, ' ', false}, {0x0027, '$', false},
        {0x0027, 0, false},   {0x8000, ' ', true},  {0x8000, '!', true},
        {0x8000, '$', true},  {0x8000, 'Z', true},  {0x8000, 0, false},
        {0xFFFF, 0, false},   {0x1FFF, ' ', false}, {0x1FFF, '#', true},
        {0x0400, '~', true},  {0x0400, '!', false}, {0x0000, '!', false},
        {0x0000, ' ', false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row has its own log name, so that the existence of the file tells whether this row
        // alone logged something.
        std::string name = "level" + std::to_string(++n) + ".log";
        setLog("L:\\" + name, c.bits);
        openLog();
        fake.clearConsole();
        std::string what = "bits " + std::to_string(c.bits) + " level " +
                           std::to_string(static_cast<int>(c.level));
        // Checked for every row, including levels such as '$' and 'Z' that no Reporter operation
        // writes and that the rest of the loop skips.
        EXPECT_EQ(c.logged, logsLevel(c.bits, c.level)) << what;
        using Operation = void (Reporter::*)(const char*, ...);
        Operation operation = nullptr;
        switch (c.level) {
        case '!': operation = &Reporter::runEnds; break;
        case '?': operation = &Reporter::skip; break;
        case '+': operation = &Reporter::done; break;
        case '-': operation = &Reporter::detail; break;
        case ' ': operation = &Reporter::note; break;
        case 0: operation = &Reporter::say; break;
        default: break;
        }
        // The mailer's other levels have no kind of line of fx's own.
        if (operation == nullptr)
            continue;
        (out.*operation)("%s", "Rescan semaphores updated");
        out.closeLog();
        EXPECT_EQ("Rescan semaphores updated\n", fake.consoleText());
        // A refused line must not even create the file, since opening it is left to the first line
        // that is really written.
        if (c.logged)
            EXPECT_EQ(HEADER_0503 + line(c.level, "Rescan semaphores updated"), readLog(name))
                << what;
        else
            EXPECT_FALSE(exists(name)) << what << ": the log file was created";
    }
}

TEST_F(LogTest, NoLogSwitchStopsLoggingWhileTheLogStaysInPlace)
{
    openLog();
    out.done("%s", "before");
    // Only stops later lines from being logged. The LogFile stays in place, so closeLog can still
    // close the file that holds "before".
    out.disableLog();  // what /NL does
    out.done("%s", "after");
    EXPECT_NE(nullptr, out.theLog);
    EXPECT_EQ("before\nafter\n", fake.consoleText());
    out.closeLog();
    EXPECT_EQ(HEADER_0503 + line('+', "before"), readLog());
}

TEST_F(LogTest, ReportBeforeOpenLogReachesTheConsoleOnly)
{
    // All bits are set, so the levels cannot be what keeps these messages out of the log; the only
    // cause is that openLog was not called.
    setLog("L:\\WG.LOG", 0xFFFF);
    out.runEnds("Insufficient or missing data in SETUP.WG (%s)", "netmail path");
    out.runEnds("Program aborted");
    EXPECT_EQ("Insufficient or missing data in SETUP.WG (netmail path)\nProgram aborted\n",
              fake.consoleText());
    EXPECT_FALSE(exists("WG.LOG"));
}

TEST_F(LogTest, ReportStillPrintsWhenTheLogCannotBeOpened)
{
    // The folder is missing, so the log file cannot be opened. The console text must not depend on
    // that, and the folder must not be created.
    setLog("L:\\MISSING\\WG.LOG", 0xFFFF);
    openLog();
    out.skip("%s: Unable to process file", "jobs.txt");
    out.done("%s", "second");
    out.blankLine();
    EXPECT_EQ("jobs.txt: Unable to process file\nsecond\n\n", fake.consoleText());
    out.closeLog();
    EXPECT_FALSE(exists("MISSING"));
}

TEST_F(LogTest, PercentSignsInValuesStayUnchanged)
{
    openLog();
    // Values may hold format characters. Were the finished text used as a format a second time,
    // %s, %d and %n would read arguments that do not exist.
    const char* outside = "C:\\OUT\\100%_%s%d%n.ZIP";
    out.skip("%s", outside);
    // The doubled percent sign is part of an argument, not of the format, so both characters are
    // kept.
    out.done("Command-line: %s", "SEND /T50%%");
    out.closeLog();
    EXPECT_EQ(std::string(outside) + "\nCommand-line: SEND /T50%%\n", fake.consoleText());
    EXPECT_EQ(HEADER_0503 + line('?', outside) + line('+', "Command-line: SEND /T50%%"),
              readLog());
}

TEST_F(LogTest, LongTextIsCutForTheConsoleAndSplitOverLogLines)
{
    std::string text;
    // The repeating alphabet makes a cut or split at the wrong place visible, which a run of one
    // letter would hide apart from its length.
    for (int i = 0; i < 1000; ++i)
        text += static_cast<char>('A' + i % 26);
    openLog();
    out.skip("%s", text.c_str());
    out.closeLog();
    // Reporter keeps 383 characters for the console and the log alike. The log then splits them
    // into 273 + 110, and the second line repeats level and time.
    const std::string shown = text.substr(0, 383);
    EXPECT_EQ(shown + "\n", fake.consoleText());
    EXPECT_EQ(HEADER_0503 + line('?', shown.substr(0, 273)) + line('?', shown.substr(273)),
              readLog());
    EXPECT_EQ(110u, shown.substr(273).size());
}

// The edge of the split: 273 characters must not leave an empty second line, and 274 put the
// single "y" on a line of its own.
TEST_F(LogTest, TextOfExactly273CharactersIsOneLogLine)
{
    const std::string text(273, 'x');
    openLog();
    out.done("%s", text.c_str());
    out.done("%s", (text + "y").c_str());
    out.closeLog();
    EXPECT_EQ(HEADER_0503 + line('+', text) + line('+', text) + line('+', "y"), readLog());
}

TEST_F(LogTest, EveryOpenLogGivesItsOwnBlock)
{
    // The way a script runs its lines: open, report, close, again.
    for (const char* text : {"first line", "second line"}) {
        // Each openLog starts with a fresh pending header, so the two texts land in separate
        // blocks even though the same Reporter wrote both to one file.
        openLog();
        out.done("%s", text);
        out.closeLog();
    }
    // A line that logs nothing adds no header.
    openLog();
    out.say("%s", "console only");
    out.closeLog();
    EXPECT_EQ(HEADER_0503 + line('+', "first line") + HEADER_0503 + line('+', "second line"),
              readLog());
}
