// What fx will make of a configuration from here; see setup_doctor.h.
#include "setup_doctor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/posix_platform.h"
#include "base/path.h"
#include "base/text.h"
#include "tool_support.h"

namespace {

const char* const PROGRAM = "fxsetup";

// The drive map as fx builds it in this environment and folder.
struct DriveView {
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> values;  // FERROX_DRIVE_x as set
    DriveMap drives;  // the folders resolved, as fx compares them
    std::string cwd;
};

DriveView readDrives(Platform& os)
{
    DriveView view;
    view.cwd = hostCurrentFolder();
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> folders;
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        std::string value;
        if (!os.getEnv(std::string("FERROX_DRIVE_") + static_cast<char>('A' + i), value))
            continue;
        view.values[i] = value;
        folders[i] = value.empty() ? value : hostRealPath(value);
    }
    view.drives = makeDriveMap(folders, view.cwd);
    return view;
}

// Quotes a text for a shell command line when it needs it.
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

// Where a Ferrox path leads on this host. `error` is ENOENT for a drive that
// is not mapped (or a form fx cannot use); `drive` is the path's drive letter.
struct Place {
    int error = 0;
    char drive = 0;
    bool driveUnmapped = false;
    std::string host;
};

Place placePath(PosixPlatform& os, const DriveView& view, const std::string& path)
{
    Place place;
    FerroxPath parsed;
    if (parseFerroxPath(path, parsed) == 0) {
        place.drive = parsed.drive;
        place.driveUnmapped = parsed.drive != 0 && !view.drives.mapped(parsed.drive);
    }
    place.error = os.hostPath(path, place.host);
    place.host = withoutTrailingSlash(place.host);
    return place;
}

// The drive-letter form of a host path: the mapped drive whose folder holds
// it most closely; empty when no drive does.
std::string driveFormOf(const DriveMap& drives, const std::string& host)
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
        return std::string();
    std::string rest = drives.folders[best] == "/" ? host : host.substr(bestLength);
    std::string form = std::string(1, static_cast<char>('A' + best)) + ":";
    FerroxPath parsed;
    if (parseFerroxPath(rest.empty() ? "/" : rest, parsed) != 0)
        return std::string();
    for (const std::string& component : parsed.components)
        form += "\\" + component;
    if (parsed.components.empty() || parsed.trailingSeparator)
        form += "\\";
    return form;
}

// Why a configured path without a drive letter may not lead where it was
// meant to; nullopt when it names a drive, or leads from here to the host
// path it spells.
std::optional<std::string> drivelessReason(const DriveView& view, const std::string& path,
                                           std::string& suggestion)
{
    suggestion.clear();
    FerroxPath parsed;
    if (path.empty() || parseFerroxPath(path, parsed) != 0 || parsed.drive != 0)
        return std::nullopt;
    if (!parsed.rooted)
        return std::string("it names no drive, so fx takes it relative to the folder it runs in; "
                           "write the whole path with its drive letter");
    std::string asHost = withoutTrailingSlash(path);
    std::string fxTakes;
    if (toHostPath(view.drives, view.cwd, path, fxTakes) == 0 &&
        withoutTrailingSlash(fxTakes) == asHost)
        return std::nullopt;
    suggestion = driveFormOf(view.drives, asHost);
    if (path.back() == '/' || path.back() == '\\') {
        if (!suggestion.empty() && suggestion.back() != '\\')
            suggestion += "\\";
    }
    std::string why = "it looks like a host path, but fx takes it on the drive it runs on";
    why += fxTakes.empty() ? " (from here: none)" : " (from here: " + fxTakes + ")";
    if (suggestion.empty())
        why += "; no drive is mapped to a folder that holds " + asHost +
               ": map one with FERROX_DRIVE_x and write the path with its letter";
    else
        why += "; write it as " + suggestion;
    return why;
}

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

// One finding of the doctor: a problem keeps fx from writing messages, a
// warning costs something else (the log, the names, the rescan).
struct Finding {
    bool problem;
    std::string text;
};

