// What fx will make of a configuration from here; see setup_doctor.h.
#include "setup_doctor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/host_env.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/posix_platform.h"
#include "base/path.h"
#include "base/text.h"
#include "base/tzutc.h"
#include "msg/msgid_serials.h"
#include "base/address_text.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_names.h"
#include "tool_support.h"

namespace {

// Foretells whether fx could write messages from the current environment and folder, and prints
// reasons and remedies. A run takes a snapshot of the drive map, then prints tables for the
// environment, the configuration file, its paths and the binkd outbound. On the way the checks
// append to one list of findings, printed at the end, where a single problem decides the exit
// status. The path checks read their paths from the loaded image, so loading comes first. The
// drive and path helpers also serve the free functions at the end, which judge path options before
// any such run.
const char* const PROGRAM = "fxsetup";

// The drive map as fx builds it in this environment and folder.
struct DriveView {
    // Kept beside the resolved map because the map alone cannot tell why a drive is as it is:
    // nullopt means the variable is not set, an empty text that it was set to nothing.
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
        // An unset variable leaves both entries nullopt, which keeps it distinct from one set to
        // an empty text. The difference matters for C:, which falls back to / only when its
        // variable is unset.
        if (!os.getEnv(std::string("FERROX_DRIVE_") + static_cast<char>('A' + i), value))
            continue;
        view.values[i] = value;
        // Folders are resolved here so that they compare as text with other resolved paths, such
        // as the one driveFormHere passes in. An empty value goes past hostRealPath and stays
        // empty, the mark of an unmapped drive.
        folders[i] = value.empty() ? value : hostRealPath(value);
    }
    view.drives = makeDriveMap(folders, view.cwd);
    return view;
}

// Quotes a text for a shell command line when it needs it.
std::string shellWord(const std::string& text)
{
    // An empty text is not plain: it has to come out as a pair of quotes, or the shell would drop
    // the argument.
    bool plain = !text.empty();
    for (char c : text) {
        // Backslash, blank and the shell's special characters are not on this list, so a path such
        // as C:\WG comes out quoted as 'C:\WG' and keeps its backslash.
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' ||
                    c == ',' || c == '=' || c == '@' || c == '%';
        plain = plain && safe;
    }
    if (plain)
        return text;
    std::string word = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens the word again: it's becomes 'it'\''s'.
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string withoutTrailingSlash(std::string path)
{
    // The size test keeps the root: / stays /, while /a// becomes /a. An empty text passes through
    // unchanged.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Where a Ferrox path leads on this host. `error` is ENOENT for a drive that
// is not mapped (or a form fx cannot use); `drive` is the path's drive letter.
struct Place {
    // The callers use host only when this is zero; otherwise they explain the failure from the two
    // fields below.
    int error = 0;
    char drive = 0;
    // Stays false for a path without a letter and for one that does not parse, so false does not
    // mean that the path has a place on the host.
    bool driveUnmapped = false;
    std::string host;
};

Place placePath(PosixPlatform& os, const DriveView& view, const std::string& path)
{
    Place place;
    FerroxPath parsed;
    // The parse serves the explanation alone, giving the letter and whether it is mapped. The
    // place itself comes from os.hostPath, whose error is passed on whatever the parse said.
    if (parseFerroxPath(path, parsed) == 0) {
        place.drive = parsed.drive;
        place.driveUnmapped = parsed.drive != 0 && !view.drives.mapped(parsed.drive);
    }
    place.error = os.hostPath(path, place.host);
    // Without trailing slashes two spellings of one folder compare equal as text, which
    // missingFolders relies on to tell repeats.
    place.host = withoutTrailingSlash(place.host);
    return place;
}

// The drive-letter form of a host path: the mapped drive whose folder holds
// it most closely; empty when no drive does.
std::string driveFormOf(const DriveMap& drives, const std::string& host)
{
    // Stays -1 until a drive holds the path, so that the first holder is taken whatever the length
    // of its folder.
    int best = -1;
    size_t bestLength = 0;
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        const std::string& folder = drives.folders[i];
        if (folder.empty())
            continue;
        // A folder holds the path when it is the root, the path itself, or a beginning of it that
        // ends at a slash. The slash test keeps /srv/wg from claiming /srv/wgold.
        bool holds = folder == "/" || host == folder ||
                     (host.compare(0, folder.size(), folder) == 0 && host.size() > folder.size() &&
                      host[folder.size()] == '/');
        // The longest folder wins: with C: on / and D: on /srv/wg, the path /srv/wg/NET becomes
        // D:\NET. The strict comparison leaves the earlier letter in place when two drives share a
        // folder.
        if (holds && (best < 0 || folder.size() > bestLength)) {
            best = i;
            bestLength = folder.size();
        }
    }
    if (best < 0)
        return std::string();
    // For a drive on / the whole path is kept, since cutting one character would take its leading
    // slash. For other folders the rest begins with a slash or is empty.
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
    // Empty paths, paths that do not parse and paths with a drive letter are outside this test.
    // The nullopt they get says nothing about whether they lead anywhere.
    if (path.empty() || parseFerroxPath(path, parsed) != 0 || parsed.drive != 0)
        return std::nullopt;
    if (!parsed.rooted)
        return std::string("it names no drive, so fx takes it relative to the folder it runs in; "
                           "write the whole path with its drive letter");
    // The path is run through the drive map and compared as text with what was written, trailing
    // slashes aside. Equal texts mean that fx reaches the very host path that was spelled, so
    // nothing needs saying.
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

// The host path below `base` that `components` name, each matched as
// written or else in any ASCII case, as fx finds a name; empty when one of
// them is not there.
std::string foldedPath(const std::string& base, const std::vector<std::string>& components)
{
    // With no components the base comes back as it is, without a look at whether it exists.
    std::string path = base;
    for (const std::string& component : components) {
        // The name as written is tried first, so an exact match wins over names that differ in
        // case, and the folder is listed only when that fails.
        std::string next = joinHostPath(path, component);
        HostFileInfo info;
        if (hostFileInfo(next, info) == 0 && info.exists) {
            path = next;
            continue;
        }
        std::vector<std::string> names;
        // A folder that cannot be listed counts as a name not found, so callers have one empty
        // result to test for.
        if (listHostDir(path, names) != 0)
            return std::string();
        auto match = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return equalsNoCase(name, component);
        });
        // Where several entries differ from the component only in case, find_if has stopped at the
        // first in the listing's order, and the search goes on below that one alone.
        if (match == names.end())
            return std::string();
        path = joinHostPath(path, *match);
    }
    return path;
}

