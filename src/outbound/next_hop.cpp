// The next hop of a message; see next_hop.h.
#include "outbound/next_hop.h"

#include <algorithm>

namespace {

bool holds(const std::vector<NetAddress>& list, const NetAddress& address)
{
    return std::find(list.begin(), list.end(), address) != list.end();
}

NetAddress bossOf(const NetAddress& point)
{
    return NetAddress{point.zone, point.net, point.node, 0};
}

}  // namespace

// An entry of `own` that is itself a point matches only itself, while one with point 0 also covers
// its points: 2:5020/2 covers 2:5020/2.7, but 2:5020/2.1 does not.
bool ownAddressOrPoint(const std::vector<NetAddress>& own, const NetAddress& address)
{
    for (const NetAddress& a : own)
        if (a == address || (a.point == 0 && a == bossOf(address)))
            return true;
    return false;
}

NextHop chooseNextHop(const HopFacts& facts, const NetAddress& destination, MailKind kind,
                      Flavour flavour)
{
    const NextHop direct{destination, flavour, HopRule::Direct};
    auto hop = [&](HopRule rule, const NetAddress& node, Flavour f,
                   const Route* route = nullptr) {
        // One of our own nodes gives way to the destination, yet the rule, route and flavour that
        // matched stay in the result.
        if (holds(facts.own, node) && node != destination)
            return NextHop{destination, f, rule, route, false};
        return NextHop{node, f, rule, route, node != destination};
    };

    // Past this line the flavour is Normal, so only a route can still change it.
    if (kind != MailKind::Netmail || flavour != Flavour::Normal)
        return NextHop{destination, flavour, HopRule::Asked};
    if (holds(facts.nodeLines, destination))
        return NextHop{destination, flavour, HopRule::NodeLine};
    if (ownAddressOrPoint(facts.own, destination))
        return NextHop{destination, flavour, HopRule::OwnNode};
    if (facts.routes)
        for (const Route& route : facts.routes->routes) {
            if (!route.matches(destination))
                continue;
            const NetAddress node = route.nextHop(destination);
            // An empty `inNetwork` must not be called, as std::function would throw. A route
            // passed over here leaves the later ones their chance.
            if (route.target == RouteTarget::Address && facts.inNetwork &&
                !facts.inNetwork(node))
                continue;
            // The result points into `facts.routes`, so that table must outlive it.
            return hop(HopRule::Route, node, route.flavour, &route);
        }
    if (destination.point != 0 && holds(facts.nodeLines, bossOf(destination)))
        return hop(HopRule::PointsBoss, bossOf(destination), flavour);
    // With main address 2:5020/2.7 the hop is 2:5020/2, and `routed` stays false when that is the
    // destination itself.
    if (facts.main && facts.main->point != 0)
        return hop(HopRule::OurBoss, bossOf(*facts.main), flavour);
    return direct;
}
