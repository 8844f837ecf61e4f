// Tests of the files the platform hands out as objects: an open file closes
// itself once, a pending file drops itself unless published, their failures
// come back as results (short, interrupted, about the path), and each fault
// platform keeps its own note of an interrupt.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fault_platform.h"
#include "support/host_fixtures.h"

namespace {

// GoogleTest builds a new fixture for each test, so the folder, the call counts and the planned
// faults never carry over. SetUp points drive C at the temporary folder, which makes "C:\A.TXT"
// the host file A.TXT in it. Members are destroyed in reverse order, so the platform goes first
// and the folder last.
class FileObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { env.set("FERROX_DRIVE_C", root.path); }

    // Reads through the standard library and not through the platform under test, so it uses up no
    // planned fault and adds to no call count. A file that is missing reads as an empty string.
    std::string hostText(const std::string& name) const
    {
        std::ifstream in(root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts everything in the folder whatever its name, so a leftover temporary file is noticed
    // too.
    int entries() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root.path))
            ++n;
        return n;
    }

    TempFolder root{"files"};
    EnvGuard env;
    FaultPlatform os;
};

TEST_F(FileObjectsTest, AnOpenFileClosesItselfOnceWhereverItWasMoved)
{
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the platform opens the file.
    std::ofstream(root / "A.TXT") << "abc";
    // Counts are compared with this starting value, not with fixed numbers, so earlier calls do
    // not matter.
    int closes = os.calls(FaultCall::CLOSE);
    {
        Result<File> opened = os.openToRead("C:\\A.TXT");
        ASSERT_TRUE(opened.ok());
        // The open file passes through a move construction and a move assignment. Each object it
        // leaves must give up its claim; otherwise its destructor would close the handle a second
        // time.
        File moved = std::move(opened).value();
        File last;
        last = std::move(moved);
        EXPECT_FALSE(moved.isOpen());
        char text[8] = {};
        size_t got = 0;
        EXPECT_TRUE(last.read(text, sizeof text, got).ok());
        EXPECT_EQ("abc", std::string(text, got));
        EXPECT_EQ(closes, os.calls(FaultCall::CLOSE));
    }
    EXPECT_EQ(closes + 1, os.calls(FaultCall::CLOSE));

    // Closed by hand, the file is not closed again.
    Result<File> again = os.openToRead("C:\\A.TXT");
    ASSERT_TRUE(again.ok());
    // The second close succeeds without reaching the platform, and neither does the destructor
    // later on. That makes two closes in the whole test, one for each opened file.
    EXPECT_TRUE(again->close().ok());
    EXPECT_TRUE(again->close().ok());
    EXPECT_EQ(closes + 2, os.calls(FaultCall::CLOSE));
}

TEST_F(FileObjectsTest, APendingFileLeftUnpublishedLeavesNothing)
{
    int discards = os.calls(FaultCall::DISCARD_NEW);
    {
        // The inner block ends the life of the pending file, and its destructor does the dropping.
        Result<PendingFile> pending = os.beginNew("C:\\1.MSG");
        ASSERT_TRUE(pending.ok());
        EXPECT_TRUE(pending->write("half", 4).ok());
    }
    EXPECT_EQ(discards + 1, os.calls(FaultCall::DISCARD_NEW));
    EXPECT_EQ(0, entries());
}

TEST_F(FileObjectsTest, PublishGivesTheNameOnceAndATakenNameKeepsTheFilePending)
{
    std::ofstream(root / "1.MSG") << "theirs";
    int discards = os.calls(FaultCall::DISCARD_NEW);
    {
        Result<PendingFile> pending = os.beginNew("C:\\2.MSG");
        ASSERT_TRUE(pending.ok());
        EXPECT_TRUE(pending->write("mine", 4).ok());
        // A taken name must not be overwritten, and it is the one failure shown here that the
        // caller can recover from: the file stays open with its content and can be published under
        // another name.
        Status taken = pending->publish("C:\\1.MSG");
        EXPECT_TRUE(taken.is(EEXIST));
        EXPECT_TRUE(pending->isOpen());
        EXPECT_TRUE(pending->publish("C:\\2.MSG").ok());
        EXPECT_FALSE(pending->isOpen());
    }
    // Published, the file is never dropped.
    EXPECT_EQ(discards, os.calls(FaultCall::DISCARD_NEW));
    EXPECT_EQ("theirs", hostText("1.MSG"));
    EXPECT_EQ("mine", hostText("2.MSG"));
}