// Accepts the empty text that foldedPath returns on failure, so the two can be chained without a
// test between them.
bool isRegularFile(const std::string& hostPath)
{
    HostFileInfo info;
    return !hostPath.empty() && hostFileInfo(hostPath, info) == 0 && info.regular;
}

// The last part of a path as written ("SETUP.WG" of "C:\WG\SETUP.WG").
std::string lastComponent(const std::string& path)
{
    // The empty result covers both a path that does not parse and a bare root, so a comparison
    // with a file name fails for either without a separate test.
    FerroxPath parsed;
    if (parseFerroxPath(path, parsed) != 0 || parsed.components.empty())
        return std::string();
    return parsed.components.back();
}

// `path` without its last part, in the form it was written: "C:\WG" of
// "C:\WG\SETUP.WG", "C:\" of "C:\SETUP.WG".
std::string withoutLastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/'))
        --end;
    size_t cut = path.find_last_of("\\/", end == 0 ? 0 : end - 1);
    // Without a separator only a drive prefix can remain: C:SETUP.WG gives C:, and a bare SETUP.WG
    // gives a dot for the current folder.
    if (cut == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
    // The separator of a root belongs to the root and is kept. C:\SETUP.WG has its cut at 2 and
    // keeps three characters; C:\WG\SETUP.WG has its cut at 5 and keeps five.
    bool root = cut == 0 || (cut == 2 && path[1] == ':');
    return path.substr(0, root ? cut + 1 : cut);
}

// The path options of a ConfigSpec with what each names.
struct PathOption {
    const char* option;
    const char* what;  // "the netmail folder"
    bool folder;       // a folder rather than a file
    // A pointer to member lets one table serve any spec: spec.*(option.field) reads the setting,
    // and nullopt there means that it was not given.
    const std::optional<std::string> ConfigSpec::*field;
};

// The order here is the order of the warnings and of the folders made. pathOptionWarnings goes
// through every entry; missingFolders takes the folders and the log. A path option without an
// entry gets neither service.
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
// warning costs something else (the log, the names, the rescan), a note
// tells what is worth setting.
enum class FindingKind { Problem, Warning, Note };

// The text is a whole sentence with its remedy, ready to print; the kind adds the word in front
// and, for a problem, turns the verdict.
struct Finding {
    FindingKind kind;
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
    // Chooses which access is tested, write or read, and lets a missing file pass as normal,
    // because fx will create it.
    bool writes;          // fx writes there
    // Makes the findings about this path problems instead of warnings, and so the exit status a
    // failure. It is set for the netmail folder alone.
    bool blocking;        // without it fx writes no message
    // Printed after the words "until then", so it has to be a clause that reads on from them,
    // without a full stop.
    const char* without;  // what the user loses when it is unusable
    bool listed = false;  // fx reads the folder's names (to number its messages)
};

// Serves one report. Its members hold what one step leaves for later ones: the drive view from the
// constructor, the file's place and image from loadConfiguration, and the findings from all checks
// for the end of run.
class Doctor {
public:
    explicit Doctor(PosixPlatform& platform) : os(platform), view(readDrives(platform)) {}

    int run();

private:
    void line(const std::string& label, const std::string& text)
    {
        // Pads to a column of 24 characters. The longest label of the path table, "secure request
        // alias", takes 22 with its indent, so a new label there has little room to be longer.
        std::string padded = "  " + label;
        while (padded.size() < 24)
            padded += ' ';
        printOut(padded + text + "\n");
    }
    void find(bool problem, const std::string& text)
    {
        findings.push_back({problem ? FindingKind::Problem : FindingKind::Warning, text});
    }
    void note(const std::string& text) { findings.push_back({FindingKind::Note, text}); }

    void showEnvironment();
    void checkTzutc();
    void checkVariableNames();
    bool explainHostPathSetting(const std::string& where, const std::string& value,
                                const std::string& host);
    void explainMissingSetup(const std::string& path, const std::string& where,
                             const std::string& value, const std::string& source,
                             const std::string& host, int rc);
    bool loadConfiguration();
    void checkStateFile();
    void checkBinkd(bool loaded);
    void checkPath(const PathRole& role, const std::string& path, const std::string& note);
    // Builds a command that can be pasted. Both the file and the example are quoted as needed,
    // since the backslashes of a drive path would otherwise be eaten by the shell.
    std::string setAdvice(const PathRole& role, const std::string& example) const
    {
        return "fxsetup set " + shellWord(setupHost.empty() ? "SETUP.WG" : setupHost) + " " +
               role.option + " " + shellWord(example);
    }

