// The set-up of a run: SETUP.WG's, or a binkd-only node's.
#include "context/node_setup.h"

#include <cerrno>
#include <optional>

#include "base/path.h"
#include "base/text.h"
#include "config/config_image.h"
#include "msg/msgid_serials.h"
#include "outbound/bso_names.h"

NodeFiles setupFiles(const MailerConfig& config)
{
    NodeFiles files;
    files.logPath = config.logPath();
    files.logLevels = config.logLevels();
    files.namesFile = joinPath(config.systemPath(), "NAMES.WG");
    files.msgidState = joinPath(config.systemPath(), MSGID_STATE_FILE);
    files.semaphorePath = config.semaphorePath();
    files.normalRequests = requestListFiles(config, false);
    files.secureRequests = requestListFiles(config, true);
    return files;
}

bool runsOnBinkdAlone(Platform& os, const Status& loaded)
{
    if (loaded.ok() || !loaded.is(ENOENT))
        return false;
    return os.envValue("FERROX_BINKD") && !os.envValue("WHARFGATE") && !os.envValue("WG");
}

std::optional<uint16_t> logLevelsValue(const std::string& text)
{
    if (std::optional<uint32_t> value = hexNumber(text, 4))
        return static_cast<uint16_t>(*value);
    return std::nullopt;
}

namespace {

// The file a variable names by host path, as a Ferrox path; empty when the
// variable is not set (or set empty). A path on no drive is refused, naming
// the variable: a file the user named is never quietly dropped.
Result<std::string> variableFile(Platform& os, const char* variable)
{
    std::optional<std::string> value = os.envValue(variable);
    if (!value || value->empty())
        return std::string();
    std::optional<std::string> path = os.ferroxPathOfHost(*value);
    if (!path)
        return Status(ST_NO_DRIVE, variable, NODE_ON_NO_DRIVE, *value);
    return *path;
}

// The domain binkd gives a destination in `zone` named without a domain:
// the domain whose default zone it is, else the first.
const BinkdDomain* zoneDomain(const BinkdConfig& binkd, uint16_t zone)
{
    for (const BinkdDomain& domain : binkd.domains)
        if (domain.defaultZone == zone)
            return &domain;
    return binkd.domains.empty() ? nullptr : &binkd.domains.front();
}

}  // namespace

Result<BinkdOnlySetup> binkdOnlySetup(Platform& os, const BinkdConfig& binkd,
                                      const std::string& binkdFile)
{
    if (binkd.addresses.empty())
        return Status(ST_INVALID_DATA, binkdFile, NODE_NO_ADDRESS);
    BinkdOnlySetup setup;
    std::vector<std::string>& warnings = setup.warnings;

    // The image: addresses, one AKA and one MSGID domain a zone, the sysop.
    ConfigSpec spec;
    std::vector<NetAddress> addresses;
    std::vector<AkaMatchEntry> akas;
    std::vector<DomainEntry> domains;
    for (size_t i = 0; i < binkd.addresses.size() && i < CFG_ADDRESS_COUNT; ++i) {
        const BinkdAddress& own = binkd.addresses[i];
        addresses.push_back(own.address);
        bool zoneSeen = false;
        for (const DomainEntry& d : domains)
            zoneSeen = zoneSeen || d.zone == own.address.zone;
        // binkd takes a domain line with an empty name; MSGID lines of its
        // zone then carry no domain, as for a zone binkd names none.
        if (!zoneSeen && !own.domain.empty()) {
            std::string name = own.domain;
            if (name.size() > CI_DOMAIN_NAME_MAX) {
                warnings.push_back("binkd's domain " + name + " is longer than " +
                                   std::to_string(CI_DOMAIN_NAME_MAX) +
                                   " characters: MSGID lines carry its first ones");
                name.resize(CI_DOMAIN_NAME_MAX);
            }
            domains.push_back(DomainEntry{own.address.zone, name});
        }
        // Our address for a destination of this zone: the first of ours in
        // the zone and in the domain binkd gives the zone.
        bool zoneMatched = false;
        for (const AkaMatchEntry& e : akas)
            zoneMatched = zoneMatched || e.zone == own.address.zone;
        const BinkdDomain* domain = zoneDomain(binkd, own.address.zone);
        if (!zoneMatched && domain != nullptr && domain->name == own.domain)
            akas.push_back(AkaMatchEntry{own.address.zone, 0, static_cast<uint16_t>(i)});
    }
    if (binkd.addresses.size() > CFG_ADDRESS_COUNT)
        warnings.push_back("binkd's configuration has " + std::to_string(binkd.addresses.size()) +
                           " addresses: fx sends from the first " +
                           std::to_string(CFG_ADDRESS_COUNT));
    spec.addresses = addresses;
    spec.akaMatch = akas;
    spec.domains = domains;
    spec.defaultAttr = 0;
    std::string sysop = binkd.sysop;
    if (sysop.size() > CI_USER_NAME_MAX)
        sysop.resize(CI_USER_NAME_MAX);
    spec.users = std::vector<std::string>{sysop};
    if (SpecCheck made = makeImage(spec, setup.image); !made.ok())
        return Status(ST_INVALID_DATA, binkdFile, NODE_NOT_AN_IMAGE, made.refusal().value);

    // The files: the optional variables, and the MSGID state beside the
    // main address's outbound.
    NodeFiles& files = setup.files;
    files.binkdOnly = true;
    files.binkdFile = binkdFile;
    files.semaphores = false;
    Result<std::string> names = variableFile(os, NODE_NAMES_VARIABLE);
    Result<std::string> log = variableFile(os, NODE_LOG_VARIABLE);
    Result<std::string> alias = variableFile(os, NODE_REQUEST_ALIAS_VARIABLE);
    Result<std::string> dirs = variableFile(os, NODE_REQUEST_DIRS_VARIABLE);
    for (const Result<std::string>* r : {&names, &log, &alias, &dirs})
        if (!r->ok())
            return r->status();
    files.namesFile = *names;
    files.logPath = *log;
    // A node without SETUP.WG has one set of request lists for both.
    files.normalRequests = RequestListFiles{*alias, *dirs};
    files.secureRequests = files.normalRequests;
    files.logLevels = NODE_DEFAULT_LOG_LEVELS;
    std::optional<std::string> levels = os.envValue(NODE_LOG_LEVELS_VARIABLE);
    if (!files.logPath.empty() && levels) {
        if (std::optional<uint16_t> bits = logLevelsValue(*levels))
            files.logLevels = *bits;
        else
            warnings.push_back(std::string(NODE_LOG_LEVELS_VARIABLE) + "=" + *levels +
                               " is no hex number of 4 digits or fewer: 0027 taken");
    }
    if (const BinkdDomain* main = domainOf(binkd, binkd.addresses.front().address,
                                           binkd.addresses.front().domain))
        files.msgidState =
            os.ferroxPathOfHost(main->path + "/" + NODE_MSGID_STATE_FILE).value_or(std::string());
    return setup;
}
