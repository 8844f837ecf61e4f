// Which node gets a message: the destination itself, or the node that
// forwards netmail to it (the next hop). The rules, in their order:
//   1. Crash, immediate, direct and hold mail goes to its destination, as the
//      sender asked, and so do attaches, requests and polls: their files
//      cannot be forwarded by a node on the way.
//   2. A destination that binkd has a `node` line for goes direct.
//   3. Our own addresses and the points of our own nodes go direct: such a
//      point calls us, and binkd hands it its mail.
//   4. The first route of the route file that matches gives the next hop.
//   5. A point of another node whose boss binkd has a `node` line for goes
//      to that boss.
//   6. When our main address is a point, its boss carries everything else.
//   7. Otherwise direct.
// A next hop that is one of our own addresses is no hop: that mail goes
// direct.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/net_address.h"
#include "outbound/bso_names.h"
#include "outbound/route_table.h"

// What a command sends.
enum class MailKind { Netmail, Attach, Request, Poll };

// The rule that chose the next hop, numbered as above.
enum class HopRule { Asked = 1, NodeLine, OwnNode, Route, PointsBoss, OurBoss, Direct };

// What the choice reads, all of it within the destination's network (its
// binkd domain).
struct HopFacts {
    std::vector<NetAddress> own;        // our addresses there
    std::vector<NetAddress> nodeLines;  // the addresses of binkd's `node` lines there
    std::optional<NetAddress> main;     // our main address, when it lies there
    const RouteTable* routes = nullptr;  // none without a route file
    // True when a route's target lies in the destination's network; a route
    // to another network's node is passed over. None: every node does.
    std::function<bool(const NetAddress&)> inNetwork;
};

struct NextHop {
    NetAddress node;   // the node whose files the message goes into
    Flavour flavour;   // the flavour of those files
    HopRule rule;
    const Route* route = nullptr;  // for HopRule::Route
    bool routed = false;           // `node` is not the destination
};

// The next hop of a message of `kind` and `flavour` to `destination`.
NextHop chooseNextHop(const HopFacts& facts, const NetAddress& destination, MailKind kind,
                      Flavour flavour);

// True when `address` is one of `own` or a point of one of its nodes.
bool ownAddressOrPoint(const std::vector<NetAddress>& own, const NetAddress& address);
