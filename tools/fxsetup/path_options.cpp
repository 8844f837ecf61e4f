// What init and set say about their path options; see path_options.h.
#include "fxsetup/path_options.h"

#include <optional>

#include "common/tool_support.h"
#include "fxsetup/places.h"
#include "fxsetup/verbs.h"
#include "platform/companion_files.h"
#include "platform/posix_platform.h"

namespace {

// The path options of a ConfigSpec with what each names.
struct PathOption {
    const char* option;
    const char* what;  // "the netmail folder"
    bool folder;       // a folder rather than a file
    const std::optional<std::string> ConfigSpec::*field;
};

const PathOption PATH_OPTIONS[] = {
    {"--netmail", "the netmail folder", true, &ConfigSpec::netmail},
    {"--system", "the system folder", true, &ConfigSpec::system},
    {"--semaphore", "the semaphore folder", true, &ConfigSpec::semaphore},
    {"--log", "the log file", false, &ConfigSpec::log},
    {"--request-list", "the request list", false, &ConfigSpec::requestList},
    {"--request-alias", "the request alias file", false, &ConfigSpec::requestAlias},
    {"--secure-request-list", "the secure request list", false, &ConfigSpec::secureRequestList},
    {"--secure-request-alias", "the secure request alias file", false,
     &ConfigSpec::secureRequestAlias},
};

// A folder that the settings want on this host.
struct Wanted {
    const char* what;
    std::string path;
    bool parent;  // the folder that holds the path is wanted
};

std::vector<Wanted> wantedFolders(const ConfigSpec& spec)
{
    std::vector<Wanted> wanted;
    for (const PathOption& option : PATH_OPTIONS) {
        const std::optional<std::string>& value = spec.*(option.field);
        if (!value || value->empty())
            continue;
        if (option.folder)
            wanted.push_back({option.what, *value, false});
        else if (option.field == &ConfigSpec::log)
            wanted.push_back({"the folder of the log file", *value, true});
    }
    return wanted;
}

// Makes, or says how to make, one wanted folder that is missing at `host`;
// fails when it could not be made (after saying why).
Status provideFolder(const Wanted& w, const std::string& host, bool create)
{
    std::string what = std::string(w.what) + " " + (w.parent ? host : w.path + " (" + host + ")");
    if (!create) {
        toolNote(PROGRAM, "note: " + what + " does not exist yet: give --create-folders, or mkdir -p " +
                              shellWord(host));
        return Status();
    }
    Status made = makeHostFolders(host);
    if (!made.ok())
        toolError(PROGRAM, "cannot make " + what, hostErrorText(made));
    else
        printOut("made " + what + "\n");
    return made;
}

}  // namespace

std::vector<PathWarning> pathOptionWarnings(PosixPlatform& os, const ConfigSpec& spec)
{
    DriveView view = readDrives(os);
    std::vector<PathWarning> warnings;
    for (const PathOption& option : PATH_OPTIONS) {
        const std::optional<std::string>& value = spec.*(option.field);
        if (!value)
            continue;
        if (std::optional<Driveless> reason = drivelessReason(view, *value))
            warnings.push_back({std::string(option.option) + " " + quoted(*value), reason->why});
    }
    return warnings;
}

int missingFolders(PosixPlatform& os, const ConfigSpec& spec, bool create)
{
    DriveView view = readDrives(os);
    int status = TOOL_EXIT_OK;
    std::vector<std::string> seen;
    for (const Wanted& w : wantedFolders(spec)) {
        Place place = placePath(os, view, w.path);
        if (!place.placed.ok()) {
            toolWarning(PROGRAM, std::string(w.what) + " " + w.path,
                        place.driveUnmapped ? "drive " + std::string(1, place.drive) +
                                                  ": is not mapped (FERROX_DRIVE_" +
                                                  std::string(1, place.drive) + ")"
                                            : "it leads nowhere on this host");
            continue;
        }
        if (w.parent)
            place.host = hostFolderOf(place.host);
        bool known = false;
        for (const std::string& s : seen)
            known = known || s == place.host;
        if (known)
            continue;
        seen.push_back(place.host);
        Result<HostFileInfo> info = hostFileInfo(place.host);
        if (!info.ok() || info->exists)
            continue;
        if (!provideFolder(w, place.host, create).ok())
            status = TOOL_EXIT_FAILED;
    }
    return status;
}
