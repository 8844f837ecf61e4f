// A binkd node's outbound as the place where fx's mail goes: netmails into
// the node's packet, attached files into its flow file, requests into its
// request file, polls as an empty flow file; each node's files touched only
// while fx holds the node's busy flag. Reports nothing: every call returns
// what it wrote or why it could not.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/net_address.h"
#include "base/status.h"
#include "msg/msg_header.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/flow_file.h"
#include "outbound/packet.h"
#include "platform/platform.h"

// One message as a command sends it: the stored message's header, control
// lines and text file (a path fx reads, or empty), all of the message's
// bits (the header's word and the bits above it, which choose the flavour
// and what binkd does with an attached file), and both addresses.
struct BsoMessage {
    const MsgHeader& header;
    const std::string& controlLines;
    const std::string& textFile;
    uint32_t bits = 0;
    NetAddress from;
    NetAddress to;
};

// What an addition met on its way, for the caller to tell the user once.
struct BsoNotes {
    // binkd has no `node` line for the node and no `defnode`: it would never
    // send these files. Said for the first message to each such node.
    bool unsentNode = false;
    // A stale busy flag was taken over: why, and the ID it held.
    StaleReason takenOver = StaleReason::None;
    long staleHolder = 0;
    std::string flagPath;
};

// What an addition wrote: the outbound file it went into (the packet, the
// flow file or the request file) and its notes.
struct BsoWritten {
    std::string file;
    BsoNotes notes;
};

// What a failed addition leaves for its report: the process holding a busy
// flag that was in the way (EBUSY about the flag's path), 0 otherwise.
struct BsoBusy {
    long holder = 0;
};

class BsoOutbound {
public:
    // Writes into the outbound `config` describes. `rules` bound the wait
    // for a busy flag; `keepSoftCr` keeps soft carriage returns of text.
    BsoOutbound(Platform& os, const BinkdConfig& config, BusyRules rules, bool keepSoftCr);
    BsoOutbound(const BsoOutbound&) = delete;
    BsoOutbound& operator=(const BsoOutbound&) = delete;
    // Closes the open node's files and releases its flag.
    ~BsoOutbound();

    // A netmail in the packet of its flavour.
    Result<BsoWritten> netmail(const BsoMessage& message);
    // The file `hostPath` in the flow file of the message's flavour (after
    // '^' for Del/Sent, '#' for Trunc/Sent; never twice), and the message in
    // the packet with the File attach bit and the file's name as subject.
    Result<BsoWritten> attach(const BsoMessage& message, const std::string& hostPath);
    // The request `spec` ("NAME" or "NAME PASSWORD") in the node's request
    // file (never twice), with " +T" when `update` and binkd's inbound holds
    // a file of that name; a flow file of the flavour so that binkd calls;
    // and the message as a netmail when it has a text file.
    Result<BsoWritten> request(const BsoMessage& message, const std::string& spec, bool update);
    // An empty flow file of the message's flavour, made only where there is
    // none; the message as a netmail when it has a text file.
    Result<BsoWritten> poll(const BsoMessage& message);

    // Closes the open node's files and releases its busy flag; the first
    // failure met.
    Status finish();

    // Set by a failure with EBUSY.
    BsoBusy busy;

private:
    struct OpenNode;
    // The node of `to`, its flag held and its folders made.
    Result<OpenNode*> openNode(const NetAddress& to, BsoNotes& notes);
    Status addToPacket(OpenNode& node, const BsoMessage& message, const MsgHeader& header);
    Result<LineFile*> flowFile(OpenNode& node, Flavour flavour);

    Platform& os;
    const BinkdConfig& config;
    BusyRules rules;
    bool keepSoftCr;
    std::unique_ptr<OpenNode> current;
    std::set<std::string> busyNodes;    // found busy in this run: not waited for twice
    std::set<std::string> warnedNodes;  // told that binkd does not send to them
};

// The text of the text file `path` as it goes into a message: line ends made
// CR, soft carriage returns dropped unless `keepSoftCr`, control bytes left
// out as in a stored message.
Result<std::string> readMessageText(Platform& os, const std::string& path, bool keepSoftCr);
