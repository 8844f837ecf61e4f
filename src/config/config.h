// The mailer's configuration file SETUP.WG: its fixed-size image with the
// fields Ferrox reads, and the load and check done once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/net_address.h"
#include "base/status.h"
#include "platform/platform.h"

constexpr size_t CFG_IMAGE_SIZE = 14699;

// Offsets of the named fields inside the image. Integers are little-endian;
// texts are NUL-terminated inside their fields.
constexpr size_t CFG_FINGERPRINT = 0;      // 5 bytes: "Vexa" and a NUL
constexpr size_t CFG_REVISION = 5;         // u16, must be 0x0100
constexpr size_t CFG_BODY_CRC = 7;         // u32 over offsets 11 to 14694
constexpr size_t CFG_LOG_PATH = 11;        // 71-byte text
constexpr size_t CFG_LOG_LEVELS = 82;      // u16
constexpr size_t CFG_REQUEST_LIST = 1060;  // 71-byte text
constexpr size_t CFG_REQUEST_ALIAS = 1131;         // text up to its NUL
constexpr size_t CFG_SECURE_REQUEST_LIST = 4076;   // text up to its NUL
constexpr size_t CFG_SECURE_REQUEST_ALIAS = 4166;  // text up to its NUL
constexpr size_t CFG_DEFAULT_ATTR = 6554;  // u16
constexpr size_t CFG_SYSTEM_PATH = 9406;   // 71-byte text
constexpr size_t CFG_NETMAIL_PATH = 9477;  // 71-byte text
constexpr size_t CFG_SEMAPHORE_PATH = 9619;  // 71-byte text
constexpr size_t CFG_ADDRESSES = 9976;     // 10 x 8 bytes
constexpr size_t CFG_USER_NAMES = 10069;   // 10 x 45 bytes
constexpr size_t CFG_AKA_MATCH = 10527;    // 20 x 6 bytes: zone, net, aka
constexpr size_t CFG_DOMAINS = 10647;      // 20 x 32 bytes: zone, 2 unused, name
constexpr size_t CFG_FILE_CRC = 14695;     // u32 over offsets 0 to 14694

constexpr size_t CFG_PATH_FIELD = 71;
constexpr size_t CFG_ADDRESS_COUNT = 10;
constexpr size_t CFG_USER_COUNT = 10;
constexpr size_t CFG_USER_SLOT = 45;
constexpr size_t CFG_AKA_MATCH_COUNT = 20;
constexpr size_t CFG_AKA_MATCH_SIZE = 6;
constexpr size_t CFG_DOMAIN_COUNT = 20;
constexpr size_t CFG_DOMAIN_SIZE = 32;
constexpr size_t CFG_DOMAIN_NAME = 28;  // bytes for the name inside an entry

constexpr char CFG_FINGERPRINT_TEXT[] = "Vexa";  // with its NUL, the 5 bytes
constexpr uint16_t CFG_REVISION_VALUE = 0x0100;
constexpr size_t CFG_BODY_START = 11;
constexpr size_t CFG_BODY_LENGTH = 14684;
constexpr size_t CFG_FILE_LENGTH = 14695;

struct AkaMatchEntry {
    uint16_t zone;
    uint16_t net;
    uint16_t aka;
};

// The image of the first 14699 bytes of SETUP.WG, held byte for byte, with
// accessors for the named fields. Text accessors never read past their field
// (a "to NUL" text is bounded by the end of the image).
struct MailerConfig {
    unsigned char image[CFG_IMAGE_SIZE] = {};

    uint16_t u16(size_t offset) const;
    uint32_t u32(size_t offset) const;
    void setU16(size_t offset, uint16_t value);
    void setU32(size_t offset, uint32_t value);
    // The text of a field: up to its NUL, at most `size` bytes.
    std::string text(size_t offset, size_t size) const;
    // Stores `value` in a field of `size` bytes (cut to size - 1) and clears
    // the rest of the field.
    void setText(size_t offset, size_t size, const std::string& value);

    std::string logPath() const { return text(CFG_LOG_PATH, CFG_PATH_FIELD); }
    uint16_t logLevels() const { return u16(CFG_LOG_LEVELS); }
    std::string requestListPath() const { return text(CFG_REQUEST_LIST, CFG_PATH_FIELD); }
    std::string requestAliasPath() const;
    std::string secureRequestListPath() const;
    std::string secureRequestAliasPath() const;
    uint16_t defaultAttr() const { return u16(CFG_DEFAULT_ATTR); }
    std::string systemPath() const { return text(CFG_SYSTEM_PATH, CFG_PATH_FIELD); }
    std::string netmailPath() const { return text(CFG_NETMAIL_PATH, CFG_PATH_FIELD); }
    std::string semaphorePath() const { return text(CFG_SEMAPHORE_PATH, CFG_PATH_FIELD); }
    NetAddress address(size_t index) const;
    void setAddress(size_t index, const NetAddress& address);
    // User name slot 1 to 10.
    std::string userName(size_t slot) const;
    AkaMatchEntry akaMatch(size_t index) const;
    uint16_t domainZone(size_t index) const;
    std::string domainName(size_t index) const;
};

// CRC-32 register (reflected, polynomial 0xEDB88320, no final inversion) run
// over `length` bytes from `start`.
uint32_t crc32Update(const void* start, size_t length, uint32_t crc);

// The path of SETUP.WG from WHARFGATE, else WG, else the current directory;
// ENAMETOOLONG about the variable's name when the folder it names is too
// long to be used.
Result<std::string> configFilePath(Platform& os);
// Gives the netmail path its trailing backslash in the image, as the load
// does before the image is checked.
void addNetmailSeparator(MailerConfig& image);
// The image of SETUP.WG as read. A failure's item is the path tried and its
// code the host's, or ST_INVALID_DATA for a file shorter than the image; a
// WHARFGATE or WG too long to be used gives ENAMETOOLONG with the variable's
// name.
Result<MailerConfig> loadConfig(Platform& os);
// Puts both CRC values into an image.
void sealImage(MailerConfig& image);
