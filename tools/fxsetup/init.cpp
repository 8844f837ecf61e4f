// fxsetup init: writes a new configuration file that fx accepts, and says
// how to let fx find it.
#include <cerrno>

#include "base/address_text.h"
#include "common/tool_support.h"
#include "fxsetup/path_options.h"
#include "fxsetup/places.h"
#include "fxsetup/verbs.h"
#include "platform/companion_files.h"
#include "platform/interrupts.h"
#include "platform/posix_platform.h"

namespace {

// A text in single quotes for a shell.
std::string shellQuoted(const std::string& text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The lines a shell needs so that fx, run there, finds the file `file`: the
// folder that holds it in the drive form of this environment's drive map.
void printExports(PosixPlatform& os, const std::string& file)
{
    const std::string folder = hostFolderOf(hostRealPath(file));
    const std::optional<std::string> found = driveFormHere(os, folder);
    const std::string form = found.value_or("W:\\");
    std::string lines = "For fx to find it, export in the shell that runs fx:\n";
    if (!found) {
        lines += "  export FERROX_DRIVE_W=" + shellQuoted(folder) + "\n";
    } else if (form[0] != 'C') {
        std::string mapped = os.envValue(std::string("FERROX_DRIVE_") + form[0]).value_or("");
        lines += "  export FERROX_DRIVE_" + std::string(1, form[0]) + "=" + shellQuoted(mapped) + "\n";
    } else if (std::optional<std::string> mapped = os.envValue("FERROX_DRIVE_C")) {
        lines += "  export FERROX_DRIVE_C=" + shellQuoted(*mapped) + "\n";
    }
    lines += "  export WHARFGATE=" + shellQuoted(form) + "\n";
    printOut(lines);
}

// Every option that init needs and the settings lack, named at once: a
// failure whose item says which.
Status requiredOptions(const ConfigSpec& spec)
{
    std::vector<std::string> missing;
    if (!spec.netmail)
        missing.push_back("--netmail");
    if (!spec.system)
        missing.push_back("--system");
    if (!spec.log)
        missing.push_back("--log");
    if (!spec.addresses && !spec.addedAddresses)
        missing.push_back("--address");
    if (missing.empty())
        return Status();
    return Status(ST_INVALID_DATA, "init: " + listedText(missing) +
                                       (missing.size() == 1 ? " is" : " are") +
                                       " required (fx refuses a configuration without " +
                                       (missing.size() == 1 ? "it" : "them") + ")");
}

// Makes the folder of FILE where it is missing; fails after saying why it
// could not be made.
Status makeFileFolder(const std::string& file)
{
    std::string folder = hostFolderOf(file);
    // A folder whose presence cannot be told is made, or the reason why
    // not is said.
    if (hostFileExists(folder).valueOr(false))
        return Status();
    Status made = makeHostFolders(folder);
    if (!made.ok())
        toolError(PROGRAM, "cannot make the folder " + folder, hostErrorText(made));
    else
        printOut("made the folder " + folder + "\n");
    return made;
}

}  // namespace

int runInit(PosixPlatform& os, const Request& request)
{
    const ConfigSpec& spec = request.spec;
    if (Status required = requiredOptions(spec); !required.ok()) {
        fail(required.item());
        return TOOL_EXIT_USAGE;
    }
    MailerConfig image;
    if (SpecCheck made = makeImage(spec, image); !made.ok()) {
        failSpec(made.refusal());
        return TOOL_EXIT_USAGE;
    }
    Result<bool> exists = hostFileExists(request.file);
    if (!exists.ok()) {
        toolError(PROGRAM, request.file, hostErrorText(exists.status()));
        return TOOL_EXIT_FAILED;
    }
    if (*exists && !request.force) {
        toolError(PROGRAM, request.file, "the file exists; give --force to replace it");
        return TOOL_EXIT_FAILED;
    }
    warnAboutPaths(os, spec);
    if (request.createFolders && !makeFileFolder(request.file).ok())
        return TOOL_EXIT_FAILED;
    std::string bytes(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE);
    if (Status written = writeHostFileAtomic(request.file, bytes); !written.ok()) {
        if (written.is(EINTR) && pendingInterrupt() != 0)
            return interruptedBefore(request.file, *exists ? "the file is left as it was"
                                                           : "the file was not written");
        toolError(PROGRAM, "cannot write " + request.file, hostErrorText(written));
        return TOOL_EXIT_FAILED;
    }
    printOut("wrote " + hostRealPath(request.file) + ", which fx accepts: main address " +
             fullAddressText(image.address(0)) + ", netmail " + image.netmailPath() + ", system " +
             image.systemPath() + ", log " + image.logPath() + "\n");
    int status = missingFolders(os, spec, request.createFolders);
    printExports(os, request.file);
    return status;
}