std::string errorText(int code)
{
    return hostErrorText(code);
}

// Everything the doctor knows about one configured path.
struct PathRole {
    const char* label;    // as shown in the table
    const char* what;     // "the netmail folder"
    const char* option;   // the fxsetup option that changes it
    bool folder;          // fx needs a folder (else a file)
    bool writes;          // fx writes there
    bool blocking;        // without it fx writes no message
    const char* without;  // what the user loses when it is unusable
};

class Doctor {
public:
    explicit Doctor(PosixPlatform& platform) : os(platform), view(readDrives(platform)) {}

    int run();

private:
    void line(const std::string& label, const std::string& text)
    {
        std::string padded = "  " + label;
        while (padded.size() < 24)
            padded += ' ';
        printOut(padded + text + "\n");
    }
    void find(bool problem, const std::string& text) { findings.push_back({problem, text}); }

    void showEnvironment();
    bool loadConfiguration();
    void checkPath(const PathRole& role, const std::string& path, const std::string& note);
    std::string setAdvice(const PathRole& role, const std::string& example) const
    {
        return "fxsetup set " + shellWord(setupHost.empty() ? "SETUP.WG" : setupHost) + " " +
               role.option + " " + shellWord(example);
    }

    PosixPlatform& os;
    DriveView view;
    std::vector<Finding> findings;
    std::string setupHost;
    MailerConfig image;
};

void Doctor::showEnvironment()
{
    printOut("Environment\n");
    std::string value;
    bool wharfgate = os.getEnv("WHARFGATE", value);
    line("WHARFGATE", wharfgate ? value : "not set");
    std::string wg;
    bool hasWg = os.getEnv("WG", wg);
    line("WG", hasWg ? wg + (wharfgate ? " (not used: WHARFGATE is set)" : "") : "not set");
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        char letter = static_cast<char>('A' + i);
        std::string variable = std::string("FERROX_DRIVE_") + letter;
        std::string label = std::string("drive ") + letter + ":";
        const std::optional<std::string>& given = view.values[i];
        if (!given && letter != 'C')
            continue;
        if (!given) {
            line(label, "/ (the default: " + variable + " is not set)");
            continue;
        }
        if (given->empty()) {
            line(label, "not mapped (" + variable + " is empty)");
            continue;
        }
        const std::string folder(view.drives.folder(letter));
        line(label, folder + " (" + variable + (folder != *given ? "=" + *given : "") + ")");
        HostFileInfo info;
        if (hostFileInfo(folder, info) == 0 && !info.directory)
            find(false, "drive " + std::string(1, letter) + ": is mapped to " + folder +
                            (info.exists ? ", which is not a folder" : ", which does not exist") +
                            ": mkdir -p " + shellWord(folder) + ", or export " + variable +
                            "=/the/folder/of/drive/" + letter);
    }
    line("other drives", "not mapped");
    std::string start = os.startDirectory();
    line("current folder", view.cwd + (start.empty() ? " (on no drive)" : " = " + start));
    if (start.empty())
        find(false, "no mapped drive holds the current folder " + view.cwd +
                        ": paths and file specifications without a drive letter fail; map a "
                        "drive to a folder above it with FERROX_DRIVE_x");
}

