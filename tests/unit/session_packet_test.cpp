// The packet of a netmail for the session binkd is in: made whole under a
// free name of its own, never over another file, and nothing left behind
// when it cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "outbound/packet_format.h"
#include "outbound/session_packet.h"
#include "support/fault_host_files.h"
#include "support/host_fixtures.h"

namespace {

// Runs writeSessionPacket against real temporary folders and checks both the packet and what else
// the folder holds afterwards. The message header built here goes into every packet, and the
// successful results are read back through decodePacket. The last test first counts the host calls
// of one good run, then repeats the run once for each of those calls with that call failing.
MsgHeader answerHeader()
{
    MsgHeader header;
    // Clearing the whole header gives the fields not set below, and the bytes after each copied
    // string, a known value of zero.
    std::memset(&header, 0, sizeof header);
    std::strcpy(header.fromUserName, "Ferrox");
    std::strcpy(header.toUserName, "Sysop");
    std::strcpy(header.dateTime, "05 Mar 24  14:03:27");
    header.setSubject("Your file request");
    return header;
}

TEST(SessionPacket, IsMadeWholeUnderTheFirstFreeNameAndTakesNoOtherFile)
{
    TempFolder folder("session-packet");
    PosixHostFiles files;
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the packet is written.
    std::ofstream(folder / "0000002a.pkt") << "another program's packet";
    const NetAddress from{2, 5020, 2, 0};
    const NetAddress to{2, 5020, 1, 0};
    LocalDateTime date;
    date.year = 2024;
    date.month = 3;
    date.day = 5;
    // The last argument is the number the names start from: 0x2a gives 0000002a.pkt, which is
    // taken, so the next one, 0000002b.pkt, is used.
    Result<std::string> written = writeSessionPacket(files, folder.path, answerHeader(),
                                                     "\x01INTL 2:5020/1 2:5020/2\r",
                                                     "Not found.\r", from, to, date, "PkTpW", 0x2a);
    ASSERT_TRUE(written.ok()) << written.status().item();
    EXPECT_EQ(folder / "0000002b.pkt", *written);
    EXPECT_EQ("another program's packet", readHost(folder / "0000002a.pkt"));
    // Comparing the full listing also shows that no temporary file stays behind.
    EXPECT_EQ((std::vector<std::string>{"0000002a.pkt", "0000002b.pkt"}), folderNames(folder.path));

    DecodedPacket packet = decodePacket(readHost(*written));
    ASSERT_TRUE(packet.whole) << packet.damage;
    EXPECT_EQ(0u, packet.trailingBytes);
    EXPECT_EQ(5020, packet.header.origNet);
    EXPECT_EQ(2, packet.header.origNode);
    EXPECT_EQ(1, packet.header.destNode);
    EXPECT_EQ("PkTpW", packet.header.password);
    ASSERT_EQ(1u, packet.messages.size());
    EXPECT_EQ("Your file request", packet.messages[0].subject);
    // The control line and the body are joined with nothing added between them.
    EXPECT_EQ("\x01INTL 2:5020/1 2:5020/2\rNot found.\r", packet.messages[0].text);
}

TEST(SessionPacket, AFolderItCannotWriteLeavesNothing)
{
    TempFolder folder("session-packet");
    PosixHostFiles files;
    Result<std::string> written =
        writeSessionPacket(files, folder / "missing", answerHeader(), "", "text\r",
                           NetAddress{2, 5020, 2, 0}, NetAddress{2, 5020, 1, 0}, LocalDateTime{},
                           "", 7);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(ENOENT, written.status().code());
    // The parent folder is listed, so this also fails if the missing folder was created.
    EXPECT_EQ(std::vector<std::string>{}, folderNames(folder.path));
}

// Each call the packet costs, failed in turn: the failure comes back, and
// the folder holds either the whole packet or nothing, with no handle left
// open and none closed twice.
TEST(SessionPacket, AFailedCallLeavesAWholePacketOrNothing)
{
    // The counting run and the failing runs share this call, so that the nth call of a kind is the
    // same call in both.
    const auto write = [](FaultHostFiles& files, const std::string& dir) {
        return writeSessionPacket(files, dir, answerHeader(), "", "text\r",
                                  NetAddress{2, 5020, 2, 0}, NetAddress{2, 5020, 1, 0},
                                  LocalDateTime{}, "", 1);
    };
    int made[HOST_CALL_KINDS] = {};
    {
        TempFolder folder("session-packet");
        FaultHostFiles files;
        ASSERT_TRUE(write(files, folder.path).ok());
        for (int kind = 0; kind < HOST_CALL_KINDS; ++kind)
            made[kind] = files.calls(static_cast<HostCall>(kind));
    }
    for (int kind = 0; kind < HOST_CALL_KINDS; ++kind) {
        // A kind the good run never used has a count of 0 and is passed over.
        for (int nth = 1; nth <= made[kind]; ++nth) {
            const HostCall which = static_cast<HostCall>(kind);
            SCOPED_TRACE(std::string(hostCallName(which)) + " #" + std::to_string(nth));
            // A new folder and a new FaultHostFiles each time keep earlier packets and call counts
            // out of this run.
            TempFolder folder("session-packet");
            FaultHostFiles files;
            files.failCall(which, nth, EIO);
            Result<std::string> written = write(files, folder.path);
            std::vector<std::string> left = folderNames(folder.path);
            // Success is allowed despite the failed call, but then the packet must be whole and
            // alone in the folder.
            if (written.ok()) {
                ASSERT_EQ(1u, left.size());
                EXPECT_TRUE(decodePacket(readHost(*written)).whole);
            } else {
                EXPECT_EQ(EIO, written.status().code());
                EXPECT_EQ(std::vector<std::string>{}, left);
            }
            EXPECT_EQ(0u, files.openHandles());
            EXPECT_EQ(0, files.badCloses());
        }
    }
}

}  // namespace
