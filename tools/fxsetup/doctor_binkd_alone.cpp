// The doctor on a node that runs binkd alone: no SETUP.WG where fx looks and
// nothing naming one, FERROX_BINKD set. It says where fx takes each value
// from (which file of binkd's), the optional variables with the commands
// that need each and what they name, and whose outbound it is.
#include <string>
#include <vector>

#include "base/address_text.h"
#include "base/log_levels.h"
#include "common/tool_support.h"
#include "config/config.h"
#include "context/node_setup.h"
#include "fxsetup/doctor.h"
#include "platform/posix_platform.h"

namespace {

// One optional variable: what it names and who needs it.
struct OptionalVariable {
    const char* name;
    const char* names;    // "the names file"
    const char* without;  // what goes without it
    bool written;         // fx writes the file (else it reads it)
};

// The rows are reported in this order. The third text is printed after "not set: " and also closes
// each finding of checkVariableFile after "until then", so a new row needs a clause that reads
// well in both places, such as "fx writes no log".
const OptionalVariable OPTIONAL_VARIABLES[] = {
    {NODE_NAMES_VARIABLE, "the names file", "a recipient by key (/R*KEY) is refused", false},
    {NODE_LOG_VARIABLE, "the log", "fx writes no log", true},
    {NODE_REQUEST_ALIAS_VARIABLE, "the request alias file",
     "SEND /ZN and /ZS look names up in no alias file (they need it or FERROX_REQUEST_DIRS)",
     false},
    {NODE_REQUEST_DIRS_VARIABLE, "the list of requestable directories",
     "SEND /ZN and /ZS search no directory (they need it or FERROX_REQUEST_ALIAS)", false},
};

// Gives a log level mask as four hex digits with its meaning in brackets, so the user can compare
// the number they set with the levels it switches on.
std::string levelsText(uint16_t levels)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Shifts bind tighter than &, so each element takes one group of four bits, highest first:
    // 0x1A2F gives 1, 10, 2 and 15, hence "1A2F". Leading zeros stay, as all four digits are
    // written out.
    std::string text = {HEX[levels >> 12 & 15], HEX[levels >> 8 & 15], HEX[levels >> 4 & 15],
                        HEX[levels & 15]};
    std::string shown;
    // The separator goes in front of each level but the first, so the list has no blank at either
    // end.
    for (char level : enabledLevelsFor(levels))
        shown += std::string(shown.empty() ? "" : " ") + level;
    // One bit of LOG_ALL_LEVELS in the mask is enough to replace the list just built, so this test
    // has to come after the loop.
    if (levels & LOG_ALL_LEVELS)
        shown = "every level";
    return text + " (" + (shown.empty() ? std::string("no level") : shown) + ")";
}

}  // namespace

// True when loading the normal configuration fails and runsOnBinkdAlone accepts that failure as
// the case of a node without SETUP.WG. A configuration that loads settles the answer as false
// without asking further.
bool Doctor::binkdAloneHere()
{
    // The load is a trial: its status is what matters here, and the configuration itself is
    // dropped when the function returns.
    Result<MailerConfig> probe = loadConfig(os);
    return !probe.ok() && runsOnBinkdAlone(os, probe.status());
}

void Doctor::showNoSetup()
{
    printOut("\nConfiguration file\n");
    line("SETUP.WG", "SETUP.WG (the current folder, as neither WHARFGATE nor WG is set): none");
    line("mode", "binkd alone: FERROX_BINKD is set and there is no SETUP.WG, so fx takes "
                 "the addresses, domains and sysop from binkd's configuration");
}

