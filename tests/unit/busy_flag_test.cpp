// Busy flags between processes that meet at the same moment: each process
// is a host of its own here (its own ID, the same folder), and the fault
// wrapper holds one of them between what it saw of a flag and its step while
// another runs. Whatever the interleaving, one holder at most, and a holder
// removes only the flag it made.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "outbound/busy_flag.h"
#include "support/fault_host_files.h"
#include "support/host_fixtures.h"
#include "support/outbound_fixtures.h"

namespace {

// One process of the race: its ID, the processes alive as it sees them, a
// steady clock and waits that only count, and a file system that can or
// cannot exchange two names.
class Taker : public FaultHostFiles {
public:
    explicit Taker(long self, bool exchanges = true) : self(self), exchanges(exchanges) {}
    long self;
    bool exchanges;
    std::set<long> alive;
    unsigned slept = 0;
    int64_t steady = 0;

    long processId() override { return self; }
    bool processAlive(long pid) override { return alive.count(pid) != 0; }
    int64_t steadyMillis() override { return steady; }
    int hostExchange(const std::string& a, const std::string& b) override
    {
        return exchanges ? FaultHostFiles::hostExchange(a, b) : EINVAL;
    }
    bool sleepMillis(unsigned millis) override
    {
        slept += millis;
        return true;
    }
};

// Sets the times of `path` to `age` seconds ago.
void makeOld(const std::string& path, int64_t age)
{
    struct timespec times[2];
    times[0].tv_sec = ::time(nullptr) - age;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

BusyRules briefWait()
{
    BusyRules rules;
    rules.waitMillis = 500;
    rules.pollMillis = 100;
    return rules;
}

// Two processes meet a flag whose process is gone, and one is held while the
// other runs: after its judgement and before it takes the step (the other
// takes the flag over meanwhile), or in the middle of its step (the other
// must wait for it). Either way exactly one holds the node and the other
// finds it busy; the same where the file system cannot exchange two names
// and the stale flag is moved aside first.
TEST(BusyFlagRace, TwoTakersOfOneStaleFlagMakeOneHolder)
{
    for (bool exchanges : {true, false}) {
        for (bool inTheStep : {false, true}) {
            SCOPED_TRACE(std::string(exchanges ? "exchange" : "move aside") +
                         (inTheStep ? ", held in the step" : ", held before the step"));
            TempFolder dir("race");
            const std::string path = dir / "139c0002.bsy";
            writeBytes(path, "777\n");
            makeOld(path, 3600);
            Taker first(1001, exchanges);
            Taker second(1002, exchanges);

            std::optional<Result<BusyFlag>> firstTake;
            BusyNote firstNote;
            // The step begins with the lock on the flag's folder, and its
            // move is a change of the flag's name.
            second.beforeChanging(inTheStep ? path : dir.path, [&] {
                firstTake.emplace(BusyFlag::take(first, path, briefWait(), firstNote));
            });
            BusyNote secondNote;
            Result<BusyFlag> secondTake = BusyFlag::take(second, path, briefWait(), secondNote);

            ASSERT_TRUE(firstTake.has_value()) << "the second taker never got to its step";
            ASSERT_NE(firstTake->ok(), secondTake.ok())
                << (secondTake.ok() ? "two processes hold the node" : "nobody holds the node");
            Result<BusyFlag>& winner = secondTake.ok() ? secondTake : *firstTake;
            const Result<BusyFlag>& loser = secondTake.ok() ? *firstTake : secondTake;
            const BusyNote& won = secondTake.ok() ? secondNote : firstNote;
            const BusyNote& lost = secondTake.ok() ? firstNote : secondNote;
            const long winnerId = secondTake.ok() ? 1002 : 1001;
            EXPECT_EQ(StaleReason::DeadProcess, won.takenOver);
            EXPECT_EQ(777, won.staleHolder);
            EXPECT_EQ(EBUSY, loser.code());
            EXPECT_EQ(StaleReason::None, lost.takenOver);
            EXPECT_EQ(std::to_string(winnerId) + "\n", readBytes(path));
            ASSERT_TRUE(winner->release().ok());
            EXPECT_FALSE(std::filesystem::exists(path));
            // Nothing of either is left beside the flag.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path));
        }
    }
}

// A flag judged stale by its age whose holder touches it before the taker's
// step is alive after all, and stays its holder's.
TEST(BusyFlagRace, AFlagTouchedBeforeTheStepIsNotTakenOver)
{
    TempFolder dir("touched");
    const std::string path = dir / "139c0002.bsy";
    writeBytes(path, "555\n");
    makeOld(path, 7200);
    Taker taker(1001);
    taker.alive.insert(555);
    BusyRules rules = briefWait();
    rules.killOldBsy = 3600;
    taker.beforeChanging(path, [&] { makeOld(path, 0); });
    BusyNote note;
    Result<BusyFlag> taken = BusyFlag::take(taker, path, rules, note);
    ASSERT_FALSE(taken.ok()) << "a flag its holder keeps fresh was taken over";
    EXPECT_EQ(EBUSY, taken.code());
    EXPECT_EQ(555, note.holder);
    EXPECT_EQ("555\n", readBytes(path));
    EXPECT_EQ(std::vector<std::string>{"139c0002.bsy"},
              std::vector<std::string>{std::filesystem::directory_iterator(dir.path)->path()
                                           .filename()
                                           .string()});
}

// A holder whose flag was replaced behind its back (taken over by another
// process) leaves the other's flag alone when it lets go.
TEST(BusyFlagRace, AHolderRemovesOnlyItsOwnFlag)
{
    TempFolder dir("own");
    const std::string path = dir / "139c0002.bsy";
    Taker holder(1001);
    BusyNote note;
    Result<BusyFlag> flag = BusyFlag::take(holder, path, briefWait(), note);
    ASSERT_TRUE(flag.ok());
    ASSERT_EQ(0, ::unlink(path.c_str()));
    writeBytes(path, "1002\n");
    EXPECT_TRUE(flag->release().ok());
    EXPECT_EQ("1002\n", readBytes(path));

    // The same when the holder's flag goes with the object.
    std::filesystem::remove(path);
    {
        Result<BusyFlag> again = BusyFlag::take(holder, path, briefWait(), note);
        ASSERT_TRUE(again.ok());
        ASSERT_EQ(0, ::unlink(path.c_str()));
        writeBytes(path, "1003\n");
    }
    EXPECT_EQ("1003\n", readBytes(path));
}

// A flag whose bytes cannot be read (another user's, unreadable) holds no ID
// that fx can see: it is judged by its age alone.
TEST(BusyFlagRace, AnUnreadableFlagIsJudgedByItsAgeAlone)
{
    class Unreadable : public Taker {
    public:
        using Taker::Taker;
        int hostLook(const std::string& path, size_t headBytes, HostLook& look) override
        {
            int rc = Taker::hostLook(path, headBytes, look);
            if (rc == 0 && look.kind == HostKind::Regular && headBytes > 0) {
                look.head.clear();
                look.headCode = EACCES;
            }
            return rc;
        }
    };
    for (int64_t age : {60, 7200}) {
        TempFolder dir("unreadable");
        const std::string path = dir / "139c0002.bsy";
        writeBytes(path, "777\n");  // a process that is gone, if one could read it
        makeOld(path, age);
        Unreadable taker(1001);
        BusyRules rules = briefWait();
        rules.killOldBsy = 3600;
        BusyNote note;
        Result<BusyFlag> flag = BusyFlag::take(taker, path, rules, note);
        EXPECT_EQ(age > 3600, flag.ok()) << age;
        EXPECT_EQ(0, note.holder) << age;
        EXPECT_EQ(age > 3600 ? StaleReason::TooOld : StaleReason::None, note.takenOver) << age;
    }
}

// The holder touches its flag while it works, four times within a short
// kill-old-bsy; one that finds another process's flag in its place has lost
// the node, stops, and leaves that flag alone.
TEST(BusyFlagRace, AHolderTouchesItsFlagAndNoticesWhenItIsTaken)
{
    TempFolder dir("fresh");
    const std::string path = dir / "139c0002.bsy";
    Taker holder(1001);
    BusyRules rules = briefWait();
    rules.killOldBsy = 2;
    BusyNote note;
    Result<BusyFlag> flag = BusyFlag::take(holder, path, rules, note);
    ASSERT_TRUE(flag.ok());
    makeOld(path, 60);
    holder.steady += 499;
    ASSERT_TRUE(flag->keepFresh().ok());
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_LE(st.st_mtime, ::time(nullptr) - 59) << "touched before its time";
    holder.steady += 1;
    ASSERT_TRUE(flag->keepFresh().ok());
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_GE(st.st_mtime, ::time(nullptr) - 1) << "not touched when due";

    ASSERT_EQ(0, ::unlink(path.c_str()));
    writeBytes(path, "1002\n");
    holder.steady += 500;
    Status lost = flag->keepFresh();
    EXPECT_EQ(EBUSY, lost.code());
    EXPECT_EQ(path, lost.item());
    EXPECT_TRUE(flag->release().ok());
    EXPECT_EQ("1002\n", readBytes(path));
}

}  // namespace
