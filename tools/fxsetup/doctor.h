// fxsetup doctor: the environment, the drive map, SETUP.WG and every path of
// the configuration as fx sees them from the current folder, with one line of
// advice per problem. The checks lie in rooms by what they check: the
// environment (doctor_environment.cpp), SETUP.WG itself (doctor_setup.cpp),
// the paths it names (doctor_paths.cpp), the MSGID state file
// (doctor_state_file.cpp), binkd's outbound (doctor_binkd.cpp), the file
// requests fxfreq answers there (doctor_freq.cpp) and, on a node that runs
// binkd alone, where fx takes its values from (doctor_binkd_alone.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "config/config_image.h"
#include "fxsetup/places.h"
#include "outbound/binkd_config.h"
#include "platform/companion_files.h"
#include "platform/posix_platform.h"


// Runs the doctor: TOOL_EXIT_OK only when fx could write a message.
int runDoctor(PosixPlatform& os);

// One finding of the doctor: a problem keeps fx from writing messages, a
// warning costs something else (the log, the names, the rescan), a note
// tells what is worth setting.
enum class FindingKind { Problem, Warning, Note };

struct Finding {
    FindingKind kind;
    std::string text;
};

// Everything the doctor knows about one configured path.
struct PathRole {
    const char* label;    // as shown in the table
    const char* what;     // "the netmail folder"
    const char* option;   // the fxsetup option that changes it
    bool folder;          // fx needs a folder (else a file)
    bool writes;          // fx writes there
    bool blocking;        // without it fx writes no message
    const char* without;  // what the user loses when it is unusable
    bool listed = false;  // fx reads the folder's names (to number its messages)
};

class Doctor {
public:
    explicit Doctor(PosixPlatform& platform) : os(platform), view(readDrives(platform)) {}

    int run();

private:
    // One line of the table: the label in its column, then the text.
    void line(const std::string& label, const std::string& text);
    void find(bool problem, const std::string& text)
    {
        findings.push_back({problem ? FindingKind::Problem : FindingKind::Warning, text});
    }
    void note(const std::string& text) { findings.push_back({FindingKind::Note, text}); }
    // The findings, one a line, and the verdict; true when one is a problem.
    bool report() const;

    // The environment.
    void showEnvironment();
    void checkTzutc();
    void checkVariableNames();

    // SETUP.WG.
    bool loadConfiguration();
    void judgeImage(const std::string& host);
    bool explainHostPathSetting(const std::string& where, const std::string& value,
                                const std::string& host);
    void explainMissingSetup(const std::string& path, const std::string& where,
                             const std::string& value, const std::string& source,
                             const std::string& host, const Status& failure);

    // The paths the configuration names.
    void checkPaths();
    void checkPath(const PathRole& role, const std::string& path, const std::string& note);
    void checkUnplaced(const PathRole& role, const Place& place, const std::string& path,
                       const std::string& shown, bool driveless);
    void checkMissing(const PathRole& role, const std::string& path, const std::string& head,
                      const std::string& host, bool driveless);
    void checkThere(const PathRole& role, const HostFileInfo& info, const std::string& head,
                    const std::string& host, bool driveless);
    // A finding about a path; one without a drive has its advice already,
    // so only what keeps fx from writing is said of it again.
    void findOf(bool driveless, bool problem, const std::string& text)
    {
        if (!driveless || problem)
            find(problem, text);
    }
    std::string setAdvice(const PathRole& role, const std::string& example) const
    {
        return "fxsetup set " + shellWord(setupHost.empty() ? "SETUP.WG" : setupHost) + " " +
               role.option + " " + shellWord(example);
    }

    // The MSGID state file.
    void checkStateFile();
    void checkStateFileMissing(const std::string& label, const std::string& head,
                               const std::string& host, const std::string& loses);
    void checkStateFileContents(const std::string& label, const std::string& head,
                                const std::string& host, const std::string& loses);

    // binkd's outbound; its configuration when fx can use it.
    std::optional<BinkdConfig> checkBinkd(bool loaded);
    void checkDebianBinkd();
    void checkRouteFile();
    std::vector<NetAddress> ownAddressesIn(const BinkdConfig& binkd, const BinkdDomain& domain,
                                           bool loaded) const;
    void checkBinkdDomain(const BinkdConfig& binkd, const BinkdDomain& domain, bool loaded);
    void checkUncalledNodes(const BinkdConfig& binkd, const BinkdDomain& domain,
                            const std::vector<NetAddress>& own);
    void checkLinkPasswords(const BinkdConfig& binkd);
    void checkBinkdAddresses(const BinkdConfig& binkd);

    // A node that runs binkd alone (doctor_binkd_alone.cpp).
    bool binkdAloneHere();
    void showNoSetup();
    void checkBinkdAlone(const BinkdConfig& binkd, const std::string& binkdFile);
    void checkVariableFile(const std::string& variable, const std::string& names,
                           const std::string& without, bool written, const std::string& value);

    // The file requests of a binkd node.
    void checkFileRequests();
    void checkExecCommand(const std::string& command);
    void checkRequestFile(const std::string& label, const std::string& path,
                          const std::string& fallback);

    PosixPlatform& os;
    DriveView view;
    std::vector<Finding> findings;
    std::string setupHost;
    MailerConfig image;
};
