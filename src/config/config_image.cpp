// Making and describing SETUP.WG images from the fields Ferrox reads.
#include "config/config_image.h"

#include <cstdio>
#include <cstring>

namespace {

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A text field: its option name, its offset and the longest text it holds.
// A fixed field is cleared in full; a "to NUL" field has no size of its own,
// so only the old text up to its NUL is cleared before the new one is put in.
struct TextField {
    const char* option;
    size_t offset;
    size_t maxLength;
    bool fixed;
};

constexpr TextField NETMAIL_FIELD = {"--netmail", CFG_NETMAIL_PATH, CI_PATH_MAX, true};
constexpr TextField SYSTEM_FIELD = {"--system", CFG_SYSTEM_PATH, CI_PATH_MAX, true};
constexpr TextField SEMAPHORE_FIELD = {"--semaphore", CFG_SEMAPHORE_PATH, CI_PATH_MAX, true};
constexpr TextField LOG_FIELD = {"--log", CFG_LOG_PATH, CI_PATH_MAX, true};
constexpr TextField REQUEST_LIST_FIELD = {"--request-list", CFG_REQUEST_LIST, CI_PATH_MAX, true};
constexpr TextField REQUEST_ALIAS_FIELD = {"--request-alias", CFG_REQUEST_ALIAS,
                                           CI_REQUEST_ALIAS_MAX, false};
constexpr TextField SECURE_LIST_FIELD = {"--secure-request-list", CFG_SECURE_REQUEST_LIST,
                                         CI_SECURE_REQUEST_LIST_MAX, false};
constexpr TextField SECURE_ALIAS_FIELD = {"--secure-request-alias", CFG_SECURE_REQUEST_ALIAS,
                                          CI_SECURE_REQUEST_ALIAS_MAX, false};

// Checks one text against its field; `required` refuses an empty text, which
// fx would refuse as a missing item.
int checkText(const TextField& field, const std::string& value, bool required, std::string& error)
{
    if (value.find('\0') != std::string::npos) {
        error = std::string(field.option) + ": the text must not hold a NUL byte";
        return 0;
    }
    if (required && value.empty()) {
        error = std::string(field.option) + ": must not be empty (fx refuses a configuration without it)";
        return 0;
    }
    if (value.size() > field.maxLength) {
        error = std::string(field.option) + ": " + quoted(value) + " is " +
                std::to_string(value.size()) + " characters long; the field holds at most " +
                std::to_string(field.maxLength);
        return 0;
    }
    return 1;
}

void putText(MailerConfig& image, const TextField& field, const std::string& value)
{
    if (field.fixed) {
        image.setText(field.offset, field.maxLength + 1, value);
        return;
    }
    size_t old = image.text(field.offset, field.maxLength + 1).size();
    size_t clear = old < field.maxLength + 1 ? old + 1 : field.maxLength + 1;
    std::memset(image.image + field.offset, 0, clear);
    std::memcpy(image.image + field.offset, value.data(), value.size());
    image.image[field.offset + value.size()] = 0;
}

bool endsInSeparator(const std::string& path)
{
    if (path.empty())
        return false;
    char last = path.back();
    return last == '\\' || last == ':' || last == '/';
}

std::string hex4(uint16_t value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(value));
    return buffer;
}

std::string hex8(uint32_t value)
{
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(value));
    return buffer;
}

// A text as it can be shown on one line: control bytes and DEL as \xNN.
std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string shownText(const std::string& text)
{
    return text.empty() ? "(empty)" : printable(text);
}

