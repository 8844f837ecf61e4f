// Making and describing SETUP.WG images: the fields Ferrox reads, given as a
// ConfigSpec, written into an image with their limits checked, and an image
// decoded back into readable text. Shared by fxsetup and the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

// The longest text of a 71-byte path field.
constexpr size_t CI_PATH_MAX = CFG_PATH_FIELD - 1;
constexpr size_t CI_USER_NAME_MAX = CFG_USER_SLOT - 1;
constexpr size_t CI_DOMAIN_NAME_MAX = CFG_DOMAIN_NAME - 1;
// The "to NUL" texts are bounded by the next named field, less their NUL.
constexpr size_t CI_REQUEST_ALIAS_MAX = CFG_SECURE_REQUEST_LIST - CFG_REQUEST_ALIAS - 1;
constexpr size_t CI_SECURE_REQUEST_LIST_MAX = CFG_SECURE_REQUEST_ALIAS - CFG_SECURE_REQUEST_LIST - 1;
constexpr size_t CI_SECURE_REQUEST_ALIAS_MAX = CFG_DEFAULT_ATTR - CFG_SECURE_REQUEST_ALIAS - 1;

struct DomainEntry {
    uint16_t zone = 0;
    std::string name;
};

// The fields of an image to write; a field that is not set is left alone.
// A table that is set replaces the whole table: entries not given are cleared.
struct ConfigSpec {
    std::optional<std::string> netmail;    // gets a trailing backslash when it lacks a separator
    std::optional<std::string> system;
    std::optional<std::string> semaphore;
    std::optional<std::string> log;
    std::optional<uint16_t> logLevels;
    std::optional<uint16_t> defaultAttr;
    std::optional<std::vector<NetAddress>> addresses;  // at most 10, the first is the main one
    std::optional<std::vector<std::string>> users;     // slots 1 to 10 in order
    std::optional<std::vector<AkaMatchEntry>> akaMatch;  // at most 20
    std::optional<std::vector<DomainEntry>> domains;     // at most 20
    std::optional<std::string> requestList;
    std::optional<std::string> requestAlias;
    std::optional<std::string> secureRequestList;
    std::optional<std::string> secureRequestAlias;
};

// Checks every field of `spec` against its limit, then writes the set fields
// into `image`; every other byte stays as it was and the CRCs are not touched.
// 1 on success; else 0, `image` unchanged and `error` names the option and
// its limit ("--log: ...").
int applySpec(MailerConfig& image, const ConfigSpec& spec, std::string& error);

// A new image: every byte 0, the fingerprint and revision, the fields of
// `spec`, both CRCs. 1 on success; else 0 with `error` as applySpec gives it.
int makeImage(const ConfigSpec& spec, MailerConfig& image, std::string& error);

// The image as fx holds it after loading: a netmail path without a trailing
// separator gets a backslash, which is what makes such a file fail its CRCs.
MailerConfig loadedImage(const MailerConfig& image);

// The verdict fx reaches on an image read from a file: 1 when accepted, else
// 0 with `item` set to the text of the first failed check.
int imageVerdict(const MailerConfig& image, std::string& item);

// One named field in readable form: addresses as 4D text, level bits as level
// characters, attribute bits by name, texts with control bytes escaped.
struct ImageField {
    std::string name;
    std::string value;
};

// Every named field of `image`, in the order of the file.
std::vector<ImageField> describeImage(const MailerConfig& image);

// "zone:net/node", with ".point" when the point is not 0.
std::string addressText(const NetAddress& address);
// Reads a full address zone:net/node[.point]; zone and net must not be 0 and
// every number must fit 16 bits. 1 on success.
int parseFullAddress(const std::string& text, NetAddress& address);
// The level characters of a log level bit set ("! ? + -", or "all" for 0x8000).
std::string logLevelText(uint16_t levels);
// The names of the set attribute bits, joined by ", "; "none" for 0.
std::string attributeText(uint16_t attributes);
