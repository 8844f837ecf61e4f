// Reads a binkd node's configuration; see binkd_config.h.
#include "outbound/binkd_config.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <tuple>

#include "base/address_text.h"
#include "base/text.h"
#include "outbound/binkd_grammar.h"

namespace {

struct ParseState {
    HostFiles& files;
    BinkdConfig config;
    // The lines of the passwords file the last `passwords` keyword named,
    // applied once every node line is read, as binkd does.
    std::vector<PasswordsFileLine> passwordLines;
    std::vector<std::string> reading;  // the files being read, the outermost first
    int included = 0;                  // files included so far
    int lastLine = 0;                  // the number of the outermost file's last line
    BinkdNode defnode = {};            // the boxes a defnode line gives
};

// One line of a keyword fx reads: its words (the keyword first), where it
// stands, and how deep in includes.
struct ConfigLine {
    ParseState& state;
    const std::vector<std::string>& words;
    const std::string& file;
    int number;
    int depth;

    // Where the line stands, as a failure names it.
    std::string place() const { return file + ": line " + std::to_string(number); }
    // The line refused for `reason`, concerning `word` where the reason has one.
    Status refuse(int reason, std::string word = {}) const
    {
        return Status(ST_INVALID_DATA, place(), reason, std::move(word));
    }
};

// Changes only ASCII letters, whatever the locale; bytes from 0x80 up stay as they are.
std::string lowerText(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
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
// `node` line (not `full`) a short form is completed from the node's first
// address, as a user's is from the main address. A missing domain is the
// one whose default zone is the address's zone, else the first; a domain
// binkd does not know stays as written, as binkd keeps it.
Result<BinkdAddress> readLineAddress(const ConfigLine& line, const std::string& word, bool full)
{
    const BinkdConfig& config = line.state.config;
    std::string text = word;
    std::string domain;
    if (size_t at = text.find('@'); at != std::string::npos) {
        domain = text.substr(at + 1);
        text.erase(at);
    }
    if (full && text.find(':') == std::string::npos)
        return line.refuse(BC_NOT_FULL_ADDRESS, word);
    if (!binkdParsesAddress(word, full))
        return line.refuse(BC_ADDRESS_SYNTAX, word);
    if (text.find(':') == std::string::npos && !config.addresses.empty())
        completeAddress(text, config.addresses.front().address);
    Result<NetAddress> parsed = text.empty() ? Result<NetAddress>(Status(ST_INVALID_DATA))
                                             : parseAddress(text);
    if (!parsed.ok())
        return line.refuse(BC_INVALID_ADDRESS, word);
    if (config.domains.empty())
        return line.refuse(BC_NO_DOMAIN_YET);
    BinkdAddress out;
    out.address = *parsed;
    if (!domain.empty()) {
        out.domain = resolveDomainName(config, domain);
        if (out.domain.empty())
            out.domain = domain;
    } else {
        out.domain = config.domains.front().name;
        for (const BinkdDomain& d : config.domains)
            if (d.defaultZone == out.address.zone) {
                out.domain = d.name;
                break;
            }
    }
    return out;
}

Status readDomainLine(const ConfigLine& line)
{
    const std::vector<std::string>& words = line.words;
    BinkdConfig& config = line.state.config;
    if (words.size() == 4 && lowerText(words[2]) == "alias-for") {
        std::string target = resolveDomainName(config, words[3]);
        if (target.empty())
            return line.refuse(BC_UNDEFINED_DOMAIN, words[3]);
        if (config.findDomain(words[1]))
            return line.refuse(BC_DUPLICATE_DOMAIN, words[1]);
        config.aliases.emplace_back(words[1], target);
        return Status::success();
    }
    if (words.size() != 4 && words.size() != 5)
        return line.refuse(BC_DOMAIN_ARGUMENTS);
    if (config.findDomain(words[1]))
        return line.refuse(BC_DUPLICATE_DOMAIN, words[1]);
    const std::string& zoneText = words[3];
    // binkd takes any zone above 0 here, even one that no address can have.
    const std::optional<uint64_t> zone = decimalNumber(zoneText, 9);
    if (!zone || *zone == 0)
        return line.refuse(BC_INVALID_ZONE, zoneText);
    BinkdDomain domain;
    domain.name = words[1];
    domain.path = words[2];
    domain.place = line.place();
    // binkd turns some backslashes of an outbound path into '/' and keeps
    // others; a path with one, or with a control character that an escape
    // made, could lead fx to a folder that binkd does not read. binkd
    // accepts such a line (Debian's sample has one, a DOS path) and never
    // uses it unless mail goes there: fx keeps the domain, unusable.
    for (char c : domain.path)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            domain.unusable = BC_PATH_NOT_PLAIN;
    if (domain.path.empty())
        return line.refuse(BC_EMPTY_PATH);
    // binkd drops the closing slashes; of a path of slashes alone it keeps
    // nothing, which it reads as its current folder.
    while (!domain.path.empty() && domain.path.back() == '/')
        domain.path.pop_back();
    if (domain.path.empty())
        return line.refuse(BC_RELATIVE_PATH, words[2]);
    // What follows reads the path as one of this system; one fx cannot use
    // anyway (a DOS path) stays as binkd has it.
    // The zones' folders are the outbound's name with the zone as its
    // extension: binkd wants a name without one.
    if (!domain.unusable &&
        domain.path.find('.', domain.path.find_last_of('/') + 1) != std::string::npos)
        return line.refuse(BC_PATH_EXTENSION);
    // binkd reads a relative path from the folder it is started in, which
    // fx cannot know.
    if (!domain.unusable && domain.path[0] != '/')
        return line.refuse(BC_RELATIVE_PATH, words[2]);
    domain.defaultZone = static_cast<uint32_t>(*zone);
    config.domains.push_back(domain);
    return Status::success();
}

Status readAddressLine(const ConfigLine& line)
{
    if (line.state.config.addresses.empty() && line.words.size() > 1)
        line.state.config.addressFile = line.file;
    for (size_t i = 1; i < line.words.size(); ++i) {
        Result<BinkdAddress> address = readLineAddress(line, line.words[i], true);
        if (!address.ok())
            return address.status();
        line.state.config.addresses.push_back(*address);
    }
    return Status::success();
}

Status readInboundLine(const ConfigLine& line)
{
    line.state.config.inbound = line.words[1];
    return Status::success();
}

// The node of `address`, made when binkd knows none of it yet.
BinkdNode& nodeOf(BinkdConfig& config, const BinkdAddress& address)
{
    for (BinkdNode& node : config.nodes)
        if (node.address == address.address && equalsNoCase(node.domain, address.domain))
            return node;
    BinkdNode node;
    static_cast<BinkdAddress&>(node) = address;
    config.nodes.push_back(std::move(node));
    return config.nodes.back();
}

// The fields of a node line in binkd's order; a defnode line has them all
// but the address.
constexpr size_t NODE_ADDRESS = 0;
constexpr size_t NODE_HOSTS = 1;
constexpr size_t NODE_PASSWORD = 2;
constexpr size_t NODE_FLAVOUR = 3;
constexpr size_t NODE_OUTBOX = 4;
constexpr size_t NODE_INBOX = 5;
constexpr size_t NODE_FIELDS = 6;
using NodeFields = std::array<std::optional<std::string>, NODE_FIELDS>;

// The fields of a node line (`withAddress`) or a defnode line, each nothing
// when not given, its options taken out wherever they stand. Refused as
// binkd refuses while it goes through the words: an unknown option, an
// option without the value it needs, a field too many.
Result<NodeFields> readNodeFields(const ConfigLine& line, bool withAddress)
{
    NodeFields fields;
    size_t given = withAddress ? NODE_ADDRESS : NODE_HOSTS;
    for (size_t i = 1; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        if (word.size() > 1 && word[0] == '-') {
            std::optional<BinkdNodeOption> option = binkdNodeOption(word);
            if (!option)
                return line.refuse(BC_UNKNOWN_OPTION, word);
            if (option->takesValue) {
                if (i + 1 == line.words.size() && option->valueRequired)
                    return line.refuse(BC_OPTION_WITHOUT_VALUE, lowerText(word));
                ++i;
            }
            continue;
        }
        if (given == NODE_FIELDS)
            return line.refuse(BC_TOO_MANY_FIELDS);
        fields[given++] = word;
    }
    return fields;
}

// The password and the flavour, which binkd judges after the address.
Status checkNodeFields(const ConfigLine& line, const NodeFields& fields)
{
    if (fields[NODE_PASSWORD] && fields[NODE_PASSWORD]->empty())
        return line.refuse(BC_EMPTY_PASSWORD);
    if (fields[NODE_FLAVOUR] && !binkdTakesFlavour(*fields[NODE_FLAVOUR]))
        return line.refuse(BC_INCORRECT_FLAVOUR, *fields[NODE_FLAVOUR]);
    return Status::success();
}

// Gives `node` the boxes of a line's fields; a box left out, `-` or empty
// keeps what an earlier line gave.
void takeBoxes(BinkdNode& node, const NodeFields& fields)
{
    auto given = [](const std::optional<std::string>& field) {
        return field && !field->empty() && *field != "-";
    };
    if (given(fields[NODE_OUTBOX]))
        node.outbox = *fields[NODE_OUTBOX];
    if (given(fields[NODE_INBOX]))
        node.inbox = *fields[NODE_INBOX];
}

// A node line: a later line for the same node changes what it gives (binkd
// keeps one entry a node, each field given anew replacing the earlier).
Status readNodeLine(const ConfigLine& line)
{
    Result<NodeFields> fields = readNodeFields(line, true);
    if (!fields.ok())
        return fields.status();
    const std::optional<std::string>& addressWord = (*fields)[NODE_ADDRESS];
    if (!addressWord || *addressWord == "-")
        return line.refuse(BC_MISSING_NODE_ADDRESS);
    Result<BinkdAddress> address = readLineAddress(line, *addressWord, false);
    if (!address.ok())
        return address.status();
    if (Status checked = checkNodeFields(line, *fields); !checked.ok())
        return checked;
    BinkdNode& node = nodeOf(line.state.config, *address);
    // A password of `-` leaves the link to the passwords file.
    if (const std::optional<std::string>& field = (*fields)[NODE_PASSWORD]; field && *field != "-") {
        node.passwords = readPasswordField(*field);
        node.passwordsFromNodeLine = true;
    }
    takeBoxes(node, *fields);
    return Status::success();
}

// A passwords file: read when its line is met, so that one that cannot be
// read is named with its line, as binkd does; only the last one counts.
Status readPasswordsLine(const ConfigLine& line)
{
    const std::string& path = line.words[1];
    Result<std::string> text = line.state.files.readWhole(path);
    if (!text.ok())
        return text.status().about(line.place() + ": passwords " + path);
    line.state.passwordLines = passwordsFileLines(*text);
    return Status::success();
}

// binkd takes one word, quoted where it has blanks.
Status readSysopLine(const ConfigLine& line)
{
    line.state.config.sysop = line.words[1];
    line.state.config.sysopFile = line.file;
    return Status::success();
}

Status readDefnodeLine(const ConfigLine& line)
{
    Result<NodeFields> fields = readNodeFields(line, false);
    if (!fields.ok())
        return fields.status();
    if (Status checked = checkNodeFields(line, *fields); !checked.ok())
        return checked;
    line.state.config.defnode = true;
    // binkd names the defnode's entry so.
    line.state.defnode.domain = "defnode";
    takeBoxes(line.state.defnode, *fields);
    return Status::success();
}

Status readKillOldBsyLine(const ConfigLine& line)
{
    const std::string& word = line.words[1];
    std::optional<int64_t> seconds = readBinkdInterval(word[0] == '-' ? word.substr(1) : word);
    if (!seconds)
        return line.refuse(BC_NOT_AN_INTERVAL, word);
    // binkd takes no age of 0 or below.
    if (word[0] == '-' || *seconds == 0)
        return line.refuse(BC_INCORRECT_VALUE, word);
    line.state.config.killOldBsy = *seconds;
    return Status::success();
}

Status readFile(ParseState& state, const std::string& path, int depth);

Status readIncludeLine(const ConfigLine& line)
{
    const std::string& path = line.words[1];
    ParseState& state = line.state;
    if (std::find(state.reading.begin(), state.reading.end(), path) != state.reading.end())
        return line.refuse(BC_INCLUDE_LOOP, path);
    if (line.depth >= BC_MAX_INCLUDE_DEPTH)
        return line.refuse(BC_INCLUDES_TOO_DEEP, path);
    if (++state.included > BC_MAX_INCLUDES)
        return line.refuse(BC_TOO_MANY_INCLUDES, path);
    Status included = readFile(state, path, line.depth + 1);
    // A line refused inside names its own place; a file that cannot be read
    // is named with the include that named it.
    if (!included.ok() && !included.is(ST_INVALID_DATA))
        return included.about(line.place() + ": include " + included.item());
    return included;
}

// The keywords fx reads, in lower case as binkd matches them without regard
// to case, with what their lines take and the reader of the line.
struct KeywordRule {
    const char* keyword;
    BinkdArguments arguments;
    Status (*read)(const ConfigLine& line);
};
constexpr KeywordRule KEYWORDS[] = {
    {"domain", BinkdArguments::Any, readDomainLine},
    {"address", BinkdArguments::Any, readAddressLine},
    {"inbound", BinkdArguments::One, readInboundLine},
    {"sysop", BinkdArguments::One, readSysopLine},
    {"node", BinkdArguments::Any, readNodeLine},
    {"defnode", BinkdArguments::Any, readDefnodeLine},
    {"kill-old-bsy", BinkdArguments::One, readKillOldBsyLine},
    {"include", BinkdArguments::One, readIncludeLine},
    {"passwords", BinkdArguments::One, readPasswordsLine},
};

// The line refused for the number of its words, as binkd refuses it; success
// when it has as many as its keyword takes.
Status countArguments(const ConfigLine& line, BinkdArguments arguments)
{
    const size_t given = line.words.size() - 1;
    switch (arguments) {
    case BinkdArguments::Any: break;
    case BinkdArguments::None:
        if (given != 0)
            return line.refuse(BC_NO_ARGUMENTS, lowerText(line.words[0]));
        break;
    case BinkdArguments::One:
        if (given != 1)
            return line.refuse(BC_ONE_ARGUMENT);
        break;
    case BinkdArguments::Two:
        if (given != 2)
            return line.refuse(BC_TWO_ARGUMENTS);
        break;
    }
    return Status::success();
}

// Reads one line of a keyword: fx's reader for one it reads, the count of
// the words for another of binkd's; a keyword binkd does not have is refused.
Status readLine(const ConfigLine& line)
{
    const std::string keyword = lowerText(line.words[0]);
    for (const KeywordRule& rule : KEYWORDS)
        if (keyword == rule.keyword) {
            if (Status counted = countArguments(line, rule.arguments); !counted.ok())
                return counted;
            return rule.read(line);
        }
    if (std::optional<BinkdArguments> other = binkdKeywordArguments(keyword))
        return countArguments(line, *other);
    return line.refuse(BC_UNKNOWN_KEYWORD, line.words[0]);
}

Status parseText(ParseState& state, const std::string& name, const std::string& text, int depth)
{
    state.config.files.push_back(name);
    int lineNumber = 0;
    for (std::string_view lineText : textLines(text)) {
        ++lineNumber;
        const std::vector<std::string> words = splitBinkdWords(lineText);
        if (words.empty())
            continue;
        const ConfigLine line{state, words, name, lineNumber, depth};
        if (Status read = readLine(line); !read.ok())
            return read;
    }
    if (depth == 0)
        state.lastLine = lineNumber;
    return Status::success();
}

Status readFile(ParseState& state, const std::string& path, int depth)
{
    Result<std::string> text = state.files.readWhole(path);
    if (!text.ok())
        return text.status();
    state.reading.push_back(path);
    Status read = parseText(state, path, *text, depth);
    state.reading.pop_back();
    return read;
}

// A node's file box as binkd judges it once it has read the whole
// configuration: a folder (a link to one will do), written in full.
Status checkBox(HostFiles& files, const std::string& place, const BinkdNode& node,
                const std::string& box, int reason)
{
    std::string path = box;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path[0] != '/')
        return Status::success();
    Result<HostEntry> entry = files.examine(path);
    if (entry.ok() && entry->exists && entry->directory)
        return Status::success();
    const std::string link = fullAddressText(node.address) + "@" + node.domain;
    return Status(ST_INVALID_DATA, place, reason, path + '\0' + link);
}

// A whole configuration as binkd wants it, once all of it is read: an own
// address, and the boxes of every node, in the order of their addresses,
// each outbox before its inbox.
Status checkWhole(const ParseState& state, const std::string& path)
{
    if (state.config.addresses.empty())
        return Status(ST_INVALID_DATA, path, BC_NO_ADDRESS);
    std::vector<const BinkdNode*> nodes;
    if (state.config.defnode)
        nodes.push_back(&state.defnode);
    for (const BinkdNode& node : state.config.nodes)
        nodes.push_back(&node);
    std::stable_sort(nodes.begin(), nodes.end(), [](const BinkdNode* a, const BinkdNode* b) {
        return std::tie(a->address.zone, a->address.net, a->address.node, a->address.point) <
               std::tie(b->address.zone, b->address.net, b->address.node, b->address.point);
    });
    const std::string place = path + ": line " + std::to_string(state.lastLine);
    for (const BinkdNode* node : nodes) {
        if (Status s = checkBox(state.files, place, *node, node->outbox, BC_NO_OUTBOX); !s.ok())
            return s;
        if (Status s = checkBox(state.files, place, *node, node->inbox, BC_NO_INBOX); !s.ok())
            return s;
    }
    return Status::success();
}

// Gives each node the passwords file's passwords unless its node line gave
// some, and makes a node of each other link the file names: binkd knows
// them all. A line whose address binkd cannot read either is passed over.
void applyPasswordsFile(ParseState& state)
{
    for (const PasswordsFileLine& entry : state.passwordLines) {
        const std::vector<std::string> words = {"password", entry.address};
        const ConfigLine line{state, words, "", entry.line, 0};
        Result<BinkdAddress> address = readLineAddress(line, entry.address, false);
        if (!address.ok())
            continue;
        BinkdNode& node = nodeOf(state.config, *address);
        if (!node.passwordsFromNodeLine)
            node.passwords = readPasswordField(entry.field);
    }
}

}  // namespace

