// Tests of how the run flow tells what a command line came to: the echo
// first, then the problems in the order found, with /NL turning the log off
// where it stood among the switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/line_problems.h"
#include "cmdline/parser.h"
#include "config/config.h"
#include "platform/fault_platform.h"
#include "run/line_report.h"

namespace {

TEST(LineReportTest, NoLogStandsWhereItWasGivenAmongTheNotes)
{
    FaultPlatform os;
    MailerConfig config;
    Reporter out(os);
    RunContext run{os, config, out, StartValues{}, RunCounters{}};
    ParsedLine line = parseCommandLine(run, {"POLL", "/X1", "/NL", "/Y2", "/R2:280/5"});
    ASSERT_EQ(ParseOutcome::Accepted, line.outcome);
    ASSERT_EQ(2u, line.problems.size());
    EXPECT_EQ(LINE_UNKNOWN_SWITCH, line.problems[0].step());
    EXPECT_EQ("/X1", line.problems[0].item());
    EXPECT_EQ(1u, line.problemsBeforeNoLog);
    // The parse itself tells nothing.
    EXPECT_EQ("", os.consoleText());

    ParsedLine plain = parseCommandLine(run, {"POLL", "/R2:280/5"});
    EXPECT_TRUE(plain.problems.empty());
    EXPECT_EQ(SIZE_MAX, plain.problemsBeforeNoLog);
}

TEST(LineReportTest, TheEchoComesFirstAndEachProblemOnce)
{
    FaultPlatform os;
    MailerConfig config;
    Reporter out(os);
    RunContext run{os, config, out, StartValues{}, RunCounters{}};
    ParsedLine line = parseCommandLine(run, {"SEND", "/Q", "/R2:280/5"});
    ASSERT_EQ(ParseOutcome::Rejected, line.outcome);
    reportParsedLine(run, line);
    EXPECT_EQ("Command-line: SEND /Q /R2:280/5\n\n"
              "Unknown switch \"/Q\" ignored\n"
              "No files specified\n",
              os.consoleText());

    // A line that asks for a screen has no echo and nothing to tell.
    os.clearConsole();
    reportParsedLine(run, parseCommandLine(run, {"MSGBITS"}));
    EXPECT_EQ("", os.consoleText());
}

}  // namespace
