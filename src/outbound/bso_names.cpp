// Names of a Binkley-style outbound; see bso_names.h.
#include "outbound/bso_names.h"

#include <cstdio>

#include "base/address_text.h"
#include "base/msg_bits.h"
#include "base/text.h"
#include "outbound/outbound.h"

namespace {

// Turns an address, a flavour and a kind of file into the parts of an outbound path. domainOf
// picks the domain, bsoNode checks the zone and builds folder and base name on top of zoneFolder,
// and the extension comes from a table indexed by the two enums. Nothing here touches the disk or
// keeps state.
constexpr int NODE_FILE_KINDS = static_cast<int>(NodeFile::PacketTime) + 1;

// The flavours' names, by Flavour in its order.
constexpr const char* FLAVOUR_NAMES[FLAVOUR_COUNT] = {"immediate", "crash", "direct", "normal",
                                                      "hold"};
// The extensions of a node's files, by NodeFile and then by Flavour.
constexpr const char* NODE_FILE_EXTENSIONS[NODE_FILE_KINDS][FLAVOUR_COUNT] = {
    {"iut", "cut", "dut", "out", "hut"},
    {"ilo", "clo", "dlo", "flo", "hlo"},
    {"req", "req", "req", "req", "req"},
    {"bsy", "bsy", "bsy", "bsy", "bsy"},
    {"pkttime", "pkttime", "pkttime", "pkttime", "pkttime"},
};

// `digits` is a least width, not a limit: a larger value comes out longer instead of being cut, so
// callers bound what must fit.
std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

Flavour flavourOfBits(uint32_t bits)
{
    if (bits & MSG_IMM)
        return Flavour::Immediate;
    if (bits & MSG_CRASH)
        return Flavour::Crash;
    // Hold is tested before Direct, unlike the order of the enum, so a message with both bits is
    // held.
    if (bits & MSG_HOLD)
        return Flavour::Hold;
    if (bits & MSG_DIR)
        return Flavour::Direct;
    return Flavour::Normal;
}

const char* nodeFileExtension(NodeFile kind, Flavour flavour)
{
    // Both enums serve as indexes: a new kind needs its row at the same position, and one added
    // after PacketTime also needs a new NODE_FILE_KINDS.
    return NODE_FILE_EXTENSIONS[static_cast<int>(kind)][static_cast<int>(flavour)];
}

const char* packetExtension(Flavour flavour)
{
    return nodeFileExtension(NodeFile::Packet, flavour);
}

const char* flowExtension(Flavour flavour)
{
    return nodeFileExtension(NodeFile::Flow, flavour);
}

const char* flavourName(Flavour flavour)
{
    return FLAVOUR_NAMES[static_cast<int>(flavour)];
}

const BinkdDomain* domainOf(const BinkdConfig& config, const NetAddress& address,
                            const std::string& domainName)
{
    // A given name that matches nothing ends the search here, with no fall back to the zone.
    if (!domainName.empty())
        return config.findDomain(domainName);
    // binkd files a node's mail under the domain of its `node` line.
    for (const BinkdAddress& node : config.nodes)
        if (node.address == address)
            if (const BinkdDomain* domain = config.findDomain(node.domain))
                return domain;
    // Also reached when a matching node line names a domain that findDomain does not know.
    for (const BinkdDomain& domain : config.domains)
        if (domain.defaultZone == address.zone)
            return &domain;
    return config.domains.empty() ? nullptr : &config.domains.front();
}

std::string zoneFolder(const BinkdDomain& domain, const NetAddress& address)
{
    if (address.zone == domain.defaultZone)
        return domain.path;
    // With default zone 1, zone 2 gives PATH.002.
    return domain.path + "." + hex(address.zone, 3);
}

Result<BsoNode> bsoNode(const BinkdDomain& domain, const NetAddress& address)
{
    if (address.zone == 0)
        return Status(ST_INVALID_DATA, fullAddressText(address), OUT_STEP_ZONE_ZERO);
    // Three hex digits hold zones up to 4095; binkd reads no longer extension.
    if (address.zone != domain.defaultZone && address.zone > 0xFFF)
        return Status(ST_INVALID_DATA, fullAddressText(address), OUT_STEP_ZONE_TOO_HIGH);
    BsoNode node;
    node.domain = domain.name;
    node.folder = zoneFolder(domain, address);
    // Net 5020, node 1042 gives "139c0412".
    node.base = hex(address.net, 4) + hex(address.node, 4);
    if (address.point) {
        // The folder takes the node's base before the next line replaces it: point 7 of that node
        // lies in 139c0412.pnt as 00000007.
        node.folder += "/" + node.base + ".pnt";
        node.base = hex(address.point, 8);
    }
    return node;
}

bool binkdReadsName(const std::string& name)
{
    // The length comes first, so the fixed indexes below stay inside the name; "139c0412.pkttime"
    // already fails here.
    if (name.size() != 12 || name[8] != '.')
        return false;
    for (int i = 0; i < 8; ++i)
        if (!hexDigitValue(name[i]))
            return false;
    for (int i = 9; i < 12; ++i) {
        char c = name[i];
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}
