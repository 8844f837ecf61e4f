// Ferrox paths on a POSIX host: the drive map of FERROX_DRIVE_A ...
// FERROX_DRIVE_Z, and where a path leads once its names are found without
// regard to ASCII case. The kept names and resolutions of FolderWatches
// answer where they can, so that a path costs no directory read per message.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/folder_watches.h"
#include "platform/host_path.h"
#include "platform/posix_calls.h"

// Where a path leads after case folding. `found` is false when some
// component exists in no case; the rest then stays as written.
struct Resolution {
    std::string folder;  // the resolved folder of the last component
    std::string path;
    bool found = false;
    bool folderIdentified = false;  // `folderId` is that folder's
    FolderId folderId;
};

// Where the first components of a path lead.
struct FolderPlace {
    std::string path;         // "" for the host's current directory
    bool found = true;        // every component exists in some case
    bool identified = false;  // `id` holds the folder (a directory)
    FolderId id;
};

class PosixPaths {
public:
    explicit PosixPaths(FolderWatches& watches) : watches(watches) {}

    // Places the Ferrox `path` on the host; 0 or ENOENT (bad form, unmapped
    // drive, no current drive).
    int locate(const std::string& path, HostLocation& location);
    // Where the whole path leads now; the kept names and folder resolutions
    // answer where they can, after the reported changes are applied.
    Resolution resolve(const HostLocation& location);
    // As resolve, but from the names as the reports read so far left them:
    // for a new name whose making is checked against the reports at once.
    Resolution resolveAsKept(const HostLocation& location);
    // Where the first `count` components lead. The resolution is kept for
    // later calls unless it is relative to the host's current directory or
    // depends on a folder that cannot be watched.
    // With `unchecked`, a kept resolution is taken without looking whether
    // the path still leads there (for a file whose folder matters only for
    // the file system it is on).
    FolderPlace placeFolder(const HostLocation& location, size_t count, bool unchecked = false);
    // The host path that Ferrox's `path` names now, as PosixPlatform::hostPath.
    int hostPath(const std::string& path, std::string& host);
    // The current drive and directory, as Platform::startDirectory.
    std::string startDirectory();
    // The drive map of the FERROX_DRIVE_x values now.
    const DriveMap& driveMap();

private:

    FolderWatches& watches;
    // The drive map, kept while the FERROX_DRIVE_x values stay the same.
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> driveValues;
    DriveMap drives;
    bool drivesValid = false;
};
