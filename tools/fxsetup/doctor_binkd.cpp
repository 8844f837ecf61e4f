// The doctor's look at the binkd side: a binkd configuration of Debian's
// that FERROX_BINKD does not name yet; else the configuration read as fx
// reads it, the route file, each domain's outbound, the links that have
// passwords (never the passwords), the addresses of both files, and nodes
// whose mail waits in the outbound although binkd will not call them.
#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/address_text.h"
#include "common/outbound_nodes.h"
#include "common/tool_support.h"
#include "commands/outcome.h"
#include "fxsetup/doctor.h"
#include "outbound/binkd_passwords.h"
#include "outbound/bso_names.h"
#include "outbound/bso_outbound.h"
#include "outbound/next_hop.h"
#include "outbound/route_table.h"
#include "platform/posix_platform.h"
#include "run/binkd_failure.h"
#include "run/route_failure.h"

namespace {

// Where Debian's binkd package puts its configuration (FERROX_BINKD_ETC
// names another folder), and the names it may have, Debian's first.
constexpr const char* BINKD_ETC = "/etc/binkd";
constexpr const char* BINKD_CONFIG_NAMES[] = {"binkd.cfg", "binkd.conf"};

// The advice for a file fx may not read: Debian's binkd runs as ftn.
std::string runAsAdvice(const Status& failure, const std::string& config)
{
    return failure.is(EACCES) || failure.is(EPERM)
               ? "; fx reads binkd's files as the user it runs as: run it as the user binkd "
                 "runs as, with fx's variables (Debian's ftn: sudo -u ftn env FERROX_BINKD=" +
                     config + " ... fx ...)"
               : "";
}

// How a link's passwords are told: that there are some, never what they are.
std::string passwordsText(const LinkPasswords& passwords)
{
    if (passwords.packet.empty())
        return "a session password, no packet password";
    const PacketPassword packet = packetPasswordOf(passwords);
    return packet.cut ? "a packet password longer than 8 characters (its first 8 are sent)"
                      : "a packet password";
}

}  // namespace

std::optional<BinkdConfig> Doctor::checkBinkd(bool loaded)
{
    std::optional<std::string> named = os.envValue("FERROX_BINKD");
    if (!named) {
        checkDebianBinkd();
        return std::nullopt;
    }
    const std::string& path = *named;
    printOut("\nbinkd outbound (FERROX_BINKD)\n");
    Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), path);
    if (!read.ok()) {
        const Status& failure = read.status();
        const std::string said = binkdConfigFailureText(failure);
        std::string why = failure.is(ST_INVALID_DATA) ? said : said + ": " + hostErrorText(failure);
        line("configuration", path + ": " + why);
        find(true, "FERROX_BINKD names " + path + ", which fx cannot use (" + why +
                       "): every run ends with status 253; correct the file or unset FERROX_BINKD" +
                       runAsAdvice(failure, path));
        return std::nullopt;
    }
    const BinkdConfig& binkd = *read;
    line("configuration", path + ": read (" + std::to_string(binkd.files.size()) + " file(s))");
    // Root may write anywhere: what the doctor finds writable here, binkd's
    // user may not.
    if (hostRunsAsRoot())
        find(false, "fxsetup runs as root, who may write where binkd's user may not: check as "
                    "that user, and run fx as the user binkd runs as (Debian's ftn: sudo -u ftn "
                    "env FERROX_BINKD=" + path + " ... fx ...); the log and state files that fx "
                    "makes as root are root's");
    if (binkd.domains.empty()) {
        find(true, path + " has no domain line: fx has no outbound to write into");
        return std::nullopt;
    }
    checkRouteFile();
    for (const BinkdDomain& domain : binkd.domains)
        checkBinkdDomain(binkd, domain, loaded);
    checkLinkPasswords(binkd);
    if (loaded)
        checkBinkdAddresses(binkd);
    return binkd;
}

// Debian's binkd installed, and fx not told of it: stored messages as ever.
void Doctor::checkDebianBinkd()
{
    const std::string folder = os.envValue("FERROX_BINKD_ETC").value_or(BINKD_ETC);
    for (const char* name : BINKD_CONFIG_NAMES) {
        const std::string file = folder + "/" + name;
        if (!hostFileExists(file).valueOr(false))
            continue;
        printOut("\nbinkd outbound\n");
        line("configuration", file + " (FERROX_BINKD is not set: not used)");
        note("binkd's configuration " + file +
             " is here, and fx stores its messages in the netmail folder until FERROX_BINKD "
             "names it; to write into binkd's outbound, run fx as the user binkd runs as with "
             "the file named: sudo -u ftn env FERROX_BINKD=" + file + " ... fx ...");
        return;
    }
}

