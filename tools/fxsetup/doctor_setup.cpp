// The doctor's look at SETUP.WG: where fx looks for it from here, why it is
// not there when it is not (the newcomer's usual slips first, each with the
// setting that finds it), and the verdict fx reaches on it.
#include <algorithm>
#include <cerrno>

#include "base/text.h"
#include "common/tool_support.h"
#include "config/config.h"
#include "fxsetup/doctor.h"
#include "platform/posix_platform.h"


// A finding when the variable `where` holds the host path `value` of the
// folder of SETUP.WG (or of the file): fx reads it as a path on the current
// drive, with its letters upper case, and looked for `host`.
bool Doctor::explainHostPathSetting(const std::string& where, const std::string& value,
                                    const std::string& host)
{
    Result<FerroxPath> given = parseFerroxPath(value);
    if (where.empty() || !given.ok())
        return false;
    const std::string setting = where + "=" + shellWord(value);
    // A host path: fx reads it on the current drive, with its letters upper case.
    if (given->drive == 0 && given->rooted && value[0] == '/') {
        std::string folder = withoutTrailingSlash(value);
        bool regular = hostFileInfo(folder).valueOr(HostFileInfo{}).regular;
        if (regular && equalsNoCase(lastComponent(folder), "SETUP.WG"))
            folder = hostFolderOf(folder);
        else if (std::optional<std::string> inFolder = foldedPath(folder, {"SETUP.WG"});
                 !inFolder || !isRegularFile(*inFolder))
            folder.clear();
        if (!folder.empty()) {
            folder = hostRealPath(folder);
            std::optional<std::string> form = driveFormOf(view.drives, folder);
            if (form && form->size() > 3 && form->back() == '\\')
                form->pop_back();
            std::string head = setting + " is a host path, but fx reads it as a path on the "
                               "current drive" +
                               (host.empty() ? std::string(", which is none here")
                                             : " and looks for " + host);
            if (form)
                find(true, head + ": write the folder with its drive letter: export " + where +
                               "=" + shellWord(*form));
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
                                 const std::string& host, const Status& failure)
{
    const std::string init = "fxsetup init " + shellWord(host) + " --netmail ... (see fxsetup "
                             "init --help)";
    if (!failure.is(ENOENT) && !failure.is(ENOTDIR)) {
        find(true, "SETUP.WG at " + host + " cannot be read (" + hostErrorText(failure) +
                       "): fx says \"Unable to retrieve Wharfgate configuration file\"");
        return;
    }
    const std::string setting = where + "=" + shellWord(value);
    bool parsed = !where.empty() && parseFerroxPath(value).ok();
    if (parsed && explainHostPathSetting(where, value, host))
        return;
    if (parsed && equalsNoCase(lastComponent(value), "SETUP.WG")) {
        find(true, setting + " names the file itself, but " + where + " names the folder that "
                       "holds SETUP.WG (fx looks for " + path + "): export " + where + "=" +
                       shellWord(withoutLastComponent(value)));
        return;
    }
    // A drive mapped one folder above or below the one that holds the path.
    if (Result<FerroxPath> wanted = parseFerroxPath(path);
        wanted.ok() && wanted->drive != 0 && wanted->rooted && view.drives.mapped(wanted->drive)) {
        const std::string letter(1, wanted->drive);
        const std::string folder(view.drives.folder(wanted->drive));
        const std::string variable = "FERROX_DRIVE_" + letter;
        std::vector<std::string> nearby;
        if (folder != "/")
            nearby.push_back(hostFolderOf(folder));
        if (Result<std::vector<std::string>> names = listHostDir(folder); names.ok()) {
            for (const std::string& name : *names)
                nearby.push_back(joinHostPath(folder, name));
        }
        // The folder that holds the current one first: fx is run from there.
        std::stable_partition(nearby.begin(), nearby.end(), [&](const std::string& candidate) {
            return view.cwd == candidate || view.cwd.rfind(candidate + "/", 0) == 0;
        });
        for (const std::string& candidate : nearby) {
            std::optional<std::string> found = foldedPath(candidate, wanted->components);
            if (!found || !isRegularFile(*found))
                continue;
            bool deeper = candidate.size() > folder.size();
            find(true, "SETUP.WG is not at " + host + " but at " + *found + ": drive " + letter +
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
    if (std::optional<std::string> named = os.envValue("WHARFGATE")) {
        where = "WHARFGATE";
        value = *named;
    } else if (std::optional<std::string> named = os.envValue("WG")) {
        where = "WG";
        value = *named;
    }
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
    if (!place.placed.ok()) {
        line("SETUP.WG", path + " (" + source + "): no host path");
        line("verdict", "Unable to retrieve Wharfgate configuration file");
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
    // Only the image is read, whatever the file's size.
    Result<HostFilePrefix> read = readHostFilePrefix(place.host, CFG_IMAGE_SIZE);
    if (!read.ok()) {
        line("SETUP.WG", path + " = " + place.host + " (" + source + "): " +
                             hostErrorText(read.status()));
        line("verdict", "Unable to retrieve Wharfgate configuration file");
        explainMissingSetup(path, where, value, source, place.host, read.status());
        return false;
    }
    const std::string& bytes = read->bytes;
    line("SETUP.WG", path + " = " + place.host + " (" + source + "): " +
                         std::to_string(read->size) + " bytes");
    if (bytes.size() < CFG_IMAGE_SIZE) {
        line("verdict", "Unable to retrieve Wharfgate configuration file");
        find(true, "SETUP.WG at " + place.host + " holds " + std::to_string(bytes.size()) +
                       " bytes, fewer than the " + std::to_string(CFG_IMAGE_SIZE) +
                       " fx reads: write a whole one with fxsetup init " +
                       shellWord(place.host) + " --force ...");
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), image.image);
    judgeImage(place.host);
    // The paths as fx holds them once loaded and checked.
    image = loadedImage(image);
    return true;
}

// The verdict fx reaches on the image read from `host`, and what to do when
// it refuses it.
void Doctor::judgeImage(const std::string& host)
{
    Status verdict = imageVerdict(image);
    const std::string& item = verdict.item();
    if (verdict.ok()) {
        line("verdict", "accepted by fx");
        return;
    }
    line("verdict", "refused: Insufficient or missing data in SETUP.WG (" + item + ")");
    // fxsetup set keeps to a file whose check values match its bytes;
    // one that was damaged is sealed as it stands only on request.
    if (!checkValuesMatch(image))
        find(true, "fx refuses SETUP.WG (" + item +
                       "): its CRC values do not match its contents (damaged, or changed by "
                       "other means): see fxsetup show " + shellWord(host) +
                       ", then take it as it stands with fxsetup set " + shellWord(host) +
                       " --reseal");
    else
        find(true, "fx refuses SETUP.WG (" + item + "): see fxsetup show " + shellWord(host) +
                       ", then mend the field with fxsetup set");
}
