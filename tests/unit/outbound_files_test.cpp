// The outbound's files as objects: an open file closes once, whichever way it
// goes; a pending file appears under its name only when published and leaves
// nothing when dropped; and the outbound's files leave no handle open on any
// path.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "msg/msg_header.h"
#include "outbound/busy_flag.h"
#include "outbound/line_file.h"
#include "outbound/packet.h"
#include "outbound/packet_format.h"
#include "platform/outbound_files.h"
#include "support/fault_host_files.h"
#include "support/host_fixtures.h"
#include "support/outbound_fixtures.h"

namespace {

// Drives open files, pending files, packets, line files and a busy flag over a file layer that
// works on a real temporary folder, counts calls and open handles, and fails chosen calls. A
// handle passes on by move, and publishing a pending file hands its handle to an ordinary open
// file. The layer is declared before the objects that use it and so outlives them. Where
// destructors are under test, the objects sit in an inner scope or a case function, and the counts
// are read once they are gone.
TEST(OutboundFileTest, ClosesItsFileOnceWhicheverWayItGoes)
{
    TempFolder dir("hostfile");
    FaultHostFiles files;
    {
        OutboundFile none;
        EXPECT_FALSE(none.isOpen());
        EXPECT_TRUE(none.close().ok());  // nothing held: nothing closed
        Result<OutboundFile> a = files.createExclusive(dir / "a");
        ASSERT_TRUE(a.ok());
        EXPECT_TRUE(a->isOpen());
        EXPECT_EQ(dir / "a", a->path());
        EXPECT_TRUE(a->writeAt(0, "abc", 3).ok());
        // The path and handle go to b, and a is left empty, so a's destructor has nothing to
        // close. The read below through b finds what was written through a.
        OutboundFile b(std::move(*a));
        EXPECT_FALSE(a->isOpen());
        EXPECT_TRUE(b.isOpen());
        char bytes[4] = {};
        // Three bytes are in the file and four are asked for from offset 1: the read gives the two
        // that are left, and a short read is no error.
        Result<size_t> got = b.readAt(1, bytes, sizeof bytes);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(std::string("bc"), std::string(bytes, *got));
        EXPECT_TRUE(b.truncate(1).ok());
        EXPECT_TRUE(b.sync().ok());

        // A second handle on the same file, so that the assignment below has one to close and one
        // to take over.
        Result<OutboundFile> c = files.openUpdate(dir / "a");
        ASSERT_TRUE(c.ok());
        *c = std::move(b);  // the file c held goes
        // One close, for the handle c had opened itself. The one still open came from a by way of
        // b.
        EXPECT_EQ(1, files.calls(HostCall::CLOSE));
        EXPECT_EQ(1u, files.openHandles());
        *c = std::move(*c);  // itself: nothing changes
        EXPECT_TRUE(c->isOpen());

        // The count of a fault starts where it is set: one close has already happened, and 1 means
        // the next one.
        files.failCall(HostCall::CLOSE, 1, EIO);
        Status closed = c->close();  // the close's own result
        EXPECT_TRUE(closed.is(EIO));
        EXPECT_EQ(dir / "a", closed.item());
        // A failed close still gives the handle up. The close after it succeeds without reaching
        // the layer, so the count stays at 2.
        EXPECT_FALSE(c->isOpen());
        EXPECT_TRUE(c->close().ok());
        EXPECT_EQ(2, files.calls(HostCall::CLOSE));
    }
    // Read after the destructors of all four objects: two handles were opened and two closes made,
    // the failed one included.
    EXPECT_EQ(2, files.calls(HostCall::CLOSE));
    EXPECT_EQ(0, files.badCloses());
    EXPECT_EQ(0u, files.openHandles());
}

TEST(OutboundFileTest, AFailedOpenHoldsNothingAndNamesItsPath)
{
    TempFolder dir("hostfile");
    FaultHostFiles files;
    // Opening for update does not create the file, so a missing one is an error that carries its
    // path.
    Result<OutboundFile> missing = files.openUpdate(dir / "missing");
    EXPECT_EQ(ENOENT, missing.code());
    EXPECT_EQ(dir / "missing", missing.status().item());
    Result<OutboundFile> file = files.createExclusive(dir / "a");
    ASSERT_TRUE(file.ok());
    // The first handle is still open here. The refused second creation must neither disturb it nor
    // add a handle of its own.
    Result<OutboundFile> other = files.createExclusive(dir / "a");
    EXPECT_EQ(EEXIST, other.code());
    EXPECT_TRUE(file->close().ok());
    EXPECT_EQ(0, files.badCloses());
    EXPECT_EQ(0u, files.openHandles());
}

TEST(PendingOutboundFileTest, AppearsWhenPublishedAndLeavesNothingWhenDropped)
{
    TempFolder dir("pending");
    FaultHostFiles files;
    const std::string path = dir / "a.out";
    {
        Result<PendingOutboundFile> pending = files.beginNew(path);
        ASSERT_TRUE(pending.ok());
        EXPECT_EQ(path + ".new", pending->path());
        ASSERT_TRUE(pending->writeAt(0, "whole", 5).ok());
        // Until it is published, the content stands under the pending name alone, so nobody finds
        // half a file under the real one.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));  // dropped unpublished

    // A pending name left by a run cut short is replaced.
    writeBytes(path + ".new", "left over");
    Result<PendingOutboundFile> pending = files.beginNew(path);
    ASSERT_TRUE(pending.ok());
    ASSERT_TRUE(pending->writeAt(0, "whole", 5).ok());
    Result<OutboundFile> published = pending->publish();
    ASSERT_TRUE(published.ok());
    EXPECT_EQ(path, published->path());
    EXPECT_FALSE(pending->isOpen());
    // Offset 5 is just past "whole", so the same handle goes on writing after the rename and the
    // file ends as "whole!".
    EXPECT_TRUE(published->writeAt(5, "!", 1).ok());  // handed on open
    EXPECT_TRUE(published->close().ok());
    EXPECT_EQ("whole!", readBytes(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // A name that is taken is not overwritten, and the pending file goes.
    Result<PendingOutboundFile> again = files.beginNew(path);
    ASSERT_TRUE(again.ok());
    Result<OutboundFile> taken = again->publish();
    EXPECT_EQ(EEXIST, taken.code());
    // A taken name is reported by the final path, while other failures of publishing carry the
    // pending one, so a caller can tell which file is meant.
    EXPECT_EQ(path, taken.status().item());
    EXPECT_EQ("whole!", readBytes(path));
    // The pending object is still in scope, so it is the failed publish that removed the file, not
    // the destructor.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // Any other failure is about the pending name, and leaves nothing.
    Result<PendingOutboundFile> refused = files.beginNew(dir / "b.out");
    ASSERT_TRUE(refused.ok());
    files.failCall(HostCall::RENAME_NEW, 1, EIO);
    Result<OutboundFile> failed = refused->publish();
    EXPECT_EQ(EIO, failed.code());
    EXPECT_EQ(dir / "b.out.new", failed.status().item());
    // Listing the whole folder shows that neither b.out nor b.out.new was left, again before the
    // refused object is destroyed.
    EXPECT_EQ(std::vector<std::string>{"a.out"}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            names.push_back(entry.path().filename().string());
        return names;
    }());
    EXPECT_EQ(0, files.badCloses());
    EXPECT_EQ(0u, files.openHandles());
}

// Every way the outbound's files end, whole or failed, leaves no handle open
// and closes none twice.
TEST(OutboundFileTest, TheOutboundsFilesLeaveNoHandleOpen)
{
    std::string header = packetHeader(NetAddress{2, 5020, 1, 0}, NetAddress{2, 5020, 2, 0},
                                      LocalDateTime{});
    std::string message = packedMessage(MsgHeader{}, "", "Text\r");
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so each case gets its
        // inputs as parameters. A failed ASSERT leaves just that lambda, and the loop still checks
        // the handles.
        void (*run)(FaultHostFiles& files, const std::string& dir, const std::string& header,
                    const std::string& message);
    };
    const Case cases[] = {
        {"packet made, added to, dropped unclosed",
         [](FaultHostFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
             ASSERT_TRUE(packet.ok());
             ASSERT_TRUE(packet->append(message).ok());
             ASSERT_TRUE(packet->append(message).ok());
             // The packet keeps one handle from one addition to the next. This case never closes
             // it, which leaves that to the destructor.
             EXPECT_EQ(1u, files.openHandles());
         }},
        {"packet reopened, closed, dropped",
         [](FaultHostFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             // The first round makes the packet and the second opens the one already there, so
             // both ways in are covered.
             for (int round = 0; round < 2; ++round) {
                 Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
                 ASSERT_TRUE(packet.ok());
                 ASSERT_TRUE(packet->append(message).ok());
                 // Moved before closing: the emptied packet is destroyed too and must not close
                 // the handle again. The second close below must do no harm either.
                 Result<PacketFile> moved(std::move(packet.value()));
                 EXPECT_TRUE(moved->close().ok());
                 EXPECT_TRUE(moved->close().ok());
             }
         }},
        {"packet whose first write fails",
         [](FaultHostFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
             ASSERT_TRUE(packet.ok());
             // Set after the open, so that the fault meets the first addition. It goes on failing
             // later writes, so any made while cleaning up would fail as well.
             files.failFrom(HostCall::WRITE_AT, 1, EIO);
             EXPECT_TRUE(packet->append(message).is(EIO));
             // The packet is still in scope, so the failed addition itself let the handle go.
             EXPECT_EQ(0u, files.openHandles());
         }},
        {"packet whose addition fails",
         [](FaultHostFiles& files, const std::string& dir, const std::string& header,
            const std::string& message) {
             Result<PacketFile> packet = PacketFile::open(files, dir + "/a.out", header);
             ASSERT_TRUE(packet.ok());
             ASSERT_TRUE(packet->append(message).ok());
             // One message is already in the file here, so the failure comes in a packet with
             // content worth keeping, not in a new one.
             files.failFrom(HostCall::WRITE_AT, 1, EIO);
             EXPECT_TRUE(packet->append(message).is(EIO));
         }},
        {"packet not a packet",
         [](FaultHostFiles& files, const std::string& dir, const std::string& header,
            const std::string&) {
             // The file exists but holds no packet, so the open has to fail and give back whatever
             // it took on the way.
             writeBytes(dir + "/a.out", "junk");
             EXPECT_TRUE(PacketFile::open(files, dir + "/a.out", header).status().is(
                 ST_INVALID_DATA));
         }},
        {"line file made, added to, dropped",
         [](FaultHostFiles& files, const std::string& dir, const std::string&,
            const std::string&) {
             for (int round = 0; round < 2; ++round) {
                 Result<LineFile> lines = LineFile::open(files, dir + "/a.flo");
                 ASSERT_TRUE(lines.ok());
                 ASSERT_TRUE(lines->add("line " + std::to_string(round)).ok());
                 ASSERT_TRUE(lines->add("more " + std::to_string(round)).ok());
             }
         }},
        {"line file whose writes fail",
         [](FaultHostFiles& files, const std::string& dir, const std::string&,
            const std::string&) {
             Result<LineFile> lines = LineFile::open(files, dir + "/a.flo");
             ASSERT_TRUE(lines.ok());
             // Makes the file before the fault is set, so the failing addition meets an existing
             // file. The b.flo below meets the same fault as a new one.
             ASSERT_TRUE(lines->ensureExists().ok());
             files.failFrom(HostCall::WRITE_AT, 1, EIO);
             EXPECT_TRUE(lines->add("line").status().is(EIO));
             EXPECT_TRUE(lines->close().ok());
             Result<LineFile> fresh = LineFile::open(files, dir + "/b.flo");
             ASSERT_TRUE(fresh.ok());
             EXPECT_TRUE(fresh->add("line").status().is(EIO));
             // The first line file was closed above, so a handle counted here could only be the
             // one of the failed b.flo.
             EXPECT_EQ(0u, files.openHandles());
         }},
        {"busy flag whose write fails",
         [](FaultHostFiles& files, const std::string& dir, const std::string&,
            const std::string&) {
             // Fails a single write, unlike the lasting faults above: the second take of the same
             // flag has to succeed, so the failed one must not leave a flag that blocks it.
             files.failCall(HostCall::WRITE_AT, 1, EIO);
             BusyNote note;
             EXPECT_TRUE(BusyFlag::take(files, dir + "/a.bsy", BusyRules{}, note).status().is(EIO));
             Result<BusyFlag> flag = BusyFlag::take(files, dir + "/a.bsy", BusyRules{}, note);
             ASSERT_TRUE(flag.ok());
             // Held open while held, so that it is touched as itself.
             EXPECT_EQ(1u, files.openHandles());
             ASSERT_TRUE(flag->release().ok());
             EXPECT_EQ(0u, files.openHandles());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and layer for each case, so that no file, fault or count carries over to
        // the next.
        TempFolder dir("hostfile");
        FaultHostFiles files;
        c.run(files, dir.path, header, message);
        // The case function has returned and its objects are destroyed, so a handle still open now
        // has no owner left to close it.
        EXPECT_EQ(0u, files.openHandles());
        EXPECT_EQ(0, files.badCloses());
    }
}

}  // namespace
