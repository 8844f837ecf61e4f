// The binkd set-up of a run; see binkd_setup.h.
#include "run/binkd_setup.h"

#include "base/address_text.h"
#include "outbound/bso_names.h"
#include "commands/outcome.h"
#include "run/route_failure.h"

namespace {

// The domain an address of ours lies in: binkd's own name it, SETUP.WG's
// are placed as binkd places an address without a domain.
const BinkdDomain* firstUnusableOfOurs(const MailerConfig& config, const BinkdConfig& binkd,
                                       NetAddress& ours)
{
    // binkd's own addresses are searched first, so when both sources have an address in an
    // unusable domain, binkd's is the one reported. An address whose domain is not found is passed
    // over.
    for (const BinkdAddress& own : binkd.addresses)
        if (const BinkdDomain* d = binkd.findDomain(own.domain); d && d->unusable) {
            // `ours` is written only together with a domain returned; after nullptr it holds
            // nothing of use.
            ours = own.address;
            return d;
        }
    for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i) {
        const NetAddress a = config.address(i);
        // Zone 0 marks a slot of SETUP.WG without an address; it must not be placed in a domain.
        if (a.zone == 0)
            continue;
        if (const BinkdDomain* d = domainOf(binkd, a, ""); d && d->unusable) {
            ours = a;
            return d;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<RouteTable> readRouteSetup(Platform& os, Reporter& out, const std::string& path)
{
    Result<RouteTable> read = readRouteFile(os.hostFiles(), path);
    if (read.ok())
        return std::move(read).value();
    const Status& failure = read.status();
    const std::string said = routeFileFailureText(failure);
    // For a bad line the text already holds place and reason; for a file that could not be read it
    // is only the path, so the system's text of the code is added.
    if (failure.is(ST_INVALID_DATA))
        out.runEnds("route file (FERROX_ROUTES): %s", said.c_str());
    else
        out.runEnds("route file (FERROX_ROUTES): %s: %s", said.c_str(),
                    os.errorText(failure.code()).c_str());
    out.runEnds("Program aborted");
    return std::nullopt;
}

bool checkBinkdDomains(Reporter& out, const MailerConfig& config, const BinkdConfig& binkd)
{
    NetAddress ours;
    // The fatal case is settled before anything is warned of, so a run that ends here prints no
    // "passed over" lines, and the loop below can truly say that no address of ours is in the
    // domains it names.
    if (const BinkdDomain* needed = firstUnusableOfOurs(config, binkd, ours)) {
        out.runEnds("binkd configuration (FERROX_BINKD): %s; our address %s is in it",
                    unusableDomainText(*needed, needed->unusable).c_str(),
                    fullAddressText(ours).c_str());
        out.runEnds("Program aborted");
        return false;
    }
    bool told = false;
    for (const BinkdDomain& domain : binkd.domains) {
        if (!domain.unusable)
            continue;
        // The log is opened at the first unusable domain only, and closed below only if it was
        // opened; a set-up without such domains leaves it untouched.
        if (!told)
            out.openLog(config.logPath(), config.logLevels());
        told = true;
        out.warn("binkd configuration (FERROX_BINKD): %s; passed over, as no address of ours is "
                 "in it",
                 unusableDomainText(domain, domain.unusable).c_str());
    }
    if (told)
        out.closeLog();
    return true;
}
