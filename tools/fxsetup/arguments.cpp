// fxsetup's options: the words that set the fields of SETUP.WG, each pointed
// into CONFIG_FIELDS, and the values they take; see request.h.
#include <cstdio>
#include <optional>
#include <vector>

#include "base/address_text.h"
#include "base/text.h"
#include "common/tool_support.h"
#include "fxsetup/request.h"
#include "msg/msg_decode.h"

namespace {

// A command line refused for the reason `text`.
Status refusal(const std::string& text)
{
    return Status(ST_INVALID_DATA, text);
}

// A text option with a control character would reach the control lines of
// every message fx writes (a CR ends a line there, ^A begins a new one).
Status checkPlainText(const std::string& option, const std::string& value)
{
    // Without the cast, a byte such as 0xE4 would be negative where char is signed, count as less
    // than 0x20, and get accented letters refused as control characters.
    for (char c : value) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", u);
            return refusal(option + ": " + quoted(visibleText(value)) +
                           " holds the control character " + code +
                           "; fx would copy it into the messages it writes");
        }
    }
    return Status();
}

// A decimal number of at most `max`; digits only.
std::optional<unsigned long> readNumber(const std::string& text, unsigned long max)
{
    std::optional<uint64_t> value = decimalNumber(text, 10);
    // The comparison comes before the narrowing in the return, so with a max of 65535 the text
    // 65536 gives nullopt instead of wrapping to 0 in a caller's uint16_t.
    if (!value || *value > max)
        return std::nullopt;
    return static_cast<unsigned long>(*value);
}