bool Doctor::loadConfiguration()
{
    printOut("\nConfiguration file\n");
    std::string path = configFilePath(os);
    std::string where;
    std::string value;
    if (os.getEnv("WHARFGATE", value))
        where = "WHARFGATE";
    else if (os.getEnv("WG", value))
        where = "WG";
    if (path.empty()) {
        line("SETUP.WG", "none: the folder in " + where + " is longer than 199 characters");
        line("verdict", "Unable to retrieve Wharfgate configuration file");
        find(true, "the folder in " + where +
                       " is longer than 199 characters, so fx finds no SETUP.WG: export " + where +
                       "='C:\\WG' (the folder that holds SETUP.WG, in the mailer's form)");
        return false;
    }
    std::string source = where.empty() ? "the current folder, as neither WHARFGATE nor WG is set"
                                       : "from " + where;
    Place place = placePath(os, view, path);
    if (place.error != 0) {
        line("SETUP.WG", path + " (" + source + "): no host path");
        line("verdict", "Unable to retrieve Wharfgate configuration file");
        if (place.driveUnmapped)
            find(true, "SETUP.WG is " + path + " (" + source + "), on drive " +
                           std::string(1, place.drive) +
                           ":, which is not mapped: export FERROX_DRIVE_" +
                           std::string(1, place.drive) + "=/the/folder/of/drive/" +
                           std::string(1, place.drive));
        else
            find(true, "SETUP.WG is " + path + " (" + source +
                           "), which fx cannot place on this host: no mapped drive holds the "
                           "current folder; use a path with a drive letter");
        return false;
    }
    setupHost = place.host;
    std::string bytes;
    uint64_t size = 0;
    int rc = readHostFilePrefix(place.host, CFG_IMAGE_SIZE, bytes, size);
    if (rc != 0) {
        line("SETUP.WG", path + " = " + place.host + " (" + source + "): " + errorText(rc));
        line("verdict", "Unable to retrieve Wharfgate configuration file");
        if (rc == ENOENT)
            find(true, "SETUP.WG was looked for at " + place.host + " (" + path + ", " + source +
                           ") and is not there: export WHARFGATE='C:\\WG' with the folder that "
                           "holds it, or make one with fxsetup init " +
                           shellWord(place.host) + " --netmail ... (see fxsetup init --help)");
        else
            find(true, "SETUP.WG at " + place.host + " cannot be read (" + errorText(rc) +
                           "): fx says \"Unable to retrieve Wharfgate configuration file\"");
        return false;
    }
    line("SETUP.WG", path + " = " + place.host + " (" + source + "): " + std::to_string(size) +
                         " bytes");
    if (bytes.size() < CFG_IMAGE_SIZE) {
        line("verdict", "Unable to retrieve Wharfgate configuration file");
        find(true, "SETUP.WG at " + place.host + " holds " + std::to_string(bytes.size()) +
                       " bytes, fewer than the " + std::to_string(CFG_IMAGE_SIZE) +
                       " fx reads: write a whole one with fxsetup init " +
                       shellWord(place.host) + " --force ...");
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), image.image);
    Status verdict = imageVerdict(image);
    const std::string& item = verdict.item();
    if (verdict.ok()) {
        line("verdict", "accepted by fx");
    } else {
        line("verdict", "refused: Insufficient or missing data in SETUP.WG (" + item + ")");
        find(true, "fx refuses SETUP.WG (" + item + "): see fxsetup show " +
                       shellWord(place.host) + ", then mend the field with fxsetup set");
    }
    // The paths as fx holds them once loaded and checked.
    image = loadedImage(image);
    return true;
}

