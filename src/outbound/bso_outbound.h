// A binkd node's outbound as the place where fx's mail goes: netmails into
// the packet of their next hop (outbound/next_hop.h), attached files into the
// destination's flow file, requests into its request file, polls as an empty
// flow file; each node's files touched only while fx holds the node's busy
// flag, each packet with the packet password binkd has for its node. Reports
// nothing: every call returns what it wrote or why it could not.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/status.h"
#include "config/config.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/line_file.h"
#include "outbound/next_hop.h"
#include "outbound/outbound.h"
#include "outbound/packet.h"
#include "outbound/route_table.h"
#include "platform/platform.h"

// What the outbound reads besides binkd's configuration to choose each
// netmail's next hop: SETUP.WG (our addresses, of which AKA matching chooses
// the one a routed packet comes from; a main address that is a point makes
// its boss the next hop of the rest), and the route file when one is given.
// Without SETUP.WG, binkd's own addresses are ours, the first the main one.
struct OutboundRouting {
    const MailerConfig* mailer = nullptr;
    const RouteTable* routes = nullptr;
};

class BsoOutbound : public Outbound {
public:
    // Writes into the outbound `config` describes. `rules` bound the wait
    // for a busy flag (its stale age is binkd's `kill-old-bsy`). A dry run
    // reads what writing would read (the text files, the files to attach)
    // and says where each message would go (Placed::wouldGo), and touches
    // nothing: no folder, flag or file of the outbound.
    BsoOutbound(Platform& os, const BinkdConfig& config, BusyRules rules,
                OutboundRouting routing = {}, bool dryRun = false);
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

    // A netmail in the packet of its next hop in the flavour the choice gave,
    // with INTL, and for a routed one a Via line of ours at its end.
    Result<Placed> netmail(const OutgoingMessage& message) override;
    // The file `file` (its host path) in the flow file of the message's
    // flavour (after '^' for Del/Sent, '#' for Trunc/Sent; never twice), and
    // the message in the packet with the File attach bit and the file's name
    // as subject (not again when the file's line was there already); without
    // a text file, a line naming the file and its size is its text.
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
    // A network a message goes into: its domain and what the choice of the
    // next hop reads there.
    struct Network {
        const BinkdDomain* domain;
        HopFacts facts;
    };
    // The network of a message to `to` given in `domainName` (empty: the one
    // its zone gives).
    Result<const Network*> networkOf(const NetAddress& to, const std::string& domainName);
    // The next hop of a message of `kind`, and its network.
    Result<NextHop> hopOf(const OutgoingMessage& message, MailKind kind, const Network*& network);
    // The files of `node` in `network`, its flag held and its folders made.
    Result<OpenNode*> openNode(const NetAddress& node, const Network& network,
                               OutboundNotes& notes);
    // Where a message of kind `kind` goes in a dry run, into the node's file
    // of kind `file`: as openNode would find the node, and what the packet's
    // password would be when `packed` (the message goes into a packet).
    Result<Placed> plan(const char* kind, NodeFile file, const NextHop& hop,
                        const Network& network, bool packed);
    // The text of the message's text file, read whole before any file of
    // the node is touched; nothing without one.
    Result<std::optional<std::string>> messageText(const OutgoingMessage& message);
    // Adds the message to the packet of `hop` with the text `text`.
    Status addToPacket(OpenNode& node, const OutgoingMessage& message, const MsgHeader& header,
                       const NextHop& hop, std::string text, OutboundNotes& notes);
    Result<LineFile*> flowFile(OpenNode& node, Flavour flavour);
    // The address a packet to `hop` comes from: the message's own for its
    // destination, else ours that AKA matching chooses for the next hop.
    NetAddress packetOrigin(const OutgoingMessage& message, const NextHop& hop) const;

    Platform& os;
    const BinkdConfig& config;
    BusyRules rules;
    OutboundRouting routing;
    bool dryRun;
    std::unique_ptr<OpenNode> current;
    std::map<std::string, Network> networks;  // by domain name
    // Nodes found busy in this run, with the holder's ID: not waited for twice.
    std::map<std::string, std::string> busyNodes;
    std::set<std::string> warnedNodes;  // told that binkd does not call them
    std::set<std::string> cutPasswords;  // told that their packet password is cut
};

// True when binkd's `address` lines hold `address` (any domain).
bool binkdHasAddress(const BinkdConfig& config, const NetAddress& address);
