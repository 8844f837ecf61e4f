// A netmail that goes in the very session binkd is in, for a request
// processor that binkd runs in the middle of it: a packet of its own, made
// whole under a new name of eight hex digits and ".pkt" in a folder of the
// outbound, for the processor to list in its response list. binkd's queue
// never reads such a name, so no file binkd may be sending is touched and no
// busy flag is needed: binkd itself holds the caller's flag while its
// processor runs. binkd sends the packet under that name, as a packet of the
// session, and removes it at the session's end.
#pragma once

#include <cstdint>
#include <string>

#include "base/net_address.h"
#include "base/status.h"
#include "msg/msg_header.h"
#include "platform/outbound_files.h"
#include "platform/platform.h"

// The packet of one netmail from `from` to `to` (the header's fields, then
// `controlLines` and `text`), dated `date`, with the packet password
// `password` (at most PKT_PASSWORD_MAX characters), made whole in `folder`
// under the first free name from `seed` on; its host path. Nothing is left
// behind on failure.
Result<std::string> writeSessionPacket(HostFiles& files, const std::string& folder,
                                       const MsgHeader& header, const std::string& controlLines,
                                       const std::string& text, const NetAddress& from,
                                       const NetAddress& to, const LocalDateTime& date,
                                       const std::string& password, uint32_t seed);