void Doctor::checkPath(const PathRole& role, const std::string& path, const std::string& note)
{
    std::string label = role.label;
    if (path.empty()) {
        line(label, "not set");
        return;
    }
    std::string suggestion;
    std::optional<std::string> driveless = drivelessReason(view, path, suggestion);
    if (driveless)
        find(false, role.what + std::string(" ") + quoted(path) + ": " + *driveless +
                        (suggestion.empty() ? std::string() : ": " + setAdvice(role, suggestion)));
    // The advice for a path without a drive is the line above; what its
    // place here lacks is a finding of its own only where fx depends on it.
    auto find = [&](bool problem, const std::string& text) {
        if (!driveless || problem)
            this->find(problem, text);
    };
    Place place = placePath(os, view, path);
    std::string shown = path + note;
    if (place.error != 0) {
        if (place.driveUnmapped) {
            std::string letter(1, place.drive);
            line(label, shown + ": drive " + letter + ": is not mapped");
            find(role.blocking, role.what + std::string(" ") + path + " is on drive " + letter +
                                    ":, which is not mapped: export FERROX_DRIVE_" + letter +
                                    "=/the/folder/of/drive/" + letter + ", or " +
                                    setAdvice(role, "C:\\...") + "; until then " + role.without);
        } else {
            line(label, shown + ": no host path");
            find(role.blocking, role.what + std::string(" ") + path +
                                    " leads nowhere on this host: write it with a drive letter; "
                                    "until then " + role.without);
        }
        return;
    }
    const std::string& host = place.host;
    std::string head = shown + " = " + host + ": ";
    HostFileInfo info;
    int rc = hostFileInfo(host, info);
    if (rc != 0) {
        line(label, head + errorText(rc));
        find(role.blocking, role.what + std::string(" ") + host + " cannot be examined (" +
                                errorText(rc) + "); until then " + role.without);
        return;
    }
    if (!info.exists) {
        if (role.folder) {
            line(label, head + "missing");
            find(role.blocking, role.what + std::string(" ") + host + " does not exist: mkdir -p " +
                                    shellWord(host) + ", or " +
                                    setAdvice(role, "C:\\...") + "; until then " + role.without);
            return;
        }
        // A file that fx creates needs a folder it may write in.
        std::string folder = hostFolderOf(host);
        HostFileInfo folderInfo;
        hostFileInfo(folder, folderInfo);
        if (!role.writes || !folderInfo.directory) {
            line(label, head + "missing");
            if (role.writes)
                find(role.blocking, "the folder " + folder + " of " + role.what + " " + path +
                                        " does not exist: mkdir -p " + shellWord(folder) +
                                        ", or " + setAdvice(role, "C:\\WG\\WG.LOG") +
                                        "; until then " + role.without);
            else
                find(role.blocking, role.what + std::string(" ") + host +
                                        " does not exist: create it, or " +
                                        setAdvice(role, "C:\\...") + "; until then " +
                                        role.without);
            return;
        }
        int wrc = hostWriteAccess(folder);
        line(label, head + "not there yet, fx creates it" +
                        (wrc == 0 ? std::string(" (folder writable)")
                                  : " (folder not writable: " + errorText(wrc) + ")"));
        if (wrc != 0)
            find(role.blocking, "the folder " + folder + " of " + role.what +
                                    " cannot be written by this user (" + errorText(wrc) +
                                    "); until then " + role.without);
        return;
    }
    if (role.folder != info.directory || (!role.folder && !info.regular)) {
        line(label, head + (info.directory ? "a folder" : "not a folder"));
        find(role.blocking, role.what + std::string(" ") + host + " is " +
                                (info.directory ? "a folder, not a file"
                                 : role.folder  ? "not a folder"
                                                : "not a regular file") +
                                ": " + setAdvice(role, "C:\\...") + "; until then " +
                                role.without);
        return;
    }
    std::string kind = role.folder ? "folder" : "file";
    int access = role.writes ? hostWriteAccess(host) : hostReadAccess(host);
    if (access != 0) {
        std::string verb = role.writes ? "written" : "read";
        line(label, head + kind + ", cannot be " + verb + " (" + errorText(access) + ")");
        std::string remedy = access == EROFS
                                 ? "mount it read-write, or choose another with " +
                                       setAdvice(role, "C:\\...")
                                 : "run fx as a user who may, or change the permissions of " +
                                       shellWord(host);
        find(role.blocking, role.what + std::string(" ") + host + " cannot be " + verb +
                                " by this user (" + errorText(access) + "): " + remedy +
                                "; until then " + role.without);
        return;
    }
    line(label, head + kind + (role.writes ? ", writable" : ", readable"));
}

