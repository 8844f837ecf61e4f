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
#include "support/host_fixtures.h"

namespace {

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

MsgHeader answerHeader()
{
    MsgHeader header;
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
    std::ofstream(folder / "0000002a.pkt") << "another program's packet";
    const NetAddress from{2, 5020, 2, 0};
    const NetAddress to{2, 5020, 1, 0};
    LocalDateTime date;
    date.year = 2024;
    date.month = 3;
    date.day = 5;
    Result<std::string> written = writeSessionPacket(files, folder.path, answerHeader(),
                                                     "\x01INTL 2:5020/1 2:5020/2\r",
                                                     "Not found.\r", from, to, date, 0x2a);
    ASSERT_TRUE(written.ok()) << written.status().item();
    EXPECT_EQ(folder / "0000002b.pkt", *written);
    EXPECT_EQ("another program's packet", bytesOf(folder / "0000002a.pkt"));
    EXPECT_EQ((std::vector<std::string>{"0000002a.pkt", "0000002b.pkt"}), namesIn(folder.path));

    DecodedPacket packet = decodePacket(bytesOf(*written));
    ASSERT_TRUE(packet.whole) << packet.damage;
    EXPECT_EQ(0u, packet.trailingBytes);
    EXPECT_EQ(5020, packet.header.origNet);
    EXPECT_EQ(2, packet.header.origNode);
    EXPECT_EQ(1, packet.header.destNode);
    ASSERT_EQ(1u, packet.messages.size());
    EXPECT_EQ("Your file request", packet.messages[0].subject);
    EXPECT_EQ("\x01INTL 2:5020/1 2:5020/2\rNot found.\r", packet.messages[0].text);
}

TEST(SessionPacket, AFolderItCannotWriteLeavesNothing)
{
    TempFolder folder("session-packet");
    PosixHostFiles files;
    Result<std::string> written =
        writeSessionPacket(files, folder / "missing", answerHeader(), "", "text\r",
                           NetAddress{2, 5020, 2, 0}, NetAddress{2, 5020, 1, 0}, LocalDateTime{}, 7);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(ENOENT, written.status().code());
    EXPECT_EQ(std::vector<std::string>{}, namesIn(folder.path));
}

}  // namespace
