// The doctor's look at each path of the configuration: where it leads on
// this host, whether it is there and what fx needs, and whether this user
// may read or write it as fx does.
#include <cerrno>

#include "base/text.h"
#include "common/tool_support.h"
#include "fxsetup/doctor.h"
#include "platform/posix_platform.h"

void Doctor::checkPath(const PathRole& role, const std::string& path, const std::string& note)
{
    std::string label = role.label;
    if (path.empty()) {
        line(label, "not set");
        return;
    }
    // The advice for a path without a drive is this finding; what its
    // place here lacks is a finding of its own only where fx depends on it.
    std::optional<Driveless> driveless = drivelessReason(view, path);
    if (driveless)
        find(false, role.what + std::string(" ") + quoted(path) + ": " + driveless->why +
                        (driveless->suggestion.empty()
                             ? std::string()
                             : ": " + setAdvice(role, driveless->suggestion)));
    Place place = placePath(os, view, path);
    std::string shown = path + note;
    if (!place.placed.ok()) {
        checkUnplaced(role, place, path, shown, driveless.has_value());
        return;
    }
    const std::string& host = place.host;
    std::string head = shown + " = " + host + ": ";
    Result<HostFileInfo> info = hostFileInfo(host);
    if (!info.ok()) {
        line(label, head + hostErrorText(info.status()));
        findOf(driveless.has_value(), role.blocking,
               role.what + std::string(" ") + host + " cannot be examined (" +
                   hostErrorText(info.status()) + "); until then " + role.without);
        return;
    }
    if (!info->exists)
        checkMissing(role, path, head, host, driveless.has_value());
    else
        checkThere(role, *info, head, host, driveless.has_value());
}

// A path that leads nowhere on this host: on a drive that is not mapped, or
// in a form that no drive holds.
void Doctor::checkUnplaced(const PathRole& role, const Place& place, const std::string& path,
                           const std::string& shown, bool driveless)
{
    if (place.driveUnmapped) {
        std::string letter(1, place.drive);
        line(role.label, shown + ": drive " + letter + ": is not mapped");
        findOf(driveless, role.blocking,
               role.what + std::string(" ") + path + " is on drive " + letter +
                   ":, which is not mapped: export FERROX_DRIVE_" + letter +
                   "=/the/folder/of/drive/" + letter + ", or " + setAdvice(role, "C:\\...") +
                   "; until then " + role.without);
        return;
    }
    line(role.label, shown + ": no host path");
    findOf(driveless, role.blocking,
           role.what + std::string(" ") + path +
               " leads nowhere on this host: write it with a drive letter; until then " +
               role.without);
}

// A path that is not there: a folder to make, a file to create, or a file
// that fx creates itself in a folder it may write in.
void Doctor::checkMissing(const PathRole& role, const std::string& path, const std::string& head,
                          const std::string& host, bool driveless)
{
    if (role.folder) {
        line(role.label, head + "missing");
        findOf(driveless, role.blocking,
               role.what + std::string(" ") + host + " does not exist: mkdir -p " +
                   shellWord(host) + ", or " + setAdvice(role, "C:\\...") + "; until then " +
                   role.without);
        return;
    }
    // A file that fx creates needs a folder it may write in.
    std::string folder = hostFolderOf(host);
    if (!role.writes || !hostFileInfo(folder).valueOr(HostFileInfo{}).directory) {
        line(role.label, head + "missing");
        if (role.writes)
            findOf(driveless, role.blocking,
                   "the folder " + folder + " of " + role.what + " " + path +
                       " does not exist: mkdir -p " + shellWord(folder) + ", or " +
                       setAdvice(role, equalsNoCase(path, "C:\\WG\\WG.LOG") ? "C:\\..."
                                                                             : "C:\\WG\\WG.LOG") +
                       "; until then " + role.without);
        else
            findOf(driveless, role.blocking,
                   role.what + std::string(" ") + host + " does not exist: create it, or " +
                       setAdvice(role, "C:\\...") + "; until then " + role.without);
        return;
    }
    Status writable = hostWriteAccess(folder);
    line(role.label, head + "not there yet, fx creates it" +
                         (writable.ok() ? std::string(" (folder writable)")
                                        : " (folder not writable: " + hostErrorText(writable) +
                                              ")"));
    if (!writable.ok())
        findOf(driveless, role.blocking,
               "the folder " + folder + " of " + role.what + " cannot be written by this user (" +
                   hostErrorText(writable) + "); until then " + role.without);
}

// A path that is there: of the kind fx needs, and open to this user as fx
// uses it (and listed, for the netmail folder).
void Doctor::checkThere(const PathRole& role, const HostFileInfo& info, const std::string& head,
                        const std::string& host, bool driveless)
{
    if (role.folder != info.directory || (!role.folder && !info.regular)) {
        line(role.label, head + (info.directory ? "a folder" : "not a folder"));
        findOf(driveless, role.blocking,
               role.what + std::string(" ") + host + " is " +
                   (info.directory ? "a folder, not a file"
                    : role.folder  ? "not a folder"
                                   : "not a regular file") +
                   ": " + setAdvice(role, "C:\\...") + "; until then " + role.without);
        return;
    }
    std::string kind = role.folder ? "folder" : "file";
    Status access = role.writes ? hostWriteAccess(host) : hostReadAccess(host);
    if (!access.ok()) {
        std::string verb = role.writes ? "written" : "read";
        line(role.label,
             head + kind + ", cannot be " + verb + " (" + hostErrorText(access) + ")");
        std::string remedy = access.is(EROFS)
                                 ? "mount it read-write, or choose another with " +
                                       setAdvice(role, "C:\\...")
                                 : "run fx as a user who may, or change the permissions of " +
                                       shellWord(host);
        findOf(driveless, role.blocking,
               role.what + std::string(" ") + host + " cannot be " + verb + " by this user (" +
                   hostErrorText(access) + "): " + remedy + "; until then " + role.without);
        return;
    }
    if (role.listed) {
        if (Status listable = hostReadAccess(host); !listable.ok()) {
            line(role.label, head + kind + ", writable, cannot be listed (" +
                                 hostErrorText(listable) + ")");
            findOf(driveless, role.blocking,
                   role.what + std::string(" ") + host + " cannot be listed by this user (" +
                       hostErrorText(listable) + "), so fx cannot tell the next free message "
                       "number: run fx as a user who may, or give read permission on " +
                       shellWord(host) + "; until then " + role.without);
            return;
        }
    }
    line(role.label, head + kind + (role.writes ? ", writable" : ", readable"));
}