// The route file FERROX_ROUTES names, read as fx reads it.
void Doctor::checkRouteFile()
{
    std::optional<std::string> named = os.envValue("FERROX_ROUTES");
    if (!named)
        return;
    const std::string& path = *named;
    Result<RouteTable> read = readRouteFile(os.hostFiles(), path);
    if (!read.ok()) {
        const Status& failure = read.status();
        const std::string said = routeFileFailureText(failure);
        std::string why = failure.is(ST_INVALID_DATA) ? said : said + ": " + hostErrorText(failure);
        line("route file", path + ": " + why);
        find(true, "FERROX_ROUTES names " + path + ", which fx cannot use (" + why +
                       "): every run ends with status 253; correct the file or unset FERROX_ROUTES");
        return;
    }
    line("route file", path + ": " + std::to_string(read->routes.size()) + " route(s)");
}

// Our addresses in `domain`: binkd's of the domain and those of SETUP.WG
// that binkd places in it.
std::vector<NetAddress> Doctor::ownAddressesIn(const BinkdConfig& binkd, const BinkdDomain& domain,
                                               bool loaded) const
{
    std::vector<NetAddress> own;
    for (const BinkdAddress& a : binkd.addresses)
        if (binkd.findDomain(a.domain) == &domain)
            own.push_back(a.address);
    if (loaded)
        for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i)
            if (NetAddress a = image.address(i); a.zone != 0 && domainOf(binkd, a, "") == &domain)
                own.push_back(a);
    return own;
}

// One domain's outbound: one fx can use, there, writable, and no mail in it
// that binkd will not send unless its node calls.
void Doctor::checkBinkdDomain(const BinkdConfig& binkd, const BinkdDomain& domain, bool loaded)
{
    const std::string label = "domain " + domain.name;
    const std::vector<NetAddress> own = ownAddressesIn(binkd, domain, loaded);
    if (domain.unusable) {
        line(label, domain.path + ": no path of this system");
        const std::string why = unusableDomainText(domain, domain.unusable);
        if (!own.empty())
            find(true, why + "; our address " + fullAddressText(own.front()) +
                           " is in it: every run ends with status 253");
        else
            find(false, why + "; fx passes it over, and mail to it ends its run with status 253");
        return;
    }
    Result<HostFileInfo> info = hostFileInfo(domain.path);
    if (!info.ok() || !info->exists || !info->directory) {
        line(label, domain.path + ": " + (!info.ok() ? hostErrorText(info.status()) : "missing"));
        find(!own.empty(), "the outbound " + domain.path + " of domain " + domain.name +
                               " is not there: mkdir -p " + shellWord(domain.path) +
                               " (mail to it ends its run with status 253)");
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
    checkUncalledNodes(binkd, domain, own);
}

// Mail waiting for nodes binkd will not call: it goes only when they call
// in. Our own addresses and points are not among them (a point of ours
// calls us), nor is a folder without mail.
void Doctor::checkUncalledNodes(const BinkdConfig& binkd, const BinkdDomain& domain,
                                const std::vector<NetAddress>& own)
{
    for (const OutboundNode& node : outboundNodes(domain)) {
        bool netmailOnly = true;
        bool mail = false;
        for (const std::string& name : node.names) {
            if (!isMailFile(name))
                continue;
            mail = true;
            const std::string ext = name.substr(9);
            netmailOnly = netmailOnly && ext.size() == 3 && (ext[1] | 0x20) == 'u' &&
                          (ext[2] | 0x20) == 't';
        }
        if (!mail || binkd.sendsTo(node.address, domain.name) ||
            ownAddressOrPoint(own, node.address))
            continue;
        const std::string text = formatAddress(node.address);
        std::string advice = "add a node line for " + text;
        if (netmailOnly)
            advice += ", or send its netmail through a node binkd calls with a line of the route "
                      "file (FERROX_ROUTES): route normal UPLINK " + text;
        else
            advice += " (files and requests go to the node itself)";
        find(false, "mail for " + text + " waits in " + node.folder + ": binkd has no node line "
                        "for " + text + ": it will not call, and sends this mail only when " +
                        text + " calls in; " + advice);
    }
}

// The links that have passwords, and of what kind: never the passwords.
void Doctor::checkLinkPasswords(const BinkdConfig& binkd)
{
    std::string label = "link passwords";
    for (const BinkdNode& node : binkd.nodes) {
        if (!node.passwords.any())
            continue;
        line(label, formatAddress(node.address) + "@" + node.domain + ": " +
                        passwordsText(node.passwords));
        label.clear();
    }
}

// SETUP.WG's main address among binkd's own.
void Doctor::checkBinkdAddresses(const BinkdConfig& binkd)
{
    std::string addresses;
    for (const BinkdAddress& own : binkd.addresses)
        addresses += (addresses.empty() ? "" : " ") + formatAddress(own.address);
    line("binkd addresses", addresses.empty() ? "none" : addresses);
    const NetAddress main = image.address(0);
    bool found = false;
    for (const BinkdAddress& own : binkd.addresses)
        found = found || own.address == main;
    if (!found)
        find(false, "SETUP.WG's main address " + formatAddress(main) +
                        " is not among binkd's address lines: the packets fx writes come from an "
                        "address binkd does not present; add it to binkd's address line or "
                        "change SETUP.WG's (fxsetup set --address)");
}
