// Where a run takes its addresses, names and files from. With SETUP.WG, as
// always: its image and the paths it names. On a node that runs binkd alone
// (FERROX_BINKD set, no SETUP.WG where fx looks and nothing naming one), from
// binkd's configuration and the environment: binkd's address lines, domains
// and sysop line, and the optional host paths FERROX_NAMES, FERROX_LOG (with
// FERROX_LOG_LEVELS), FERROX_REQUEST_ALIAS and FERROX_REQUEST_DIRS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "config/config.h"
#include "outbound/binkd_config.h"
#include "platform/platform.h"
#include "request/request_lists.h"

// The log levels of FERROX_LOG unless FERROX_LOG_LEVELS says otherwise, as
// fxsetup init's examples set them: ! ? + -.
constexpr uint16_t NODE_DEFAULT_LOG_LEVELS = 0x0027;
// The MSGID state file of a binkd-only node, in the outbound of its main
// address: binkd reads no name of this form there.
constexpr const char* NODE_MSGID_STATE_FILE = "fxmsgid.dat";

// The files of a run, by Ferrox path. An empty path is a file the node does
// not have.
struct NodeFiles {
    std::string logPath;
    uint16_t logLevels = 0;
    std::string namesFile;
    std::string msgidState;  // empty: serials kept apart by the time of day alone
    std::string semaphorePath;
    bool semaphores = true;  // false: no rescan semaphore is touched, none is said
    // The request lists of SEND /ZN and, with `secure`, /ZS.
    RequestListFiles normalRequests;
    RequestListFiles secureRequests;
    // True on a node that runs binkd alone; `binkdFile` is binkd's
    // configuration then.
    bool binkdOnly = false;
    std::string binkdFile;
};

// The files SETUP.WG names, exactly as fx has always used them.
NodeFiles setupFiles(const MailerConfig& config);

// True when a run goes without SETUP.WG: FERROX_BINKD is set, neither
// WHARFGATE nor WG names a folder of SETUP.WG, and `loaded`, the load of
// SETUP.WG from the current folder, found no file. A SETUP.WG that is there
// but cannot be read, or one that a variable names, is never passed over.
bool runsOnBinkdAlone(Platform& os, const Status& loaded);

// The environment variables of a binkd-only node's optional files.
constexpr const char* NODE_NAMES_VARIABLE = "FERROX_NAMES";
constexpr const char* NODE_LOG_VARIABLE = "FERROX_LOG";
constexpr const char* NODE_LOG_LEVELS_VARIABLE = "FERROX_LOG_LEVELS";
constexpr const char* NODE_REQUEST_ALIAS_VARIABLE = "FERROX_REQUEST_ALIAS";
constexpr const char* NODE_REQUEST_DIRS_VARIABLE = "FERROX_REQUEST_DIRS";

// Why a binkd-only node's set-up cannot be used: the step of its failure.
constexpr int NODE_NO_ADDRESS = 60;   // binkd's configuration has no address line
constexpr int NODE_ON_NO_DRIVE = 61;  // a variable's host path lies on no drive:
                                      // about the variable, its value the detail
constexpr int NODE_NOT_AN_IMAGE = 62; // what binkd's configuration gives cannot stand in
                                      // for SETUP.WG: the value refused the detail

// A binkd-only node: the image that stands in for SETUP.WG (binkd's first
// ten addresses, the MSGID domain of each of their zones, the AKA of each
// zone and the sysop's name in user slot 1), its files, and what was taken
// otherwise than given, in words to say once.
struct BinkdOnlySetup {
    MailerConfig image;
    NodeFiles files;
    std::vector<std::string> warnings;
};

// The set-up of a binkd-only node from binkd's configuration `binkd`, read
// from `binkdFile`, and the environment.
Result<BinkdOnlySetup> binkdOnlySetup(Platform& os, const BinkdConfig& binkd,
                                      const std::string& binkdFile);

// The log levels of a FERROX_LOG_LEVELS value: one to four hex digits;
// nothing when it is none.
std::optional<uint16_t> logLevelsValue(const std::string& text);
