// Where the paths of a configuration lead from here; see places.h.
#include "fxsetup/places.h"

#include <algorithm>

#include "base/text.h"
#include "platform/companion_files.h"
#include "platform/posix_platform.h"

DriveView readDrives(Platform& os)
{
    DriveView view;
    // A current folder that cannot be had is none: no drive holds it.
    view.cwd = hostCurrentFolder().valueOr(std::string());
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> folders;
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        std::optional<std::string> value =
            os.envValue(std::string("FERROX_DRIVE_") + static_cast<char>('A' + i));
        if (!value)
            continue;
        view.values[i] = *value;
        folders[i] = value->empty() ? *value : hostRealPath(*value);
    }
    view.drives = makeDriveMap(folders, view.cwd);
    return view;
}

std::string shellWord(const std::string& text)
{
    bool plain = !text.empty();
    for (char c : text) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' ||
                    c == ',' || c == '=' || c == '@' || c == '%';
        plain = plain && safe;
    }
    if (plain)
        return text;
    std::string word = "'";
    for (char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

Place placePath(PosixPlatform& os, const DriveView& view, const std::string& path)
{
    Place place;
    if (Result<FerroxPath> parsed = parseFerroxPath(path); parsed.ok()) {
        place.drive = parsed->drive;
        place.driveUnmapped = parsed->drive != 0 && !view.drives.mapped(parsed->drive);
    }
    if (Result<std::string> host = os.hostPathOf(path); host.ok())
        place.host = withoutTrailingSlash(*host);
    else
        place.placed = host.status();
    return place;
}

std::optional<std::string> driveFormOf(const DriveMap& drives, const std::string& host)
{
    int best = -1;
    size_t bestLength = 0;
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        const std::string& folder = drives.folders[i];
        if (folder.empty())
            continue;
        bool holds = folder == "/" || host == folder ||
                     (host.compare(0, folder.size(), folder) == 0 && host.size() > folder.size() &&
                      host[folder.size()] == '/');
        if (holds && (best < 0 || folder.size() > bestLength)) {
            best = i;
            bestLength = folder.size();
        }
    }
    if (best < 0)
        return std::nullopt;
    std::string rest = drives.folders[best] == "/" ? host : host.substr(bestLength);
    std::string form = std::string(1, static_cast<char>('A' + best)) + ":";
    Result<FerroxPath> parsed = parseFerroxPath(rest.empty() ? "/" : rest);
    if (!parsed.ok())
        return std::nullopt;
    for (const std::string& component : parsed->components)
        form += "\\" + component;
    if (parsed->components.empty() || parsed->trailingSeparator)
        form += "\\";
    return form;
}

std::optional<std::string> driveFormHere(PosixPlatform& os, const std::string& hostFolder)
{
    return driveFormOf(readDrives(os).drives, hostRealPath(hostFolder));
}

std::optional<Driveless> drivelessReason(const DriveView& view, const std::string& path)
{
    Result<FerroxPath> parsed = parseFerroxPath(path);
    if (!parsed.ok() || parsed->drive != 0)
        return std::nullopt;
    if (!parsed->rooted)
        return Driveless{"it names no drive, so fx takes it relative to the folder it runs in; "
                         "write the whole path with its drive letter",
                         std::string()};
    std::string asHost = withoutTrailingSlash(path);
    Result<std::string> fxTakes = toHostPath(view.drives, view.cwd, path);
    if (fxTakes.ok() && withoutTrailingSlash(*fxTakes) == asHost)
        return std::nullopt;
    Driveless reason;
    reason.suggestion = driveFormOf(view.drives, asHost).value_or(std::string());
    if (path.back() == '/' || path.back() == '\\') {
        if (!reason.suggestion.empty() && reason.suggestion.back() != '\\')
            reason.suggestion += "\\";
    }
    reason.why = "it looks like a host path, but fx takes it on the drive it runs on";
    reason.why += fxTakes.ok() ? " (from here: " + *fxTakes + ")" : " (from here: none)";
    if (reason.suggestion.empty())
        reason.why += "; no drive is mapped to a folder that holds " + asHost +
                      ": map one with FERROX_DRIVE_x and write the path with its letter";
    else
        reason.why += "; write it as " + reason.suggestion;
    return reason;
}

std::optional<std::string> foldedPath(const std::string& base,
                                      const std::vector<std::string>& components)
{
    std::string path = base;
    for (const std::string& component : components) {
        std::string next = joinHostPath(path, component);
        if (hostFileInfo(next).valueOr(HostFileInfo{}).exists) {
            path = next;
            continue;
        }
        Result<std::vector<std::string>> names = listHostDir(path);
        if (!names.ok())
            return std::nullopt;
        auto match = std::find_if(names->begin(), names->end(), [&](const std::string& name) {
            return equalsNoCase(name, component);
        });
        if (match == names->end())
            return std::nullopt;
        path = joinHostPath(path, *match);
    }
    return path;
}

bool isRegularFile(const std::string& hostPath)
{
    return !hostPath.empty() && hostFileInfo(hostPath).valueOr(HostFileInfo{}).regular;
}

std::string lastComponent(const std::string& path)
{
    Result<FerroxPath> parsed = parseFerroxPath(path);
    if (!parsed.ok() || parsed->components.empty())
        return std::string();
    return parsed->components.back();
}

std::string withoutLastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/'))
        --end;
    size_t cut = path.find_last_of("\\/", end == 0 ? 0 : end - 1);
    if (cut == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
    bool root = cut == 0 || (cut == 2 && path[1] == ':');
    return path.substr(0, root ? cut + 1 : cut);
}
