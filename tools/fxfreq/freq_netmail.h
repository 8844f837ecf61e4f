// The netmail that tells a caller why requests of its session sent nothing:
// from the address of ours that fx would send from (AKA matching of
// SETUP.WG, or on a node without one binkd's address in the caller's zone),
// to the caller's first AKA, with the control lines fx gives every message
// and the packet password binkd has for the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/net_address.h"
#include "common/freq_setup.h"
#include "log/reporter.h"
#include "base/status.h"
#include "config/config.h"
#include "msg/msg_header.h"
#include "outbound/binkd_config.h"
#include "platform/posix_platform.h"
#include "request/srif.h"

struct AnswerNetmail {
    MsgHeader header;
    std::string controlLines;
    std::string text;  // lines ended by CR, as a message's text
    NetAddress from;
    NetAddress to;
    // A MSGID state file that could not be used, or was damaged: told in
    // the log, the answer goes all the same.
    Status serialTrouble;
};

// The configuration the answer's header and control lines are made from:
// SETUP.WG when there is one, else one made of binkd's `address` lines (the
// first is the main address, each zone answered from its first address and
// its domain); nothing without either.
std::optional<MailerConfig> answerConfig(const std::optional<MailerConfig>& setup,
                                         const std::optional<BinkdConfig>& binkd);

// The packet password binkd has for the caller `address` (written `caller`
// in the SRIF file, perhaps with its "@domain"), as fx gives its packets to
// that node: a tosser refuses a packet from a link without it. Empty without
// binkd's configuration or a password for the caller.
std::string callerPacketPassword(const std::optional<BinkdConfig>& binkd,
                                 const std::string& caller, const NetAddress& address);

// The answer to `caller` (named `callerName`), listing `unsent` (one line
// each); `sentFiles` and `sentBytes` say what the session does send.
// `systemFolder` holds the MSGID state file fx keeps (empty for none).
// ST_INVALID_DATA with the text when `caller` is no address.
Result<AnswerNetmail> composeAnswer(PosixPlatform& os, const MailerConfig& config,
                                    const std::string& systemFolder, const std::string& caller,
                                    const std::string& callerName,
                                    const std::vector<std::string>& unsent, size_t sentFiles,
                                    uint64_t sentBytes);

// Writes the answer to the caller of `srif` for the lines `unsent` as a
// packet of its own in the folder of the response list (see
// outbound/session_packet.h), and tells it; the packet's host path, for the
// response list, or nothing when no answer could go (which is told as well).
std::optional<std::string> sendAnswer(PosixPlatform& os, Reporter& out, const FreqSetup& setup,
                                      const SrifFile& srif,
                                      const std::vector<std::string>& unsent, size_t sentFiles,
                                      uint64_t sentBytes);