TEST_F(FileObjectsTest, FailuresComeBackAsResults)
{
    Result<File> missing = os.openToRead("C:\\MISSING.TXT");
    EXPECT_TRUE(missing.status().is(ENOENT));
    EXPECT_EQ("C:\\MISSING.TXT", missing.status().item());

    Result<File> log = os.openToAppend("C:\\X.LOG");
    ASSERT_TRUE(log.ok());
    // The short write puts two of the four bytes into the file, and the failed write after it adds
    // none, hence "ab" below. What was written is not taken back.
    os.shortWrite(1);
    EXPECT_TRUE(log->write("abcd", 4).is(ST_SHORT_WRITE));
    os.failCall(FaultCall::WRITE, 1, ENOSPC);
    EXPECT_TRUE(log->write("abcd", 4).is(ENOSPC));
    EXPECT_EQ("ab", hostText("X.LOG"));

    // A failed publish leaves the file gone, and no name made.
    Result<PendingFile> pending = os.beginNew("C:\\3.MSG");
    ASSERT_TRUE(pending.ok());
    // Unlike a taken name, an I/O error ends the pending file, so there is nothing left to retry
    // with.
    os.failCall(FaultCall::PUBLISH_NEW, 1, EIO);
    EXPECT_TRUE(pending->publish("C:\\3.MSG").is(EIO));
    EXPECT_FALSE(pending->isOpen());
    EXPECT_FALSE(std::filesystem::exists(root / "3.MSG"));
}

TEST_F(FileObjectsTest, AWaitThatAnInterruptEndedIsAnInterruptedResult)
{
    std::ofstream(root / "A.TXT") << "abc";
    Result<File> text = os.openToRead("C:\\A.TXT");
    ASSERT_TRUE(text.ok());
    char byte = 0;
    size_t got = 0;
    // EINTR without a noted interrupt is a failure like any other.
    os.failCall(FaultCall::READ, 1, EINTR);
    EXPECT_TRUE(text->read(&byte, 1, got).is(EINTR));
    // The note stays set until it is cleared, so this one call also turns the EINTR of the later
    // write and of the locked open into ST_INTERRUPTED.
    os.noteInterrupt(SIGTERM);
    os.failCall(FaultCall::READ, 1, EINTR);
    EXPECT_TRUE(text->read(&byte, 1, got).is(ST_INTERRUPTED));
    os.failCall(FaultCall::WRITE, 1, EINTR);
    Result<File> log = os.openToAppend("C:\\X.LOG");
    ASSERT_TRUE(log.ok());
    EXPECT_TRUE(log->write("x", 1).is(ST_INTERRUPTED));
    os.failCall(FaultCall::OPEN_LOCKED, 1, EINTR);
    EXPECT_TRUE(os.openLockedFile("C:\\STATE.DAT").status().is(ST_INTERRUPTED));
}

// The note belongs to the platform object and is not shared between instances, so tests cannot
// disturb each other through it. Signal 0 stands for no interrupt, and noting 0 clears the note.
TEST_F(FileObjectsTest, EachFaultPlatformKeepsItsOwnNoteOfAnInterrupt)
{
    FaultPlatform other;
    EXPECT_EQ(0, os.interruptSignal());
    os.noteInterrupt(SIGINT);
    EXPECT_EQ(SIGINT, os.interruptSignal());
    EXPECT_TRUE(os.interrupted());
    EXPECT_EQ(0, other.interruptSignal());
    EXPECT_FALSE(other.interrupted());
    os.noteInterrupt(0);
    EXPECT_FALSE(os.interrupted());
}

TEST_F(FileObjectsTest, AWholeSearchEndsItselfAndSaysHowItEnded)
{
    std::ofstream(root / "A.ZIP") << "a";
    std::ofstream(root / "B.ZIP") << "b";
    int closes = os.calls(FaultCall::FIND_CLOSE);
    // A search that runs to its end closes its handle once, however many entries it found.
    FoundEntries found = os.findAll("C:\\*.ZIP", PF_ATTR_READONLY | PF_ATTR_ARCHIVED);
    EXPECT_TRUE(found.end.ok());
    ASSERT_EQ(2u, found.entries.size());
    EXPECT_EQ(closes + 1, os.calls(FaultCall::FIND_CLOSE));

    // Nothing there, or no such folder: a search that found every entry.
    EXPECT_TRUE(os.findAll("C:\\*.TXT", PF_ATTR_ARCHIVED).end.ok());
    EXPECT_TRUE(os.findAll("C:\\NONE\\*.ZIP", PF_ATTR_ARCHIVED).end.ok());
    // A folder that cannot be read keeps what was found before.
    os.failCall(FaultCall::FIND_NEXT, 1, EIO);
    // The first entry comes from starting the search, and the failing FIND_NEXT was to bring the
    // second. So one entry is kept, and the end result carries the error with the search pattern
    // as its item.
    FoundEntries cut = os.findAll("C:\\*.ZIP", PF_ATTR_ARCHIVED);
    EXPECT_TRUE(cut.end.is(EIO));
    EXPECT_EQ("C:\\*.ZIP", cut.end.item());
    EXPECT_EQ(1u, cut.entries.size());
}

}  // namespace
