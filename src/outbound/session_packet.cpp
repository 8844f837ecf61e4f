// A packet for the session binkd is in; see session_packet.h.
#include "outbound/session_packet.h"

#include <cerrno>
#include <cstdio>

#include "outbound/packet.h"

namespace {

// Names tried before the folder is taken to be full of them.
constexpr uint32_t SESSION_NAME_TRIES = 64;

std::string packetName(uint32_t value)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08x.pkt", value);
    return name;
}

}  // namespace

Result<std::string> writeSessionPacket(HostFiles& files, const std::string& folder,
                                       const MsgHeader& header, const std::string& controlLines,
                                       const std::string& text, const NetAddress& from,
                                       const NetAddress& to, const LocalDateTime& date,
                                       const std::string& password, uint32_t seed)
{
    // The two zero bytes of a packet's end.
    const std::string bytes = packetHeader(from, to, date, password) +
                              packedMessage(header, controlLines, text) + std::string(2, '\0');
    Status taken;
    for (uint32_t n = 0; n < SESSION_NAME_TRIES; ++n) {
        const std::string path = folder + "/" + packetName(seed + n);
        Result<PendingOutboundFile> made = files.beginWritten(path, bytes);
        if (!made.ok())
            return made.status();
        Result<OutboundFile> published = made->publish();
        if (published.ok()) {
            if (Status closed = published->close(); !closed.ok()) {
                // A file whose close failed may not be whole: it goes.
                files.remove(path).ignore();
                return closed;
            }
            return path;
        }
        if (!published.status().is(EEXIST))
            return published.status();
        taken = published.status();
    }
    return taken;
}
