// Making and describing SETUP.WG images from the fields Ferrox reads.
#include "config/config_image.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "base/address_text.h"
#include "base/log_levels.h"
#include "base/msg_bits.h"

namespace {

// Turns a ConfigSpec into the bytes of a SETUP.WG image, checks images as fx does and renders
// their fields as text. The rows of CONFIG_FIELDS steer this: each gives a field's place, limits
// and check order, and the functions switch on its kind. To write, applySpec checks the whole spec
// before putField touches the image, and makeImage starts from a zeroed image and seals it last.
// To check, imageVerdict repeats the load step on a copy before checkImage runs, while checkConfig
// takes an image that is already loaded.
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
    // Ten characters and the NUL take 11 of the 12 bytes.
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(value));
    return buffer;
}

// A text as it can be shown on one line: control bytes and DEL as \xNN.
std::string printable(const std::string& text)
{
    std::string out;
    // The bytes are taken as unsigned so that those from 0x80 up pass through unchanged; as a
    // signed char they would be negative and count as control bytes. A tab comes out as \x09.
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

// A refusal of `field`'s value.
SpecRefusal refusal(const ConfigField& field, SpecProblem problem, std::string value = {},
                    size_t given = 0, size_t limit = 0)
{
    // The last member, the count of free slots, starts at 0; applySpec sets it for NO_FREE_SLOT.
    return SpecRefusal{&field, problem, std::move(value), given, limit, 0};
}

SpecCheck checkText(const ConfigField& field, const std::string& value)
{
    // A text ends at its first NUL when it is read back from the image, so a value holding one
    // would be stored but read back cut.
    if (value.find('\0') != std::string::npos)
        return refusal(field, SpecProblem::HOLDS_NUL);
    if (field.required && value.empty())
        return refusal(field, SpecProblem::EMPTY);
    if (value.size() > field.limit)
        return refusal(field, SpecProblem::TOO_LONG, value, 0, field.limit);
    // putField appends a backslash to a netmail path that lacks a separator, so such a path needs
    // one byte more than its own length. One of exactly field.limit bytes passes the test above
    // and is refused here; with its separator already at the end it is taken.
    if (field.id == ConfigFieldId::NETMAIL && !endsInSeparator(value) &&
        value.size() + 1 > field.limit)
        return refusal(field, SpecProblem::NO_ROOM_FOR_SEPARATOR, value, 0, field.limit);
    return SpecCheck();
}

SpecCheck checkAddresses(const ConfigField& field, const std::vector<NetAddress>& list)
{
    // The first address of the list becomes the main one, so a list that replaces the addresses
    // must hold at least one.
    if (list.empty())
        return refusal(field, SpecProblem::NO_MAIN_ADDRESS);
    if (list.size() > field.count)
        return refusal(field, SpecProblem::TOO_MANY, {}, list.size(), field.count);
    // A net of 0 marks a slot as not in use, so an address with net 0 would be lost among the free
    // slots once it was stored.
    for (const NetAddress& a : list)
        if (a.zone == 0 || a.net == 0)
            return refusal(field, SpecProblem::ZONE_OR_NET_ZERO, fullAddressText(a));
    return SpecCheck();
}

SpecCheck checkUsers(const ConfigField& field, const std::vector<std::string>& list)
{
    if (list.size() > field.count)
        return refusal(field, SpecProblem::TOO_MANY, {}, list.size(), field.count);
    // An empty name is let through and leaves its slot empty, which keeps the numbers of the names
    // after it.
    for (const std::string& name : list) {
        if (name.find('\0') != std::string::npos)
            return refusal(field, SpecProblem::HOLDS_NUL);
        if (name.size() > field.limit)
            return refusal(field, SpecProblem::TOO_LONG, name, 0, field.limit);
    }
    return SpecCheck();
}

SpecCheck checkAkaMatches(const ConfigField& field, const std::vector<AkaMatchEntry>& list)
{
    if (list.size() > field.count)
        return refusal(field, SpecProblem::TOO_MANY, {}, list.size(), field.count);
    const size_t addresses = CFG_ADDRESS_COUNT;
    for (const AkaMatchEntry& e : list) {
        if (e.zone == 0)
            return refusal(field, SpecProblem::ZONE_ZERO);
        // The index counts from 0: 9 names the last of the ten addresses, and 10 is refused with
        // 10 as the value given and 9 as the limit.
        if (e.aka >= addresses)
            return refusal(field, SpecProblem::INDEX_OUT_OF_RANGE, {}, e.aka, addresses - 1);
    }
    return SpecCheck();
}

SpecCheck checkDomains(const ConfigField& field, const std::vector<DomainEntry>& list)
{
    if (list.size() > field.count)
        return refusal(field, SpecProblem::TOO_MANY, {}, list.size(), field.count);
    for (const DomainEntry& d : list) {
        if (d.zone == 0)
            return refusal(field, SpecProblem::ZONE_ZERO);
        // A name that is empty and one that holds a NUL get the same refusal, which carries the
        // zone to tell the entry by.
        if (d.name.empty() || d.name.find('\0') != std::string::npos)
            return refusal(field, SpecProblem::DOMAIN_NAME_EMPTY, {}, d.zone);
        if (d.name.size() > field.limit)
            return refusal(field, SpecProblem::TOO_LONG, d.name, 0, field.limit);
    }
    return SpecCheck();
}

// The first address slot not in use (net 0), or CFG_ADDRESS_COUNT.
size_t freeAddressSlot(const MailerConfig& image)
{
    // The search starts at the main address, so in an image without addresses the first one added
    // becomes the main one. Gaps are filled before later slots.
    size_t slot = 0;
    while (slot < CFG_ADDRESS_COUNT && image.address(slot).net != 0)
        ++slot;
    return slot;
}

// Puts a text into its field. A fixed field is cleared in full; a "to NUL"
// field has no size of its own, so only the old text up to its NUL is
// cleared before the new one is put in.
void putText(MailerConfig& image, const ConfigField& field, const std::string& value)
{
    if (field.kind == ConfigFieldKind::PATH) {
        image.setText(field.offset, field.size, value);
        return;
    }
    size_t old = image.text(field.offset, field.size).size();
    // The NUL is cleared along with the old text. When no NUL is found within the field, old
    // equals field.size and the clearing stops at the next named field.
    size_t clear = old < field.size ? old + 1 : field.size;
    std::memset(image.image + field.offset, 0, clear);
    // Nothing here bounds the copy: the value must be shorter than field.size, which the limit
    // tested in checkText has to ensure before putField is called.
    std::memcpy(image.image + field.offset, value.data(), value.size());
    // The clearing above reaches only as far as the old text did. With 3 old bytes and 8 new ones
    // it covers offsets 0 to 3, so the NUL at offset 8 has to be written here.
    image.image[field.offset + value.size()] = 0;
}

// Writes one field's part of the spec and leaves the field alone when the spec does not give it.
// An empty list is not the same as none: it overwrites all slots of the field. The values must
// have passed checkSpecField, as nothing is checked again here.
void putField(MailerConfig& image, const ConfigField& field, const ConfigSpec& spec)
{
    switch (field.kind) {
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT:
        if (const std::optional<std::string>& value = spec.*field.text) {
            // The separator goes onto a copy, as the spec is only read. It is stored with the path
            // so that the load step finds nothing to add and the CRCs stay true.
            std::string text = *value;
            if (field.id == ConfigFieldId::NETMAIL && !endsInSeparator(text))
                text += '\\';
            putText(image, field, text);
        }
        return;
    case ConfigFieldKind::LOG_LEVELS:
    case ConfigFieldKind::ATTRIBUTES:
        if (const std::optional<uint16_t>& value = spec.*field.bits)
            image.setU16(field.offset, *value);
        return;
    case ConfigFieldKind::ADDRESSES:
        if (spec.addresses)
            for (size_t i = 0; i < field.count; ++i)
                image.setAddress(i, i < spec.addresses->size() ? (*spec.addresses)[i] : NetAddress{});
        // Additions come after the replacement, so they go into slots the new list leaves free.
        // Each stored address has a net other than 0, which moves freeAddressSlot on to the next
        // slot. applySpec must have counted the free slots first, since setAddress does not check
        // its index.
        if (spec.addedAddresses)
            for (const NetAddress& a : *spec.addedAddresses)
                image.setAddress(freeAddressSlot(image), a);
        return;
    case ConfigFieldKind::USERS:
        if (spec.users)
            for (size_t i = 0; i < field.count; ++i)
                image.setText(field.offset + i * field.size, field.size,
                              i < spec.users->size() ? (*spec.users)[i] : std::string());
        return;
    case ConfigFieldKind::AKA_MATCHES:
        if (spec.akaMatch) {
            for (size_t i = 0; i < field.count; ++i) {
                AkaMatchEntry e =
                    i < spec.akaMatch->size() ? (*spec.akaMatch)[i] : AkaMatchEntry{0, 0, 0};
                // The third entry, i = 2, starts at 10527 + 2 * 6 = 10539, with its net at 10541
                // and its aka at 10543.
                size_t o = field.offset + i * field.size;
                image.setU16(o, e.zone);
                image.setU16(o + 2, e.net);
                image.setU16(o + 4, e.aka);
            }
        }
        return;
    case ConfigFieldKind::DOMAINS:
        // The two bytes after the zone are not read by fx; they are kept.
        if (spec.domains) {
            for (size_t i = 0; i < field.count; ++i) {
                DomainEntry d = i < spec.domains->size() ? (*spec.domains)[i] : DomainEntry{};
                size_t o = field.offset + i * field.size;
                image.setU16(o, d.zone);
                // The name starts behind the zone and the two kept bytes: for the second entry, at
                // 10647 + 32 + 4 = 10683.
                image.setText(o + 4, CFG_DOMAIN_NAME, d.name);
            }
        }
        return;
    // A spec has no say in these. makeImage puts in the fingerprint and the revision, and
    // sealImage the CRCs, so after applySpec alone an image still holds its old CRCs.
    case ConfigFieldKind::FINGERPRINT:
    case ConfigFieldKind::REVISION:
    case ConfigFieldKind::CHECK_VALUE:
        return;
    }
}

uint32_t computedCheckValue(const MailerConfig& image, const ConfigField& field)
{
    // The register starts at 0xFFFFFFFF, as in sealImage; both must use the same start and spans,
    // or a freshly sealed image would fail its check.
    return crc32Update(image.image + field.spanStart, field.spanLength, 0xFFFFFFFFu);
}

// Whether `image` passes fx's check of one field.
bool passesCheck(const MailerConfig& image, const ConfigField& field)
{
    switch (field.kind) {
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT:
        // A text counts as present when its first byte is not NUL; its content is not looked at.
        return image.image[field.offset] != 0;
    case ConfigFieldKind::ADDRESSES: {
        // Only the main address is needed; the other slots may be empty.
        NetAddress main = image.address(0);
        return main.zone != 0 && main.net != 0;
    }
    case ConfigFieldKind::FINGERPRINT:
        return std::memcmp(image.image + field.offset, CFG_FINGERPRINT_TEXT, field.size) == 0;
    case ConfigFieldKind::REVISION:
        return image.u16(field.offset) == CFG_REVISION_VALUE;
    case ConfigFieldKind::CHECK_VALUE:
        return image.u32(field.offset) == computedCheckValue(image, field);
    default:
        return true;
    }
}

std::string akaMatchText(const MailerConfig& image, const AkaMatchEntry& e)
{
    // Net 0 stands for any net, and the address is numbered from 1 as in the address lines: zone
    // 2, net 0, aka 1 gives "2:* -> address 2".
    std::string value = std::to_string(e.zone) + ":" +
                        (e.net == 0 ? std::string("*") : std::to_string(e.net)) + " -> address " +
                        std::to_string(e.aka + 1);
    if (e.aka >= CFG_ADDRESS_COUNT)
        value += " (out of range)";
    else if (image.address(e.aka).net == 0)
        value += " (not in use)";
    else
        value += " (" + fullAddressText(image.address(e.aka)) + ")";
    if (e.zone == 0)
        value += " (zone 0: never matches)";
    return value;
}

// The readable lines of one field of `image`; `loaded` is the image as fx
// holds it after its load step, over which fx computes the CRCs.
void describeField(const MailerConfig& image, const MailerConfig& loaded, const ConfigField& field,
                   std::vector<ImageField>& fields)
{
    auto add = [&fields](std::string name, std::string value) {
        fields.push_back(ImageField{std::move(name), std::move(value)});
    };
    const std::string name = field.name;
    switch (field.kind) {
    case ConfigFieldKind::FINGERPRINT: {
        std::string bytes;
        for (size_t i = 0; i < field.size; ++i) {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%02X",
                          static_cast<unsigned>(image.image[field.offset + i]));
            if (i != 0)
                bytes += ' ';
            bytes += buffer;
        }
        // The length is given so that the closing NUL is kept. A good fingerprint reads 56 65 78
        // 61 00 ("Vexa\x00").
        std::string text(reinterpret_cast<const char*>(image.image + field.offset), field.size);
        add(name, bytes + " (\"" + printable(text) + "\")");
        return;
    }
    case ConfigFieldKind::REVISION:
        add(name, hex4(image.u16(field.offset)));
        return;
    case ConfigFieldKind::CHECK_VALUE: {
        uint32_t stored = image.u32(field.offset);
        // The stored value comes from the image as it is and the computed one from the loaded
        // copy. A netmail path stored without its separator therefore shows a mismatch, even if
        // the file was sealed over its own bytes.
        uint32_t computed = computedCheckValue(loaded, field);
        add(name, hex8(stored) +
                      (stored == computed ? " (matches)" : " (computed " + hex8(computed) + ")"));
        return;
    }
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT: {
        std::string text = image.text(field.offset, field.size);
        if (field.id == ConfigFieldId::NETMAIL && !text.empty() && !endsInSeparator(text))
            add(name, printable(text) +
                          " (no trailing separator: fx adds a backslash, which fails the CRC check)");
        else if (field.id == ConfigFieldId::SEMAPHORE && text.empty())
            add(name, "(empty: the system path is used)");
        else
            add(name, shownText(text));
        return;
    }
    case ConfigFieldKind::LOG_LEVELS: {
        uint16_t levels = image.u16(field.offset);
        add(name, hex4(levels) + " (" + logLevelText(levels) + ")");
        return;
    }
    case ConfigFieldKind::ATTRIBUTES: {
        uint16_t attr = image.u16(field.offset);
        add(name, hex4(attr) + " (" + attributeText(attr) + ")");
        return;
    }
    case ConfigFieldKind::ADDRESSES:
        for (size_t i = 0; i < field.count; ++i) {
            NetAddress a = image.address(i);
            // The main address is listed even when it is all zero. Another slot is left out only
            // when all four parts are 0, so remains with net 0 are still shown and marked as not
            // in use.
            if (i != 0 && a.zone == 0 && a.net == 0 && a.node == 0 && a.point == 0)
                continue;
            std::string value = fullAddressText(a);
            if (a.net == 0)
                value += " (not in use: net 0)";
            // Numbered from 1, as fx's /O counts them.
            add(name + " " + std::to_string(i + 1) + (i == 0 ? " (main)" : ""), value);
        }
        return;
    case ConfigFieldKind::USERS:
        for (size_t slot = 1; slot <= field.count; ++slot) {
            std::string user = image.userName(slot);
            if (!user.empty())
                add(name + " " + std::to_string(slot), printable(user));
        }
        return;
    case ConfigFieldKind::AKA_MATCHES:
        for (size_t i = 0; i < field.count; ++i) {
            AkaMatchEntry e = image.akaMatch(i);
            // An entry with zone 0 but another part set is shown, and akaMatchText says that it
            // never matches.
            if (e.zone == 0 && e.net == 0 && e.aka == 0)
                continue;
            add(name + " " + std::to_string(i + 1), akaMatchText(image, e));
        }
        return;
    case ConfigFieldKind::DOMAINS:
        for (size_t i = 0; i < field.count; ++i) {
            uint16_t zone = image.domainZone(i);
            std::string domain = image.domainName(i);
            if (zone == 0 && domain.empty())
                continue;
            add(name + " " + std::to_string(i + 1),
                "zone " + std::to_string(zone) + ": " + shownText(domain));
        }
        return;
    }
}