    PosixPlatform& os;
    DriveView view;
    // Grows in the order of the checks and is printed in that order, not sorted by kind.
    std::vector<Finding> findings;
    // Empty until loadConfiguration has placed SETUP.WG on the host; setAdvice falls back to the
    // bare file name for that case.
    std::string setupHost;
    // Fit for the path checks only after loadConfiguration has returned true; from then on it is
    // the form that loadedImage gives, not the bytes of the file.
    MailerConfig image;
};

// Folds one name into the form in which near misses meet: upper case,
// without '_', '-' and blanks.
std::string nameKey(const std::string& name)
{
    // For example, ferrox-drive-c and FERROX_DRIVE_C both become FERROXDRIVEC and so are taken for
    // the same name.
    std::string key;
    for (char c : name) {
        if (c != '_' && c != '-' && c != ' ')
            key += upperChar(c);
    }
    return key;
}

void Doctor::checkTzutc()
{
    long offset = hostUtcOffsetNow();
    std::string systemValue = tzutcForOffset(offset);
    // systemValue brings its own sign only when it is negative, so a plus is added for display:
    // UTC+0100 beside UTC-0500. The exported value must stay without that plus.
    std::string zone = offset == 0 ? std::string("UTC")
                                   : "UTC" + std::string(offset > 0 ? "+" : "") + systemValue;
    std::string value;
    if (!os.getEnv("TZUTC", value)) {
        line("TZUTC", "not set (the system's time zone is " + zone + ")");
        // A missing variable is worth a note only when the system is away from UTC; at offset zero
        // there is no difference to tell the receivers.
        if (offset != 0)
            note("TZUTC is not set, so messages tell no offset from UTC while the system's "
                 "time zone is " + systemValue + ": export TZUTC=" + systemValue);
        return;
    }
    line("TZUTC", value.empty() ? std::string("set, empty") : value);
    // A value here means that fx runs, nullopt that it refuses. This branch therefore gives at
    // most a note or a warning, and the finding after it is a problem.
    if (std::optional<std::string> kept = tzutcValue(value)) {
        // fx runs, and writes what it kept: a control line of other than
        // four digits, or none for an empty value.
        std::string digits = !kept->empty() && (*kept)[0] == '-' ? kept->substr(1) : *kept;
        // The sign is left out of the count, so -0500 has four digits. Three digits get a zero put
        // in after the sign: -500 gives -0500. With any other count the intended value is unclear,
        // and the system's own zone is offered instead.
        if (kept->empty() && offset != 0)
            note("TZUTC is empty, so messages tell no offset from UTC while the system's time "
                 "zone is " + systemValue + ": export TZUTC=" + systemValue);
        else if (!kept->empty() && digits.size() != 4)
            find(false, "TZUTC=" + shellWord(value) + " does not have the four digits of hhmm, "
                            "and fx writes it as it is (TZUTC: " + *kept + "): export TZUTC=" +
                            (digits.size() == 3 ? kept->substr(0, kept->size() - 3) + "0" +
                                                      digits
                                                : systemValue + " (the system's time zone)"));
        return;
    }
    // The value as the user probably meant it: "+01:00" is 0100.
    std::string meant;
    for (char c : value) {
        if (c != ':' && c != ' ')
            meant += c;
    }
    // The cleaned text goes through the same test again, so the advice never offers a value that
    // tzutcValue would turn down. If fewer or more than four digits remain, the system's zone is
    // offered.
    std::optional<std::string> kept = tzutcValue(meant);
    std::string digits = kept ? (*kept)[0] == '-' ? kept->substr(1) : *kept : std::string();
    std::string advice = kept && digits.size() == 4
                             ? "export TZUTC=" + *kept
                             : "export TZUTC=" + systemValue + " (the system's time zone)";
    find(true, "TZUTC=" + shellWord(value) +
                   " is not [-|+]hhmm, so fx refuses to run (\"Incorrect format for TZUTC "
                   "environment variable\"): " + advice);
}

void Doctor::checkVariableNames()
{
    // The names that count as correctly spelled. A variable missing from this list would not be
    // recognised when it is misspelled, and one close to a listed name could be reported as a
    // slip.
    std::vector<std::string> known = {"WHARFGATE", "WG", "TZUTC", "WGOPT"};
    for (int i = 0; i < HP_DRIVE_COUNT; ++i)
        known.push_back(std::string("FERROX_DRIVE_") + static_cast<char>('A' + i));
    for (const std::string& name : hostEnvironmentNames()) {
        // A name spelled exactly right is passed over at once, and the others are compared by key.
        // Thus wharf_gate is reported, because it folds to WHARFGATE.
        if (std::find(known.begin(), known.end(), name) != known.end())
            continue;
        for (const std::string& meant : known) {
            if (nameKey(name) != nameKey(meant))
                continue;
            std::string unused;
            // When the right name is set as well, the stray one has only to go. Otherwise its
            // value must first be carried over, so the export stands before the unset in the
            // advice.
            if (os.getEnv(meant, unused))
                find(false, name + " is set beside " + meant + ", and fx reads only " + meant +
                                ": unset " + name);
            else
                find(false, name + " is set, but fx reads only " + meant +
                                ", which is not set: export " + meant + "=\"$" + name +
                                "\"; unset " + name);
            // No two known names share a key, so the first match is the only one and a stray name
            // gives a single finding.
            break;
        }
    }
}

