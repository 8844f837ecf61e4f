// What init and set say about the path options they were given: a path
// without a drive that leads elsewhere once fx runs, and the folders that do
// not exist yet on this host.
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
