// The nodes and points that have files in a binkd domain's outbound, found
// where binkd looks for them: the domain's folder for its default zone,
// PATH.zzz beside it for each other zone, NNNNnnnn.pnt for a node's points.
#pragma once

#include <string>
#include <vector>

#include "base/net_address.h"
#include "outbound/binkd_config.h"

struct OutboundNode {
    NetAddress address;
    std::string folder;
    std::vector<std::string> names;  // the node's files binkd reads, sorted
};

// True for the name of a node's file that holds mail for it: a packet, a
// flow file, a request file (not a busy, hold or try file).
bool isMailFile(const std::string& name);

// The nodes and points of `domain` that have files binkd reads, zone by zone
// (the default zone first), each node followed by its points. A folder that
// cannot be listed has none.
std::vector<OutboundNode> outboundNodes(const BinkdDomain& domain);