// One to four hexadecimal digits, with or without a leading 0x.
std::optional<uint16_t> readHex16(const std::string& text)
{
    std::string digits = text;
    // The prefix goes only when something follows it: "0x1F" becomes "1F", while a bare "0x" stays
    // whole and is not turned into an empty string.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    std::optional<uint32_t> value = hexNumber(digits, 4);
    if (!value)
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

// Cuts the text at its first colon and first equals sign and checks the three parts from left to
// right, so the refusal names the first bad one. "2:*=3" gives zone 2, net 0 and index 2.
Result<AkaMatchEntry> parseAkaMatch(const std::string& text)
{
    size_t colon = text.find(':');
    size_t equals = text.find('=');
    // An equals sign before the colon ("2=1:5") must be refused here, because the length equals -
    // colon - 1 below is unsigned and would wrap round.
    if (colon == std::string::npos || equals == std::string::npos || equals < colon)
        return refusal("--aka-match: " + quoted(text) + " is not of the form ZONE:NET=NUMBER");
    std::string zoneText = text.substr(0, colon);
    std::string netText = text.substr(colon + 1, equals - colon - 1);
    std::string indexText = text.substr(equals + 1);
    std::optional<unsigned long> zone = readNumber(zoneText, 0xFFFF);
    if (!zone || *zone == 0)
        return refusal("--aka-match: zone " + quoted(zoneText) + " is not a number from 1 to 65535");
    // The star is only another spelling of net 0, so "2:*=1" and "2:0=1" give the same entry. That
    // is why 0 passes for a net but not for a zone.
    if (netText == "*")
        netText = "0";
    std::optional<unsigned long> net = readNumber(netText, 0xFFFF);
    if (!net)
        return refusal("--aka-match: net " + quoted(netText) +
                       " is not a number from 0 to 65535 (0 or * for the whole zone)");
    // Addresses are numbered from 1, the main address, as fx's /O and
    // fxsetup show number them; the file holds the number less one.
    std::optional<unsigned long> index = readNumber(indexText, CFG_ADDRESS_COUNT);
    // Zero has to be refused before the subtraction below, which would turn it into index 65535.
    if (!index || *index == 0)
        return refusal("--aka-match: address number " + quoted(indexText) +
                       " is out of range; it must be a number from 1 (the main address) to " +
                       std::to_string(CFG_ADDRESS_COUNT) + ", as for fx's /O");
    return AkaMatchEntry{static_cast<uint16_t>(*zone), static_cast<uint16_t>(*net),
                         static_cast<uint16_t>(*index - 1)};
}

// Splits at the first equals sign, so a later one stays part of the name: "2=fidonet" gives zone 2
// and the name "fidonet". Control characters were already refused by takeOption, which checks the
// whole text before it comes here.
Result<DomainEntry> parseDomain(const std::string& text)
{
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return refusal("--domain: " + quoted(text) + " is not of the form ZONE=NAME");
    std::string zoneText = text.substr(0, equals);
    std::optional<unsigned long> zone = readNumber(zoneText, 0xFFFF);
    if (!zone || *zone == 0)
        return refusal("--domain: zone " + quoted(zoneText) + " is not a number from 1 to 65535");
    DomainEntry entry;
    entry.zone = static_cast<uint16_t>(*zone);
    entry.name = text.substr(equals + 1);
    return entry;
}

// fxsetup's option words for the fields of SETUP.WG that it writes.
struct FieldOption {
    // Compared whole with the typed name, dashes included, so an abbreviated option does not
    // match.
    const char* word;
    ConfigFieldId field;
    bool adds = false;  // adds an entry to the file's table instead of replacing it
};

// A row says only which field a word sets; how its value is read follows from the kind of that
// field, in takeValue. --address and --add-address share one field and differ in `adds`, which
// optionOfField relies on to tell them apart.
const FieldOption FIELD_OPTIONS[] = {
    {"--netmail", ConfigFieldId::NETMAIL},
    {"--system", ConfigFieldId::SYSTEM},
    {"--semaphore", ConfigFieldId::SEMAPHORE},
    {"--log", ConfigFieldId::LOG},
    {"--log-levels", ConfigFieldId::LOG_LEVELS},
    {"--default-attr", ConfigFieldId::DEFAULT_ATTR},
    {"--address", ConfigFieldId::ADDRESSES},
    {"--add-address", ConfigFieldId::ADDRESSES, true},
    {"--user", ConfigFieldId::USERS},
    {"--aka-match", ConfigFieldId::AKA_MATCH},
    {"--domain", ConfigFieldId::DOMAINS},
    {"--request-list", ConfigFieldId::REQUEST_LIST},
    {"--request-alias", ConfigFieldId::REQUEST_ALIAS},
    {"--secure-request-list", ConfigFieldId::SECURE_REQUEST_LIST},
    {"--secure-request-alias", ConfigFieldId::SECURE_REQUEST_ALIAS},
};

// The option of a word, or nullptr when it sets no field.
const FieldOption* fieldOption(const std::string& word)
{
    // The pointer handed out leads into the constant table, so it stays valid and the caller frees
    // nothing.
    for (const FieldOption& o : FIELD_OPTIONS)
        if (word == o.word)
            return &o;
    return nullptr;
}

// Tells the kinds whose options may be repeated, each use adding one entry. takeOption leaves
// these out of its test for duplicates, so a table kind missing here would accept a single entry
// per run.
bool isTable(const ConfigField& field)
{
    return field.kind == ConfigFieldKind::ADDRESSES || field.kind == ConfigFieldKind::USERS ||
           field.kind == ConfigFieldKind::AKA_MATCHES || field.kind == ConfigFieldKind::DOMAINS;
}

// Adds `entry` to the table `list`, which the first entry brings into being.
template <typename T>
void addEntry(std::optional<std::vector<T>>& list, T entry)
{
    // A table whose option was not given stays nullopt, which keeps it distinct from a list that
    // holds entries.
    if (!list)
        list.emplace();
    list->push_back(std::move(entry));
}

// Takes the value of one option into the settings to write, by the kind of its field.
Status takeValue(const std::string& name, const FieldOption& option, const ConfigField& field,
                 const std::string& value, ConfigSpec& spec)
{
    switch (field.kind) {
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT:
        // The field carries a pointer to the member of ConfigSpec it belongs to, so one line
        // serves every field of these two kinds.
        spec.*field.text = value;
        return Status();
    case ConfigFieldKind::LOG_LEVELS:
    case ConfigFieldKind::ATTRIBUTES: {
        std::optional<uint16_t> bits = readHex16(value);
        if (!bits)
            return refusal(name + ": " + quoted(value) +
                           " is not a hexadecimal number from 0 to FFFF");
        spec.*field.bits = *bits;
        return Status();
    }
    case ConfigFieldKind::ADDRESSES: {
        Result<NetAddress> address = parseFullAddress(value);
        if (!address.ok())
            return refusal(name + ": " + quoted(value) +
                           " is not a full address zone:net/node[.point] (numbers up to 65535, "
                           "zone and net not 0)");
        // Both branches name a list inside `spec`, so the choice yields a reference and the entry
        // lands in the settings themselves. Two separate lists keep the addresses that replace the
        // table apart from those that extend it.
        addEntry(option.adds ? spec.addedAddresses : spec.addresses, *address);
        return Status();
    }
    case ConfigFieldKind::USERS:
        addEntry(spec.users, value);
        return Status();
    case ConfigFieldKind::AKA_MATCHES: {
        Result<AkaMatchEntry> entry = parseAkaMatch(value);
        if (!entry.ok())
            return entry.status();
        addEntry(spec.akaMatch, *entry);
        return Status();
    }
    case ConfigFieldKind::DOMAINS: {
        Result<DomainEntry> entry = parseDomain(value);
        if (!entry.ok())
            return entry.status();
        addEntry(spec.domains, *entry);
        return Status();
    }
    default:
        return Status();
    }
}

// Takes the value of one option into the request.
Status takeOption(const std::string& name, const FieldOption& option, const std::string& value,
                  Request& request, std::vector<std::string>& seen)
{
    const ConfigField& field = configField(option.field);
    // `seen` belongs to parseArguments and lasts for the whole command line: a second --log is
    // refused, while a second --user adds another user.
    if (!isTable(field)) {
        for (const std::string& s : seen) {
            if (s == name)
                return refusal(name + ": given more than once");
        }
        seen.push_back(name);
    }
    // Set before the value is checked, which does no harm: after a refusal parseArguments returns
    // the status and drops the request.
    request.anyField = true;

    // These kinds keep their text as typed, so control characters must be caught before takeValue
    // stores it.
    switch (field.kind) {
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT:
    case ConfigFieldKind::USERS:
    case ConfigFieldKind::DOMAINS:
        if (Status plain = checkPlainText(name, value); !plain.ok())
            return plain;
        break;
    default:
        break;
    }
    return takeValue(name, option, field, value, request.spec);
}

// Takes FILE, the one argument that is not an option.
Status takeFile(Command command, const std::string& arg, Request& request)
{
    if (command == Command::DOCTOR)
        return refusal(quoted(arg) + ": doctor takes no FILE; it reads SETUP.WG where fx does "
                       "(see fxsetup doctor --help)");
    // The flag is tested, not the text, because an empty argument also counts as FILE and must
    // still block a second one.
    if (request.fileGiven)
        return refusal(quoted(arg) + ": only one FILE may be given (" + quoted(request.file) +
                       " came first)");
    request.file = arg;
    request.fileGiven = true;
    return Status();
}

// Takes an option of a command's own that takes no value (--force,
// --create-folders, --reseal); false when `name` is none of them.
bool takeFlag(Command command, const std::string& name, Request& request)
{
    // The command is part of the test: "set --force" gives false here, finds no row in fieldOption
    // either, and ends as an unknown option.
    if ((name == "--force" || name == "--create-folders") && command == Command::INIT) {
        (name == "--force" ? request.force : request.createFolders) = true;
        return true;
    }
    if (name == "--reseal" && command == Command::SET) {
        request.reseal = true;
        return true;
    }
    return false;
}

}  // namespace

