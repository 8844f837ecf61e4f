// Where fxfreq finds what it answers from: SETUP.WG as fx finds it (its
// request alias files and lists of requestable directories, normal and
// secure, and its log), else FERROX_REQUEST_ALIAS and FERROX_REQUEST_DIRS;
// the log of FERROX_LOG when it is set, at the levels of FERROX_LOG_LEVELS
// as fx takes them (context/node_setup.h); the session's limits. fxfreq and
// fxsetup doctor read it alike, so that the doctor tells what fxfreq uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "outbound/binkd_config.h"
#include "platform/posix_platform.h"
#include "request/freq_session.h"
#include "request/request_lists.h"

struct FreqSetup {
    // SETUP.WG when it was found and accepted.
    std::optional<MailerConfig> config;
    std::string configPath;  // the path SETUP.WG was read from
    RequestListFiles normal;
    RequestListFiles secure;
    // The log, a Ferrox path, and the levels it takes; empty for none.
    std::string logPath;
    uint16_t logLevels = 0;
    FreqLimits limits;
    // binkd's configuration, when FERROX_BINKD names it: the node's own
    // addresses for an answer on a node without SETUP.WG.
    std::optional<BinkdConfig> binkd;
    // FERROX_FREQ_ANSWER=0: no answer netmail.
    bool answer = true;
    // What could not be used, in the words fxfreq tells it: each a reason
    // why nothing is answered (`fatal`), or a value passed over (`warnings`).
    std::string fatal;
    std::vector<std::string> warnings;
};

// Reads the set-up from SETUP.WG and the environment.
FreqSetup readFreqSetup(PosixPlatform& os);
