// Reads a binkd node's configuration; see binkd_config.h.
#include "outbound/binkd_config.h"

#include <algorithm>
#include <cerrno>

#include "base/address_text.h"
#include "base/text.h"

namespace {

// binkd reads includes inside includes; a file that includes itself would
// never end, so the depth is bounded far beyond any real set-up.
constexpr int BC_MAX_INCLUDE_DEPTH = 16;

struct ParseState {
    HostFiles& files;
    BinkdConfig config;
};

std::string lowerText(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The name a domain text stands for: its own, or the domain it is an alias
// of; empty when neither is known.
std::string resolveDomainName(const BinkdConfig& config, const std::string& name)
{
    if (const BinkdDomain* domain = config.findDomain(name))
        return domain->name;
    return {};
}

// Reads an address of a binkd line: zone:net/node[.point][@domain]. In a
// `node` line (not `full`) a missing zone (and net) come from the node's
// first address. A missing domain is the one whose default zone is the
// address's zone, else the first; a domain binkd does not know stays as
// written, as binkd keeps it.
bool readLineAddress(const BinkdConfig& config, const std::string& word, bool full,
                     BinkdAddress& out, std::string& reason)
{
    std::string text = word;
    std::string domain;
    if (size_t at = text.find('@'); at != std::string::npos) {
        domain = text.substr(at + 1);
        text.erase(at);
    }
    if (full && text.find(':') == std::string::npos) {
        reason = word + ": not a full address (zone:net/node)";
        return false;
    }
    if (text.find(':') == std::string::npos && !config.addresses.empty()) {
        const NetAddress& main = config.addresses.front().address;
        if (text.find('/') == std::string::npos)
            text = std::to_string(main.net) + "/" + text;
        text = std::to_string(main.zone) + ":" + text;
    }
    Result<NetAddress> parsed = text.empty() ? Result<NetAddress>(Status(ST_INVALID_DATA))
                                             : parseAddress(text);
    if (!parsed.ok()) {
        reason = word + ": invalid address";
        return false;
    }
    NetAddress address = *parsed;
    if (config.domains.empty()) {
        reason = "at least one domain must be defined first";
        return false;
    }
    if (!domain.empty()) {
        out.domain = resolveDomainName(config, domain);
        if (out.domain.empty())
            out.domain = domain;
    } else {
        out.domain = config.domains.front().name;
        for (const BinkdDomain& d : config.domains)
            if (d.defaultZone == address.zone) {
                out.domain = d.name;
                break;
            }
    }
    out.address = address;
    return true;
}

bool readDomainLine(BinkdConfig& config, const std::vector<std::string>& words,
                    std::string& reason)
{
    if (words.size() == 4 && lowerText(words[2]) == "alias-for") {
        std::string target = resolveDomainName(config, words[3]);
        if (target.empty()) {
            reason = words[3] + ": undefined domain";
            return false;
        }
        if (config.findDomain(words[1])) {
            reason = words[1] + ": duplicate domain";
            return false;
        }
        config.aliases.emplace_back(words[1], target);
        return true;
    }
    if (words.size() != 4 && words.size() != 5) {
        reason = "3 or 4 arguments required";
        return false;
    }
    if (config.findDomain(words[1])) {
        reason = words[1] + ": duplicate domain";
        return false;
    }
    const std::string& zoneText = words[3];
    // binkd takes any zone above 0 here, even one that no address can have.
    if (!allDigits(zoneText) || zoneText.size() > 9 || std::stol(zoneText) == 0) {
        reason = zoneText + ": invalid zone";
        return false;
    }
    BinkdDomain domain;
    domain.name = words[1];
    domain.path = words[2];
    // binkd turns some backslashes of an outbound path into '/' and keeps
    // others; a path with one, or with a control character that an escape
    // made, could lead fx to a folder that binkd does not read.
    for (char c : domain.path)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            reason = "outbound path with a backslash or a control character: write it with '/'";
            return false;
        }
    while (domain.path.size() > 1 && domain.path.back() == '/')
        domain.path.pop_back();
    if (domain.path.empty()) {
        reason = "empty outbound path";
        return false;
    }
    domain.defaultZone = static_cast<uint32_t>(std::stol(zoneText));
    config.domains.push_back(domain);
    return true;
}

Status parseText(ParseState& state, const std::string& name, const std::string& text,
                 int depth);

Status readFile(ParseState& state, const std::string& path, int depth)
{
    Result<std::string> text = state.files.readWhole(path);
    if (!text.ok())
        return text.status();
    return parseText(state, path, *text, depth);
}

Status lineFailure(const std::string& name, int line, const std::string& reason)
{
    return Status(ST_INVALID_DATA, name + ": line " + std::to_string(line) + ": " + reason);
}

Status parseText(ParseState& state, const std::string& name, const std::string& text, int depth)
{
    BinkdConfig& config = state.config;
    config.files.push_back(name);
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        const std::vector<std::string> words = splitBinkdWords(line);
        std::string reason;
        if (words.empty())
            continue;
        const std::string keyword = lowerText(words[0]);
        if (keyword == "domain") {
            if (!readDomainLine(config, words, reason))
                return lineFailure(name, lineNumber, reason);
        } else if (keyword == "address") {
            for (size_t i = 1; i < words.size(); ++i) {
                BinkdAddress address;
                if (!readLineAddress(config, words[i], true, address, reason))
                    return lineFailure(name, lineNumber, reason);
                config.addresses.push_back(address);
            }
        } else if (keyword == "inbound") {
            if (words.size() != 2)
                return lineFailure(name, lineNumber, "one argument required");
            config.inbound = words[1];
        } else if (keyword == "node") {
            if (words.size() < 2)
                return lineFailure(name, lineNumber, "missing node address");
            BinkdAddress address;
            if (!readLineAddress(config, words[1], false, address, reason))
                return lineFailure(name, lineNumber, reason);
            config.nodes.push_back(address);
        } else if (keyword == "defnode") {
            config.defnode = true;
        } else if (keyword == "kill-old-bsy") {
            if (words.size() != 2)
                return lineFailure(name, lineNumber, "one argument required");
            if (!readBinkdInterval(words[1], config.killOldBsy))
                return lineFailure(name, lineNumber, words[1] + ": expecting a time interval");
        } else if (keyword == "include") {
            if (words.size() != 2)
                return lineFailure(name, lineNumber, "one argument required");
            if (depth >= BC_MAX_INCLUDE_DEPTH)
                return lineFailure(name, lineNumber, words[1] + ": includes nested too deep");
            Status included = readFile(state, words[1], depth + 1);
            if (!included.ok() && !included.is(ST_INVALID_DATA))
                return included.about(name + ": line " + std::to_string(lineNumber) +
                                      ": include " + included.item());
            if (!included.ok())
                return included;
        }
    }
    return Status::success();
}

}  // namespace

