// What a run shares: the platform, the configuration (SETUP.WG, or the image
// that stands in for it on a node that runs binkd alone) and the files it
// names, the console and log, the values taken at start-up and the counters
// that live across the lines of a script. The entry function builds one on its stack and hands it down.
#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "context/node_setup.h"
#include "log/reporter.h"
#include "msg/msgid_serials.h"
#include "outbound/binkd_config.h"
#include "outbound/outbound.h"
#include "platform/platform.h"

// The values taken once at start-up.
struct StartValues {
    std::string startDir;    // current drive and directory, "C:\DIR\", or empty
    std::string envOptions;  // WGOPT in upper case, at most 254 characters
    std::string tzutc;       // TZUTC after its check, without '+', at most 5 characters
};

// How a run goes: for real, or dry (everything but writing), and then with
// one JSON record a message for a program to read.
struct RunMode {
    bool dryRun = false;
    bool json = false;
};

// What every command line of a run adds to.
struct RunCounters {
    uint32_t messagesCreated = 0;  // messages written in the whole run
    // Messages that a command set out to write and did not: a failed write,
    // or a found file refused for its name.
    uint32_t messagesFailed = 0;
    // Mail would have gone to a domain of binkd's that fx cannot write into:
    // the run ends as one whose configuration fx refuses.
    bool configRefused = false;
    // The MSGID serials; a command line never starts below where the run got
    // to, so that the messages of one run never share one.
    MsgidSerials serials;
    // In a dry run, the number of the last message file it told: the next
    // command line numbers on from there, as the real run would.
    uint32_t dryMsgNumber = 0;
};

struct RunContext {
    Platform& os;
    const MailerConfig& config;
    Reporter& out;
    StartValues start;
    RunCounters counters;
    // The outbound chosen at start-up for every message of the run (a binkd
    // node's), or nullptr: stored messages in the netmail folder, whose
    // outbound each command line makes for itself.
    Outbound* chosenOutbound = nullptr;
    // binkd's configuration when that outbound is a binkd node's: the
    // networks a recipient may be given in.
    const BinkdConfig* binkdConfig = nullptr;
    // The files of a node that runs binkd alone, or nullptr: those that
    // SETUP.WG names.
    const NodeFiles* binkdAlone = nullptr;
    RunMode mode = {};

    // The run's files: the binkd-alone node's, else SETUP.WG's.
    NodeFiles files() const { return binkdAlone ? *binkdAlone : setupFiles(config); }
};
