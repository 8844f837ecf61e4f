// A binkd node's outbound as the place where fx's mail goes: netmails into
// the node's packet, attached files into its flow file, requests into its
// request file, polls as an empty flow file; each node's files touched only
// while fx holds the node's busy flag. Reports nothing: every call returns
// what it wrote or why it could not.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/status.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/line_file.h"
#include "outbound/outbound.h"
#include "outbound/packet.h"
#include "platform/platform.h"

class BsoOutbound : public Outbound {
public:
    // Writes into the outbound `config` describes. `rules` bound the wait
    // for a busy flag (its stale age is binkd's `kill-old-bsy`). A dry run
    // reads what writing would read (the text files) and says where each
    // message would go (Placed::wouldGo), and touches nothing: no folder,
    // flag or file of the outbound.
    BsoOutbound(Platform& os, const BinkdConfig& config, BusyRules rules, bool dryRun = false);
    BsoOutbound(const BsoOutbound&) = delete;
    BsoOutbound& operator=(const BsoOutbound&) = delete;
    // Closes the open node's files and releases its flag.
    ~BsoOutbound() override;

    // The node's flag is held from the first message to a node until a
    // message goes to another node or the outbound is finished, so that
    // many messages to one node cost one flag and one opening of its files.
    // A flag another process holds fails with OUT_STEP_BUSY after the
    // bounded wait, and every later message to that node of the run fails
    // so at once.

    // A netmail in the packet of its flavour.
    Result<Placed> netmail(const OutgoingMessage& message) override;
    // The file `file` (its host path) in the flow file of the message's
    // flavour (after '^' for Del/Sent, '#' for Trunc/Sent; never twice), and
    // the message in the packet with the File attach bit and the file's name
    // as subject (not again when the file's line was there already).
    Result<Placed> attach(const OutgoingMessage& message, const std::string& file) override;
    // The request `spec` ("NAME" or "NAME PASSWORD") in the node's request
    // file (never twice), with " +T" when `update` and binkd's inbound holds
    // a file of that name; a flow file of the flavour so that binkd calls;
    // and the message as a netmail when it has a text file.
    Result<Placed> request(const OutgoingMessage& message, const std::string& spec,
                           bool update) override;
    // An empty flow file of the message's flavour, made only where there is
    // none; the message as a netmail when it has a text file.
    Result<Placed> poll(const OutgoingMessage& message) override;

    // Closes the open node's files and releases its busy flag; the first
    // failure met.
    Status finish();

private:
    struct OpenNode;
    // The node of `to`, its flag held and its folders made.
    Result<OpenNode*> openNode(const NetAddress& to, OutboundNotes& notes);
    // Where a message of kind `kind` goes in a dry run: the node's file of
    // kind `file`, as openNode would find the node.
    Result<Placed> plan(const OutgoingMessage& message, const char* kind, NodeFile file);
    // The text of the message's text file, read whole before any file of
    // the node is touched; empty without one.
    Result<std::string> messageText(const OutgoingMessage& message);
    Status addToPacket(OpenNode& node, const OutgoingMessage& message, const MsgHeader& header,
                       const std::string& text);
    Result<LineFile*> flowFile(OpenNode& node, Flavour flavour);

    Platform& os;
    const BinkdConfig& config;
    BusyRules rules;
    bool dryRun;
    std::unique_ptr<OpenNode> current;
    // Nodes found busy in this run, with the holder's ID: not waited for twice.
    std::map<std::string, std::string> busyNodes;
    std::set<std::string> warnedNodes;  // told that binkd does not send to them
};

// True when binkd's `address` lines hold `address` (any domain).
bool binkdHasAddress(const BinkdConfig& config, const NetAddress& address);
