// The route file: which node carries netmail for nodes that binkd does not
// reach itself. Its lines are written as husky's `route` statement, so that
// a sysop can copy them over:
//   route FLAVOUR TARGET PATTERN...
// FLAVOUR is the flavour of the packet the routed mail goes into; TARGET a
// node's address, `noroute` (to the destination itself), `host` (the
// destination net's host, net/0) or `boss` (the node of a point); each
// PATTERN an address with `*` and `?` wildcards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/net_address.h"
#include "base/status.h"
#include "outbound/bso_names.h"
#include "platform/outbound_files.h"

enum class RouteTarget { Address, NoRoute, Host, Boss };

struct Route {
    Flavour flavour = Flavour::Normal;
    RouteTarget target = RouteTarget::Address;
    NetAddress address;                 // the node, for RouteTarget::Address
    std::vector<std::string> patterns;  // at least one
    int line = 0;                       // where the route file gives it

    // True when one of the patterns matches `destination`.
    bool matches(const NetAddress& destination) const;
    // The node that gets mail for `destination` by this route.
    NetAddress nextHop(const NetAddress& destination) const;
};

struct RouteTable {
    std::string file;  // the route file's host path
    std::vector<Route> routes;  // in the file's order, the first that matches wins
};

// Why a line of a route file cannot be used: the step of a failure of
// readRouteFile, in a family of its own, whose detail is the word it
// concerns where it names one.
constexpr int RT_STEPS = STEPS_ROUTE_FILE;
constexpr int RT_FLAVOUR_MISSING = RT_STEPS + 1;
constexpr int RT_NOT_A_FLAVOUR = RT_STEPS + 2;    // the word: the flavour
constexpr int RT_TARGET_MISSING = RT_STEPS + 3;
constexpr int RT_NOT_A_TARGET = RT_STEPS + 4;     // the word: the target
constexpr int RT_HUB_TARGET = RT_STEPS + 5;       // `hub`, which only a nodelist resolves
constexpr int RT_PATTERN_MISSING = RT_STEPS + 6;
constexpr int RT_NOT_A_PATTERN = RT_STEPS + 7;    // the word: the pattern

// Reads the route file `path`. A file that cannot be read fails with the
// host's code and the path; a line that cannot be used with ST_INVALID_DATA
// about "FILE: line N", its reason (RT_ above) as the step. Reports nothing.
Result<RouteTable> readRouteFile(HostFiles& files, const std::string& path);

// The same for route file text given by the caller, read as the file `name`.
// Lines end at LF (a CR before it is dropped); `#` and `;` at the start of a
// word begin a comment; keywords are read without regard to ASCII case.
// `route` and `routeMail` lines are routes; every other line is passed over.
Result<RouteTable> parseRouteFile(const std::string& name, std::string_view text);

// True when `pattern` matches `address` written as zone:net/node, with
// .point for a point: `*` stands for any run of characters, `?` for one.
bool routePatternMatches(std::string_view pattern, const NetAddress& address);