void Doctor::showEnvironment()
{
    printOut("Environment\n");
    std::string value;
    // Whether the variable is set decides, not whether it holds text, so a WHARFGATE set to
    // nothing still marks WG as not used.
    bool wharfgate = os.getEnv("WHARFGATE", value);
    line("WHARFGATE", wharfgate ? value : "not set");
    std::string wg;
    bool hasWg = os.getEnv("WG", wg);
    line("WG", hasWg ? wg + (wharfgate ? " (not used: WHARFGATE is set)" : "") : "not set");
    checkTzutc();
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        char letter = static_cast<char>('A' + i);
        std::string variable = std::string("FERROX_DRIVE_") + letter;
        std::string label = std::string("drive ") + letter + ":";
        const std::optional<std::string>& given = view.values[i];
        // C: is the one drive with a default and so the one listed without its variable. The other
        // unset drives are summed up in the line after the loop.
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
        // The resolved folder is what paths are compared with, so it is shown first. The raw value
        // follows only when it differs, for instance when the variable names a symbolic link.
        const std::string folder(view.drives.folder(letter));
        line(label, folder + " (" + variable + (folder != *given ? "=" + *given : "") + ")");
        HostFileInfo info;
        // A folder that is missing and an entry of another kind both fail this test; exists then
        // picks the wording. It is a warning only, since the harm depends on which paths use the
        // drive.
        if (hostFileInfo(folder, info) == 0 && !info.directory)
            find(false, "drive " + std::string(1, letter) + ": is mapped to " + folder +
                            (info.exists ? ", which is not a folder" : ", which does not exist") +
                            ": mkdir -p " + shellWord(folder) + ", or export " + variable +
                            "=/the/folder/of/drive/" + letter);
    }
    line("other drives", "not mapped");
    // Empty when no mapped drive holds the current folder. That is a warning and not a problem, as
    // paths with a drive letter do not depend on the current folder.
    std::string start = os.startDirectory();
    line("current folder", view.cwd + (start.empty() ? " (on no drive)" : " = " + start));
    if (start.empty())
        find(false, "no mapped drive holds the current folder " + view.cwd +
                        ": paths and file specifications without a drive letter fail; map a "
                        "drive to a folder above it with FERROX_DRIVE_x");
    checkVariableNames();
}

// A finding when the variable `where` holds the host path `value` of the
// folder of SETUP.WG (or of the file): fx reads it as a path on the current
// drive, with its letters upper case, and looked for `host`.
bool Doctor::explainHostPathSetting(const std::string& where, const std::string& value,
                                    const std::string& host)
{
    FerroxPath given;
    // An empty name means that neither variable is set, so there is no setting to explain, and the
    // caller goes on to other causes.
    if (where.empty() || parseFerroxPath(value, given) != 0)
        return false;
    const std::string setting = where + "=" + shellWord(value);
    // A host path: fx reads it on the current drive, with its letters upper case.
    if (given.drive == 0 && given.rooted && value[0] == '/') {
        // The guess stands only when SETUP.WG is really there. Either the value is the file
        // itself, and its folder is taken, or it is a folder that holds the file in some case of
        // letters. Otherwise the folder is cleared and false is returned.
        std::string folder = withoutTrailingSlash(value);
        HostFileInfo info;
        hostFileInfo(folder, info);
        if (info.regular && equalsNoCase(lastComponent(folder), "SETUP.WG"))
            folder = hostFolderOf(folder);
        else if (!isRegularFile(foldedPath(folder, {"SETUP.WG"})))
            folder.clear();
        if (!folder.empty()) {
            // Has to be resolved before the search, because the drive folders are resolved too; a
            // symbolic link in the value could otherwise hide the drive that holds it.
            folder = hostRealPath(folder);
            std::string form = driveFormOf(view.drives, folder);
            if (form.size() > 3 && form.back() == '\\')
                form.pop_back();
            std::string head = setting + " is a host path, but fx reads it as a path on the "
                               "current drive" +
                               (host.empty() ? std::string(", which is none here")
                                             : " and looks for " + host);
            // When no drive holds the folder, the advice maps C: to its parent and names the last
            // part below that: for /srv/WG it is FERROX_DRIVE_C=/srv and C:\WG.
            if (!form.empty())
                find(true, head + ": write the folder with its drive letter: export " + where +
                               "=" + shellWord(form));
            else
                find(true, head + "; no mapped drive holds " + folder + ": export FERROX_DRIVE_C=" +
                               shellWord(hostFolderOf(folder)) + " " + where + "=" +
                               shellWord("C:\\" + lastComponent(folder)));
            return true;
        }
    }
    return false;
}