// Builds the same kind of setup from binkd's values that SETUP.WG would give, then reports it
// value by value. If the setup cannot be built, one finding says why and the rest is left out,
// because each later line reads from that setup.
void Doctor::checkBinkdAlone(const BinkdConfig& binkd, const std::string& binkdFile)
{
    printOut("\nA node that runs binkd alone\n");
    Result<BinkdOnlySetup> setup = binkdOnlySetup(os, binkd, binkdFile);
    if (!setup.ok()) {
        const Status& failure = setup.status();
        // The step of the failed status tells the causes apart. The first argument of find is true
        // in these three branches, where fx cannot run at all, and false for the findings further
        // down, which cost a single feature.
        if (failure.step() == NODE_NO_ADDRESS) {
            line("addresses", "none");
            find(true, binkdFile + " has no address line, so fx has no address to send from "
                       "(status 253): add one, as address 2:5020/1@fidonet");
        } else if (failure.step() == NODE_NOT_AN_IMAGE) {
            line("addresses", failure.detail() + ": cannot stand in for SETUP.WG's");
            find(true, binkdFile + ": " + failure.detail() +
                           " cannot stand in for SETUP.WG's addresses and domains, so fx "
                           "refuses to run (status 253)");
        } else {
            // What remains is a variable whose path lies on no drive: item() is the name of the
            // variable and detail() its value, so both can be printed as the assignment the user
            // made.
            line(failure.item(), failure.detail() + ": on no drive");
            find(true, failure.item() + "=" + shellWord(failure.detail()) +
                           " lies on no drive, so fx refuses to run (status 253): unset "
                           "FERROX_DRIVE_C, so that drive C is /, or name a file on a drive");
        }
        return;
    }
    const MailerConfig& image = setup->image;

    std::string addresses;
    // The first address is the main one, so its position in binkd's line matters. Addresses beyond
    // CFG_ADDRESS_COUNT are left out of the list, and one without a domain is shown without a
    // trailing "@".
    for (size_t i = 0; i < binkd.addresses.size() && i < CFG_ADDRESS_COUNT; ++i)
        addresses += (i ? ", " : "") + formatAddress(binkd.addresses[i].address) +
                     (binkd.addresses[i].domain.empty() ? "" : "@" + binkd.addresses[i].domain) +
                     (i == 0 ? " (main)" : "");
    line("addresses", addresses + ": binkd's address line in " + binkd.addressFile);
    std::string domains;
    // Zone 0 marks the end of the filled entries. The index is tested first, so domainZone is not
    // asked for an entry past the table.
    for (size_t i = 0; i < CFG_DOMAIN_COUNT && image.domainZone(i) != 0; ++i)
        domains += (i ? ", " : "") + std::string("zone ") + std::to_string(image.domainZone(i)) +
                   " " + image.domainName(i);
    line("MSGID domains", domains + ": binkd's domains of those addresses");
    line("AKA", "for each destination the address of ours in its domain and zone, else the "
                "main one");
    // binkd's own sysop value decides which text is shown, while the name printed comes from the
    // image, where it stands as user 1; that is why it goes with /N1.
    if (binkd.sysop.empty())
        line("sender's name", "Ferrox for /N1 as without /N: binkd's configuration has no "
                              "sysop line");
    else
        line("sender's name", "\"" + image.userName(1) + "\" for /N1: binkd's sysop line in " +
                                  binkd.sysopFile + "; Ferrox without /N; /N2 to /N10 refused");
    line("semaphores", "none: binkd needs no rescan");
    // The outbound of the first domain stands for the node here. A lookup that fails gives a blank
    // record, and the line about the user is printed just when the folder exists.
    if (!binkd.domains.empty()) {
        const std::string& outbound = binkd.domains.front().path;
        HostFileInfo info = hostFileInfo(outbound).valueOr(HostFileInfo{});
        if (info.exists)
            line("binkd's user", info.owner + " owns the outbound " + outbound +
                                     "; fx runs as " + hostUserName() + " here" +
                                     (hostWriteAccess(outbound).ok()
                                          ? ", which may write it"
                                          : ", which may not write it: run fx as " +
                                                info.owner + " (sudo -u " + info.owner +
                                                " fx ...)"));
    }
    std::string stateHost;
    // hostPath returns 0 on success and fills stateHost, which the else branch prints. The empty
    // test comes first, so no path is converted when the setup names no state file.
    if (setup->files.msgidState.empty() || os.hostPath(setup->files.msgidState, stateHost) != 0)
        line("MSGID state", "none: serials are kept apart by the time of day alone");
    else
        line("MSGID state", setup->files.msgidState + " = " + stateHost +
                                " (in the main address's outbound)");

    for (const OptionalVariable& v : OPTIONAL_VARIABLES) {
        const std::string value = os.envValue(v.name).value_or("");
        // A variable set to nothing counts as not set. checkVariableFile relies on this: an empty
        // value would be joined to the current folder and make the folder itself the file to
        // check.
        if (value.empty())
            line(v.name, std::string("not set: ") + v.without);
        else
            checkVariableFile(v.name, v.names, v.without, v.written, value);
    }
    const bool hasLog = !os.envValue(NODE_LOG_VARIABLE).value_or("").empty();
    // Unlike the log variable, the levels variable counts as set even when it is empty, so
    // has_value is kept apart from the text. Without a log the raw text is shown, as the levels
    // have no effect then.
    const std::optional<std::string> levelsSet = os.envValue(NODE_LOG_LEVELS_VARIABLE);
    const bool hasLevels = levelsSet.has_value();
    const std::string levels = levelsSet.value_or("");
    if (hasLog)
        line(NODE_LOG_LEVELS_VARIABLE,
             levelsText(setup->files.logLevels) + (hasLevels ? "" : ": not set, the default"));
    else
        line(NODE_LOG_LEVELS_VARIABLE,
             hasLevels ? levels + ": not used without FERROX_LOG"
                       : "not set: " + levelsText(NODE_DEFAULT_LOG_LEVELS) +
                             " once FERROX_LOG is set");
    // The warnings gathered while the setup was built are passed on as findings that do not stop
    // fx.
    for (const std::string& warning : setup->warnings)
        find(false, warning);
}

