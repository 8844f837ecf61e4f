// binkd's grammar of its configuration; see binkd_grammar.h.
#include "outbound/binkd_grammar.h"

#include <cstddef>
#include <string_view>

#include "base/text.h"

namespace {

// The longest domain name binkd parses in an address.
constexpr size_t BC_MAX_DOMAIN_NAME = 32;

// binkd's keywords (1.1a) that fx passes over, with what their lines take.
struct OtherKeyword {
    // Kept in lower case, since binkdKeywordArguments compares it exactly.
    const char* keyword;
    BinkdArguments arguments;
};
constexpr OtherKeyword OTHER_KEYWORDS[] = {
    {"passwords", BinkdArguments::One},
    {"log", BinkdArguments::One},
    {"loglevel", BinkdArguments::One},
    {"conlog", BinkdArguments::One},
    {"binlog", BinkdArguments::One},
    {"fdinhist", BinkdArguments::One},
    {"fdouthist", BinkdArguments::One},
    {"tzoff", BinkdArguments::One},
    {"sysname", BinkdArguments::One},
    {"bindaddr", BinkdArguments::One},
    {"listen", BinkdArguments::Any},
    {"sysop", BinkdArguments::One},
    {"location", BinkdArguments::One},
    {"nodeinfo", BinkdArguments::One},
    {"iport", BinkdArguments::One},
    {"oport", BinkdArguments::One},
    {"rescan-delay", BinkdArguments::One},
    {"call-delay", BinkdArguments::One},
    {"timeout", BinkdArguments::One},
    {"oblksize", BinkdArguments::One},
    {"maxservers", BinkdArguments::One},
    {"maxclients", BinkdArguments::One},
    {"inbound-nonsecure", BinkdArguments::One},
    {"temp-inbound", BinkdArguments::One},
    {"kill-dup-partial-files", BinkdArguments::None},
    {"kill-old-partial-files", BinkdArguments::One},
    {"percents", BinkdArguments::None},
    {"minfree", BinkdArguments::One},
    {"minfree-nonsecure", BinkdArguments::One},
    {"flag", BinkdArguments::Any},
    {"exec", BinkdArguments::Any},
    {"printq", BinkdArguments::None},
    {"try", BinkdArguments::One},
    {"hold", BinkdArguments::One},
    {"hold-skipped", BinkdArguments::One},
    {"backresolv", BinkdArguments::None},
    {"pid-file", BinkdArguments::One},
    {"remove-try-files", BinkdArguments::None},
    {"proxy", BinkdArguments::One},
    {"socks", BinkdArguments::One},
    {"syslog", BinkdArguments::One},
    {"ftrans", BinkdArguments::Two},
    {"send-if-pwd", BinkdArguments::None},
    {"root-domain", BinkdArguments::One},
    {"prescan", BinkdArguments::None},
    {"connect-timeout", BinkdArguments::One},
    {"filebox", BinkdArguments::One},
    {"brakebox", BinkdArguments::One},
    {"deletebox", BinkdArguments::None},
    {"skip", BinkdArguments::Any},
    {"skipmask", BinkdArguments::Any},
    {"inboundcase", BinkdArguments::One},
    {"deletedirs", BinkdArguments::None},
    {"overwrite", BinkdArguments::Any},
    {"dont-send-empty", BinkdArguments::One},
    {"rename-style", BinkdArguments::One},
    {"share", BinkdArguments::Any},
    {"check-pkthdr", BinkdArguments::Any},
    {"perl-hooks", BinkdArguments::One},
    {"perl-dll", BinkdArguments::One},
    {"perl-strict", BinkdArguments::None},
    {"perl-var", BinkdArguments::Any},
    {"nolog", BinkdArguments::Any},
    {"hide-aka", BinkdArguments::Two},
    {"present-aka", BinkdArguments::Two},
    {"zlevel", BinkdArguments::One},
    {"zminsize", BinkdArguments::One},
    {"zallow", BinkdArguments::Any},
    {"zdeny", BinkdArguments::Any},
    {"limit-rate", BinkdArguments::Any},
};

// The options of a node line (1.1a), in lower case.
struct NodeOption {
    const char* name;
    BinkdNodeOption option;
};
// An empty {} leaves both flags false, so such an option stands alone. -bw and -pipe both take the
// next word as their value, but only -bw is refused when it ends the line.
constexpr NodeOption NODE_OPTIONS[] = {
    {"-nr", {}},       {"-nd", {}},       {"-md", {}},    {"-nomd", {}},
    {"-hc", {}},       {"-nohc", {}},     {"-ip", {}},    {"-sip", {}},
    {"-4", {}},        {"-6", {}},        {"-64", {}},    {"-46", {}},
    {"-noproxy", {}},  {"-crypt", {}},    {"-bw", {true, true}},
    {"-pipe", {true, false}},
};

// The flavours of a node line, by the first character binkd reads.
constexpr const char* NODE_FLAVOUR_LETTERS = "cdfhioCDFHIO";

// Reads digits at `text[i]`, moving `i` past them; false when there are none.
bool skipDigits(const std::string& text, size_t& i)
{
    // Comparing with the start tells "no digits" from "some digits". On failure `i` has not moved,
    // which the short-form test in binkdParsesAddress relies on. The number is not computed, so
    // its length and range go unchecked here.
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i > start;
}

// ASCII letters only, whatever the locale; bytes above 127 are no letters.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Walks one index through the word, part by part, and accepts only when the index reaches the end.
// For "2:5020/9.1@fidonet" it passes 2, 5020 and 9, then the point 1, then checks "fidonet" as the
// domain.
bool binkdParsesAddress(const std::string& word, bool full)
{
    size_t i = 0;
    // A colon anywhere selects the full form, even one behind an '@': "5020/9@a:b" is then
    // refused, because '/' stands where the zone's colon must be.
    const bool hasZone = word.find(':') != std::string::npos;
    if (hasZone) {
        // The size test must come before word[i++], which both checks the separator and steps past
        // it. "2" ends here, as no colon follows its digits.
        if (!skipDigits(word, i) || i >= word.size() || word[i++] != ':')
            return false;
        if (!skipDigits(word, i) || i >= word.size() || word[i++] != '/')
            return false;
        if (!skipDigits(word, i))
            return false;
    } else {
        if (full)
            return false;
        // Three short forms part here. "5020/9" takes the first branch and needs digits after the
        // slash. "9" or "9.1" fails both conditions and goes on with `i` behind the node.
        if (skipDigits(word, i) && i < word.size() && word[i] == '/') {
            ++i;
            if (!skipDigits(word, i))
                return false;
        } else if (i == 0 && (word.empty() || word[0] != '.')) {
            return false;
        }
    }
    // A dot must be followed by digits, so "2:5020/9." and a lone "." are refused.
    if (i < word.size() && word[i] == '.') {
        ++i;
        if (!skipDigits(word, i))
            return false;
    }
    if (i == word.size())
        return true;
    // Anything left over must be a domain, and only the full form may have one: "9@fidonet" and
    // "9x" both fail here.
    if (!hasZone || word[i++] != '@')
        return false;
    const std::string domain = word.substr(i);
    // The emptiness test guards domain[0]; "2:5020/9@" is refused by it.
    if (domain.empty() || domain.size() > BC_MAX_DOMAIN_NAME || !isLetter(domain[0]))
        return false;
    for (char c : domain)
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '_' &&
            c != '%')
            return false;
    return true;
}

// Exact comparison with each entry in turn, so the caller must pass the keyword in lower case;
// "Log" would find nothing.
std::optional<BinkdArguments> binkdKeywordArguments(const std::string& keyword)
{
    for (const OtherKeyword& other : OTHER_KEYWORDS)
        if (keyword == other.keyword)
            return other.arguments;
    return std::nullopt;
}

// The whole word must match apart from case: "-NR" is found, "-n" is not. A result with both flags
// false is still a known option, so callers must test for presence, not for the flags.
std::optional<BinkdNodeOption> binkdNodeOption(const std::string& word)
{
    for (const NodeOption& known : NODE_OPTIONS)
        if (equalsNoCase(word, known.name))
            return known.option;
    return std::nullopt;
}

bool binkdTakesFlavour(const std::string& word)
{
    if (word == "-")
        return true;
    // A string_view search does not count the closing NUL of the letters as a match, so a word
    // beginning with a NUL byte is refused. "-x" is refused too, as '-' counts only when alone.
    return !word.empty() && std::string_view(NODE_FLAVOUR_LETTERS).find(word[0]) !=
                                std::string_view::npos;
}
