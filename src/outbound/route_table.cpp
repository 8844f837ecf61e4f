// The route file; see route_table.h.
#include "outbound/route_table.h"

#include <algorithm>
#include <optional>

#include "base/address_text.h"
#include "base/text.h"

namespace {

constexpr Flavour RT_FLAVOURS[] = {Flavour::Immediate, Flavour::Crash, Flavour::Direct,
                                   Flavour::Normal, Flavour::Hold};

bool isCommentStart(char c)
{
    return c == '#' || c == ';';
}

// The words of a line, up to a word that begins a comment.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words = blankSeparatedWords(line);
    const auto comment = std::find_if(words.begin(), words.end(),
                                      [](std::string_view w) { return isCommentStart(w[0]); });
    words.erase(comment, words.end());
    return words;
}

// The flavour a route line names, by its name in any case.
std::optional<Flavour> flavourNamed(std::string_view word)
{
    for (Flavour f : RT_FLAVOURS)
        if (equalsNoCase(word, flavourName(f)))
            return f;
    return std::nullopt;
}

// A pattern fx can match: an address written with wildcards, or without any
// a full address, which then matches that address alone.
bool validPattern(std::string_view pattern)
{
    bool wild = false;
    for (char c : pattern) {
        if (c == '*' || c == '?')
            wild = true;
        else if (!(c >= '0' && c <= '9') && c != ':' && c != '/' && c != '.')
            return false;
    }
    return wild || parseFullAddress(std::string(pattern)).ok();
}

// The route of the line `words`, which is `where` (the file and its line
// number), or why it cannot be used: the RT_ step, with the word it concerns.
Result<Route> readRoute(const std::vector<std::string_view>& words, const std::string& where)
{
    const auto refused = [&where](int reason, std::string_view word = {}) {
        return Status(ST_INVALID_DATA, where, reason, std::string(word));
    };
    if (words.size() < 2)
        return refused(RT_FLAVOUR_MISSING);
    Route route;
    const std::optional<Flavour> flavour = flavourNamed(words[1]);
    if (!flavour)
        return refused(RT_NOT_A_FLAVOUR, words[1]);
    route.flavour = *flavour;
    if (words.size() < 3)
        return refused(RT_TARGET_MISSING);
    const std::string target(words[2]);
    if (equalsNoCase(target, "noroute")) {
        route.target = RouteTarget::NoRoute;
    } else if (equalsNoCase(target, "host")) {
        route.target = RouteTarget::Host;
    } else if (equalsNoCase(target, "boss")) {
        route.target = RouteTarget::Boss;
    } else if (equalsNoCase(target, "hub")) {
        return refused(RT_HUB_TARGET);
    } else {
        Result<NetAddress> address = parseFullAddress(target);
        if (!address.ok())
            return refused(RT_NOT_A_TARGET, target);
        route.target = RouteTarget::Address;
        route.address = *address;
    }
    if (words.size() < 4)
        return refused(RT_PATTERN_MISSING);
    for (size_t i = 3; i < words.size(); ++i) {
        if (!validPattern(words[i]))
            return refused(RT_NOT_A_PATTERN, words[i]);
        route.patterns.emplace_back(words[i]);
    }
    return route;
}

// Wildcard match of `text` by `pattern`: '*' any run, '?' one character.
// Not the file names' match, whose pattern ending in ".*" also takes a name
// without a dot: here "2:5020/1.*" names the points of 2:5020/1, not the node.
bool wildMatch(std::string_view pattern, std::string_view text)
{
    size_t p = 0;
    size_t t = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

NetAddress Route::nextHop(const NetAddress& destination) const
{
    switch (target) {
    case RouteTarget::Address:
        return address;
    case RouteTarget::NoRoute:
        return destination;
    case RouteTarget::Host:
        return NetAddress{destination.zone, destination.net, 0, 0};
    case RouteTarget::Boss:
        return NetAddress{destination.zone, destination.net, destination.node, 0};
    }
    return destination;
}

bool Route::matches(const NetAddress& destination) const
{
    for (const std::string& pattern : patterns)
        if (routePatternMatches(pattern, destination))
            return true;
    return false;
}

bool routePatternMatches(std::string_view pattern, const NetAddress& address)
{
    return wildMatch(pattern, fullAddressText(address));
}

Result<RouteTable> parseRouteFile(const std::string& name, std::string_view text)
{
    RouteTable table;
    table.file = name;
    int lineNumber = 0;
    for (std::string_view line : textLines(text)) {
        ++lineNumber;
        const std::vector<std::string_view> words = wordsOf(line);
        if (words.empty() ||
            !(equalsNoCase(words[0], "route") || equalsNoCase(words[0], "routemail")))
            continue;
        Result<Route> route = readRoute(words, name + ": line " + std::to_string(lineNumber));
        if (!route.ok())
            return route.status();
        route->line = lineNumber;
        table.routes.push_back(std::move(*route));
    }
    return table;
}

Result<RouteTable> readRouteFile(HostFiles& files, const std::string& path)
{
    Result<std::string> text = files.readWhole(path);
    if (!text.ok())
        return Status(text.code(), path);
    return parseRouteFile(path, *text);
}