using CF = ConfigFieldId;
using CK = ConfigFieldKind;

}  // namespace

// The rows must stand in the order of ConfigFieldId, because configField uses the id as an index.
// In each row the offset, size, count and limit are followed by whether a given value may be
// empty, the words of a failed check and its place in the check order, where 0 means not checked.
// Then come the ConfigSpec member the value is taken from, for texts and bit fields, and the span
// of bytes a CRC covers.
const ConfigField CONFIG_FIELDS[] = {
    {CF::NETMAIL, CK::PATH, "Netmail path", CFG_NETMAIL_PATH, CFG_PATH_FIELD, 1, CI_PATH_MAX, true,
     "netmail path", 1, &ConfigSpec::netmail, nullptr, 0, 0},
    {CF::SYSTEM, CK::PATH, "System path", CFG_SYSTEM_PATH, CFG_PATH_FIELD, 1, CI_PATH_MAX, true,
     "system path", 2, &ConfigSpec::system, nullptr, 0, 0},
    {CF::SEMAPHORE, CK::PATH, "Semaphore path", CFG_SEMAPHORE_PATH, CFG_PATH_FIELD, 1, CI_PATH_MAX,
     false, nullptr, 0, &ConfigSpec::semaphore, nullptr, 0, 0},
    {CF::LOG, CK::PATH, "Log file", CFG_LOG_PATH, CFG_PATH_FIELD, 1, CI_PATH_MAX, true, "log file", 4,
     &ConfigSpec::log, nullptr, 0, 0},
    {CF::REQUEST_LIST, CK::PATH, "Request list", CFG_REQUEST_LIST, CFG_PATH_FIELD, 1, CI_PATH_MAX,
     false, nullptr, 0, &ConfigSpec::requestList, nullptr, 0, 0},
    {CF::REQUEST_ALIAS, CK::OPEN_TEXT, "Request alias", CFG_REQUEST_ALIAS,
     CFG_SECURE_REQUEST_LIST - CFG_REQUEST_ALIAS, 1, CI_REQUEST_ALIAS_MAX, false, nullptr, 0,
     &ConfigSpec::requestAlias, nullptr, 0, 0},
    {CF::SECURE_REQUEST_LIST, CK::OPEN_TEXT, "Secure request list", CFG_SECURE_REQUEST_LIST,
     CFG_SECURE_REQUEST_ALIAS - CFG_SECURE_REQUEST_LIST, 1, CI_SECURE_REQUEST_LIST_MAX, false,
     nullptr, 0, &ConfigSpec::secureRequestList, nullptr, 0, 0},
    {CF::SECURE_REQUEST_ALIAS, CK::OPEN_TEXT, "Secure request alias", CFG_SECURE_REQUEST_ALIAS,
     CFG_DEFAULT_ATTR - CFG_SECURE_REQUEST_ALIAS, 1, CI_SECURE_REQUEST_ALIAS_MAX, false, nullptr, 0,
     &ConfigSpec::secureRequestAlias, nullptr, 0, 0},
    {CF::LOG_LEVELS, CK::LOG_LEVELS, "Log levels", CFG_LOG_LEVELS, 2, 1, 0, false, nullptr, 0,
     nullptr, &ConfigSpec::logLevels, 0, 0},
    {CF::DEFAULT_ATTR, CK::ATTRIBUTES, "Default attributes", CFG_DEFAULT_ATTR, 2, 1, 0, false,
     nullptr, 0, nullptr, &ConfigSpec::defaultAttr, 0, 0},
    {CF::ADDRESSES, CK::ADDRESSES, "Address", CFG_ADDRESSES, 8, CFG_ADDRESS_COUNT, 0, true,
     "network address", 3, nullptr, nullptr, 0, 0},
    {CF::USERS, CK::USERS, "User", CFG_USER_NAMES, CFG_USER_SLOT, CFG_USER_COUNT, CI_USER_NAME_MAX,
     false, nullptr, 0, nullptr, nullptr, 0, 0},
    {CF::AKA_MATCH, CK::AKA_MATCHES, "AKA match", CFG_AKA_MATCH, CFG_AKA_MATCH_SIZE,
     CFG_AKA_MATCH_COUNT, 0, false, nullptr, 0, nullptr, nullptr, 0, 0},
    {CF::DOMAINS, CK::DOMAINS, "Domain", CFG_DOMAINS, CFG_DOMAIN_SIZE, CFG_DOMAIN_COUNT,
     CI_DOMAIN_NAME_MAX, false, nullptr, 0, nullptr, nullptr, 0, 0},
    {CF::FINGERPRINT, CK::FINGERPRINT, "Fingerprint", CFG_FINGERPRINT, 5, 1, 0, true, "finger print",
     5, nullptr, nullptr, 0, 0},
    {CF::REVISION, CK::REVISION, "Revision", CFG_REVISION, 2, 1, 0, true, "revision level", 6,
     nullptr, nullptr, 0, 0},
    {CF::BODY_CRC, CK::CHECK_VALUE, "Body CRC", CFG_BODY_CRC, 4, 1, 0, true, "CRC check failed", 7,
     nullptr, nullptr, CFG_BODY_START, CFG_BODY_LENGTH},
    {CF::FILE_CRC, CK::CHECK_VALUE, "File CRC", CFG_FILE_CRC, 4, 1, 0, true, "CRC check failed", 7,
     nullptr, nullptr, 0, CFG_FILE_LENGTH},
};