int checkLimits(const ConfigSpec& spec, std::string& error)
{
    if (spec.netmail) {
        std::string path = *spec.netmail;
        if (!checkText(NETMAIL_FIELD, path, true, error))
            return 0;
        if (!endsInSeparator(path) && path.size() + 1 > CI_PATH_MAX) {
            error = "--netmail: " + quoted(path) + " is " + std::to_string(path.size()) +
                    " characters long and needs a trailing backslash; the field holds at most " +
                    std::to_string(CI_PATH_MAX) + " with it";
            return 0;
        }
    }
    if (spec.system && !checkText(SYSTEM_FIELD, *spec.system, true, error))
        return 0;
    if (spec.semaphore && !checkText(SEMAPHORE_FIELD, *spec.semaphore, false, error))
        return 0;
    if (spec.log && !checkText(LOG_FIELD, *spec.log, true, error))
        return 0;
    if (spec.requestList && !checkText(REQUEST_LIST_FIELD, *spec.requestList, false, error))
        return 0;
    if (spec.requestAlias && !checkText(REQUEST_ALIAS_FIELD, *spec.requestAlias, false, error))
        return 0;
    if (spec.secureRequestList &&
        !checkText(SECURE_LIST_FIELD, *spec.secureRequestList, false, error))
        return 0;
    if (spec.secureRequestAlias &&
        !checkText(SECURE_ALIAS_FIELD, *spec.secureRequestAlias, false, error))
        return 0;

    if (spec.addresses) {
        const std::vector<NetAddress>& list = *spec.addresses;
        if (list.empty()) {
            error = "--address: at least the main address is needed";
            return 0;
        }
        if (list.size() > CFG_ADDRESS_COUNT) {
            error = "--address: " + std::to_string(list.size()) + " addresses given; at most " +
                    std::to_string(CFG_ADDRESS_COUNT) + " fit";
            return 0;
        }
        for (const NetAddress& a : list) {
            if (a.zone == 0 || a.net == 0) {
                error = "--address: " + addressText(a) + " has zone or net 0; both must be 1 to 65535";
                return 0;
            }
        }
    }
    if (spec.users) {
        const std::vector<std::string>& list = *spec.users;
        if (list.size() > CFG_USER_COUNT) {
            error = "--user: " + std::to_string(list.size()) + " names given; at most " +
                    std::to_string(CFG_USER_COUNT) + " slots";
            return 0;
        }
        for (const std::string& name : list) {
            if (name.find('\0') != std::string::npos) {
                error = "--user: the name must not hold a NUL byte";
                return 0;
            }
            if (name.size() > CI_USER_NAME_MAX) {
                error = "--user: " + quoted(name) + " is " + std::to_string(name.size()) +
                        " characters long; a name holds at most " + std::to_string(CI_USER_NAME_MAX);
                return 0;
            }
        }
    }
    if (spec.akaMatch) {
        const std::vector<AkaMatchEntry>& list = *spec.akaMatch;
        if (list.size() > CFG_AKA_MATCH_COUNT) {
            error = "--aka-match: " + std::to_string(list.size()) + " entries given; at most " +
                    std::to_string(CFG_AKA_MATCH_COUNT) + " fit";
            return 0;
        }
        for (const AkaMatchEntry& e : list) {
            if (e.zone == 0) {
                error = "--aka-match: zone 0 never matches; the zone must be 1 to 65535";
                return 0;
            }
            if (e.aka >= CFG_ADDRESS_COUNT) {
                error = "--aka-match: address index " + std::to_string(e.aka) +
                        " is out of range; it must be 0 to " + std::to_string(CFG_ADDRESS_COUNT - 1);
                return 0;
            }
        }
    }
    if (spec.domains) {
        const std::vector<DomainEntry>& list = *spec.domains;
        if (list.size() > CFG_DOMAIN_COUNT) {
            error = "--domain: " + std::to_string(list.size()) + " domains given; at most " +
                    std::to_string(CFG_DOMAIN_COUNT) + " fit";
            return 0;
        }
        for (const DomainEntry& d : list) {
            if (d.zone == 0) {
                error = "--domain: the zone must be 1 to 65535";
                return 0;
            }
            if (d.name.empty() || d.name.find('\0') != std::string::npos) {
                error = "--domain: the name of zone " + std::to_string(d.zone) +
                        " must be a text without NUL bytes, not empty";
                return 0;
            }
            if (d.name.size() > CI_DOMAIN_NAME_MAX) {
                error = "--domain: " + quoted(d.name) + " is " + std::to_string(d.name.size()) +
                        " characters long; a domain name holds at most " +
                        std::to_string(CI_DOMAIN_NAME_MAX);
                return 0;
            }
        }
    }
    return 1;
}

}  // namespace

