// Tests of how a command tells of a message it did not write: the words of
// each step that can fail, the margin of a failed write, and the count of
// messages not written, which an interrupt leaves alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "commands/outcome.h"
#include "config/config.h"
#include "msg/msg_file.h"
#include "msg/msg_text.h"
#include "platform/fault_platform.h"
#include "support/host_fixtures.h"

namespace {

// One RunContext serves the whole table, so each row checks two results of messageWriteFailed: the
// text it puts on the console and the step it adds to a running count. The rows mix errno values
// with the program's own ST_ codes, as both travel in the same Status.
TEST(MessageOutcomeTest, EachFailedStepIsToldOnceInItsWordsAndCounted)
{
    // A Status here carries the code, the path and the step, and in some rows a fourth argument
    // with a detail.
    struct Case {
        Status failure;
        const char* margin;
        // The whole console text, not a part of it: a repeated message, a lost newline or a stray
        // margin fails the row.
        const char* told;
    };
    // The step decides whether the margin is printed. Given four spaces, MSG_STEP_CREATE starts at
    // the path, while MSG_STEP_WRITE puts the spaces before it. The detail changes the words
    // within one step: OUT_STEP_BUSY with "777" names process 777, without a detail says only that
    // the flag is held, and with OUT_BUSY_FIFO tells of a FIFO instead.
    const Case cases[] = {
        {Status(EACCES, "C:\\N\\2.MSG", MSG_STEP_CREATE), "    ",
         "C:\\N\\2.MSG --> Permission denied\n"},
        {Status(ENOSPC, "C:\\N\\2.MSG", MSG_STEP_WRITE), "    ",
         "    C:\\N\\2.MSG --> No space left on device\n"},
        {Status(ST_SHORT_WRITE, "C:\\N\\2.MSG", MSG_STEP_WRITE), "",
         "C:\\N\\2.MSG --> Write incomplete\n"},
        {Status(ENOENT, "Q:\\T.TXT", MSG_STEP_TEXT_OPEN), "    ",
         "Q:\\T.TXT --> No such file or directory\n"
         "    Drive Q: has no host folder: set FERROX_DRIVE_Q\n"},
        {Status(ST_SAME_FILE, "C:\\N\\2.MSG", MSG_STEP_TEXT_SAME, "C:\\N\\2.MSG"), "    ",
         "C:\\N\\2.MSG: Unable to process file\n"
         "    It is the message being written: C:\\N\\2.MSG\n"},
        {Status(ENOMEM, "C:\\T.TXT", MSG_STEP_TEXT_MEMORY), "", "C:\\T.TXT: Insufficient memory\n"},
        {Status(EIO, "Q:\\T.TXT", MSG_STEP_TEXT_READ), "    ",
         "Q:\\T.TXT: Read error\n    Drive Q: has no host folder: set FERROX_DRIVE_Q\n"},
        {Status(ENOSPC, "C:\\N\\2.MSG", MSG_STEP_TEXT_WRITE), "    ",
         "C:\\N\\2.MSG: Unable to process file\n"},
        {Status(ST_INVALID_DATA, "", OUT_STEP_NO_DOMAIN), "    ",
         "no domain in binkd's configuration --> Invalid data\n"},
        {Status(ST_INVALID_DATA, "0:1/1.2", OUT_STEP_ZONE_ZERO), "    ",
         "0:1/1.2: zone 0 has no outbound folder --> Invalid data\n"},
        {Status(ST_INVALID_DATA, "4096:1/1", OUT_STEP_ZONE_TOO_HIGH), "    ",
         "4096:1/1: zone above 4095 outside the default zone --> Invalid data\n"},
        {Status(EBUSY, "/o/139c0002.bsy", OUT_STEP_BUSY, "777"), "",
         "/o/139c0002.bsy: Node busy: its busy flag is held by process 777; message not written\n"},
        {Status(EBUSY, "/o/139c0002.bsy", OUT_STEP_BUSY), "",
         "/o/139c0002.bsy: Node busy: its busy flag is held; message not written\n"},
        {Status(EBUSY, "/o/139c0002.bsy", OUT_STEP_BUSY, OUT_BUSY_FIFO), "  ",
         "  /o/139c0002.bsy: Node busy: its busy flag is a FIFO, not a file: remove it if no "
         "program of the node uses it; message not written\n"},
        {Status(EBUSY, "/o/139c0002.bsy", OUT_STEP_FLAG_LOST), "",
         "/o/139c0002.bsy: Node busy: another process took its busy flag over from this run; "
         "message not written\n"},
        {Status(ELOOP, "/o.003", OUT_STEP_LINKED_FOLDER), "",
         "/o.003: a symbolic link where the outbound has a folder: fx writes nothing through it; "
         "make it a folder; message not written\n"},
        {Status(ST_INVALID_DATA, "/o/139c0002.out", OUT_STEP_DAMAGED_PACKET, "message 1: cut short"),
         "", "/o/139c0002.out: a damaged packet (message 1: cut short): fx adds nothing to it; "
             "move it aside, and fx begins a new one; message not written\n"},
    };
    // Drive Q: has no mapping, so that the line under a text file's failure
    // is the same on every host.
    EnvGuard env;
    env.set("FERROX_DRIVE_Q", std::nullopt);
    FaultPlatform os;
    MailerConfig config;
    Reporter out(os);
    RunContext run{os, config, out, StartValues{}, RunCounters{}};
    uint32_t counted = 0;
    for (const Case& c : cases) {
        // Without this, the text of earlier rows would still be there and the exact comparison
        // would fail from the second row on.
        os.clearConsole();
        messageWriteFailed(run, c.failure, c.margin);
        EXPECT_EQ(c.told, os.consoleText()) << c.failure.step();
        // The expected count rises before the comparison, so the first row expects 1 and the last
        // 17. A row counted twice or not at all makes the later rows fail too; the first step
        // reported is the one to look at.
        EXPECT_EQ(++counted, run.counters.messagesFailed) << c.failure.step();
    }
}

// A stale flag taken over is said once, with why: the age binkd's
// kill-old-bsy gives, fx's own when binkd has none, or a dead holder's.
TEST(MessageOutcomeTest, AStaleFlagTakenOverIsSaidWithWhy)
{
    struct Case {
        StaleReason reason;
        // With 0 the notice leaves out "of process" altogether.
        long holder;
        // In seconds, told in larger units: 5400 becomes 1h30m. The two constants below are
        // expected to read as 12 hours and 5 minutes, so a change to either needs its text here
        // changed as well.
        int64_t after;
        // Chooses whether the age is told as the kill-old-bsy setting or as a plain length of
        // time.
        bool byKillOldBsy;
        const char* told;
    };
    const Case cases[] = {
        {StaleReason::TooOld, 555, 5400, true,
         "/o/139c0002.bsy: stale busy flag of process 555 taken over (untouched for over "
         "kill-old-bsy 1h30m)\n"},
        {StaleReason::TooOld, 0, BUSY_STALE_DEFAULT_SECONDS, false,
         "/o/139c0002.bsy: stale busy flag taken over (untouched for over 12 hours)\n"},
        {StaleReason::DeadProcess, 777, BUSY_DEAD_HOLDER_SECONDS, false,
         "/o/139c0002.bsy: stale busy flag of process 777 taken over (no such process, "
         "untouched for over 5 minutes)\n"},
    };
    FaultPlatform os;
    MailerConfig config;
    Reporter out(os);
    RunContext run{os, config, out, StartValues{}, RunCounters{}};
    for (const Case& c : cases) {
        os.clearConsole();
        // Made anew for each row, so that no note of the row before is carried over.
        Placed placed;
        placed.file = "/o/139c0002.dlo";
        placed.notes.takenOver = c.reason;
        placed.notes.staleHolder = c.holder;
        placed.notes.staleAfter = c.after;
        placed.notes.byKillOldBsy = c.byKillOldBsy;
        placed.notes.flagPath = "/o/139c0002.bsy";
        // placedText returns the line about the placed file and, on the way, writes the stale flag
        // notice to the console. The call must therefore come before the console is checked, and
        // the returned text must not hold the notice.
        EXPECT_EQ("Created -> /o/139c0002.dlo", placedText(run, placed, "Created"));
        EXPECT_EQ(c.told, os.consoleText());
    }
}

TEST(MessageOutcomeTest, AnInterruptIsNeitherToldNorCounted)
{
    FaultPlatform os;
    MailerConfig config;
    Reporter out(os);
    RunContext run{os, config, out, StartValues{}, RunCounters{}};
    // The margin is not empty, so even a margin printed alone would fail the next check.
    messageWriteFailed(run, Status(ST_INTERRUPTED), "    ");
    EXPECT_EQ("", os.consoleText());
    EXPECT_EQ(0u, run.counters.messagesFailed);
    // The text comes ready made, margin included, and gains only a newline. The same run is used
    // again, so the count going from 0 to 1 shows that a message refused after an interrupt is
    // still counted.
    messageNotWritten(run, "    C:\\OUT\\A B.ZIP: Name not allowed in a file attach");
    EXPECT_EQ("    C:\\OUT\\A B.ZIP: Name not allowed in a file attach\n", os.consoleText());
    EXPECT_EQ(1u, run.counters.messagesFailed);
}

}  // namespace