const size_t CONFIG_FIELD_COUNT = sizeof CONFIG_FIELDS / sizeof CONFIG_FIELDS[0];

const ConfigField& configField(ConfigFieldId id)
{
    const ConfigField& field = CONFIG_FIELDS[static_cast<size_t>(id)];
    // Catches a row out of place, but only in builds where assert is active; with NDEBUG the wrong
    // field would be returned.
    assert(field.id == id);
    return field;
}

// Checks what the spec gives for one field, without looking at an image. A value that is not given
// passes even for a required field, so that a spec can change a single field of an existing image.
SpecCheck checkSpecField(const ConfigField& field, const ConfigSpec& spec)
{
    switch (field.kind) {
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT:
        if (const std::optional<std::string>& value = spec.*field.text)
            return checkText(field, *value);
        return SpecCheck();
    case ConfigFieldKind::ADDRESSES:
        if (spec.addresses)
            if (SpecCheck checked = checkAddresses(field, *spec.addresses); !checked.ok())
                return checked;
        // Whether the added addresses find room depends on the image, so their number is left to
        // applySpec.
        if (spec.addedAddresses)
            for (const NetAddress& a : *spec.addedAddresses)
                if (a.zone == 0 || a.net == 0)
                    return refusal(field, SpecProblem::ZONE_OR_NET_ZERO, fullAddressText(a));
        return SpecCheck();
    case ConfigFieldKind::USERS:
        return spec.users ? checkUsers(field, *spec.users) : SpecCheck();
    case ConfigFieldKind::AKA_MATCHES:
        return spec.akaMatch ? checkAkaMatches(field, *spec.akaMatch) : SpecCheck();
    case ConfigFieldKind::DOMAINS:
        return spec.domains ? checkDomains(field, *spec.domains) : SpecCheck();
    default:
        return SpecCheck();
    }
}