int Doctor::run()
{
    showEnvironment();
    bool loaded = loadConfiguration();
    if (loaded) {
        printOut("\nPaths of the configuration\n");
        const PathRole netmail = {"netmail",         "the netmail folder", "--netmail", true, true,
                                  true, "fx writes no message"};
        const PathRole system = {"system",           "the system folder",  "--system",  true, false,
                                 false, "fx finds no names file there"};
        const PathRole semaphore = {"semaphore",     "the semaphore folder", "--semaphore", true,
                                    true, false,
                                    "the mailer sees new mail only at its own next rescan"};
        const PathRole log = {"log",                 "the log file",       "--log",     false, true,
                              false, "fx writes no log"};
        const PathRole requestList = {"request list", "the request list",  "--request-list",
                                      false, false, false, "SEND /ZN finds nothing"};
        const PathRole requestAlias = {"request alias", "the request alias file",
                                       "--request-alias", false, false, false,
                                       "SEND /ZN finds no alias"};
        const PathRole secureList = {"secure request list", "the secure request list",
                                     "--secure-request-list", false, false, false,
                                     "SEND /ZS finds nothing"};
        const PathRole secureAlias = {"secure request alias", "the secure request alias file",
                                      "--secure-request-alias", false, false, false,
                                      "SEND /ZS finds no alias"};
        const PathRole names = {"names file",        "the names file",     "--system",  false, false,
                                false, "every /R*key is refused"};
        checkPath(netmail, image.netmailPath(), "");
        checkPath(system, image.systemPath(), "");
        std::string semaphorePath = image.semaphorePath();
        if (semaphorePath.empty())
            checkPath(semaphore, image.systemPath(), " (the system folder)");
        else
            checkPath(semaphore, semaphorePath, "");
        checkPath(log, image.logPath(), "");
        checkPath(requestList, image.requestListPath(), "");
        checkPath(requestAlias, image.requestAliasPath(), "");
        checkPath(secureList, image.secureRequestListPath(), "");
        checkPath(secureAlias, image.secureRequestAliasPath(), "");
        if (!image.systemPath().empty())
            checkPath(names, joinPath(image.systemPath(), "NAMES.WG"), "");
    }

    bool blocked = false;
    printOut("\n");
    for (const Finding& f : findings) {
        printOut((f.problem ? "problem: " : "warning: ") + f.text + "\n");
        blocked = blocked || f.problem;
    }
    if (findings.empty())
        printOut("No problems found.\n");
    printOut(blocked ? "fx cannot write a message from here.\n"
                     : "fx can write messages from here.\n");
    return blocked ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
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
        std::string suggestion;
        if (std::optional<std::string> why = drivelessReason(view, *value, suggestion))
            warnings.push_back({std::string(option.option) + " " + quoted(*value), *why});
    }
    return warnings;
}

int missingFolders(PosixPlatform& os, const ConfigSpec& spec, bool create)
{
    DriveView view = readDrives(os);
    struct Wanted {
        const char* what;
        std::string path;
        bool parent;  // the folder that holds the path is wanted
    };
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
    int status = TOOL_EXIT_OK;
    std::vector<std::string> seen;
    for (const Wanted& w : wanted) {
        Place place = placePath(os, view, w.path);
        if (place.error != 0) {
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
        HostFileInfo info;
        if (hostFileInfo(place.host, info) != 0 || info.exists)
            continue;
        std::string what = std::string(w.what) + " " + (w.parent ? place.host : w.path + " (" + place.host + ")");
        if (!create) {
            toolNote(PROGRAM, "note: " + what +
                                  " does not exist yet: give --create-folders, or mkdir -p " +
                                  shellWord(place.host));
            continue;
        }
        if (int rc = makeHostFolders(place.host); rc != 0) {
            toolError(PROGRAM, "cannot make " + what, errorText(rc));
            status = TOOL_EXIT_FAILED;
            continue;
        }
        printOut("made " + what + "\n");
    }
    return status;
}

int runDoctor(PosixPlatform& os)
{
    Doctor doctor(os);
    return doctor.run();
}

std::string driveFormHere(PosixPlatform& os, const std::string& hostFolder)
{
    return driveFormOf(readDrives(os).drives, hostRealPath(hostFolder));
}