// Why SETUP.WG is not at `host`, where fx looked for it (`path`, named by
// the variable `where` set to `value`): the newcomer's usual slips first,
// each with the setting that finds the file, then what else to check.
void Doctor::explainMissingSetup(const std::string& path, const std::string& where,
                                 const std::string& value, const std::string& source,
                                 const std::string& host, int rc)
{
    const std::string init = "fxsetup init " + shellWord(host) + " --netmail ... (see fxsetup "
                             "init --help)";
    // ENOTDIR counts as missing too: it arises when a path leads through a file, as when the
    // variable names SETUP.WG itself. Other errors, such as a denied permission, are told as they
    // are, because guesses about a wrong folder would mislead.
    if (rc != ENOENT && rc != ENOTDIR) {
        find(true, "SETUP.WG at " + host + " cannot be read (" + errorText(rc) +
                       "): fx says \"Unable to retrieve Wharfgate configuration file\"");
        return;
    }
    const std::string setting = where + "=" + shellWord(value);
    FerroxPath given;
    bool parsed = !where.empty() && parseFerroxPath(value, given) == 0;
    // Has to come before the test for the file's name. The value /srv/WG/SETUP.WG would pass both,
    // but only this explanation turns it into a path with a drive letter.
    if (parsed && explainHostPathSetting(where, value, host))
        return;
    if (parsed && equalsNoCase(lastComponent(value), "SETUP.WG")) {
        find(true, setting + " names the file itself, but " + where + " names the folder that "
                       "holds SETUP.WG (fx looks for " + path + "): export " + where + "=" +
                       shellWord(withoutLastComponent(value)));
        return;
    }
    // A drive mapped one folder above or below the one that holds the path.
    FerroxPath wanted;
    if (parseFerroxPath(path, wanted) == 0 && wanted.drive != 0 && wanted.rooted &&
        view.drives.mapped(wanted.drive)) {
        const std::string letter(1, wanted.drive);
        const std::string folder(view.drives.folder(wanted.drive));
        const std::string variable = "FERROX_DRIVE_" + letter;
        // The candidates are the folder above the mapped one and the entries directly in it. With
        // C: on /srv/WG and the file at /srv/WG/SETUP.WG, C:\WG\SETUP.WG is looked for one level
        // too low, and the parent /srv finds it.
        std::vector<std::string> nearby;
        if (folder != "/")
            nearby.push_back(hostFolderOf(folder));
        std::vector<std::string> names;
        if (listHostDir(folder, names) == 0) {
            for (const std::string& name : names)
                nearby.push_back(joinHostPath(folder, name));
        }
        // The folder that holds the current one first: fx is run from there.
        std::stable_partition(nearby.begin(), nearby.end(), [&](const std::string& candidate) {
            // A test for a beginning: rfind at position 0 matches there or not at all. The added
            // slash keeps /srv/wg from passing as a folder above /srv/wgold, and the stable
            // partition leaves the remaining order alone.
            return view.cwd == candidate || view.cwd.rfind(candidate + "/", 0) == 0;
        });
        for (const std::string& candidate : nearby) {
            // Plain files may stand among the candidates, since nothing can be found below them.
            // Matching without regard to case finds a folder wg for the component WG.
            std::string found = foldedPath(candidate, wanted.components);
            if (!isRegularFile(found))
                continue;
            // An entry of the mapped folder has a longer path than the folder, its parent a
            // shorter one, so the lengths tell the direction in which the mapping is off.
            bool deeper = candidate.size() > folder.size();
            find(true, "SETUP.WG is not at " + host + " but at " + found + ": drive " + letter +
                           ": is mapped one folder too " + (deeper ? "shallow" : "deep") + " (" +
                           folder + "): export " + variable + "=" + shellWord(candidate));
            return;
        }
        find(true, "SETUP.WG was looked for at " + host + " (" + path + ", " + source +
                       ") and is not there" +
                       (where.empty() ? ": export WHARFGATE='C:\\WG' with the folder that holds it"
                                      : ": check that " + setting + " names the folder that "
                                        "holds it and that drive " + letter + ": (" + folder +
                                        ") is the folder its path starts from") +
                       ", or make one with " + init);
        return;
    }
    find(true, "SETUP.WG was looked for at " + host + " (" + path + ", " + source +
                   ") and is not there: export WHARFGATE='C:\\WG' with the folder that holds it, "
                   "in the mailer's form, or make one with " + init);
}

