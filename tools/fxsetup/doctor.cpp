// fxsetup doctor: the table of what fx sees from here and the findings that
// follow it; see doctor.h.
#include "fxsetup/doctor.h"

#include "base/path.h"
#include "common/tool_support.h"
#include "platform/posix_platform.h"

// Pads the indented label to 24 characters. A label of 22 characters or more is not cut, and its
// text follows without a gap; an empty label lines the text up under the line before.
void Doctor::line(const std::string& label, const std::string& text)
{
    std::string padded = "  " + label;
    while (padded.size() < 24)
        padded += ' ';
    printOut(padded + text + "\n");
}

void Doctor::checkPaths()
{
    printOut("\nPaths of the configuration\n");
    // The values stand in the order of PathRole's members. Only the netmail folder is marked as
    // blocking and as listed.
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
    // The names file has no option of its own: it lies in the system folder, so the advice is to
    // change --system.
    const PathRole names = {"names file",        "the names file",     "--system",  false, false,
                            false, "every /R*key is refused"};
    checkPath(netmail, image.netmailPath(), "");
    checkPath(system, image.systemPath(), "");
    std::string semaphorePath = image.semaphorePath();
    // Without a semaphore path the system folder is checked a second time, now in the semaphore's
    // role, as a folder fx writes to.
    if (semaphorePath.empty())
        checkPath(semaphore, image.systemPath(), " (the system folder)");
    else
        checkPath(semaphore, semaphorePath, "");
    checkPath(log, image.logPath(), "");
    checkPath(requestList, image.requestListPath(), "");
    checkPath(requestAlias, image.requestAliasPath(), "");
    checkPath(secureList, image.secureRequestListPath(), "");
    checkPath(secureAlias, image.secureRequestAliasPath(), "");
    // Without a system folder there is nothing to join NAMES.WG to.
    if (!image.systemPath().empty()) {
        checkPath(names, joinPath(image.systemPath(), "NAMES.WG"), "");
        checkStateFile();
    }
}

// Prints the findings in the order the checks made them. Only a problem turns the verdict; a
// warning or a note merely keeps "No problems found." from being printed.
bool Doctor::report() const
{
    bool blocked = false;
    printOut("\n");
    for (const Finding& f : findings) {
        const char* kind = f.kind == FindingKind::Problem   ? "problem: "
                           : f.kind == FindingKind::Warning ? "warning: "
                                                            : "note: ";
        printOut(kind + f.text + "\n");
        blocked = blocked || f.kind == FindingKind::Problem;
    }
    if (findings.empty())
        printOut("No problems found.\n");
    printOut(blocked ? "fx cannot write a message from here.\n"
                     : "fx can write messages from here.\n");
    return blocked;
}

// Runs the checks in the order of the printed table and reports last, once all findings are
// gathered. When binkd is alone here, `loaded` stays false, so the paths are skipped and
// checkBinkd leaves SETUP.WG's addresses out.
int Doctor::run()
{
    showEnvironment();
    const bool alone = binkdAloneHere();
    bool loaded = false;
    if (alone)
        showNoSetup();
    else
        loaded = loadConfiguration();
    if (loaded)
        checkPaths();
    std::optional<BinkdConfig> binkd = checkBinkd(loaded);
    // checkBinkd gives a configuration only when FERROX_BINKD is set, can be read and names a
    // domain, so the empty fallback below is a formality.
    if (alone && binkd) {
        checkBinkdAlone(*binkd, os.envValue("FERROX_BINKD").value_or(""));
    }
    checkFileRequests();
    // report() is true when fx is blocked, hence the failure code on true.
    return report() ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
}

int runDoctor(PosixPlatform& os)
{
    // The constructor reads the drives, so all checks of a run share one view of them.
    Doctor doctor(os);
    return doctor.run();
}