const BinkdNode* BinkdConfig::findNode(const NetAddress& address, const std::string& domain) const
{
    const BinkdDomain* wanted = findDomain(domain);
    if (!wanted)
        return nullptr;
    for (const BinkdNode& node : nodes)
        if (node.address == address && equalsNoCase(node.domain, wanted->name))
            return &node;
    return nullptr;
}

// Gives the domain itself for its name or an alias, in any case of letters, or null. The pointer
// leads into `domains`, so it must not outlive the configuration.
const BinkdDomain* BinkdConfig::findDomain(const std::string& name) const
{
    for (const BinkdDomain& domain : domains)
        if (equalsNoCase(domain.name, name))
            return &domain;
    // The stored target is a domain's own name, so the second call finds it in the loop above and
    // goes no deeper.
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
    for (const BinkdAddress& node : nodes)
        if (node.address == address && wanted && equalsNoCase(node.domain, wanted->name))
            return true;
    return false;
}

namespace {

// The character of the escape at line[i] (just past the '\\'), moving `i`
// to its last character.
char readEscape(std::string_view line, size_t& i)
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
        unsigned value = 0;
        for (int digits = 0; digits < 2 && i + 1 < line.size() && hexDigitValue(line[i + 1]);
             ++digits)
            value = value * 16 + *hexDigitValue(line[++i]);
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

std::vector<std::string> splitBinkdWords(std::string_view line)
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

std::optional<int64_t> readBinkdInterval(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    int64_t total = 0;
    size_t i = 0;
    while (i < text.size()) {
        int64_t number = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (number > 100000000000LL)
                return std::nullopt;
            number = number * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        int64_t unit = 1;
        if (i < text.size()) {
            switch (text[i] | 0x20) {
            case 'w': unit = 7 * 86400; break;
            case 'd': unit = 86400; break;
            case 'h': unit = 3600; break;
            case 'm': unit = 60; break;
            case 's': unit = 1; break;
            default: return std::nullopt;
            }
            ++i;
        }
        total += number * unit;
        // Far beyond any age a flag can have; keeps the sum from overflowing.
        if (total > 1000000000000000LL)
            return std::nullopt;
    }
    return total;
}

std::string formatBinkdInterval(int64_t seconds)
{
    struct Unit {
        char suffix;
        int64_t seconds;
    };
    static const Unit UNITS[] = {{'w', 7 * 86400}, {'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
    if (seconds <= 0)
        return "0s";
    std::string text;
    for (const Unit& u : UNITS)
        if (seconds >= u.seconds) {
            text += std::to_string(seconds / u.seconds) + u.suffix;
            seconds %= u.seconds;
        }
    return text;
}

Result<BinkdConfig> readBinkdConfig(HostFiles& files, const std::string& path)
{
    ParseState state{files, {}, {}, {}, 0};
    if (Status s = readFile(state, path, 0); !s.ok())
        return s;
    applyPasswordsFile(state);
    if (Status s = checkWhole(state, path); !s.ok())
        return s;
    return std::move(state.config);
}

Result<BinkdConfig> parseBinkdConfig(HostFiles& files, const std::string& name,
                                     const std::string& text)
{
    ParseState state{files, {}, {}, {name}, 0};
    if (Status s = parseText(state, name, text, 0); !s.ok())
        return s;
    applyPasswordsFile(state);
    if (Status s = checkWhole(state, name); !s.ok())
        return s;
    return std::move(state.config);
}