const char* commandName(Command command)
{
    // There is no default, so a compiler that warns of unhandled enumerators points here when a
    // command is added; the return below serves values outside the enumeration.
    switch (command) {
    case Command::INIT:
        return "init";
    case Command::SHOW:
        return "show";
    case Command::SET:
        return "set";
    case Command::DOCTOR:
        return "doctor";
    }
    return "";
}

std::string optionOfField(const ConfigField& field)
{
    // Rows that add are passed over, so the address table gives --address and not --add-address. A
    // field without an option word falls back to its own name.
    for (const FieldOption& o : FIELD_OPTIONS)
        if (o.field == field.id && !o.adds)
            return o.word;
    return field.name;
}

// Walks the words after the command once, from left to right, and stops at the first refusal. A
// missing FILE is no error here; the caller learns of it from `fileGiven`.
Result<Request> parseArguments(Command command, int argc, char** argv)
{
    Request request;
    std::vector<std::string> seen;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Only the first "--" ends the options. Every later word is a FILE, whatever it starts
        // with, even another "--".
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The size test makes a lone "-" and an empty word a FILE, and comes before the look at
        // the first character.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (Status taken = takeFile(command, arg, request); !taken.ok())
                return taken;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        // The split is at the first equals sign, so --aka-match=2:280=1 gives the value "2:280=1".
        // A word with a single dash is not split.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        // The loop goes on after a request for help, so a bad option later in the line is still
        // refused.
        if (name == "--help" || name == "-h") {
            request.help = true;
            continue;
        }
        if (takeFlag(command, name, request)) {
            if (inlineValue)
                return refusal(name + ": takes no value");
            continue;
        }
        const FieldOption* option = fieldOption(name);
        // show and doctor set no fields, so even a word from the table is unknown to them.
        if (command == Command::SHOW || command == Command::DOCTOR || option == nullptr)
            return refusal(name + ": unknown option (see fxsetup " + commandName(command) +
                           " --help)");
        // The flag is tested instead of an empty value, so "--log=" passes on an empty text and
        // leaves the next word alone.
        if (!inlineValue) {
            if (i + 1 >= argc)
                return refusal(name + ": a value is missing");
            // The next word is the value whatever it looks like: "--log --force" sets the log to
            // "--force". Moving `i` on keeps the loop from reading that word again.
            value = argv[++i];
        }
        if (Status taken = takeOption(name, *option, value, request, seen); !taken.ok())
            return taken;
    }
    return request;
}
