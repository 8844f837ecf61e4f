// Ferrox paths on the host; see posix_paths.h.
#include "platform/posix_paths.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using namespace posix;

extern char** environ;

const DriveMap& PosixPaths::driveMap()
{
    // Every path goes through here, so the environment is read in one pass
    // rather than with a look-up per letter; as with getenv, the first
    // definition of a name counts.
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> values;
    constexpr char PREFIX[] = "FERROX_DRIVE_";
    constexpr size_t PREFIX_LENGTH = sizeof PREFIX - 1;
    bool relative = false;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* text = *entry;
        if (std::strncmp(text, PREFIX, PREFIX_LENGTH) != 0)
            continue;
        char letter = text[PREFIX_LENGTH];
        if (letter < 'A' || letter > 'Z' || text[PREFIX_LENGTH + 1] != '=')
            continue;
        std::optional<std::string>& value = values[letter - 'A'];
        if (value)
            continue;
        value = text + PREFIX_LENGTH + 2;
        relative = relative || (!value->empty() && value->front() != '/');
    }
    // A relative folder depends on the current directory, so only a map of
    // absolute folders is kept between calls.
    if (drivesValid && values == driveValues)
        return drives;
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> folders = values;
    for (std::optional<std::string>& folder : folders) {
        if (!folder || folder->empty())
            continue;
        // The host's current directory is reported without links, so the
        // folders are compared with it in the same form.
        if (char* real = realpath(folder->c_str(), nullptr)) {
            *folder = real;
            std::free(real);
        }
    }
    drives = makeDriveMap(folders, relative ? hostCwd() : std::string());
    driveValues = values;
    drivesValid = !relative;
    return drives;
}

int PosixPaths::locate(const std::string& path, HostLocation& location)
{
    Result<FerroxPath> parsed = parseFerroxPath(path);
    if (!parsed.ok())
        return parsed.code();
    location.parsed = std::move(parsed).value();
    const DriveMap& map = driveMap();
    std::string cwd = needsHostCwd(location.parsed) ? hostCwd() : std::string();
    // ".." stops at the drive's root, for every path resolved.
    return placeFerroxPath(map, cwd, location.parsed, location.base);
}

FolderPlace PosixPaths::placeFolder(const HostLocation& location, size_t count,
                                                      bool unchecked)
{
    const FerroxPath& parsed = location.parsed;
    FolderPlace place;
    place.path = location.base;
    if (count == 0) {
        place.identified = folderIdentity(place.path, place.id.device, place.id.inode);
        return place;
    }
    std::string key = location.base;
    for (size_t i = 0; i < count; ++i) {
        key += '\0';
        key += parsed.components[i];
    }
    if (const PlacedFolder* kept = watches.placedFolder(key)) {
        FolderId id = kept->id;
        if (unchecked || (folderIdentity(kept->path, id.device, id.inode) && id == kept->id)) {
            place.path = kept->path;
            place.identified = true;
            place.id = id;
            return place;
        }
        watches.forgetPlacedFolder(key);
    }

    // Usually every component exists as written, so the longest such prefix
    // is looked for from the end.
    size_t existing = 0;
    for (size_t k = count; k > 0; --k) {
        if (hostEntryExists(joinComponents(location.base, parsed, k))) {
            existing = k;
            break;
        }
    }
    // A component used as written needs no watching: if it goes, the path no
    // longer leads to the kept folder. A folded one depends on the names of
    // its folder, which must be watched for the resolution to be kept.
    bool keep = true;
    std::vector<std::pair<int, std::string>> dependencies;
    std::string folder = location.base;
    for (size_t i = 0; i < count; ++i) {
        const std::string& component = parsed.components[i];
        if (i < existing || isDotComponent(component) || !place.found) {
            folder = joinHostPath(folder, component);
            continue;
        }
        // Below a folded folder the component may exist as written again.
        std::string written = joinHostPath(folder, component);
        if (i > existing && hostEntryExists(written)) {
            folder = written;
            continue;
        }
        std::string match;
        int watch = -1;
        if (watches.lookupFolded(folder, component, match, watch)) {
            folder = joinHostPath(folder, match);
        } else {
            folder = written;
            place.found = false;
        }
        if (watch < 0)
            keep = false;
        else
            dependencies.emplace_back(watch, foldedKey(component));
    }
    place.path = folder;
    if (!place.found)
        return place;
    place.identified = folderIdentity(folder, place.id.device, place.id.inode);
    // A path relative to the host's current directory is not kept: the same
    // words may lead elsewhere once the directory changes.
    if (keep && place.identified && !location.base.empty())
        watches.keepPlacedFolder(key, PlacedFolder{folder, place.id}, dependencies);
    return place;
}

Resolution PosixPaths::resolve(const HostLocation& location)
{
    if (!location.parsed.components.empty())
        watches.syncWatches();
    return resolveAsKept(location);
}

Resolution PosixPaths::resolveAsKept(const HostLocation& location)
{
    const FerroxPath& parsed = location.parsed;
    const size_t count = parsed.components.size();
    Resolution result;
    if (count == 0) {
        result.path = writtenPath(location.base, parsed);
        result.found = true;
        return result;
    }
    FolderPlace place = placeFolder(location, count - 1);
    const std::string& last = parsed.components.back();
    result.folder = place.path;
    result.folderIdentified = place.identified;
    result.folderId = place.id;
    result.path = joinHostPath(place.path, last);
    result.found = place.found;
    if (place.found && !isDotComponent(last)) {
        std::string match;
        WatchedFolder* entry = place.identified ? watches.namesFor(place.path, place.id) : nullptr;
        if (entry != nullptr) {
            result.found = entry->names.findFolded(last, match);
        } else if (hostEntryExists(result.path)) {
            match = last;
            result.found = true;
        } else {
            watches.countFolderRead();
            result.found = findFolded(place.path, last, match);
        }
        if (result.found)
            result.path = joinHostPath(place.path, match);
    }
    if (parsed.trailingSeparator)
        result.path += '/';
    return result;
}

int PosixPaths::hostPath(const std::string& path, std::string& host)
{
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    host = resolve(location).path;
    return 0;
}

std::string PosixPaths::startDirectory()
{
    std::string cwd = hostCwd();
    if (cwd.empty())
        return {};
    return startDirectoryText(driveMap(), cwd);
}
