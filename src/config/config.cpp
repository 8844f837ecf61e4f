// Loading and checking the mailer's configuration file.
#include "config/config.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "base/path.h"
#include "base/text.h"

namespace {

// The longest WHARFGATE or WG value that is used; a longer one is refused,
// since a cut directory would name another folder.
constexpr size_t CONFIG_DIR_MAX = 199;

constexpr uint32_t crcTableEntry(uint32_t n)
{
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

struct CrcTable {
    uint32_t entries[256] = {};
    constexpr CrcTable()
    {
        for (uint32_t n = 0; n < 256; ++n)
            entries[n] = crcTableEntry(n);
    }
};

constexpr CrcTable crcTable;

}  // namespace

uint16_t MailerConfig::u16(size_t offset) const
{
    return readU16(image + offset);
}

uint32_t MailerConfig::u32(size_t offset) const
{
    return readU32(image + offset);
}

void MailerConfig::setU16(size_t offset, uint16_t value)
{
    writeU16(image + offset, value);
}

void MailerConfig::setU32(size_t offset, uint32_t value)
{
    writeU32(image + offset, value);
}

std::string MailerConfig::text(size_t offset, size_t size) const
{
    if (offset >= CFG_IMAGE_SIZE)
        return std::string();
    if (size > CFG_IMAGE_SIZE - offset)
        size = CFG_IMAGE_SIZE - offset;
    const char* start = reinterpret_cast<const char*>(image + offset);
    const void* nul = std::memchr(start, 0, size);
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : size;
    return std::string(start, length);
}

void MailerConfig::setText(size_t offset, size_t size, const std::string& value)
{
    copyField(reinterpret_cast<char*>(image + offset), size, value);
}

// The alias and secure texts have no fixed size of their own: each runs to
// its NUL, bounded by the start of the next named field so that a text
// without a NUL never runs on through the image.
std::string MailerConfig::requestAliasPath() const
{
    return text(CFG_REQUEST_ALIAS, CFG_SECURE_REQUEST_LIST - CFG_REQUEST_ALIAS);
}

std::string MailerConfig::secureRequestListPath() const
{
    return text(CFG_SECURE_REQUEST_LIST, CFG_SECURE_REQUEST_ALIAS - CFG_SECURE_REQUEST_LIST);
}

std::string MailerConfig::secureRequestAliasPath() const
{
    return text(CFG_SECURE_REQUEST_ALIAS, CFG_DEFAULT_ATTR - CFG_SECURE_REQUEST_ALIAS);
}

NetAddress MailerConfig::address(size_t index) const
{
    NetAddress a;
    if (index >= CFG_ADDRESS_COUNT)
        return a;
    size_t o = CFG_ADDRESSES + index * 8;
    a.zone = u16(o);
    a.net = u16(o + 2);
    a.node = u16(o + 4);
    a.point = u16(o + 6);
    return a;
}

void MailerConfig::setAddress(size_t index, const NetAddress& a)
{
    size_t o = CFG_ADDRESSES + index * 8;
    setU16(o, a.zone);
    setU16(o + 2, a.net);
    setU16(o + 4, a.node);
    setU16(o + 6, a.point);
}

std::string MailerConfig::userName(size_t slot) const
{
    if (slot < 1 || slot > CFG_USER_COUNT)
        return std::string();
    return text(CFG_USER_NAMES + (slot - 1) * CFG_USER_SLOT, CFG_USER_SLOT);
}

AkaMatchEntry MailerConfig::akaMatch(size_t index) const
{
    size_t o = CFG_AKA_MATCH + index * CFG_AKA_MATCH_SIZE;
    return AkaMatchEntry{u16(o), u16(o + 2), u16(o + 4)};
}

uint16_t MailerConfig::domainZone(size_t index) const
{
    return u16(CFG_DOMAINS + index * CFG_DOMAIN_SIZE);
}

std::string MailerConfig::domainName(size_t index) const
{
    return text(CFG_DOMAINS + index * CFG_DOMAIN_SIZE + 4, CFG_DOMAIN_NAME);
}

uint32_t crc32Update(const void* start, size_t length, uint32_t crc)
{
    const unsigned char* p = static_cast<const unsigned char*>(start);
    for (size_t i = 0; i < length; ++i)
        crc = crcTable.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

Result<std::string> configFilePath(Platform& os)
{
    const char* variable = "WHARFGATE";
    std::optional<std::string> dir = os.envValue(variable);
    if (!dir) {
        variable = "WG";
        dir = os.envValue(variable);
    }
    if (!dir)
        return std::string("SETUP.WG");
    if (dir->size() > CONFIG_DIR_MAX)
        return Status(ENAMETOOLONG, variable);
    addTrailingSeparator(*dir);
    *dir += "SETUP.WG";
    return upperString(*dir);
}

void addNetmailSeparator(MailerConfig& image)
{
    std::string netmail = image.netmailPath();
    if (!netmail.empty() && !endsWithSeparator(netmail)) {
        // The separator goes into the image itself, so that the CRC check
        // refuses a file whose stored path lacks it. A full field spills
        // into the unnamed bytes behind it, which are still in the image.
        image.image[CFG_NETMAIL_PATH + netmail.size()] = '\\';
        image.image[CFG_NETMAIL_PATH + netmail.size() + 1] = 0;
    }
}

Result<MailerConfig> loadConfig(Platform& os)
{
    Result<std::string> found = configFilePath(os);
    if (!found.ok())
        return found.status();  // the folder named is too long: no path was tried
    const std::string& path = found.value();
    Result<File> file = os.openToRead(path);
    if (!file.ok())
        return file.status();
    MailerConfig config;
    size_t got = 0;
    if (Status read = file->read(config.image, CFG_IMAGE_SIZE, got); !read.ok())
        return Status(read.is(ST_INTERRUPTED) ? EINTR : read.code(), path);
    if (got < CFG_IMAGE_SIZE)
        return Status(ST_INVALID_DATA, path);
    addNetmailSeparator(config);
    return config;
}

void sealImage(MailerConfig& image)
{
    image.setU32(CFG_BODY_CRC,
                 crc32Update(image.image + CFG_BODY_START, CFG_BODY_LENGTH, 0xFFFFFFFFu));
    image.setU32(CFG_FILE_CRC, crc32Update(image.image, CFG_FILE_LENGTH, 0xFFFFFFFFu));
}
