// Mail on its way to the network: the route file, the choice of the next hop,
// a link's passwords, and what a packed netmail carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/address_text.h"
#include "outbound/binkd_config.h"
#include "outbound/binkd_passwords.h"
#include "outbound/next_hop.h"
#include "outbound/route_table.h"
#include "outbound/transit.h"
#include "run/binkd_failure.h"
#include "run/route_failure.h"
#include "support/outbound_fixtures.h"

namespace {

// Checks, from tables of cases, how outgoing mail finds its way: route lines are parsed into a
// table, the next hop is chosen from that table and the system's own addresses and links, and the
// passwords and packed form of the mail follow. Most tests loop over a local array and add the
// case to the failure message, so one bad row does not hide the others. The next hop cases take
// their routes from parseRouteFile, so a parser failure shows up there as well. Addresses are
// mostly compared as written text through this helper, which keeps expectations readable and
// leaves out a point of zero.
std::string text(const NetAddress& a)
{
    return fullAddressText(a);
}

// ---------------------------------------------------------------- route file

TEST(RouteFile, ReadsRouteLinesAndPassesOverTheRest)
{
    // The input mixes line ends, comment signs, leading blanks and keyword case on purpose. The
    // linkgrp and routeFile lines yield no route and no error, while routeMail counts as a route
    // line just as route does.
    Result<RouteTable> read = parseRouteFile(
        "/etc/fx/routes",
        "# routing of a point\r\n"
        "; husky's comments too\n"
        "\n"
        "linkgrp 2:5020/1 uplinks\n"
        "route normal 2:5020/1 2:5020/* 2:5030/*   # the uplink\n"
        "  ROUTE Crash noroute 2:5020/100.*\n"
        "route hold host 3:*\n"
        "routeMail direct boss 2:5020/200.* ;comment\n"
        "routeFile normal 2:5020/1 *\n"
        "route immediate 2:5020/1.0 *\n");
    ASSERT_TRUE(read.ok()) << read.status().item();
    struct Want {
        Flavour flavour;
        RouteTarget target;
        // Holds the written address of the route. Targets other than Address name none in the
        // file, so their route keeps 0:0/0; 2:5020/1.0 reads back as 2:5020/1.
        const char* address;
        std::vector<std::string> patterns;
        int line;
    };
    const Want wants[] = {
        {Flavour::Normal, RouteTarget::Address, "2:5020/1", {"2:5020/*", "2:5030/*"}, 5},
        {Flavour::Crash, RouteTarget::NoRoute, "0:0/0", {"2:5020/100.*"}, 6},
        {Flavour::Hold, RouteTarget::Host, "0:0/0", {"3:*"}, 7},
        {Flavour::Direct, RouteTarget::Boss, "0:0/0", {"2:5020/200.*"}, 8},
        {Flavour::Immediate, RouteTarget::Address, "2:5020/1", {"*"}, 10},
    };
    // Has to stop the test on a mismatch, since the loop indexes the parsed routes by the expected
    // count and would read past the end of a shorter vector.
    ASSERT_EQ(std::size(wants), read->routes.size());
    for (size_t i = 0; i < std::size(wants); ++i) {
        const Route& r = read->routes[i];
        const Want& w = wants[i];
        EXPECT_EQ(w.flavour, r.flavour) << w.line;
        EXPECT_EQ(w.target, r.target) << w.line;
        EXPECT_EQ(w.address, text(r.address)) << w.line;
        EXPECT_EQ(w.patterns, r.patterns) << w.line;
        EXPECT_EQ(w.line, r.line);
    }
    EXPECT_EQ("/etc/fx/routes", read->file);
}

TEST(RouteFile, ABadLineNamesTheFileTheLineAndTheReason)
{
    struct Case {
        const char* line;
        const char* reason;
    };
    // The words are checked from left to right: flavour, target, then patterns, and the reason
    // quotes the word that failed. A comment is cut before that check, so "# all" leaves no
    // pattern. Unlike the target noroute, a domain suffix, a missing zone and a net of 70000 are
    // refused.
    const Case cases[] = {
        {"route", "flavour missing (normal, hold, crash, direct or immediate)"},
        {"route fast 2:5020/1 *", "fast: not a flavour (normal, hold, crash, direct or immediate)"},
        {"route normal", "target missing (an address, noroute, host or boss)"},
        {"route normal 5020/1 *", "5020/1: not an address (zone:net/node), noroute, host or boss"},
        {"route normal 2:5020/1@fidonet *",
         "2:5020/1@fidonet: not an address (zone:net/node), noroute, host or boss"},
        {"route normal 2:70000/1 *",
         "2:70000/1: not an address (zone:net/node), noroute, host or boss"},
        {"route normal hub 2:*",
         "hub: the hub of a node is known from a nodelist only: name the hub's address"},
        {"route normal 2:5020/1", "no address pattern"},
        {"route normal 2:5020/1 # all", "no address pattern"},
        {"route normal 2:5020/1 2:5020/* fidonet",
         "fidonet: not an address pattern (such as 2:5020/*)"},
        {"route normal 2:5020/1 2:5020/9@fidonet",
         "2:5020/9@fidonet: not an address pattern (such as 2:5020/*)"},
        {"route normal 2:5020/1 2:5020", "2:5020: not an address pattern (such as 2:5020/*)"},
        {"route normal 2:5020/1 !2:*", "!2:*: not an address pattern (such as 2:5020/*)"},
        {"route normal 2:5020/1 2:5020/*\x01", "2:5020/*\x01: not an address pattern (such as 2:5020/*)"},
    };
    for (const Case& c : cases) {
        const std::string file = std::string("route normal 2:5020/1 *\n") + c.line + "\n";
        Result<RouteTable> read = parseRouteFile("routes.txt", file);
        ASSERT_FALSE(read.ok()) << c.line;
        EXPECT_EQ(ST_INVALID_DATA, read.code());
        // The status item carries just the file and line; routeFileFailureText appends the reason,
        // so the two are checked apart.
        EXPECT_EQ("routes.txt: line 2", read.status().item()) << c.line;
        EXPECT_EQ(std::string("routes.txt: line 2: ") + c.reason,
                  routeFileFailureText(read.status()))
            << c.line;
    }
}

TEST(RouteFile, AFileThatCannotBeReadFailsWithItsPath)
{
    PosixHostFiles files;
    Result<RouteTable> read = readRouteFile(files, "/nonexistent/routes");
    ASSERT_FALSE(read.ok());
    // The code of a failed read is the system's own errno value, and the item is the path without
    // a line number, unlike a parse failure.
    EXPECT_EQ(ENOENT, read.code());
    EXPECT_EQ("/nonexistent/routes", read.status().item());
}

TEST(RoutePattern, MatchesTheAddressWrittenOut)
{
    struct Case {
        const char* pattern;
        NetAddress address;
        bool match;
    };
    // A pattern has to cover the whole written address, not a part of it. A point of zero is not
    // written, so 2:5020/100.* needs a real point and 2:5020/100.0 can match nothing. The star
    // takes any run of characters, also an empty one, and crosses separators; the question mark
    // takes exactly one. Hence 2* matches 20:1/2, but 2:* does not, because the colon has to
    // follow the 2.
    const Case cases[] = {
        {"*", addr(2, 5020, 99), true},
        {"*", addr(21, 1, 2, 3), true},
        {"2:*", addr(2, 5020, 99), true},
        {"2:*", addr(21, 1, 2), false},
        {"2:*", addr(20, 1, 2), false},
        {"2*", addr(20, 1, 2), true},
        {"2:5020/*", addr(2, 5020, 99), true},
        {"2:5020/*", addr(2, 5020, 99, 4), true},
        {"2:5020/*", addr(2, 50200, 1), false},
        {"2:5020/100.*", addr(2, 5020, 100, 5), true},
        {"2:5020/100.*", addr(2, 5020, 100), false},
        {"2:5020/100.*", addr(2, 5020, 1000, 5), false},
        {"2:5020/100", addr(2, 5020, 100), true},
        {"2:5020/100", addr(2, 5020, 100, 5), false},
        {"2:5020/100.0", addr(2, 5020, 100), false},
        {"2:5020/1?", addr(2, 5020, 12), true},
        {"2:5020/1?", addr(2, 5020, 1), false},
        {"2:5020/1?", addr(2, 5020, 123), false},
        {"2:*/100", addr(2, 5030, 100), true},
        {"2:*/100", addr(2, 5030, 1100), false},
        {"*.*", addr(2, 5020, 1, 1), true},
        {"*.*", addr(2, 5020, 1), false},
        {"2:5020/1**", addr(2, 5020, 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, routePatternMatches(c.pattern, c.address))
            << c.pattern << " vs " << text(c.address);
}

TEST(RouteTargets, GiveTheNodeThatGetsTheMail)
{
    Route route;
    // Set once for all the cases, so the last three also show that a target other than Address
    // ignores it and works from the destination alone.
    route.address = addr(2, 5020, 1);
    const NetAddress to = addr(2, 5030, 99, 4);
    struct Case {
        RouteTarget target;
        const char* hop;
    };
    // Worked on 2:5030/99.4: noroute keeps the address with its point, host keeps zone and net and
    // sets node 0, boss drops the point and leaves 2:5030/99.
    const Case cases[] = {
        {RouteTarget::Address, "2:5020/1"},
        {RouteTarget::NoRoute, "2:5030/99.4"},
        {RouteTarget::Host, "2:5030/0"},
        {RouteTarget::Boss, "2:5030/99"},
    };
    for (const Case& c : cases) {
        route.target = c.target;
        EXPECT_EQ(c.hop, text(route.nextHop(to)));
    }
}

// ---------------------------------------------------------------- next hop

TEST(NextHop, EachRuleInItsOrder)
{
    // The first matching route wins, so order counts. Each pattern here covers a net of its own,
    // which lets a case pick its route by its destination's net; a new pattern that overlaps an
    // earlier one would change which route the cases below reach.
    Result<RouteTable> routes =
        parseRouteFile("routes", "route crash 2:5030/1 2:5030/*\n"
                                 "route hold noroute 2:5040/*\n"
                                 "route normal host 2:5050/*\n"
                                 "route normal boss 2:5060/*\n"
                                 "route normal 21:1/1 2:5070/*\n"
                                 "route normal 2:5020/1 2:5080/*\n"
                                 "route direct 2:5020/1.3 2:5090/*\n"
                                 "route normal 2:5020/2 2:5020/*\n");
    ASSERT_TRUE(routes.ok()) << routes.status().item();
    HopFacts node;  // a node, 2:5020/1, with links 2:5020/2 and 2:5030/7
    node.own = {addr(2, 5020, 1), addr(2, 5020, 1, 3)};
    node.nodeLines = {addr(2, 5020, 2), addr(2, 5030, 7), addr(3, 633, 7)};
    node.main = addr(2, 5020, 1);
    // The facts hold a pointer into the parsed table, so the table has to outlive each HopFacts
    // that uses it.
    node.routes = &*routes;
    // Zones below 7 stand for one network. Zone 21 falls outside it, which is what makes the route
    // through 21:1/1 unusable for mail to 2:5070/99.
    node.inNetwork = [](const NetAddress& a) { return a.zone < 7; };
    HopFacts point = node;  // a point, 2:5020/1.3, with its boss as its link
    point.own = {addr(2, 5020, 1, 3)};
    point.nodeLines = {addr(2, 5020, 1)};
    point.main = addr(2, 5020, 1, 3);
    // No route table at all, so mail from this point falls through to its links and its boss;
    // pointWithRoutes puts the table back for the case that needs it.
    point.routes = nullptr;
    HopFacts pointWithRoutes = point;
    pointWithRoutes.routes = &*routes;

    struct Case {
        const char* what;
        const HopFacts& facts;
        NetAddress to;
        MailKind kind;
        Flavour flavour;
        HopRule rule;
        const char* hop;
        // Kept apart from the flavour asked for, because a matching route replaces a normal
        // flavour with its own: mail to 2:5030/99 goes in as Normal and leaves as Crash.
        Flavour hopFlavour;
    };
    const Flavour N = Flavour::Normal;
    // The rows follow the order of the rules. A flavour other than Normal, or a kind other than
    // Netmail, goes straight to the destination, even where a route matches: direct mail to
    // 2:5030/99 does not take the crash route. Next come a link's own node line and our own
    // addresses and points, both ahead of routes. After those, a point of a link goes to that
    // link, a point hands the rest to its boss, and a node sends it direct. A route across
    // networks is skipped and the rule becomes Direct, while a route back to ourselves still
    // counts as Route and sets the flavour, with the destination as the hop.
    const Case cases[] = {
        {"crash asks for the destination", point, addr(2, 5030, 99), MailKind::Netmail,
         Flavour::Crash, HopRule::Asked, "2:5030/99", Flavour::Crash},
        {"immediate", point, addr(2, 5030, 99), MailKind::Netmail, Flavour::Immediate,
         HopRule::Asked, "2:5030/99", Flavour::Immediate},
        {"direct", node, addr(2, 5030, 99), MailKind::Netmail, Flavour::Direct, HopRule::Asked,
         "2:5030/99", Flavour::Direct},
        {"hold", node, addr(2, 5020, 99), MailKind::Netmail, Flavour::Hold, HopRule::Asked,
         "2:5020/99", Flavour::Hold},
        {"an attach", point, addr(2, 5030, 99), MailKind::Attach, N, HopRule::Asked, "2:5030/99", N},
        {"a request", point, addr(2, 5030, 99), MailKind::Request, N, HopRule::Asked,
         "2:5030/99", N},
        {"a poll", point, addr(2, 5030, 99), MailKind::Poll, N, HopRule::Asked, "2:5030/99", N},
        {"a link before a route", node, addr(2, 5020, 2), MailKind::Netmail, N,
         HopRule::NodeLine, "2:5020/2", N},
        {"a link of another zone", node, addr(2, 5030, 7), MailKind::Netmail, N,
         HopRule::NodeLine, "2:5030/7", N},
        {"the point's boss is its link", point, addr(2, 5020, 1), MailKind::Netmail, N,
         HopRule::NodeLine, "2:5020/1", N},
        {"our own point before a route", node, addr(2, 5020, 1, 5), MailKind::Netmail, N,
         HopRule::OwnNode, "2:5020/1.5", N},
        {"our own address", node, addr(2, 5020, 1, 3), MailKind::Netmail, N, HopRule::OwnNode,
         "2:5020/1.3", N},
        {"a point's own address", point, addr(2, 5020, 1, 3), MailKind::Netmail, N,
         HopRule::OwnNode, "2:5020/1.3", N},
        {"a point has no points", point, addr(2, 5020, 1, 4), MailKind::Netmail, N,
         HopRule::PointsBoss, "2:5020/1", N},
        {"a route to an address, in its flavour", node, addr(2, 5030, 99), MailKind::Netmail, N,
         HopRule::Route, "2:5030/1", Flavour::Crash},
        {"noroute", node, addr(2, 5040, 99), MailKind::Netmail, N, HopRule::Route, "2:5040/99",
         Flavour::Hold},
        {"host", node, addr(2, 5050, 99), MailKind::Netmail, N, HopRule::Route, "2:5050/0", N},
        {"boss of a point", node, addr(2, 5060, 99, 4), MailKind::Netmail, N, HopRule::Route,
         "2:5060/99", N},
        {"boss of a node is the node", node, addr(2, 5060, 99), MailKind::Netmail, N,
         HopRule::Route, "2:5060/99", N},
        {"a route into another network is passed over", node, addr(2, 5070, 99),
         MailKind::Netmail, N, HopRule::Direct, "2:5070/99", N},
        {"a route to ourselves is no hop", node, addr(2, 5080, 99), MailKind::Netmail, N,
         HopRule::Route, "2:5080/99", N},
        {"a route to our own point is no hop either", node, addr(2, 5090, 99),
         MailKind::Netmail, Flavour::Normal, HopRule::Route, "2:5090/99", Flavour::Direct},
        {"the first route that matches", node, addr(2, 5020, 99), MailKind::Netmail, N,
         HopRule::Route, "2:5020/2", N},
        {"a point of a link goes to the link", node, addr(3, 633, 7, 1), MailKind::Netmail, N,
         HopRule::PointsBoss, "3:633/7", N},
        {"routes before a link's point", pointWithRoutes, addr(2, 5030, 7, 1),
         MailKind::Netmail, N, HopRule::Route, "2:5030/1", Flavour::Crash},
        {"our boss carries the rest", point, addr(2, 5030, 99), MailKind::Netmail, N,
         HopRule::OurBoss, "2:5020/1", N},
        {"a point of another node", point, addr(2, 5030, 99, 2), MailKind::Netmail, N,
         HopRule::OurBoss, "2:5020/1", N},
        {"a node with no rule goes direct", node, addr(3, 633, 99), MailKind::Netmail, N,
         HopRule::Direct, "3:633/99", N},
    };
    for (const Case& c : cases) {
        NextHop hop = chooseNextHop(c.facts, c.to, c.kind, c.flavour);
        EXPECT_EQ(c.rule, hop.rule) << c.what;
        EXPECT_EQ(c.hop, text(hop.node)) << c.what;
        EXPECT_EQ(c.hopFlavour, hop.flavour) << c.what;
        // Routed means that the mail goes to some other node than its destination. It is not the
        // same as having matched a route: noroute to 2:5040/99 gives the rule Route and an
        // unrouted hop.
        EXPECT_EQ(text(hop.node) != text(c.to), hop.routed) << c.what;
        // The pointer to the route is set exactly when a route decided, so code that reads it has
        // to look at the rule or test for null first.
        EXPECT_EQ(c.rule == HopRule::Route, hop.route != nullptr) << c.what;
    }
}

TEST(NextHop, OurMainAddressInAnotherNetworkRoutesNothingHere)
{
    // A point in othernet whose main address, a point in fidonet, lies
    // elsewhere: its fidonet boss carries no othernet mail.
    HopFacts facts;
    // The main address is left at its default here, and no routes or links are given. Being a
    // point at 21:1/1.9 is then not enough to use 21:1/1 as the carrier, and the mail goes direct.
    facts.own = {addr(21, 1, 1, 9)};
    NextHop hop = chooseNextHop(facts, addr(21, 1, 5), MailKind::Netmail, Flavour::Normal);
    EXPECT_EQ(HopRule::Direct, hop.rule);
    EXPECT_EQ("21:1/5", text(hop.node));
    // Nothing else changes between the two calls, so the main address alone turns the result from
    // Direct to OurBoss.
    facts.main = addr(21, 1, 1, 9);
    hop = chooseNextHop(facts, addr(21, 1, 5), MailKind::Netmail, Flavour::Normal);
    EXPECT_EQ(HopRule::OurBoss, hop.rule);
    EXPECT_EQ("21:1/1", text(hop.node));
}

TEST(NextHop, OwnAddressesAndOurPoints)
{
    // One node and one point, because they own different things. The node 2:5020/1 also owns its
    // points, such as 2:5020/1.7. The point 2:5020/9.3 owns just itself, neither its boss 2:5020/9
    // nor its neighbour 2:5020/9.4. The zone has to agree too.
    const std::vector<NetAddress> own = {addr(2, 5020, 1), addr(2, 5020, 9, 3)};
    struct Case {
        NetAddress address;
        bool ours;
    };
    const Case cases[] = {
        {addr(2, 5020, 1), true},     {addr(2, 5020, 1, 7), true},
        {addr(2, 5020, 9, 3), true},  {addr(2, 5020, 9), false},
        {addr(2, 5020, 9, 4), false}, {addr(2, 5020, 2), false},
        {addr(3, 5020, 1, 7), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ours, ownAddressOrPoint(own, c.address)) << text(c.address);
}

// ---------------------------------------------------------------- passwords

TEST(LinkPasswordField, ReadsTheThreePasswords)
{
    struct Case {
        const char* field;
        const char* in;
        const char* packet;
        const char* out;
    };
    // The order in the field is incoming, packet, outgoing. A missing or empty part takes the
    // first one, so "a,,c" has the packet password a, while a dash sets a part to empty and stops
    // that fallback, as in "a,-,c". Only the first two commas split; the rest stays in the
    // outgoing password, so "a,b,c,d" ends with "c,d".
    const Case cases[] = {
        {"secret", "secret", "secret", "secret"},
        {"secret,PKTPW,secret", "secret", "PKTPW", "secret"},
        {"secret,PKTPW", "secret", "PKTPW", "secret"},
        {"a,,c", "a", "a", "c"},
        {"a,-,c", "a", "", "c"},
        {"a,b,", "a", "b", "a"},
        {"-", "", "", ""},
        {"-,PKT", "", "PKT", ""},
        {"a,b,c,d", "a", "b", "c,d"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        LinkPasswords p = readPasswordField(c.field);
        EXPECT_EQ(c.in, p.in) << c.field;
        EXPECT_EQ(c.packet, p.packet) << c.field;
        EXPECT_EQ(c.out, p.out) << c.field;
    }
}

TEST(LinkPasswordField, IsTheFieldAfterTheHostsWhereverANodeLinesOptionsStand)
{
    struct Case {
        const char* line;
        const char* field;  // nullptr: none
    };
    // Options may stand before the address, between the words or after the password, and must not
    // be counted as words. Some take the next word with them, as -bw and -pipe do, where a quoted
    // command is one word; -nr, -md and -4 take none. A lone dash is no option: it can fill the
    // place of the hosts, and in the password's place it means that the line gives no password. A
    // last -pipe without its argument still leaves the password readable.
    const Case cases[] = {
        {"node 2:5020/2 127.0.0.1:24602 secret,PKTPW,secret", "secret,PKTPW,secret"},
        {"node 2:5020/2 - pw", "pw"},
        {"node 2:5020/2 -nr -md host pw c", "pw"},
        {"node 2:5020/2 -bw 100/200 host pw", "pw"},
        {"node 2:5020/2 -pipe \"ssh -x\" -4 host pw", "pw"},
        {"node 2:5020/2 host -nr pw c", "pw"},
        {"node -md 2:5020/2 host -bw 10 pw -NOMD", "pw"},
        {"node 2:5020/2 host pw -pipe", "pw"},
        {"node 2:5020/2 host -", nullptr},
        {"node 2:5020/2 host", nullptr},
        {"node 2:5020/2", nullptr},
        {"node 2:5020/2 -nr", nullptr},
    };
    PosixHostFiles files;
    for (const Case& c : cases) {
        // The node line comes after a domain and an address of our own, and names no domain
        // itself; the lookup below still finds it under f.
        Result<BinkdConfig> read = parseBinkdConfig(
            files, "b", std::string("domain f /o 2\naddress 2:5020/1\n") + c.line + "\n");
        ASSERT_TRUE(read.ok()) << c.line << ": " << binkdConfigFailureText(read.status());
        const BinkdNode* node = read->findNode(NetAddress{2, 5020, 2, 0}, "f");
        // Stops before the pointer is used, as findNode can return null.
        ASSERT_NE(nullptr, node) << c.line;
        EXPECT_EQ(c.field != nullptr, node->passwordsFromNodeLine) << c.line;
        if (c.field) {
            // The expected values come from readPasswordField itself, so this checks which word of
            // the line was picked; how a field splits is the matter of the test before it.
            EXPECT_EQ(readPasswordField(c.field).packet, node->passwords.packet) << c.line;
            EXPECT_EQ(readPasswordField(c.field).in, node->passwords.in) << c.line;
        }
    }
}

TEST(PasswordsFile, LinesThatNameALink)
{
    std::vector<PasswordsFileLine> lines =
        passwordsFileLines("; a comment\n"
                           "password 2:5020/5 fromfile,FPKT\n"
                           "2:5020/8 plain\r\n"
                           "garbage\n"
                           "password\n"
                           "password 2:5020/20\n"
                           "  PASSWORD\t5020/12 short # after\n"
                           "2:5020/24 \"quoted pw\"\n");
    struct Want {
        int line;
        const char* address;
        const char* field;
    };
    // The address is kept as raw text, so 5020/12 stays without a zone. Quotes have no meaning
    // here: the field ends at the first blank, which leaves an opening quote in the last one. Line
    // numbers count the dropped lines, hence the jump from 3 to 7.
    const Want wants[] = {
        {1, ";", "a"},  // the caller passes over what no address reads
        {2, "2:5020/5", "fromfile,FPKT"},
        {3, "2:5020/8", "plain"},
        {7, "5020/12", "short"},
        {8, "2:5020/24", "\"quoted"},
    };
    ASSERT_EQ(std::size(wants), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(wants[i].line, lines[i].line);
        EXPECT_EQ(wants[i].address, lines[i].address);
        EXPECT_EQ(wants[i].field, lines[i].field);
    }
}

TEST(PacketPassword, IsThePacketPasswordCutToEight)
{
    struct Case {
        const char* field;
        const char* packet;
        bool cut;
    };
    // The limit is eight characters: exactly eight is not a cut, nine is. The flag is about the
    // packet password alone, so a long session password followed by a dash gives an empty text and
    // no cut. With a single password in the field, that one is used for packets and may be cut.
    const Case cases[] = {
        {"secret,PKTPW,secret", "PKTPW", false},
        {"12345678", "12345678", false},
        {"123456789", "12345678", true},
        {"s,averylongpacketpassword", "averylon", true},
        {"averylongsessionpassword,-", "", false},
        {"-", "", false},
    };
    for (const Case& c : cases) {
        PacketPassword p = packetPasswordOf(readPasswordField(c.field));
        EXPECT_EQ(c.packet, p.text) << c.field;
        EXPECT_EQ(c.cut, p.cut) << c.field;
    }
}

// ---------------------------------------------------------------- transit

TEST(PackedAttribute, KeepsOnlyTheBitsFts0001Keeps)
{
    // The mask has bits 0, 1, 4, 10, 12, 13 and 14 set. The value is pinned as a number, so a
    // change to the constant fails here even if packedAttribute follows it.
    EXPECT_EQ(0x7413, PKT_KEPT_ATTRIBUTES);
    struct Case {
        uint16_t stored;
        uint16_t packed;
    };
    // Each result is the stored value ANDed with the mask. For 0x0193 that clears 0x0100 and
    // 0x0080 and leaves 0x0013. The single-bit rows show which bits are dropped, and the last row,
    // with all bits set, gives back the mask itself.
    const Case cases[] = {
        {0x0181, 0x0001},  // Private, Kill/Sent, Local: as fx writes a netmail
        {0x0193, 0x0013},  // the same with Crash and File attached
        {0x0004, 0x0000},  // Received
        {0x0008, 0x0000},  // Sent
        {0x0020, 0x0000},  // In transit
        {0x0040, 0x0000},  // Orphan
        {0x0200, 0x0000},  // Hold
        {0x0800, 0x0000},  // File request
        {0x8000, 0x0000},  // File update request
        {0x0400, 0x0400},  // bit 10
        {0x1000, 0x1000},  // Return receipt request
        {0x2000, 0x2000},  // Is return receipt
        {0x4000, 0x4000},  // Audit request
        {0xFFFF, 0x7413},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.packed, packedAttribute(c.stored)) << std::hex << c.stored;
}

TEST(ViaLine, NamesOurAddressAndTheTimeInUtc)
{
    struct Case {
        NetAddress ours;
        int64_t unixSeconds;
        const char* line;
    };
    // The line starts with the control byte 1 and ends in a bare carriage return, both part of the
    // result. The times cover the calendar's edges: zero, the last second of a leap day in 2000,
    // and the first second of March in 2100, a year without a leap day. That last value does not
    // fit in a signed 32-bit integer, so the seconds have to stay 64 bits wide.
    const Case cases[] = {
        {addr(2, 5020, 1), 1753454245, "\x01Via 2:5020/1 @20250725.143725.UTC Ferrox-OS2 3\r"},
        {addr(2, 5020, 1, 3), 0, "\x01Via 2:5020/1.3 @19700101.000000.UTC Ferrox-OS2 3\r"},
        {addr(21, 1, 1), 951868799, "\x01Via 21:1/1 @20000229.235959.UTC Ferrox-OS2 3\r"},
        {addr(2, 1, 1), 4107542400, "\x01Via 2:1/1 @21000301.000000.UTC Ferrox-OS2 3\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, viaLine(c.ours, c.unixSeconds)) << c.unixSeconds;
}

}  // namespace
