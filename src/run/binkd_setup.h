// What a run with a binkd outbound reads and checks at start-up besides
// binkd's configuration: the route file, and the domains fx cannot write
// into, which are in the way only of mail that would go there.
#pragma once

#include <optional>
#include <string>

#include "config/config.h"
#include "log/reporter.h"
#include "outbound/binkd_config.h"
#include "outbound/route_table.h"
#include "platform/platform.h"

// The route file at the host path `path` (FERROX_ROUTES); nothing after
// reporting why it cannot be used (the run ends with 253).
std::optional<RouteTable> readRouteSetup(Platform& os, Reporter& out, const std::string& path);

// Tells of each domain whose outbound path fx cannot write into, once, on
// the console and in the log: a warning that it is passed over, or, when an
// address of ours (SETUP.WG's or binkd's) is in it, the end of the run:
// false after reporting that. A domain whose folder is not there is told
// when mail would go there (the outbound looks only then).
bool checkBinkdDomains(Reporter& out, const MailerConfig& config, const BinkdConfig& binkd);