int applySpec(MailerConfig& image, const ConfigSpec& spec, std::string& error)
{
    if (!checkLimits(spec, error))
        return 0;

    if (spec.netmail) {
        std::string path = *spec.netmail;
        if (!endsInSeparator(path))
            path += '\\';
        putText(image, NETMAIL_FIELD, path);
    }
    if (spec.system)
        putText(image, SYSTEM_FIELD, *spec.system);
    if (spec.semaphore)
        putText(image, SEMAPHORE_FIELD, *spec.semaphore);
    if (spec.log)
        putText(image, LOG_FIELD, *spec.log);
    if (spec.requestList)
        putText(image, REQUEST_LIST_FIELD, *spec.requestList);
    if (spec.requestAlias)
        putText(image, REQUEST_ALIAS_FIELD, *spec.requestAlias);
    if (spec.secureRequestList)
        putText(image, SECURE_LIST_FIELD, *spec.secureRequestList);
    if (spec.secureRequestAlias)
        putText(image, SECURE_ALIAS_FIELD, *spec.secureRequestAlias);
    if (spec.logLevels)
        image.setU16(CFG_LOG_LEVELS, *spec.logLevels);
    if (spec.defaultAttr)
        image.setU16(CFG_DEFAULT_ATTR, *spec.defaultAttr);

    if (spec.addresses) {
        for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i)
            image.setAddress(i, i < spec.addresses->size() ? (*spec.addresses)[i] : NetAddress{});
    }
    if (spec.users) {
        for (size_t i = 0; i < CFG_USER_COUNT; ++i)
            image.setText(CFG_USER_NAMES + i * CFG_USER_SLOT, CFG_USER_SLOT,
                          i < spec.users->size() ? (*spec.users)[i] : std::string());
    }
    if (spec.akaMatch) {
        for (size_t i = 0; i < CFG_AKA_MATCH_COUNT; ++i) {
            AkaMatchEntry e = i < spec.akaMatch->size() ? (*spec.akaMatch)[i] : AkaMatchEntry{0, 0, 0};
            size_t o = CFG_AKA_MATCH + i * CFG_AKA_MATCH_SIZE;
            image.setU16(o, e.zone);
            image.setU16(o + 2, e.net);
            image.setU16(o + 4, e.aka);
        }
    }
    if (spec.domains) {
        // The two bytes after the zone are not read by fx; they are kept.
        for (size_t i = 0; i < CFG_DOMAIN_COUNT; ++i) {
            DomainEntry d = i < spec.domains->size() ? (*spec.domains)[i] : DomainEntry{};
            size_t o = CFG_DOMAINS + i * CFG_DOMAIN_SIZE;
            image.setU16(o, d.zone);
            image.setText(o + 4, CFG_DOMAIN_NAME, d.name);
        }
    }
    return 1;
}

int makeImage(const ConfigSpec& spec, MailerConfig& image, std::string& error)
{
    MailerConfig fresh;
    std::memcpy(fresh.image + CFG_FINGERPRINT, "Vexa", 5);
    fresh.setU16(CFG_REVISION, CFG_REVISION_VALUE);
    if (!applySpec(fresh, spec, error))
        return 0;
    sealImage(fresh);
    image = fresh;
    return 1;
}

MailerConfig loadedImage(const MailerConfig& image)
{
    MailerConfig loaded = image;
    addNetmailSeparator(loaded);
    return loaded;
}

int imageVerdict(const MailerConfig& image, std::string& item)
{
    const char* failed = checkImage(loadedImage(image));
    item = failed ? failed : "";
    return failed ? 0 : 1;
}

std::string addressText(const NetAddress& a)
{
    std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                       std::to_string(a.node);
    if (a.point != 0)
        text += "." + std::to_string(a.point);
    return text;
}

int parseFullAddress(const std::string& text, NetAddress& address)
{
    // Exactly zone ':' net '/' node, optionally '.' point; decimal digits only.
    const char separators[] = {':', '/', '.'};
    unsigned long values[4] = {0, 0, 0, 0};
    size_t pos = 0;
    int part = 0;
    for (;;) {
        size_t start = pos;
        unsigned long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned long>(text[pos] - '0');
            if (value > 0xFFFF)
                return 0;
            ++pos;
        }
        if (pos == start)
            return 0;
        values[part] = value;
        if (pos == text.size())
            break;
        if (part == 3 || text[pos] != separators[part])
            return 0;
        ++pos;
        ++part;
    }
    if (part < 2 || values[0] == 0 || values[1] == 0)
        return 0;
    address.zone = static_cast<uint16_t>(values[0]);
    address.net = static_cast<uint16_t>(values[1]);
    address.node = static_cast<uint16_t>(values[2]);
    address.point = static_cast<uint16_t>(values[3]);
    return 1;
}

std::string logLevelText(uint16_t levels)
{
    if (levels & 0x8000)
        return "all";
    struct Bit {
        uint16_t mask;
        char level;
    };
    static const Bit bits[] = {
        {0x0001, '!'}, {0x0002, '?'}, {0x0004, '+'}, {0x0008, '$'}, {0x0010, '*'},
        {0x0020, '-'}, {0x0040, '%'}, {0x0080, '='}, {0x0100, ':'}, {0x0E00, '~'},
        {0x1000, '#'},
    };
    std::string text;
    for (const Bit& b : bits) {
        if (levels & b.mask) {
            if (!text.empty())
                text += ' ';
            text += b.level;
        }
    }
    return text.empty() ? "none" : text;
}