SpecCheck applySpec(MailerConfig& image, const ConfigSpec& spec)
{
    // All fields are checked before the first one is written, so a refused spec leaves the image
    // as it was.
    for (const ConfigField& field : CONFIG_FIELDS)
        if (SpecCheck checked = checkSpecField(field, spec); !checked.ok())
            return checked;
    if (spec.addedAddresses) {
        // Added addresses go into slots not in use; the others keep their
        // numbers, which /O and the AKA matching refer to.
        MailerConfig addressed = image;
        // A replacing list is put into the copy first, since the free slots that count are those
        // left after it.
        if (spec.addresses) {
            ConfigSpec replaced;
            replaced.addresses = spec.addresses;
            putField(addressed, configField(ConfigFieldId::ADDRESSES), replaced);
        }
        size_t free = 0;
        for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i)
            free += addressed.address(i).net == 0 ? 1 : 0;
        // With eight addresses in use two slots are free, so three additions are refused with 3 as
        // the number given, 10 as the limit and 2 as free.
        if (spec.addedAddresses->size() > free) {
            SpecRefusal full = refusal(configField(ConfigFieldId::ADDRESSES),
                                       SpecProblem::NO_FREE_SLOT, {},
                                       spec.addedAddresses->size(), CFG_ADDRESS_COUNT);
            full.free = free;
            return full;
        }
    }
    for (const ConfigField& field : CONFIG_FIELDS)
        putField(image, field, spec);
    return SpecCheck();
}

