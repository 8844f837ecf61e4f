// Reads a binkd node's configuration; see binkd_config.h.
#include "outbound/binkd_config.h"

#include <cerrno>

#include "address/address.h"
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

// Reads an address of a binkd line: zone:net/node[.point][@domain], where a
// missing zone (and net) come from the node's first address, and a missing
// domain is the one whose default zone is the address's zone, else the first.
bool readLineAddress(const BinkdConfig& config, const std::string& word, BinkdAddress& out,
                     std::string& reason)
{
    std::string text = word;
    std::string domain;
    if (size_t at = text.find('@'); at != std::string::npos) {
        domain = text.substr(at + 1);
        text.erase(at);
    }
    if (text.find(':') == std::string::npos && !config.addresses.empty()) {
        const NetAddress& main = config.addresses.front().address;
        if (text.find('/') == std::string::npos)
            text = std::to_string(main.net) + "/" + text;
        text = std::to_string(main.zone) + ":" + text;
    }
    NetAddress address;
    if (text.empty() || parseAddress(text, address) != 1) {
        reason = word + ": invalid address";
        return false;
    }
    if (config.domains.empty()) {
        reason = "at least one domain must be defined first";
        return false;
    }
    if (!domain.empty()) {
        out.domain = resolveDomainName(config, domain);
        if (out.domain.empty()) {
            reason = domain + ": undefined domain";
            return false;
        }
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
    for (char& c : domain.path)
        if (c == '\\')
            c = '/';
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
    std::string text;
    if (int rc = state.files.readWhole(path, text); rc != 0)
        return Status(rc, path);
    return parseText(state, path, text, depth);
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

        std::vector<std::string> words;
        std::string reason;
        if (!splitBinkdWords(line, words, reason))
            return lineFailure(name, lineNumber, reason);
        if (words.empty())
            continue;
        const std::string keyword = lowerText(words[0]);
        if (keyword == "domain") {
            if (!readDomainLine(config, words, reason))
                return lineFailure(name, lineNumber, reason);
        } else if (keyword == "address") {
            for (size_t i = 1; i < words.size(); ++i) {
                BinkdAddress address;
                if (!readLineAddress(config, words[i], address, reason))
                    return lineFailure(name, lineNumber, reason);
                config.addresses.push_back(address);
            }
        } else if (keyword == "inbound") {
            if (words.size() != 2)
                return lineFailure(name, lineNumber, "one argument required");
            config.inbound = words[1];
        } else if (keyword == "node") {
            if (words.size() < 2)
                return lineFailure(name, lineNumber, "an address required");
            BinkdAddress address;
            if (!readLineAddress(config, words[1], address, reason))
                return lineFailure(name, lineNumber, reason);
            config.nodes.push_back(address);
        } else if (keyword == "defnode") {
            config.defnode = true;
        } else if (keyword == "kill-old-bsy") {
            if (words.size() != 2 || !readBinkdInterval(words[1], config.killOldBsy))
                return lineFailure(name, lineNumber,
                                   (words.size() > 1 ? words[1] : std::string()) +
                                       ": expecting a time interval");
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

bool splitBinkdWords(const std::string& line, std::vector<std::string>& words,
                     std::string& reason)
{
    words.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= n || line[i] == '#')
            break;
        std::string word;
        bool quoted = false;
        for (; i < n; ++i) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && i + 1 < n) {
                word += line[++i];
            } else {
                word += c;
            }
        }
        if (quoted) {
            reason = "unterminated quote";
            return false;
        }
        words.push_back(word);
    }
    return true;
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