std::string attributeText(uint16_t attributes)
{
    static const char* const names[16] = {
        "Private",       "Crash",          "Received",           "Sent",
        "File attach",   "In-transit",     "Orphan",             "Kill/Sent",
        "Local",         "Hold",           "(bit 10)",           "File request",
        "Return receipt request", "Is return receipt", "Audit request", "File update request",
    };
    std::string text;
    for (int bit = 0; bit < 16; ++bit) {
        if (attributes & (1u << bit)) {
            if (!text.empty())
                text += ", ";
            text += names[bit];
        }
    }
    return text.empty() ? "none" : text;
}

std::vector<ImageField> describeImage(const MailerConfig& image)
{
    std::vector<ImageField> fields;
    auto add = [&fields](std::string name, std::string value) {
        fields.push_back(ImageField{std::move(name), std::move(value)});
    };

    std::string fingerprint;
    for (size_t i = 0; i < 5; ++i) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(image.image[i]));
        if (i != 0)
            fingerprint += ' ';
        fingerprint += buffer;
    }
    std::string fingerprintText(reinterpret_cast<const char*>(image.image), 5);
    fingerprint += " (\"" + printable(fingerprintText) + "\")";
    add("Fingerprint", fingerprint);
    add("Revision", hex4(image.u16(CFG_REVISION)));

    // The CRCs are computed as fx computes them: after its load step.
    MailerConfig loaded = loadedImage(image);
    uint32_t bodyCrc = crc32Update(loaded.image + CFG_BODY_START, CFG_BODY_LENGTH, 0xFFFFFFFFu);
    uint32_t fileCrc = crc32Update(loaded.image, CFG_FILE_LENGTH, 0xFFFFFFFFu);
    auto crcText = [](uint32_t stored, uint32_t computed) {
        return hex8(stored) + (stored == computed ? " (matches)" : " (computed " + hex8(computed) + ")");
    };
    add("Body CRC", crcText(image.u32(CFG_BODY_CRC), bodyCrc));

    add("Log file", shownText(image.logPath()));
    uint16_t levels = image.logLevels();
    add("Log levels", hex4(levels) + " (" + logLevelText(levels) + ")");
    add("Request list", shownText(image.requestListPath()));
    add("Request alias", shownText(image.requestAliasPath()));
    add("Secure request list", shownText(image.secureRequestListPath()));
    add("Secure request alias", shownText(image.secureRequestAliasPath()));
    uint16_t attr = image.defaultAttr();
    add("Default attributes", hex4(attr) + " (" + attributeText(attr) + ")");
    add("System path", shownText(image.systemPath()));
    std::string netmail = image.netmailPath();
    if (!netmail.empty() && !endsInSeparator(netmail))
        add("Netmail path", printable(netmail) +
                                " (no trailing separator: fx adds a backslash, which fails the CRC check)");
    else
        add("Netmail path", shownText(netmail));
    std::string semaphore = image.semaphorePath();
    add("Semaphore path", semaphore.empty() ? "(empty: the system path is used)" : printable(semaphore));

    for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i) {
        NetAddress a = image.address(i);
        if (i != 0 && a.zone == 0 && a.net == 0 && a.node == 0 && a.point == 0)
            continue;
        std::string value = addressText(a);
        if (a.net == 0)
            value += " (not in use: net 0)";
        add(i == 0 ? "Address 0 (main)" : "Address " + std::to_string(i), value);
    }
    for (size_t slot = 1; slot <= CFG_USER_COUNT; ++slot) {
        std::string name = image.userName(slot);
        if (!name.empty())
            add("User " + std::to_string(slot), printable(name));
    }
    for (size_t i = 0; i < CFG_AKA_MATCH_COUNT; ++i) {
        AkaMatchEntry e = image.akaMatch(i);
        if (e.zone == 0 && e.net == 0 && e.aka == 0)
            continue;
        std::string value = std::to_string(e.zone) + ":" +
                            (e.net == 0 ? std::string("*") : std::to_string(e.net)) +
                            " -> address " + std::to_string(e.aka);
        if (e.aka >= CFG_ADDRESS_COUNT)
            value += " (out of range)";
        else if (image.address(e.aka).net == 0)
            value += " (not in use)";
        else
            value += " (" + addressText(image.address(e.aka)) + ")";
        if (e.zone == 0)
            value += " (zone 0: never matches)";
        add("AKA match " + std::to_string(i + 1), value);
    }
    for (size_t i = 0; i < CFG_DOMAIN_COUNT; ++i) {
        uint16_t zone = image.domainZone(i);
        std::string name = image.domainName(i);
        if (zone == 0 && name.empty())
            continue;
        add("Domain " + std::to_string(i + 1), "zone " + std::to_string(zone) + ": " + shownText(name));
    }
    add("File CRC", crcText(image.u32(CFG_FILE_CRC), fileCrc));
    return fields;
}
