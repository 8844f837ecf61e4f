// The doctor's look at the environment: WHARFGATE and WG, TZUTC, the drive
// map and the current folder, and variables that almost have fx's names.
#include <algorithm>
#include <optional>

#include "base/text.h"
#include "base/tzutc.h"
#include "common/tool_support.h"
#include "fxsetup/doctor.h"
#include "platform/host_env.h"
#include "platform/posix_platform.h"

namespace {

// Folds one name into the form in which near misses meet: upper case,
// without '_', '-' and blanks.
std::string nameKey(const std::string& name)
{
    // Both names of a comparison go through this folding: "Ferrox-Binkd" and "FERROX_BINKD" both
    // become "FERROXBINKD" and so count as the same name.
    std::string key;
    for (char c : name) {
        if (c != '_' && c != '-' && c != ' ')
            key += upperChar(c);
    }
    return key;
}

}  // namespace

// Handles TZUTC in three stages: not set, accepted by tzutcValue, and refused by it. Only a
// refused value is a finding that stops fx; the others lead to a note, a lesser finding or
// nothing.
void Doctor::checkTzutc()
{
    long offset = hostUtcOffsetNow();
    std::string systemValue = tzutcForOffset(offset);
    // A plus is added for zones ahead of UTC, since the TZUTC form has none: "0100" is shown as
    // UTC+0100. A negative value brings its own minus, and offset 0 is plain UTC.
    std::string zone = offset == 0 ? std::string("UTC")
                                   : "UTC" + std::string(offset > 0 ? "+" : "") + systemValue;
    std::optional<std::string> set = os.envValue("TZUTC");
    if (!set) {
        // Being unset matters just when the system is off UTC, so with offset 0 the line is shown
        // without a note.
        line("TZUTC", "not set (the system's time zone is " + zone + ")");
        if (offset != 0)
            note("TZUTC is not set, so messages tell no offset from UTC while the system's "
                 "time zone is " + systemValue + ": export TZUTC=" + systemValue);
        return;
    }
    const std::string& value = *set;
    line("TZUTC", value.empty() ? std::string("set, empty") : value);
    if (std::optional<std::string> kept = tzutcValue(value)) {
        // fx runs, and writes what it kept: a control line of other than
        // four digits, or none for an empty value.
        std::string digits = !kept->empty() && (*kept)[0] == '-' ? kept->substr(1) : *kept;
        // Three digits most likely lack the leading zero, which has to go in after the sign: for
        // "-530" the part before the last three characters is "-", giving "-0530". For other
        // lengths there is no such guess, so the system's own value is offered. Four digits pass
        // without remark.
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
    // The cleaned text goes through tzutcValue again, so what the advice offers is a value that fx
    // accepts.
    std::optional<std::string> kept = tzutcValue(meant);
    std::string digits = kept ? (*kept)[0] == '-' ? kept->substr(1) : *kept : std::string();
    // A cleaned value is offered only if it has exactly four digits after an optional minus.
    // Otherwise the export line falls back to the system's zone.
    std::string advice = kept && digits.size() == 4
                             ? "export TZUTC=" + *kept
                             : "export TZUTC=" + systemValue + " (the system's time zone)";
    find(true, "TZUTC=" + shellWord(value) +
                   " is not [-|+]hhmm, so fx refuses to run (\"Incorrect format for TZUTC "
                   "environment variable\"): " + advice);
}

void Doctor::checkVariableNames()
{
    // Every variable the programs read, with the one that reads it, for a
    // name set in another case or spelling than the one read.
    struct Known {
        std::string name;
        const char* reader;
    };
    // A variable that a program starts to read has to be added here, or its misspellings go
    // unnoticed. The drive variables are appended below, one for each of the HP_DRIVE_COUNT
    // letters.
    std::vector<Known> known = {
        {"WHARFGATE", "fx"},           {"WG", "fx"},
        {"TZUTC", "fx"},               {"WGOPT", "fx"},
        {"FERROX_BINKD", "fx"},        {"FERROX_ROUTES", "fx"},
        {"FERROX_NAMES", "fx"},        {"FERROX_LOG", "fx"},
        {"FERROX_LOG_LEVELS", "fx"},   {"FERROX_REQUEST_ALIAS", "fx"},
        {"FERROX_REQUEST_DIRS", "fx"}, {"FERROX_BINKD_ETC", "fxsetup"},
        {"FERROX_FREQ_FILES", "fxfreq"}, {"FERROX_FREQ_BYTES", "fxfreq"},
        {"FERROX_FREQ_ANSWER", "fxfreq"}};
    for (int i = 0; i < HP_DRIVE_COUNT; ++i)
        known.push_back({std::string("FERROX_DRIVE_") + static_cast<char>('A' + i), "fx"});
    for (const std::string& name : hostEnvironmentNames()) {
        const auto exact = [&name](const Known& k) { return k.name == name; };
        // A name that is read exactly as it stands is no near miss, so it is skipped before the
        // loose comparison, in which it would match itself.
        if (std::find_if(known.begin(), known.end(), exact) != known.end())
            continue;
        for (const Known& meant : known) {
            if (nameKey(name) != nameKey(meant.name))
                continue;
            const std::string reads = std::string(meant.reader) + " reads only " + meant.name;
            // When the right name is set too, the stray one can simply go. When it is not, the
            // advice first copies the value over and then unsets the stray name; the other order
            // would lose the value.
            if (os.envValue(meant.name))
                find(false, name + " is set beside " + meant.name + ", and " + reads +
                                ": unset " + name);
            else
                find(false, name + " is set, but " + reads + ", which is not set: export " +
                                meant.name + "=\"$" + name + "\"; unset " + name);
            // One finding for each stray name is enough, so the search stops at the first known
            // name that matches.
            break;
        }
    }
}

void Doctor::showEnvironment()
{
    printOut("Environment\n");
    std::optional<std::string> wharfgate = os.envValue("WHARFGATE");
    line("WHARFGATE", wharfgate ? *wharfgate : "not set");
    std::optional<std::string> wg = os.envValue("WG");
    // WHARFGATE takes precedence over WG, so a WG set beside it is still shown but marked as
    // having no effect.
    line("WG", wg ? *wg + (wharfgate ? " (not used: WHARFGATE is set)" : "") : "not set");
    checkTzutc();
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        char letter = static_cast<char>('A' + i);
        std::string variable = std::string("FERROX_DRIVE_") + letter;
        std::string label = std::string("drive ") + letter + ":";
        const std::optional<std::string>& given = view.values[i];
        // Letters without a variable are covered by the "other drives" line below. C goes on,
        // because it has a default when its variable is not set.
        if (!given && letter != 'C')
            continue;
        if (!given) {
            line(label, "/ (the default: " + variable + " is not set)");
            continue;
        }
        // Empty differs from unset: an empty FERROX_DRIVE_C takes drive C away, while an unset one
        // leaves it at /.
        if (given->empty()) {
            line(label, "not mapped (" + variable + " is empty)");
            continue;
        }
        const std::string folder(view.drives.folder(letter));
        // The value as given is added when the folder in use differs from it, so the user can
        // recognise the setting behind the path.
        line(label, folder + " (" + variable + (folder != *given ? "=" + *given : "") + ")");
        Result<HostFileInfo> info = hostFileInfo(folder);
        // A missing folder is a successful lookup with exists false, and is reported. If the
        // lookup itself fails, nothing is claimed about the folder.
        if (info.ok() && !info->directory)
            find(false, "drive " + std::string(1, letter) + ": is mapped to " + folder +
                            (info->exists ? ", which is not a folder" : ", which does not exist") +
                            ": mkdir -p " + shellWord(folder) + ", or export " + variable +
                            "=/the/folder/of/drive/" + letter);
    }
    line("other drives", "not mapped");
    // An empty result means that no mapped drive contains the current folder. This comes after the
    // drive lines, which show the mappings the user would have to change.
    std::string start = os.startDirectory();
    line("current folder", view.cwd + (start.empty() ? " (on no drive)" : " = " + start));
    if (start.empty())
        find(false, "no mapped drive holds the current folder " + view.cwd +
                        ": paths and file specifications without a drive letter fail; map a "
                        "drive to a folder above it with FERROX_DRIVE_x");
    checkVariableNames();
}
