// Where a run's mail goes: the seam between the commands and the place
// chosen at start-up. A command says what it sends (a netmail, an attach, a
// request, a poll) and the outbound writes it: stored messages in the
// netmail folder, or a binkd node's outbound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/net_address.h"
#include "base/status.h"
#include "msg/msg_file.h"
#include "msg/msg_header.h"
#include "outbound/busy_flag.h"

// The steps of a message that the outbound could not place, beyond those of
// the message writer (msg/msg_file.h, msg/msg_text.h). A node's busy flag
// held by another process: about the flag's path, the holder's ID as its
// detail.
constexpr int OUT_STEP_BUSY = STEPS_OUTBOUND + 1;
// No domain of binkd's configuration has the address (there is none), or
// none has the name the message names, about that name.
constexpr int OUT_STEP_NO_DOMAIN = STEPS_OUTBOUND + 2;
// An address whose files no name binkd reads can hold, about the address:
// zone 0, and a zone above 4095 outside the default zone.
constexpr int OUT_STEP_ZONE_ZERO = STEPS_OUTBOUND + 3;
constexpr int OUT_STEP_ZONE_TOO_HIGH = STEPS_OUTBOUND + 4;
// The node's busy flag, held by this run, was taken over by another process,
// which has the node now: about the flag's path.
constexpr int OUT_STEP_FLAG_LOST = STEPS_OUTBOUND + 5;
// A symbolic link where the outbound has a zone or point folder: about the
// link's path.
constexpr int OUT_STEP_LINKED_FOLDER = STEPS_OUTBOUND + 6;
// A packet already there that a tosser could not read whole: about its
// path, the damage as its detail.
constexpr int OUT_STEP_DAMAGED_PACKET = STEPS_OUTBOUND + 7;
// The detail of OUT_STEP_BUSY: the holder's ID; or what stands in the
// flag's place when it is no file, as these words say; or empty.
constexpr const char* OUT_BUSY_LINK = "link";
constexpr const char* OUT_BUSY_DIRECTORY = "directory";
constexpr const char* OUT_BUSY_FIFO = "fifo";
constexpr const char* OUT_BUSY_DEVICE = "device";
constexpr const char* OUT_BUSY_SOCKET = "socket";
// A domain binkd's configuration has but fx cannot write into (its
// `unusable`), about the domain's name.
constexpr int OUT_STEP_DOMAIN_UNUSABLE = STEPS_OUTBOUND + 8;
// A symbolic link, to a file or to nothing, in the place of one of a node's
// files (a flow, request or packet file): about the link's path.
constexpr int OUT_STEP_LINKED_FILE = STEPS_OUTBOUND + 9;

// One message as a command sends it: the stored message's header (its
// subject as the command set it), control lines and text file (a path fx
// reads, or empty), all of the message's bits (the header's word and the
// bits above it, which choose a flavour and what is done with an attached
// file once it is sent), both addresses, how the text is copied, and the
// network the recipient was given in.
struct OutgoingMessage {
    const MsgHeader& header;
    const std::string& controlLines;
    const std::string& textFile;
    uint32_t bits = 0;
    NetAddress from;
    NetAddress to;
    bool keepSoftCr = false;  // soft carriage returns of the text stay
    std::string domain = {};  // "othernet" of 2:5020/2@othernet; empty: as its zone says
};

// What a message met on its way, for the command to tell once.
struct OutboundNotes {
    // The node that got the message, when binkd has no `node` line for it and
    // no `defnode`: binkd will not call it, and sends its mail only when it
    // calls in. Set for the first message to each such node; never for our
    // own addresses and points.
    std::optional<NetAddress> notCalled;
    // The node whose packet password is longer than a packet holds: its
    // first PKT_PASSWORD_MAX characters go. Set for its first packet.
    std::optional<NetAddress> passwordCut;
    // A stale busy flag was taken over: why, the ID it held (0: none), the
    // age in seconds beyond which it was stale, and whether that age is
    // binkd's kill-old-bsy.
    StaleReason takenOver = StaleReason::None;
    long staleHolder = 0;
    int64_t staleAfter = 0;
    bool byKillOldBsy = false;
    std::string flagPath;
};

// Where a message would go, as a dry run tells it: what kind of message it
// is, the file it would go into (the message file, or the outbound file),
// its flavour, and in binkd's outbound the node whose files take it, the
// rule that chose that node, and whether its packet carries a password.
struct WouldGo {
    const char* kind = "netmail";  // "netmail", "attach", "request" or "poll"
    std::string file;
    const char* flavour = "normal";  // as flavourName says it (outbound/bso_names.h)
    bool binkd = false;  // the rest is binkd's outbound's
    NetAddress nextHop;
    std::string rule;
    bool packetPassword = false;
};

// Where a message went: the outbound file (a packet, a flow file, a request
// file), or empty for a stored message, which is told as it always was; and
// the node that forwards it, for a netmail routed to its destination. A dry
// run says where it would go instead of writing it.
struct Placed {
    std::string file;
    std::optional<NetAddress> via;
    OutboundNotes notes;
    std::optional<WouldGo> wouldGo;
};

class Outbound {
public:
    virtual ~Outbound() = default;
    // A netmail (TEXT, and the text of a POLL or GET with /T).
    virtual Result<Placed> netmail(const OutgoingMessage& message) = 0;
    // An attach of the file `file`, named as the subject names it.
    virtual Result<Placed> attach(const OutgoingMessage& message, const std::string& file) = 0;
    // A request of `spec` ("NAME" or "NAME PASSWORD"); an update request
    // when `update`.
    virtual Result<Placed> request(const OutgoingMessage& message, const std::string& spec,
                                   bool update) = 0;
    // A poll.
    virtual Result<Placed> poll(const OutgoingMessage& message) = 0;
};

// The netmail folder: every kind of message is a stored message, written by
// `writer` with the header as the command made it.
class MsgFolderOutbound : public Outbound {
public:
    explicit MsgFolderOutbound(MsgWriter& writer) : writer(writer) {}
    Result<Placed> netmail(const OutgoingMessage& message) override { return write(message); }
    Result<Placed> attach(const OutgoingMessage& message, const std::string&) override
    {
        return write(message);
    }
    Result<Placed> request(const OutgoingMessage& message, const std::string&, bool) override
    {
        return write(message);
    }
    Result<Placed> poll(const OutgoingMessage& message) override { return write(message); }

private:
    Result<Placed> write(const OutgoingMessage& message)
    {
        if (Status s = writer.writeMessage(message.header, message.controlLines, message.textFile);
            !s.ok())
            return s;
        return Placed{};
    }

    MsgWriter& writer;
};

// The netmail folder in a dry run: every message is numbered and its text
// read as for writing, and nothing is written; each says the message file
// it would be.
class MsgFolderDryRun : public Outbound {
public:
    MsgFolderDryRun(Platform& os, const std::string& netmailPath, uint32_t highest,
                    bool keepSoftCr)
        : os(os), netmailPath(netmailPath), msgNumber(highest), keepSoftCr(keepSoftCr)
    {
    }
    Result<Placed> netmail(const OutgoingMessage& message) override;
    Result<Placed> attach(const OutgoingMessage& message, const std::string& file) override;
    Result<Placed> request(const OutgoingMessage& message, const std::string& spec,
                           bool update) override;
    Result<Placed> poll(const OutgoingMessage& message) override;
    // The number of the last message file told.
    uint32_t lastNumber() const { return msgNumber; }

private:
    Result<Placed> plan(const OutgoingMessage& message, const char* kind);

    Platform& os;
    std::string netmailPath;
    uint32_t msgNumber;
    bool keepSoftCr;
};
