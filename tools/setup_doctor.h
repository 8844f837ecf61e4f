// What fx will make of a configuration from here: where its paths lead on
// this host, what is missing there, and the doctor that explains it all.
// Used by fxsetup's init, set and doctor.
#pragma once

#include <string>
#include <vector>

#include "config/config_image.h"

class PosixPlatform;

// A warning about a path option, "what" and "why" for toolWarning.
struct PathWarning {
    std::string what;
    std::string why;
};

// Warnings for the path options of `spec` that name no drive: fx takes such
// a path on the drive, or in the folder, that it runs in, so a host path
// written there leads elsewhere once a drive is mapped to another folder.
std::vector<PathWarning> pathOptionWarnings(PosixPlatform& os, const ConfigSpec& spec);

// The folders that `spec` names (netmail, system, semaphore and the log's
// folder) and that do not exist on this host. With `create` each is made;
// otherwise a note says how. Returns TOOL_EXIT_OK, or TOOL_EXIT_FAILED when
// a folder could not be made (after saying why).
int missingFolders(PosixPlatform& os, const ConfigSpec& spec, bool create);

// The drive-letter form ("C:\HOME\WG") that names the host folder
// `hostFolder` under the drive map of this environment, as fx would take it;
// empty when no mapped drive holds it.
std::string driveFormHere(PosixPlatform& os, const std::string& hostFolder);

// fxsetup doctor: the environment, the drive map, SETUP.WG and every path of
// the configuration as fx sees them from the current folder, with one line of
// advice per problem. TOOL_EXIT_OK only when fx could write a message.
int runDoctor(PosixPlatform& os);
