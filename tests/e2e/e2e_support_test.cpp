// Tests of the end-to-end support itself: the environment, the clock and
// the results that every end-to-end test relies on.
#include "e2e/e2e_support.h"

#include <cstdlib>
#include <string>

namespace {

class E2eSupport : public FxTest {};

TEST_F(E2eSupport, RunsProgramsInACleanEnvironment)
{
    // Sanitizer settings are handed on on purpose; they are left out here.
    RunResult run = runTool("/bin/sh", {"-c", "pwd; env | grep -v '_OPTIONS=' | sort"},
                            {{"WGOPT", "intl"}}, {"LC_ALL"},
                            "WG/NETMAIL");
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::string expected = hostPath("WG/NETMAIL") + "\n";
    expected += "FERROX_BINKD_ETC=" + hostPath("etc-binkd") + "\n";
    expected += "FERROX_DRIVE_C=" + root + "\n";
    expected += "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + "\n";
    expected += "PWD=" + hostPath("WG/NETMAIL") + "\n";  // set by the shell itself
    expected += "TZ=UTC\nWGOPT=intl\nWHARFGATE=C:\\WG\n";
    EXPECT_EQ(expected, run.out);
}

TEST_F(E2eSupport, FreezesTheClock)
{
    fakeTime = "2024-03-05 14:03:27";
    // A second's sleep would move a running clock on to :28.
    RunResult run = runTool("/bin/sh", {"-c", "date '+%F %T %Z'; sleep 1; date '+%F %T'"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("2024-03-05 14:03:27 UTC\n2024-03-05 14:03:27\n", run.out);
}

TEST_F(E2eSupport, SeparatesOutputAndErrorAndGivesTheExitCode)
{
    RunResult run = runTool("/bin/sh", {"-c", "echo out; echo err >&2; read x || echo eof; exit 7"});
    EXPECT_EQ(7, run.exitCode);
    EXPECT_EQ("out\neof\n", run.out);
    EXPECT_EQ("err\n", run.err);
}

}  // namespace
