// A binkd outbound run dry: where each message would go, found as writing
// it would find it; see bso_outbound.h.
#include "outbound/binkd_passwords.h"
#include "outbound/bso_outbound.h"

namespace {

// The words of a rule that chose a next hop, for a dry run's line.
const char* hopRuleText(HopRule rule)
{
    // Without a default case, compilers can warn when a new HopRule has no text here. The empty
    // string after the switch covers values outside the enumerators.
    switch (rule) {
    case HopRule::Asked:
        return "its flavour or kind goes to the destination itself";
    case HopRule::NodeLine:
        return "binkd has a node line for it";
    case HopRule::OwnNode:
        return "an address or point of ours";
    case HopRule::Route:
        return "a route of the route file";
    case HopRule::PointsBoss:
        return "the boss of the point";
    case HopRule::OurBoss:
        return "our boss, as our main address is a point";
    case HopRule::Direct:
        return "no rule routes it";
    }
    return "";
}

}  // namespace

// Fills a Placed without writing a file, but it does add to warnedNodes and cutPasswords, so its
// notes depend on earlier calls.
Result<Placed> BsoOutbound::plan(const char* kind, NodeFile file, const NextHop& hop,
                                 const Network& network, bool packed)
{
    if (os.interrupted())
        return Status(ST_INTERRUPTED);
    // The caller must have set the network's domain, as it is dereferenced unchecked.
    const BinkdDomain& domain = *network.domain;
    Result<BsoNode> place = bsoNode(domain, hop.node);
    if (!place.ok())
        return place.status();
    Placed placed;
    // Folder and base name together identify the node in both sets.
    const std::string key = place->folder + "/" + place->base;
    // The insertion stands last, so a node is recorded only when the note applies, and the note is
    // given once per key.
    if (!config.sendsTo(hop.node, domain.name) && !ownAddressOrPoint(network.facts.own, hop.node) &&
        warnedNodes.insert(key).second)
        placed.notes.notCalled = hop.node;
    // Stays empty and uncut when no node is found.
    PacketPassword password;
    if (const BinkdNode* link = config.findNode(hop.node, domain.name))
        password = packetPasswordOf(link->passwords);
    // Testing `packed` first keeps an unpacked file from using up the note that a later packet
    // needs.
    if (packed && password.cut && cutPasswords.insert(key).second)
        placed.notes.passwordCut = hop.node;
    placed.file = place->file(file, hop.flavour);
    if (hop.routed)
        placed.via = hop.node;
    // A reference into `placed`, so filling it fills the result.
    WouldGo& would = placed.wouldGo.emplace();
    would.kind = kind;
    would.file = placed.file;
    would.flavour = flavourName(hop.flavour);
    would.binkd = true;
    would.nextHop = hop.node;
    would.rule = hopRuleText(hop.rule);
    // True only for a packet whose link has a packet password; a PKTPWD of "-" counts as none.
    would.packetPassword = packed && !password.text.empty();
    return placed;
}
