// The fields of SETUP.WG in one table that drives the load check, the writing
// of images from a ConfigSpec with their limits checked, and the decoding of
// an image into readable text. Shared by fx, fxsetup and the tests.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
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
    // Put, after `addresses`, into the first slots not in use (net 0); every
    // other address keeps its slot.
    std::optional<std::vector<NetAddress>> addedAddresses;
    std::optional<std::vector<std::string>> users;     // slots 1 to 10 in order
    std::optional<std::vector<AkaMatchEntry>> akaMatch;  // at most 20
    std::optional<std::vector<DomainEntry>> domains;     // at most 20
    std::optional<std::string> requestList;
    std::optional<std::string> requestAlias;
    std::optional<std::string> secureRequestList;
    std::optional<std::string> secureRequestAlias;
};

// How a field of the image is stored and shown.
enum class ConfigFieldKind {
    FINGERPRINT,  // the 5 bytes "Vexa" and a NUL
    REVISION,     // u16, must be CFG_REVISION_VALUE
    CHECK_VALUE,  // u32 CRC over the bytes from `spanStart`, `spanLength` long
    PATH,         // a text in a field of `size` bytes, cleared in full when written
    OPEN_TEXT,    // a text up to its NUL, bounded by the next named field
    LOG_LEVELS,   // u16 log level bits
    ATTRIBUTES,   // u16 attribute bits
    ADDRESSES,    // table of `count` 4D addresses of `size` bytes each
    USERS,        // table of `count` user name slots of `size` bytes each
    AKA_MATCHES,  // table of `count` entries of zone, net and address index
    DOMAINS,      // table of `count` entries of zone, 2 unused bytes and name
};

enum class ConfigFieldId {
    NETMAIL,
    SYSTEM,
    SEMAPHORE,
    LOG,
    REQUEST_LIST,
    REQUEST_ALIAS,
    SECURE_REQUEST_LIST,
    SECURE_REQUEST_ALIAS,
    LOG_LEVELS,
    DEFAULT_ATTR,
    ADDRESSES,
    USERS,
    AKA_MATCH,
    DOMAINS,
    FINGERPRINT,
    REVISION,
    BODY_CRC,
    FILE_CRC,
};

// One field of SETUP.WG that Ferrox reads or writes: where it lies, what it
// holds and its limit, the name `show` gives it, the item fx names when the
// field fails the load check, and the member of ConfigSpec that sets it.
struct ConfigField {
    ConfigFieldId id;
    ConfigFieldKind kind;
    const char* name;   // as `show` names it; a table's entries add their number
    size_t offset;
    size_t size;        // bytes of the field, or of one entry of a table
    size_t count;       // entries of a table; 1 for a single field
    size_t limit;       // the longest text (for a table, of one entry's text)
    // fx refuses an image where this text is empty (or the main address is
    // not in use); `refusal` is the item it names, `checkOrder` the place of
    // the check among fx's checks (1 first, 0 for none).
    bool required;
    const char* refusal;
    int checkOrder;
    std::optional<std::string> ConfigSpec::*text;  // PATH and OPEN_TEXT
    std::optional<uint16_t> ConfigSpec::*bits;     // LOG_LEVELS and ATTRIBUTES
    size_t spanStart;   // CHECK_VALUE: the bytes it covers
    size_t spanLength;
};

// Every field, in the order in which a ConfigSpec is checked.
extern const ConfigField CONFIG_FIELDS[];
extern const size_t CONFIG_FIELD_COUNT;
const ConfigField& configField(ConfigFieldId id);

// What makes a value that a ConfigSpec gives a field unfit for it.
enum class SpecProblem {
    HOLDS_NUL,         // a text or a name holds a NUL byte
    EMPTY,             // a text that fx requires is empty
    TOO_LONG,          // `value` is longer than `limit` characters
    NO_ROOM_FOR_SEPARATOR,  // the netmail path `value` has no room for its backslash within `limit`
    NO_MAIN_ADDRESS,   // the addresses lack even the main one
    TOO_MANY,          // `given` entries where `limit` fit
    ZONE_OR_NET_ZERO,  // the address `value` has zone or net 0
    ZONE_ZERO,         // an AKA match or a domain of zone 0
    INDEX_OUT_OF_RANGE,  // an AKA match names address `given`; `limit` is the highest index
    DOMAIN_NAME_EMPTY,   // the name of zone `given` is empty or holds a NUL byte
    NO_FREE_SLOT,      // `given` addresses to add, where `free` of the `limit` slots are not in use
};

// Why `field` refused the value a ConfigSpec gave it: the problem and the
// value, counts and limit it concerns. The words are the caller's.
struct SpecRefusal {
    const ConfigField* field = nullptr;
    SpecProblem problem = SpecProblem::TOO_LONG;
    std::string value;  // the text, name or address refused, or empty
    size_t given = 0;   // the entries given, an index, a zone
    size_t limit = 0;
    size_t free = 0;    // NO_FREE_SLOT: the slots not in use
};

// The outcome of checking the settings of a ConfigSpec: accepted, or the refusal of one value.
class [[nodiscard]] SpecCheck {
public:
    // Accepted.
    SpecCheck() = default;
    SpecCheck(SpecRefusal refused) : why(std::move(refused)) {}

    bool ok() const { return !why.has_value(); }
    const SpecRefusal& refusal() const
    {
        assert(why);
        return *why;
    }

private:
    std::optional<SpecRefusal> why;
};

// Checks the value that `spec` gives `field` against the field's limit;
// accepted when it fits, or gives none.
SpecCheck checkSpecField(const ConfigField& field, const ConfigSpec& spec);

// Checks every field of `spec` in the order of CONFIG_FIELDS, then writes
// the set fields into `image`; every other byte stays as it was and the CRCs
// are not touched. On a refusal `image` is unchanged.
SpecCheck applySpec(MailerConfig& image, const ConfigSpec& spec);

// A new image: every byte 0, the fingerprint and revision, the fields of
// `spec`, both CRCs. Refusals as for applySpec, leaving `image` unchanged.
SpecCheck makeImage(const ConfigSpec& spec, MailerConfig& image);

// Checks an image in fx's fixed order (the fields' checkOrder). A failure has
// the code ST_INVALID_DATA and the item fx names ("netmail path").
Status checkImage(const MailerConfig& image);
// Checks a loaded image as checkImage does and, when it passes, gives the
// semaphore path its default. The caller reports a failed item.
Status checkConfig(MailerConfig& config);

// True when every check value (CRC) stored in `image` matches its bytes as
// they stand, before fx's load step: the file was written whole by a program
// that sealed it.
bool checkValuesMatch(const MailerConfig& image);

// The image as fx holds it after loading: a netmail path without a trailing
// separator gets a backslash, which is what makes such a file fail its CRCs.
MailerConfig loadedImage(const MailerConfig& image);

// The verdict fx reaches on an image read from a file: success when it is
// accepted, else the failure of checkImage (the failed item as its item).
Status imageVerdict(const MailerConfig& image);

// One named field in readable form: addresses as 4D text, level bits as level
// characters, attribute bits by name, texts with control bytes escaped.
struct ImageField {
    std::string name;
    std::string value;
};

// Every named field of `image`, in the order of the file.
std::vector<ImageField> describeImage(const MailerConfig& image);

// The level characters of a log level bit set ("! ? + -", or "all" for 0x8000).
std::string logLevelText(uint16_t levels);
// The names of the set attribute bits, joined by ", "; "none" for 0.
std::string attributeText(uint16_t attributes);
