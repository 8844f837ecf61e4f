// Where the paths of a configuration lead when fx runs from here: the drive
// map of this environment and folder, the host path of a Ferrox path, the
// drive-letter form of a host path, and why a path without a drive may not
// lead where it was meant to. Shared by fxsetup's init, set and doctor.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/host_path.h"

class Platform;
class PosixPlatform;

// The drive map as fx builds it in this environment and folder.
struct DriveView {
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> values;  // FERROX_DRIVE_x as set
    DriveMap drives;  // the folders resolved, as fx compares them
    std::string cwd;
};

DriveView readDrives(Platform& os);

// Where a Ferrox path leads on this host. `placed` fails (ENOENT) for a drive
// that is not mapped, or a form fx cannot use; `drive` is the path's drive
// letter, 0 when it names none.
struct Place {
    Status placed;
    char drive = 0;
    bool driveUnmapped = false;
    std::string host;  // without a trailing '/'
};

Place placePath(PosixPlatform& os, const DriveView& view, const std::string& path);

// The drive-letter form of a host path ("C:\HOME\WG"): the mapped drive whose
// folder holds it most closely; nothing when no drive does.
std::optional<std::string> driveFormOf(const DriveMap& drives, const std::string& host);

// The drive-letter form that names the host folder `hostFolder` under the
// drive map of this environment, as fx would take it; nothing when no mapped
// drive holds it.
std::optional<std::string> driveFormHere(PosixPlatform& os, const std::string& hostFolder);

// Why a configured path without a drive letter may not lead where it was
// meant to, and the drive-letter form to write instead (empty when there is
// none to offer).
struct Driveless {
    std::string why;
    std::string suggestion;
};

// nullopt when `path` names a drive, or leads from here to the host path it
// spells.
std::optional<Driveless> drivelessReason(const DriveView& view, const std::string& path);

// The host path below `base` that `components` name, each matched as
// written or else in any ASCII case, as fx finds a name; nullopt when one
// of them is not there.
std::optional<std::string> foldedPath(const std::string& base,
                                      const std::vector<std::string>& components);

// True for the host path of a regular file (links followed).
bool isRegularFile(const std::string& hostPath);

// The last part of a path as written ("SETUP.WG" of "C:\WG\SETUP.WG"); empty
// for a path of no parts.
std::string lastComponent(const std::string& path);

// `path` without its last part, in the form it was written: "C:\WG" of
// "C:\WG\SETUP.WG", "C:\" of "C:\SETUP.WG".
std::string withoutLastComponent(const std::string& path);

std::string withoutTrailingSlash(std::string path);

// Quotes a text for a shell command line when it needs it.
std::string shellWord(const std::string& text);
