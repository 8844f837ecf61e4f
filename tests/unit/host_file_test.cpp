// Host files as objects: a HostFile closes its file once, whichever way it
// goes, and the outbound's files leave no handle open on any path.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "msg/msg_header.h"
#include "outbound/busy_flag.h"
#include "outbound/flow_file.h"
#include "outbound/packet.h"
#include "outbound/packet_format.h"
#include "platform/host_files.h"
#include "support/host_fixtures.h"

namespace {

// The host's files, keeping the handles open now: a close of a handle not
// open is counted as a double close. Writes and closes can be made to fail.
class HandleKeepingFiles : public PosixHostFiles {
public:
    // A handle enters when an open succeeds and leaves when it is closed, so a number that the
    // system gives out again later is tracked as a new one.
    std::set<HostHandle> open;
    // Counts every call of close that arrives here, including those for a handle that is not open.
    int closes = 0;
    int badCloses = 0;
    bool failWrites = false;
    bool failCloses = false;

    // Only a successful call is recorded, since a failed one yields no handle that anybody would
    // have to close.
    int createExclusive(const std::string& path, HostHandle& file) override
    {
        int rc = PosixHostFiles::createExclusive(path, file);
        if (rc == 0)
            open.insert(file);
        return rc;
    }
    int openUpdate(const std::string& path, HostHandle& file) override
    {
        int rc = PosixHostFiles::openUpdate(path, file);
        if (rc == 0)
            open.insert(file);
        return rc;
    }
    int writeAt(HostHandle file, uint64_t offset, const void* data, size_t size) override
    {
        // A failing write never reaches the disk, so the file keeps the contents it had before.
        return failWrites ? EIO : PosixHostFiles::writeAt(file, offset, data, size);
    }
    int close(HostHandle file) override
    {
        ++closes;
        // The host is not asked to close such a handle: its number could by now belong to another
        // file.
        if (open.erase(file) == 0) {
            ++badCloses;
            return EBADF;
        }
        // The real close is made even when a failure is to be reported; otherwise the test itself
        // would leak the handle.
        int rc = PosixHostFiles::close(file);
        return failCloses ? EIO : rc;
    }
};

TEST(HostFileTest, ClosesItsFileOnceWhicheverWayItGoes)
{
    TempFolder dir("hostfile");
    HandleKeepingFiles files;
    {
        // The inner block ends a, b and c before the final counts, so that closes made by their
        // destructors are included.
        HostFile a;
        EXPECT_FALSE(a.isOpen());
        EXPECT_EQ(0, a.close());  // nothing held: nothing closed
        ASSERT_EQ(0, HostFile::createExclusive(files, dir / "a", a));
        EXPECT_TRUE(a.isOpen());
        EXPECT_EQ(0, a.writeAt(0, "abc", 3));
        // The move hands the open file to b and must leave a empty, or both destructors would
        // close the same handle.
        HostFile b(std::move(a));
        EXPECT_FALSE(a.isOpen());
        EXPECT_TRUE(b.isOpen());
        size_t got = 0;
        char bytes[4] = {};
        // Reading from offset 1 of "abc" finds two bytes where four were asked for. That is a
        // success, and the count tells how many arrived.
        EXPECT_EQ(0, b.readAt(1, bytes, sizeof bytes, got));
        EXPECT_EQ(std::string("bc"), std::string(bytes, got));
        EXPECT_EQ(0, b.truncate(1));
        EXPECT_EQ(0, b.sync());

        HostFile c;
        // The same file is opened a second time, so two handles are open until the assignment
        // below closes one.
        ASSERT_EQ(0, HostFile::openUpdate(files, dir / "a", c));
        c = std::move(b);  // the file c held goes
        EXPECT_EQ(1, files.closes);
        EXPECT_EQ(1u, files.open.size());
        // An assignment that closed its target before looking at the source would lose the file
        // here.
        c = std::move(c);  // itself: nothing changes
        EXPECT_TRUE(c.isOpen());

        files.failCloses = true;
        EXPECT_EQ(EIO, c.close());  // the close's own result
        EXPECT_FALSE(c.isOpen());
        // The failed close has already given up the handle, so this one finds nothing to do and
        // does not reach the host: the count stays at 2.
        EXPECT_EQ(0, c.close());
        files.failCloses = false;
        EXPECT_EQ(2, files.closes);
    }
    // The two closes are c's first file and the handle that began in a; the destructors have added
    // none.
    EXPECT_EQ(2, files.closes);
    EXPECT_EQ(0, files.badCloses);
    EXPECT_TRUE(files.open.empty());
}

TEST(HostFileTest, AFailedOpenHoldsNothing)
{
    TempFolder dir("hostfile");
    HandleKeepingFiles files;
    HostFile file;
    EXPECT_EQ(ENOENT, HostFile::openUpdate(files, dir / "missing", file));
    EXPECT_FALSE(file.isOpen());
    ASSERT_EQ(0, HostFile::createExclusive(files, dir / "a", file));
    HostFile other;
    // Creating refuses a file that already exists, and the failure must not disturb the handle
    // that the first object holds on it.
    EXPECT_EQ(EEXIST, HostFile::createExclusive(files, dir / "a", other));
    EXPECT_FALSE(other.isOpen());
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(0, file.close());
    EXPECT_EQ(0, files.badCloses);
    EXPECT_TRUE(files.open.empty());
}

// Every way the outbound's files end, whole or failed, leaves no handle open
// and closes none twice.
TEST(HostFileTest, TheOutboundsFilesLeaveNoHandleOpen)
{
    std::string header = packetHeader(NetAddress{2, 5020, 1, 0}, NetAddress{2, 5020, 2, 0},
                                      LocalDateTime{});
    std::string message = packedMessage(MsgHeader{}, "", "Text\r");
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so everything a case needs
        // comes in as an argument.
        void (*run)(HandleKeepingFiles& files, const std::string& dir, const std::string& header,
                    const std::string& message);
    };
    const Case cases[] = {
        {"packet made, added to, dropped unclosed",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
             ASSERT_TRUE(packet.ok());
             ASSERT_TRUE(packet->append(message).ok());
             ASSERT_TRUE(packet->append(message).ok());
             // The packet keeps one handle from one addition to the next. It is still alive here,
             // and its destructor has to close the file before the loop below checks.
             EXPECT_EQ(1u, files.open.size());
         }},
        {"packet reopened, closed, dropped",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             // The first round makes the packet, the second finds it on disk and adds to it.
             for (int round = 0; round < 2; ++round) {
                 Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
                 ASSERT_TRUE(packet.ok());
                 ASSERT_TRUE(packet->append(message).ok());
                 // The emptied original is destroyed as well at the end of the round and must not
                 // close the file again.
                 Result<PacketFile> moved(std::move(packet.value()));
                 EXPECT_TRUE(moved->close().ok());
                 EXPECT_TRUE(moved->close().ok());
             }
         }},
        {"packet whose first write fails",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
             ASSERT_TRUE(packet.ok());
             files.failWrites = true;
             EXPECT_TRUE(packet->append(message).is(EIO));
             // The handle must be gone while the packet object still exists, so the failed append
             // has to close it and not leave that to the destructor.
             EXPECT_TRUE(files.open.empty());
         }},
        {"packet whose addition fails",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
             ASSERT_TRUE(packet.ok());
             ASSERT_TRUE(packet->append(message).ok());
             files.failWrites = true;
             // Here the handle may stay open until the packet is dropped, so it is checked only
             // after the case has returned.
             EXPECT_TRUE(packet->append(message).is(EIO));
         }},
        {"packet not a packet",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string& header,
            const std::string&) {
             HostFile junk;
             ASSERT_EQ(0, HostFile::createExclusive(files, dir + "/a.out", junk));
             ASSERT_EQ(0, junk.writeAt(0, "junk", 4));
             ASSERT_EQ(0, junk.close());
             // No packet comes out of this call, so the call itself has to close what it opened to
             // look at the contents.
             EXPECT_TRUE(PacketFile::open(files, dir + "/a.out", header).status().is(
                 ST_INVALID_DATA));
         }},
        {"line file made, added to, dropped",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string&,
            const std::string&) {
             for (int round = 0; round < 2; ++round) {
                 Result<LineFile> lines = LineFile::open(files, dir + "/a.flo");
                 ASSERT_TRUE(lines.ok());
                 ASSERT_TRUE(lines->add("line " + std::to_string(round)).ok());
                 ASSERT_TRUE(lines->add("more " + std::to_string(round)).ok());
             }
         }},
        {"line file whose writes fail",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string&,
            const std::string&) {
             Result<LineFile> lines = LineFile::open(files, dir + "/a.flo");
             ASSERT_TRUE(lines.ok());
             // The file is made while writes still work, so the addition below fails on an
             // existing file and the close after it still succeeds.
             ASSERT_TRUE(lines->ensureExists().ok());
             files.failWrites = true;
             EXPECT_TRUE(lines->add("line").status().is(EIO));
             EXPECT_TRUE(lines->close().ok());
             Result<LineFile> fresh = LineFile::open(files, dir + "/b.flo");
             ASSERT_TRUE(fresh.ok());
             // This file does not exist yet, so the failure strikes its very first line, and no
             // handle may remain although the object is still alive.
             EXPECT_TRUE(fresh->add("line").status().is(EIO));
             EXPECT_TRUE(files.open.empty());
         }},
        {"busy flag whose write fails",
         [](HandleKeepingFiles& files, const std::string& dir, const std::string&,
            const std::string&) {
             files.failWrites = true;
             BusyNote note;
             EXPECT_TRUE(BusyFlag::take(files, dir + "/a.bsy", BusyRules{}, note).status().is(EIO));
             files.failWrites = false;
             // Taking the same flag again has to succeed, so the failed attempt must not leave a
             // file behind that counts as busy.
             Result<BusyFlag> flag = BusyFlag::take(files, dir + "/a.bsy", BusyRules{}, note);
             ASSERT_TRUE(flag.ok());
             // The flag is held at this point, yet without an open handle.
             EXPECT_TRUE(files.open.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder and its own files object, so neither leftover files nor a
        // switched-on write failure reaches the next one.
        TempFolder dir("hostfile");
        HandleKeepingFiles files;
        c.run(files, dir.path, header, message);
        // A failed ASSERT inside a case returns only from its lambda, so these checks still run,
        // after the case's local objects are destroyed.
        EXPECT_TRUE(files.open.empty());
        EXPECT_EQ(0, files.badCloses);
    }
}

}  // namespace
