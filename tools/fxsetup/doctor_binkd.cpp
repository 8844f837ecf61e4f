// The doctor's look at the binkd side of FERROX_BINKD: its configuration
// read as fx reads it, each domain's outbound, the addresses of both files,
// and nodes whose mail waits in the outbound with no node line for binkd to
// send it by.
#include <algorithm>
#include <optional>

#include "base/address_text.h"
#include "common/tool_support.h"
#include "fxsetup/doctor.h"
#include "outbound/bso_names.h"
#include "outbound/bso_outbound.h"
#include "platform/posix_platform.h"
#include "run/binkd_failure.h"

namespace {

// The address of an outbound name's eight hex digits (net, node).
std::optional<NetAddress> addressOfBase(const std::string& base, uint16_t zone)
{
    std::optional<unsigned long> value = base.size() == 8 ? hexNumber(base) : std::nullopt;
    if (!value)
        return std::nullopt;
    NetAddress a;
    a.zone = zone;
    a.net = static_cast<uint16_t>(*value >> 16);
    a.node = static_cast<uint16_t>(*value & 0xFFFF);
    return a;
}

}  // namespace

std::optional<BinkdConfig> Doctor::checkBinkd(bool loaded)
{
    std::string path;
    if (!os.getEnv("FERROX_BINKD", path))
        return std::nullopt;
    printOut("\nbinkd outbound (FERROX_BINKD)\n");
    Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), path);
    if (!read.ok()) {
        const Status& failure = read.status();
        const std::string said = binkdConfigFailureText(failure);
        std::string why = failure.is(ST_INVALID_DATA) ? said : said + ": " + hostErrorText(failure);
        line("configuration", path + ": " + why);
        find(true, "FERROX_BINKD names " + path + ", which fx cannot use (" + why +
                       "): every run ends with status 253; correct the file or unset FERROX_BINKD");
        return std::nullopt;
    }
    const BinkdConfig& binkd = *read;
    line("configuration", path + ": read (" + std::to_string(binkd.files.size()) + " file(s))");
    if (binkd.domains.empty()) {
        find(true, path + " has no domain line: fx has no outbound to write into");
        return std::nullopt;
    }
    for (const BinkdDomain& domain : binkd.domains)
        checkBinkdDomain(binkd, domain);
    if (loaded)
        checkBinkdAddresses(binkd);
    return binkd;
}

// One domain's outbound: there, writable, and no mail in it that binkd
// never sends.
void Doctor::checkBinkdDomain(const BinkdConfig& binkd, const BinkdDomain& domain)
{
    Result<HostFileInfo> info = hostFileInfo(domain.path);
    std::string label = "domain " + domain.name;
    if (!info.ok() || !info->exists || !info->directory) {
        line(label, domain.path + ": " + (!info.ok() ? hostErrorText(info.status()) : "missing"));
        find(true, "the outbound " + domain.path + " of domain " + domain.name +
                       " is not there: mkdir -p " + shellWord(domain.path));
        return;
    }
    Status writable = hostWriteAccess(domain.path);
    line(label, domain.path + " (zone " + std::to_string(domain.defaultZone) + ")" +
                    (writable.ok() ? ", writable" : ", not writable: " + hostErrorText(writable)));
    if (!writable.ok())
        find(true, "fx cannot write into the outbound " + domain.path + " (" +
                       hostErrorText(writable) + "): run fx as the user binkd runs as (" +
                       info->owner + " owns the folder: sudo -u " + info->owner +
                       " fx ...), or give that user the folder");
    Result<std::vector<std::string>> names = listHostDir(domain.path);
    if (!names.ok())
        return;
    std::vector<std::string> unsent;
    for (const std::string& name : *names) {
        if (!binkdReadsName(name))
            continue;
        std::optional<NetAddress> node =
            addressOfBase(name.substr(0, 8), static_cast<uint16_t>(domain.defaultZone));
        if (!node || binkd.sendsTo(*node, domain.name))
            continue;
        const std::string text = formatAddress(*node);
        if (std::find(unsent.begin(), unsent.end(), text) == unsent.end())
            unsent.push_back(text);
    }
    for (const std::string& node : unsent)
        find(false, "mail for " + node + " waits in " + domain.path +
                        " but binkd has no node line for it and no defnode: binkd never "
                        "sends it; add a node line for " + node);
}

// SETUP.WG's main address among binkd's own.
void Doctor::checkBinkdAddresses(const BinkdConfig& binkd)
{
    std::string addresses;
    for (const BinkdAddress& own : binkd.addresses)
        addresses += (addresses.empty() ? "" : " ") + formatAddress(own.address);
    line("binkd addresses", addresses.empty() ? "none" : addresses);
    const NetAddress main = image.address(0);
    if (!binkdHasAddress(binkd, main))
        find(false, "SETUP.WG's main address " + formatAddress(main) +
                        " is not among binkd's address lines: the packets fx writes come from an "
                        "address binkd does not present; add it to binkd's address line or "
                        "change SETUP.WG's (fxsetup set --address)");
}