// Works on an image of its own and hands it over only on success; after a refusal the caller's
// image is unchanged.
SpecCheck makeImage(const ConfigSpec& spec, MailerConfig& image)
{
    MailerConfig fresh;
    std::memcpy(fresh.image + CFG_FINGERPRINT, CFG_FINGERPRINT_TEXT, 5);
    fresh.setU16(CFG_REVISION, CFG_REVISION_VALUE);
    if (SpecCheck applied = applySpec(fresh, spec); !applied.ok())
        return applied;
    // Sealing comes last, as any later change to the image would make the CRCs wrong. The body CRC
    // lies at offset 7, inside the span of the file CRC, and so has to be stored before that one
    // is computed.
    sealImage(fresh);
    image = fresh;
    return SpecCheck();
}

// Runs the checks in the order of checkOrder and returns the refusal text of the first that fails,
// so an image with several faults is told by its earliest. The netmail path must already have its
// separator, as after loadConfig or loadedImage.
Status checkImage(const MailerConfig& image)
{
    // The orders run from 1 without a gap, and the first one that no field has ends the loop: both
    // CRCs share 7, so 8 ends it. A gap in the table would leave out every check behind it.
    for (int order = 1;; ++order) {
        bool any = false;
        for (const ConfigField& field : CONFIG_FIELDS) {
            if (field.checkOrder != order)
                continue;
            any = true;
            if (!passesCheck(image, field))
                return Status(ST_INVALID_DATA, field.refusal);
        }
        if (!any)
            return Status::success();
    }
}