const BinkdDomain* BinkdConfig::findDomain(const std::string& name) const
{
    for (const BinkdDomain& domain : domains)
        if (equalsNoCase(domain.name, name))
            return &domain;
    for (const auto& [alias, target] : aliases)
        if (equalsNoCase(alias, name))
            return findDomain(target);
    return nullptr;
}

bool BinkdConfig::sendsTo(const NetAddress& address, const std::string& domain) const
{
    if (defnode)
        return true;
    const BinkdDomain* wanted = findDomain(domain);
    for (const BinkdAddress& node : nodes) {
        const NetAddress& a = node.address;
        if (a.zone == address.zone && a.net == address.net && a.node == address.node &&
            a.point == address.point && wanted && equalsNoCase(node.domain, wanted->name))
            return true;
    }
    return false;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character of the escape at line[i] (just past the '\\'), moving `i`
// to its last character.
char readEscape(const std::string& line, size_t& i)
{
    char c = line[i];
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case 'x': {
        int value = 0;
        for (int digits = 0; digits < 2 && i + 1 < line.size() && hexValue(line[i + 1]) >= 0;
             ++digits)
            value = value * 16 + hexValue(line[++i]);
        return static_cast<char>(value);
    }
    default:
        break;
    }
    if (c >= '0' && c <= '7') {
        int value = c - '0';
        for (int digits = 1; digits < 3 && i + 1 < line.size() && line[i + 1] >= '0' &&
                             line[i + 1] <= '7';
             ++digits)
            value = value * 8 + (line[++i] - '0');
        return static_cast<char>(value & 0xFF);
    }
    return c;
}

}  // namespace

std::vector<std::string> splitBinkdWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    // binkd reads a line as a C string: it ends at a NUL byte.
    const size_t n = std::min(line.size(), line.find('\0'));
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= n || line[i] == '#')
            break;
        std::string word;
        bool quoted = false;
        bool ended = false;  // an escaped NUL ended the word's text
        for (; i < n; ++i) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (c == '\\' && i + 1 < n) {
                ++i;
                c = readEscape(line, i);
                if (c == '\0')
                    ended = true;
            }
            if (!ended)
                word += c;
        }
        words.push_back(word);
    }
    return words;
}

bool readBinkdInterval(const std::string& text, int64_t& seconds)
{
    if (text.empty())
        return false;
    int64_t total = 0;
    size_t i = 0;
    while (i < text.size()) {
        int64_t number = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (number > 100000000000LL)
                return false;
            number = number * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0)
            return false;
        int64_t unit = 1;
        if (i < text.size()) {
            switch (text[i] | 0x20) {
            case 'w': unit = 7 * 86400; break;
            case 'd': unit = 86400; break;
            case 'h': unit = 3600; break;
            case 'm': unit = 60; break;
            case 's': unit = 1; break;
            default: return false;
            }
            ++i;
        }
        total += number * unit;
        // Far beyond any age a flag can have; keeps the sum from overflowing.
        if (total > 1000000000000000LL)
            return false;
    }
    seconds = total;
    return true;
}

Result<BinkdConfig> readBinkdConfig(HostFiles& files, const std::string& path)
{
    ParseState state{files, {}};
    if (Status s = readFile(state, path, 0); !s.ok())
        return s;
    return std::move(state.config);
}

Result<BinkdConfig> parseBinkdConfig(HostFiles& files, const std::string& name,
                                     const std::string& text)
{
    ParseState state{files, {}};
    if (Status s = parseText(state, name, text, 0); !s.ok())
        return s;
    return std::move(state.config);
}