// A variable's host path `value`: what fx finds there, said as fx would
// use it. A file fx cannot use costs what `without` says, no message.
void Doctor::checkVariableFile(const std::string& variable, const std::string& names,
                               const std::string& without, bool written, const std::string& value)
{
    // A relative value is taken from the current folder: "names.txt" in /home/node becomes
    // /home/node/names.txt. The checks below and the messages use this full path.
    const std::string host = value[0] == '/' ? value : view.cwd + "/" + value;
    const std::string shown = value + " = " + os.ferroxPathOfHost(value).value_or("no drive") + ": ";
    HostFileInfo info = hostFileInfo(host).valueOr(HostFileInfo{});
    // The cases run from what exists but is of the wrong kind, through what is missing, to access
    // rights. Each one returns, so a variable gets at most one finding.
    if (info.exists && !info.regular) {
        line(variable, shown + "not a regular file");
        find(false, variable + " names " + host + ", which is not a regular file, as " + names +
                        " must be: until it is, " + without);
        return;
    }
    // A missing file is a finding here if fx reads it. One that fx writes goes on to the next
    // test, since fx creates it itself.
    if (!info.exists && !written) {
        line(variable, shown + "missing");
        find(false, variable + " names " + host + ", which does not exist: create " + names +
                        " there, or unset " + variable + "; until then " + without);
        return;
    }
    if (!info.exists) {
        // With no file yet, the right to create it depends on the folder, so that is what gets
        // tested. For /var/log/fx/fx.log this is /var/log/fx, which the advice tells the user to
        // make if it cannot be written.
        const std::string folder = hostFolderOf(host);
        Status writable = hostWriteAccess(folder);
        line(variable, shown + "not there yet, fx creates it" +
                           (writable.ok() ? std::string(" (folder writable)")
                                          : " (folder: " + hostErrorText(writable) + ")"));
        if (!writable.ok())
            find(false, variable + " names " + host + " in the folder " + folder + ", which " +
                            "fx cannot write in (" + hostErrorText(writable) +
                            "): mkdir -p " + shellWord(folder) + " as the user fx runs as; "
                            "until then " + without);
        return;
    }
    // The test follows the use: a log that can be read but not written is still a finding, and a
    // names file needs no write access.
    Status access = written ? hostWriteAccess(host) : hostReadAccess(host);
    line(variable, shown + (access.ok() ? (written ? "writable" : "readable")
                                        : hostErrorText(access)));
    if (!access.ok())
        find(false, variable + " names " + host + ", which this user may not " +
                        (written ? "write" : "read") + " (" + hostErrorText(access) +
                        "): run fx as a user who may; until then " + without);
}