Status checkConfig(MailerConfig& config)
{
    // The check has to come before the semaphore path is filled in, because that field lies within
    // the span of both CRCs. Afterwards the stored CRCs no longer describe the image in memory.
    if (Status checked = checkImage(config); !checked.ok())
        return checked;
    // The whole field is copied: a system path that fills its 71 bytes has
    // no NUL, and a copy through setText would lose its last character.
    if (config.image[CFG_SEMAPHORE_PATH] == 0)
        std::memcpy(config.image + CFG_SEMAPHORE_PATH, config.image + CFG_SYSTEM_PATH,
                    CFG_PATH_FIELD);
    return Status::success();
}

// Looks at the two CRCs alone and takes the image as it stands; unlike imageVerdict, it does not
// add the netmail separator first.
bool checkValuesMatch(const MailerConfig& image)
{
    for (const ConfigField& field : CONFIG_FIELDS)
        if (field.kind == ConfigFieldKind::CHECK_VALUE && !passesCheck(image, field))
            return false;
    return true;
}

MailerConfig loadedImage(const MailerConfig& image)
{
    // The separator is added to a copy, so the caller keeps the bytes as they were stored.
    MailerConfig loaded = image;
    addNetmailSeparator(loaded);
    return loaded;
}

Status imageVerdict(const MailerConfig& image)
{
    return checkImage(loadedImage(image));
}

