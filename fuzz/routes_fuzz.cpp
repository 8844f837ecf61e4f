// The route file and the choice of a next hop, with a link's password field.
//
// Input: 8 bytes of a destination address (zone, net, node, point, each
// little-endian), a flags byte (bit 0: our main address is a point; bits 1
// to 3: the kind and flavour of the message), then the route file's text.
//
// Checked: a refused route file names its line; an accepted one has a
// flavour, a target and at least one pattern in every route, and a pattern
// without wildcards that is a full address matches that address. The next
// hop: mail that is not a normal netmail goes to its destination in its own
// flavour; `routed` says exactly that the next hop is not the destination; a
// route's hop comes with its route; no next hop is one of our own addresses
// unless it is the destination. The password field of each line read as one
// keeps every password free of commas only when the field has at most two.
#include <string>

#include "base/address_text.h"
#include "fuzz_support.h"
#include "outbound/binkd_passwords.h"
#include "outbound/next_hop.h"
#include "outbound/route_table.h"

namespace {

constexpr Flavour FLAVOURS[] = {Flavour::Immediate, Flavour::Crash, Flavour::Direct,
                                Flavour::Normal, Flavour::Hold};
constexpr MailKind KINDS[] = {MailKind::Netmail, MailKind::Attach, MailKind::Request,
                              MailKind::Poll};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputCursor in(data, size);
    NetAddress to;
    to.zone = in.u16();
    to.net = in.u16();
    to.node = in.u16();
    to.point = in.u16();
    const uint8_t flags = in.byte();
    const std::string text = in.rest();

    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        LinkPasswords p = readPasswordField(line);
        size_t commas = 0;
        for (char c : line)
            commas += c == ',';
        if (commas <= 2)
            fuzzCheck(p.in.find(',') == std::string::npos &&
                          p.packet.find(',') == std::string::npos &&
                          p.out.find(',') == std::string::npos,
                      "no password of a field with at most two commas holds one");
        PacketPassword packet = packetPasswordOf(p);
        fuzzCheck(packet.text.size() <= PKT_PASSWORD_MAX, "a packet password fits its field");
        fuzzCheck(packet.cut == (p.packet.size() > PKT_PASSWORD_MAX), "the cut is told");
    }

    Result<RouteTable> read = parseRouteFile("fuzz.routes", text);
    if (!read.ok()) {
        fuzzCheck(read.code() == ST_INVALID_DATA &&
                      read.status().item().rfind("fuzz.routes: line ", 0) == 0 &&
                      read.status().step() >= RT_FLAVOUR_MISSING &&
                      read.status().step() <= RT_NOT_A_PATTERN,
                  "a refused line is named");
        return 0;
    }
    for (const Route& route : read->routes) {
        fuzzCheck(!route.patterns.empty(), "every route has a pattern");
        for (const std::string& pattern : route.patterns) {
            Result<NetAddress> exact = parseFullAddress(pattern);
            if (exact.ok())
                fuzzCheck(routePatternMatches(pattern, *exact) ==
                              (fullAddressText(*exact) == pattern),
                          "a pattern written as an address matches that address");
        }
    }

    HopFacts facts;
    facts.own = {NetAddress{2, 5020, 1, (flags & 1) ? uint16_t{3} : uint16_t{0}}};
    facts.nodeLines = {NetAddress{2, 5020, 1, 0}, NetAddress{2, 5030, 7, 0}};
    facts.main = facts.own.front();
    facts.routes = &*read;
    const MailKind kind = KINDS[(flags >> 1) & 3];
    const Flavour flavour = FLAVOURS[((flags >> 3) & 7) % 5];
    NextHop hop = chooseNextHop(facts, to, kind, flavour);
    if (kind != MailKind::Netmail || flavour != Flavour::Normal)
        fuzzCheck(hop.node == to && hop.flavour == flavour && hop.rule == HopRule::Asked,
                  "mail asked for its destination goes there");
    fuzzCheck(hop.routed == (hop.node != to), "routed says the hop is not the destination");
    fuzzCheck((hop.rule == HopRule::Route) == (hop.route != nullptr), "a route's hop has it");
    if (hop.routed)
        fuzzCheck(hop.node != facts.own.front(), "no hop is our own address");
    return 0;
}