bool Doctor::loadConfiguration()
{
    printOut("\nConfiguration file\n");
    Result<std::string> found = configFilePath(os);
    std::string path = found.valueOr(std::string());
    std::string where;
    std::string value;
    // Finds the name of the variable for the messages, with the same precedence as in the
    // environment table. The path to look at comes from configFilePath, not from this value.
    if (os.getEnv("WHARFGATE", value))
        where = "WHARFGATE";
    else if (os.getEnv("WG", value))
        where = "WG";
    if (!found.ok()) {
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
        // An unmapped drive explains itself and needs no guess. Otherwise a host path in the
        // variable is tried as the cause, with an empty host to say that fx had no place to look
        // at all.
        if (place.driveUnmapped)
            find(true, "SETUP.WG is " + path + " (" + source + "), on drive " +
                           std::string(1, place.drive) +
                           ":, which is not mapped: export FERROX_DRIVE_" +
                           std::string(1, place.drive) + "=/the/folder/of/drive/" +
                           std::string(1, place.drive));
        else if (!explainHostPathSetting(where, value, std::string()))
            find(true, "SETUP.WG is " + path + " (" + source +
                           "), which fx cannot place on this host: no mapped drive holds the "
                           "current folder; use a path with a drive letter");
        return false;
    }
    setupHost = place.host;
    std::string bytes;
    uint64_t size = 0;
    // Fetches at most the image, while size receives the length of the whole file for the table. A
    // longer file is therefore accepted, and a shorter one shows in the count of bytes.
    int rc = readHostFilePrefix(place.host, CFG_IMAGE_SIZE, bytes, size);
    if (rc != 0) {
        line("SETUP.WG", path + " = " + place.host + " (" + source + "): " + errorText(rc));
        line("verdict", "Unable to retrieve Wharfgate configuration file");
        explainMissingSetup(path, where, value, source, place.host, rc);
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
    // The copy fills the image exactly, as the read was capped at CFG_IMAGE_SIZE and anything
    // shorter has been turned away.
    std::copy(bytes.begin(), bytes.end(), image.image);
    // The verdict and the comparison of check values need the file's own bytes, so both must come
    // before loadedImage replaces the image.
    Status verdict = imageVerdict(image);
    const std::string& item = verdict.item();
    if (verdict.ok()) {
        line("verdict", "accepted by fx");
    } else {
        line("verdict", "refused: Insufficient or missing data in SETUP.WG (" + item + ")");
        // fxsetup set keeps to a file whose check values match its bytes;
        // one that was damaged is sealed as it stands only on request.
        if (!checkValuesMatch(image))
            find(true, "fx refuses SETUP.WG (" + item +
                           "): its CRC values do not match its contents (damaged, or changed by "
                           "other means): see fxsetup show " + shellWord(place.host) +
                           ", then take it as it stands with fxsetup set " +
                           shellWord(place.host) + " --reseal");
        else
            find(true, "fx refuses SETUP.WG (" + item + "): see fxsetup show " +
                           shellWord(place.host) + ", then mend the field with fxsetup set");
    }
    // The paths as fx holds them once loaded and checked.
    image = loadedImage(image);
    // True even when the verdict was a refusal: the paths of a refused file are still worth
    // checking, and the refusal itself already stands among the findings as a problem.
    return true;
}

// Tests from the outside in: place on the host, existence, kind, access, listing. The first that
// fails settles the table line and ends the check, since later tests would only repeat the same
// cause.
void Doctor::checkPath(const PathRole& role, const std::string& path, const std::string& note)
{
    std::string label = role.label;
    if (path.empty()) {
        line(label, "not set");
        return;
    }
    std::string suggestion;
    std::optional<std::string> driveless = drivelessReason(view, path, suggestion);
    // A warning even for a blocking role, because a path without a drive may still reach a usable
    // folder; the tests below decide that.
    if (driveless)
        find(false, role.what + std::string(" ") + quoted(path) + ": " + *driveless +
                        (suggestion.empty() ? std::string() : ": " + setAdvice(role, suggestion)));
    // The advice for a path without a drive is the line above; what its
    // place here lacks is a finding of its own only where fx depends on it.
    auto find = [&](bool problem, const std::string& text) {
        // The lambda hides the member of the same name, hence this->. For a log path without a
        // drive, a missing folder adds no second warning; for such a netmail path it still adds a
        // problem.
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
        // A missing folder is reported even when fx writes there; only a missing file can pass as
        // one that fx will create.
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
        // A file that fx only reads ends here as missing. One that fx writes ends here when its
        // folder is missing too; beyond this point the folder exists and only its access is in
        // question.
        if (!role.writes || !folderInfo.directory) {
            line(label, head + "missing");
            // The remedy proposes C:\WG\WG.LOG, unless that is the very path that failed; then it
            // leaves the place open, so as not to advise what is already set.
            if (role.writes)
                find(role.blocking, "the folder " + folder + " of " + role.what + " " + path +
                                        " does not exist: mkdir -p " + shellWord(folder) +
                                        ", or " +
                                        setAdvice(role, equalsNoCase(path, "C:\\WG\\WG.LOG")
                                                            ? "C:\\..."
                                                            : "C:\\WG\\WG.LOG") +
                                        "; until then " + role.without);
            else
                find(role.blocking, role.what + std::string(" ") + host +
                                        " does not exist: create it, or " +
                                        setAdvice(role, "C:\\...") + "; until then " +
                                        role.without);
            return;
        }
        // There is no file yet whose access could be tested, and creating one takes write access
        // to its folder.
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
    // Two ways to be of the wrong kind: a folder where a file is due or the reverse, and for a
    // file role something that is neither, such as a device or a pipe.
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
        // A read-only file system has a remedy of its own, since neither another user nor new
        // permissions would help there.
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
    if (role.listed) {
        // Making files in a folder and reading its names are separate rights. A folder with mode
        // 0300 passes the write test above for its owner and fails here.
        if (int list = hostReadAccess(host); list != 0) {
            line(label, head + kind + ", writable, cannot be listed (" + errorText(list) + ")");
            find(role.blocking, role.what + std::string(" ") + host + " cannot be listed by this "
                                    "user (" + errorText(list) + "), so fx cannot tell the next "
                                    "free message number: run fx as a user who may, or give "
                                    "read permission on " + shellWord(host) + "; until then " +
                                    role.without);
            return;
        }
    }
    line(label, head + kind + (role.writes ? ", writable" : ", readable"));
}

// FXMSGID.DAT in the system folder keeps the MSGID serials of one run apart
// from every earlier run's. fx opens it for writing without following a
// link; where it cannot, fx says so once and writes its messages with
// serials that may repeat earlier ones.
void Doctor::checkStateFile()
{
    const std::string label = "msgid state";
    const std::string path = joinPath(image.systemPath(), MSGID_STATE_FILE);
    // The common part of the findings below. All of them are warnings, because fx still writes its
    // messages when this file is of no use.
    const std::string loses = "fx says so at each run and its MSGID serials may repeat those "
                              "of earlier runs, so receivers may drop messages as duplicates";
    Place place = placePath(os, view, path);
    if (place.error != 0) {
        line(label, path + ": no host path");
        return;  // the system folder's own line says why
    }
    const std::string& host = place.host;
    std::string head = path + " = " + host + ": ";
    HostFileInfo info;
    int rc = hostFileInfo(host, info);
    if (rc != 0) {
        line(label, head + errorText(rc));
        find(false, "the MSGID state file " + host + " cannot be examined (" + errorText(rc) +
                        "): " + loses);
        return;
    }
    // Comes before the tests for existence and kind, so that a link is reported as a link whatever
    // it points to.
    if (info.link) {
        line(label, head + "a symbolic link");
        find(false, "the MSGID state file " + host + " is a symbolic link, which fx does not "
                        "follow: " + loses + "; put the file itself there (cp --remove-destination "
                        "\"$(readlink -f " + shellWord(host) + ")\" " + shellWord(host) + ")");
        return;
    }
    if (!info.exists) {
        std::string folder = hostFolderOf(host);
        HostFileInfo folderInfo;
        if (hostFileInfo(folder, folderInfo) != 0 || !folderInfo.directory) {
            line(label, head + "missing");
            return;  // the system folder's own line says why
        }
        int wrc = hostWriteAccess(folder);
        line(label, head + "not there yet, fx creates it" +
                        (wrc == 0 ? std::string(" (folder writable)")
                                  : " (folder not writable: " + errorText(wrc) + ")"));
        if (wrc != 0)
            find(false, "fx cannot make the MSGID state file " + host + " in the system folder (" +
                            errorText(wrc) + "): " + loses + "; let the user who runs fx write "
                            "in " + shellWord(folder) + ", or make the file for that user");
        return;
    }
    if (!info.regular) {
        line(label, head + (info.directory ? "a folder" : "not a regular file"));
        find(false, "the MSGID state file " + host + " is " +
                        (info.directory ? "a folder" : "not a regular file") +
                        ", which fx passes over: " + loses + "; remove it (fx makes a new one)");
        return;
    }
    int access = hostWriteAccess(host);
    if (access != 0) {
        line(label, head + "file, cannot be written (" + errorText(access) + ")");
        std::string remedy = access == EROFS
                                 ? "mount its file system read-write"
                                 : "run fx as a user who may, or change the permissions of " +
                                       shellWord(host);
        find(false, "the MSGID state file " + host + " cannot be written by this user (" +
                        errorText(access) + "): " + loses + "; " + remedy);
        return;
    }
    // Contents fx cannot read promise nothing about earlier runs' serials:
    // fx says so once, goes on from the time of day and writes the file anew.
    std::string bytes;
    uint64_t size = 0;
    // The contents are judged only when the read succeeds, so the finding below speaks of what the
    // file holds and not of a failed read.
    rc = readHostFilePrefix(host, 64, bytes, size);
    if (rc == 0 && !msgidStateValid(bytes)) {
        line(label, head + "file, writable, contents not valid");
        find(false, "the MSGID state file " + host + " does not hold a valid serial: the next "
                        "run of fx says so, and its MSGID serials may repeat those of earlier "
                        "runs; fx then writes the file anew, so nothing needs to be done "
                        "unless it happens again");
        return;
    }
    line(label, head + "file, writable");
}

// The address of an outbound name's eight hex digits (net, node).
std::optional<NetAddress> addressOfBase(const std::string& base, uint16_t zone)
{
    // The fixed length makes the split into two halves of four digits unambiguous, and eight hex
    // digits cannot overflow an unsigned long.
    if (base.size() != 8)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : base) {
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    NetAddress a;
    a.zone = zone;
    // The upper 16 bits are the net, the lower 16 the node: 00020064 gives net 2 and node 100.
    a.net = static_cast<uint16_t>(value >> 16);
    a.node = static_cast<uint16_t>(value & 0xFFFF);
    return a;
}

// The binkd side of FERROX_BINKD: its configuration read as fx reads it,
// each domain's outbound, the addresses of both files, and nodes whose mail
// waits in the outbound with no node line for binkd to send it by.
void Doctor::checkBinkd(bool loaded)
{
    std::string path;
    // The binkd side is optional: without the variable the section is left out altogether and
    // gives no finding.
    if (!os.getEnv("FERROX_BINKD", path))
        return;
    printOut("\nbinkd outbound (FERROX_BINKD)\n");
    Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), path);
    if (!read.ok()) {
        const Status& failure = read.status();
        // Invalid data comes with its explanation in the item. For other failures the item is not
        // enough, so the text of the error code is added.
        std::string why = failure.is(ST_INVALID_DATA)
                              ? failure.item()
                              : failure.item() + ": " + errorText(failure.code());
        line("configuration", path + ": " + why);
        find(true, "FERROX_BINKD names " + path + ", which fx cannot use (" + why +
                       "): every run ends with status 253; correct the file or unset FERROX_BINKD");
        return;
    }
    const BinkdConfig& binkd = *read;
    line("configuration", path + ": read (" + std::to_string(binkd.files.size()) + " file(s))");
    if (binkd.domains.empty()) {
        find(true, path + " has no domain line: fx has no outbound to write into");
        return;
    }
    for (const BinkdDomain& domain : binkd.domains) {
        HostFileInfo info;
        int rc = hostFileInfo(domain.path, info);
        std::string label = "domain " + domain.name;
        // A bad outbound ends the checks of this domain alone, so that one run tells about all
        // domains.
        if (rc != 0 || !info.exists || !info.directory) {
            line(label, domain.path + ": " + (rc != 0 ? errorText(rc) : "missing"));
            find(true, "the outbound " + domain.path + " of domain " + domain.name +
                           " is not there: mkdir -p " + shellWord(domain.path));
            continue;
        }
        int wrc = hostWriteAccess(domain.path);
        line(label, domain.path + " (zone " + std::to_string(domain.defaultZone) + ")" +
                        (wrc == 0 ? ", writable" : ", not writable: " + errorText(wrc)));
        if (wrc != 0)
            find(true, "fx cannot write into the outbound " + domain.path + " (" + errorText(wrc) +
                           "): run fx as the user binkd runs as, or give that user the folder");
        std::vector<std::string> names;
        if (listHostDir(domain.path, names) != 0)
            continue;
        // Several files can wait for one node, so the addresses are gathered without repeats and a
        // node gets one warning for each outbound.
        std::vector<std::string> unsent;
        for (const std::string& name : names) {
            if (!binkdReadsName(name))
                continue;
            // A name whose first eight characters are not all hex digits, or which is shorter,
            // gives nullopt and is passed over. The digits hold no zone, so the domain's default
            // zone completes the address.
            std::optional<NetAddress> node =
                addressOfBase(name.substr(0, 8), static_cast<uint16_t>(domain.defaultZone));
            if (!node || binkd.sendsTo(*node, domain.name))
                continue;
            const std::string text = formatAddress(*node);
            if (std::find(unsent.begin(), unsent.end(), text) == unsent.end())
                unsent.push_back(text);
        }
        for (const std::string& node : unsent)
            find(false, "mail for " + node + " waits in " + domain.path +
                            " but binkd has no node line for it and no defnode: binkd never "
                            "sends it; add a node line for " + node);
    }
    // What follows reads the main address from the image. The outbound checks above do not need
    // it, so they run even when SETUP.WG could not be loaded.
    if (!loaded)
        return;
    std::string addresses;
    for (const BinkdAddress& own : binkd.addresses)
        addresses += (addresses.empty() ? "" : " ") + formatAddress(own.address);
    line("binkd addresses", addresses.empty() ? "none" : addresses);
    const NetAddress main = image.address(0);
    bool found = false;
    // All four numbers must agree, the point included: 2:5/6.1 is not found when binkd has only
    // 2:5/6.
    for (const BinkdAddress& own : binkd.addresses)
        found = found || (own.address.zone == main.zone && own.address.net == main.net &&
                          own.address.node == main.node && own.address.point == main.point);
    if (!found)
        find(false, "SETUP.WG's main address " + formatAddress(main) +
                        " is not among binkd's address lines: the packets fx writes come from an "
                        "address binkd does not present; add it to binkd's address line or "
                        "change SETUP.WG's (fxsetup set --address)");
}