std::string logLevelText(uint16_t levels)
{
    // This bit outranks the single levels, which are not listed beside it.
    if (levels & LOG_ALL_LEVELS)
        return "all";
    std::string text;
    for (char level : enabledLevelsFor(levels)) {
        if (!text.empty())
            text += ' ';
        text += level;
    }
    return text.empty() ? "none" : text;
}

std::string attributeText(uint16_t attributes)
{
    std::string text;
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i) {
        const MsgBit& b = MSG_BITS[i];
        // A bit above 0xFFFF has no place in the 16-bit field, so its name is passed over.
        if (b.bit > 0xFFFF || !(attributes & b.bit))
            continue;
        if (!text.empty())
            text += ", ";
        text += b.name;
    }
    return text.empty() ? "none" : text;
}

std::vector<ImageField> describeImage(const MailerConfig& image)
{
    std::vector<const ConfigField*> inFileOrder;
    for (const ConfigField& field : CONFIG_FIELDS)
        inFileOrder.push_back(&field);
    // Pointers are sorted and not the rows, as configField relies on the order of the table. The
    // fingerprint at offset 0 comes first and the file CRC at 14695 last.
    std::sort(inFileOrder.begin(), inFileOrder.end(),
              [](const ConfigField* a, const ConfigField* b) { return a->offset < b->offset; });
    const MailerConfig loaded = loadedImage(image);
    std::vector<ImageField> fields;
    for (const ConfigField* field : inFileOrder)
        describeField(image, loaded, *field, fields);
    return fields;
}