int Doctor::run()
{
    showEnvironment();
    bool loaded = loadConfiguration();
    if (loaded) {
        printOut("\nPaths of the configuration\n");
        // The three flags in each role are folder, writes and blocking, in that order. Only this
        // role gives the last field, because fx numbers messages from the names in the netmail
        // folder.
        const PathRole netmail = {"netmail",         "the netmail folder", "--netmail", true, true,
                                  true, "fx writes no message", true};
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
        // The names file has no option of its own; its place follows from the system folder, so
        // the advice changes --system.
        const PathRole names = {"names file",        "the names file",     "--system",  false, false,
                                false, "every /R*key is refused"};
        checkPath(netmail, image.netmailPath(), "");
        checkPath(system, image.systemPath(), "");
        // An empty semaphore path stands for the system folder. That folder is then checked a
        // second time under this role, which asks for write access where the system role asks only
        // for read access.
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
        // Both files lie in the system folder, so without one there is no path to build; the table
        // already says that the folder is not set.
        if (!image.systemPath().empty()) {
            checkPath(names, joinPath(image.systemPath(), "NAMES.WG"), "");
            checkStateFile();
        }
    }

    checkBinkd(loaded);

    bool blocked = false;
    printOut("\n");
    for (const Finding& f : findings) {
        const char* kind = f.kind == FindingKind::Problem   ? "problem: "
                           : f.kind == FindingKind::Warning ? "warning: "
                                                            : "note: ";
        printOut(kind + f.text + "\n");
        // One problem is enough for the failing verdict and exit status; warnings and notes are
        // printed but leave both alone.
        blocked = blocked || f.kind == FindingKind::Problem;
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
        // An option that was not given is passed over here, one that was given empty by
        // drivelessReason.
        if (!value)
            continue;
        std::string suggestion;
        // The suggestion is already worded into the reason, so the separate text goes unused here;
        // checkPath needs it to build a command.
        if (std::optional<std::string> why = drivelessReason(view, *value, suggestion))
            warnings.push_back({std::string(option.option) + " " + quoted(*value), *why});
    }
    return warnings;
}

// Tells of the folders that the given settings need, or makes them when create is set. The status
// is a failure only when making one fails; unmapped drives and folders left missing give warnings
// or notes, and the loop goes on to the rest.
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
        // The log is the one file here that fx creates, so the folder around it must exist. The
        // request files are only read and ask for no folder. Comparing the member pointers picks
        // out the log entry without comparing texts.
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
        // Has to come before the search in seen, so that a log kept in the system folder does not
        // bring up that folder a second time.
        if (w.parent)
            place.host = hostFolderOf(place.host);
        bool known = false;
        for (const std::string& s : seen)
            known = known || s == place.host;
        if (known)
            continue;
        seen.push_back(place.host);
        HostFileInfo info;
        // An entry that exists is left alone whatever its kind, as is one that cannot be examined;
        // checkPath is where kind and access are judged.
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
    // The folder is resolved first because readDrives resolves the drive folders as well, and the
    // two are compared as text. The result is empty when no mapped drive holds the folder.
    return driveFormOf(readDrives(os).drives, hostRealPath(hostFolder));
}
