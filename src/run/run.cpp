// Start-up and the run flow.
#include "run/run.h"

#include <cerrno>
#include <new>
#include <optional>

#include "base/path.h"
#include "base/product.h"
#include "base/status.h"
#include "base/text.h"
#include "base/tzutc.h"
#include "cmdline/parser.h"
#include "config/config.h"
#include "config/config_image.h"
#include "context/node_setup.h"
#include "address/address.h"
#include "log/semaphores.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_outbound.h"
#include "platform/interrupts.h"
#include "run/binkd_failure.h"
#include "run/binkd_setup.h"
#include "run/dispatch.h"
#include "run/exit_codes.h"
#include "run/help_screens.h"
#include "run/line_report.h"
#include "run/script.h"

namespace {

constexpr size_t ENV_OPTIONS_MAX = 254;
// The start directory is at most 255 characters; a current directory too
// long for that gives none, as its query would not fit.
constexpr size_t START_DIR_MAX = 255;

void printBanner(Reporter& out)
{
    out.say("%s - netmail for the Wharfgate mailer: attaches, requests, text, polls",
            PRODUCT_NAME);
    out.say("Made by the Ferrox team; free to use and share.");
    out.blankLine();
}

// The start directory and WGOPT; TZUTC is checked on its own.
StartValues readStartValues(Platform& os)
{
    StartValues start;
    start.startDir = os.startDirectory();
    addTrailingSeparator(start.startDir);
    if (start.startDir.size() > START_DIR_MAX)
        start.startDir.clear();
    if (std::optional<std::string> options = os.envValue("WGOPT")) {
        start.envOptions = cutText(*options, ENV_OPTIONS_MAX);
        upperString(start.envOptions);
    }
    return start;
}

// The end of every run that got as far as its command lines: the note of an
// interrupt, then the semaphores when messages were written. A run that
// would end with 0 ends with 1 when a message was not written.
int finishRun(RunContext& run, int result, bool noRescan)
{
    if (result == EXIT_OK && run.counters.messagesFailed != 0)
        result = EXIT_MESSAGE_FAILED;
    // Mail that would have gone to a domain fx cannot write into met a
    // configuration that fx refuses for it.
    if ((result == EXIT_OK || result == EXIT_MESSAGE_FAILED) && run.counters.configRefused)
        result = EXIT_CONFIG_REJECTED;
    // An interrupted run ends after the message under way was finished or
    // deleted; the messages written are whole, so the mailer is still told.
    if (int signal = run.os.interruptSignal(); signal != 0) {
        run.out.runEnds("Run interrupted by signal %d", signal);
        result = EXIT_SIGNAL_BASE + signal;
    }
    if (run.counters.messagesCreated != 0)
        tellMailer(run, noRescan);
    return result;
}

// The binkd configuration FERROX_BINKD names, when it names one: read
// whole, or the run ends here (a set-up that names binkd never falls back to
// stored messages). Nothing after reporting why it cannot be used.
std::optional<BinkdConfig> readBinkdSetup(Platform& os, Reporter& out, const std::string& path)
{
    Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), path);
    if (!read.ok()) {
        const Status& failure = read.status();
        const std::string said = binkdConfigFailureText(failure);
        if (failure.is(ST_INVALID_DATA))
            out.runEnds("binkd configuration (FERROX_BINKD): %s", said.c_str());
        else
            out.runEnds("binkd configuration (FERROX_BINKD): %s: %s", said.c_str(),
                      os.errorText(failure.code()).c_str());
        // Debian's binkd runs as the user ftn and keeps its links' passwords
        // in a file only that user may read.
        if (failure.is(EACCES) || failure.is(EPERM))
            out.runEnds("fx reads binkd's files as the user it runs as: run it as the user binkd "
                        "runs as, with fx's variables (Debian's ftn: sudo -u ftn env "
                        "FERROX_BINKD=%s ... fx ...)",
                        path.c_str());
        out.runEnds("Program aborted");
        return std::nullopt;
    }
    if (read->domains.empty()) {
        out.runEnds("binkd configuration (FERROX_BINKD): %s: no domain line, so no outbound",
                  path.c_str());
        out.runEnds("Program aborted");
        return std::nullopt;
    }
    return std::move(read).value();
}

// What binkd would not do with the set-up as it is, said once at the start
// on the console and in the log.
void warnOfBinkdSetup(Reporter& out, const MailerConfig& config, const BinkdConfig& binkd)
{
    if (binkdHasAddress(binkd, config.address(0)))
        return;
    out.openLog(config.logPath(), config.logLevels());
    out.warn("SETUP.WG's main address %s is not among binkd's address lines (%s): the other "
             "node may not take its mail",
             formatAddress(config.address(0)).c_str(), binkd.files.front().c_str());
    out.closeLog();
}

// The set-up of a node that runs binkd alone, from binkd's configuration
// `binkd` (read from `path`) and the environment: the image that stands in
// for SETUP.WG goes into `config`. Said once, on the console and in the log,
// with what was taken otherwise than given; nothing after reporting why it
// cannot be used.
std::optional<NodeFiles> setUpBinkdAlone(Platform& os, Reporter& out, const BinkdConfig& binkd,
                                         const std::string& path, MailerConfig& config)
{
    Result<BinkdOnlySetup> setup = binkdOnlySetup(os, binkd, path);
    if (!setup.ok()) {
        const Status& failure = setup.status();
        if (failure.step() == NODE_NO_ADDRESS)
            out.runEnds("binkd configuration (FERROX_BINKD): %s: no address line, and no "
                        "SETUP.WG: fx has no address to send from",
                        path.c_str());
        else if (failure.step() == NODE_NOT_AN_IMAGE)
            out.runEnds("binkd configuration (FERROX_BINKD): %s: %s cannot stand in for "
                        "SETUP.WG's addresses and domains",
                        path.c_str(), failure.detail().c_str());
        else
            out.runEnds("%s=%s lies on no drive: unset FERROX_DRIVE_C, so that drive C: is /, "
                        "or name a file on a drive",
                        failure.item().c_str(), failure.detail().c_str());
        out.runEnds("Program aborted");
        return std::nullopt;
    }
    config = setup->image;
    out.openLog(setup->files.logPath, setup->files.logLevels);
    out.done("No SETUP.WG: addresses, domains and the sysop's name from binkd's configuration %s",
             path.c_str());
    for (const std::string& warning : setup->warnings)
        out.warn("%s", warning.c_str());
    out.closeLog();
    return setup->files;
}

// Closes the binkd outbound's files and releases the busy flag it holds; a
// file that could not be written through counts as a message not written.
void finishOutbound(RunContext& run, std::optional<BsoOutbound>& bso)
{
    if (!bso)
        return;
    if (Status closed = bso->finish(); !closed.ok()) {
        run.out.skip("%s", osErrorText(run.os, closed.item(), closed.code()).c_str());
        ++run.counters.messagesFailed;
    }
}

// `fx --version`, `fx --help` and `fx -h` answer at once, before the
// configuration is read, so that they work where none is set up yet; true
// when `word` was one of them.
bool answeredAtOnce(Reporter& out, const std::string& word)
{
    if (word == "--version") {
        out.say("%s", PROGRAM_VERSION_TEXT);
        return true;
    }
    if (word == "--help" || word == "-h") {
        showHelpScreen(out, HelpScreen::Usage);
        out.blankLine();
        out.say("The manual: man fx");
        return true;
    }
    return false;
}

// Says on one line why SETUP.WG could not be read: the path tried, where
// that is on this host, and the system's reason. The parts are reported
// apart so that neither a long path nor a long host path cuts the reason off.
void reportConfigFailure(Platform& os, Reporter& out, const StartValues& start,
                         const Status& failure)
{
    const std::string& tried = failure.item();
    if (failure.is(ENAMETOOLONG)) {
        out.runEnds("%s names a folder longer than 199 characters, which fx does not use; "
                  "fxsetup doctor explains the set-up",
                  tried.c_str());
        return;
    }
    // A path without a drive is looked for in the current folder.
    bool hasDrive = tried.size() >= 2 && tried[1] == ':';
    std::string placed = hasDrive || tried.empty() || tried[0] == '\\' ? tried
                                                                        : start.startDir + tried;
    std::string where;
    if (Result<std::string> host = os.hostPathOf(placed); host.ok())
        where = " (on this host " + *host + ")";
    else if (hasDrive)
        where = std::string(" (no host path: drive ") + tried[0] +
                ": is not mapped; set FERROX_DRIVE_" + tried[0] + ")";
    else
        where = " (no host path)";
    std::string reason = failure.is(ST_INVALID_DATA)
                             ? "the file is shorter than the 14699 bytes of a configuration file"
                             : os.errorText(failure.code());
    out.runEndsPiece("%s", tried.c_str());
    out.runEndsPiece("%s", where.c_str());
    out.runEnds("%s", (": " + reason + "; fxsetup doctor explains the set-up").c_str());
}

}  // namespace

void tellMailer(RunContext& run, bool noRescan)
{
    // binkd looks at its outbound itself: there is no mailer to tell.
    if (run.binkdAlone)
        return;
    if (noRescan) {
        run.out.blankLine();
        run.out.note("Rescan semaphores not updated");
        return;
    }
    if (run.mode.dryRun) {
        run.out.blankLine();
        run.out.note("Rescan semaphores updated (not written)");
        return;
    }
    // A semaphore that cannot be made is not worth a report: the mailer
    // also rescans on its own schedule.
    touchRescanSemaphores(run.os, run.config.semaphorePath()).ignore();
    run.out.blankLine();
    run.out.note("Rescan semaphores updated");
}

Result<std::string> checkTzutc(Platform& os)
{
    std::optional<std::string> value = os.envValue("TZUTC");
    if (!value)
        return std::string();
    std::optional<std::string> kept = tzutcValue(*value);
    if (!kept)
        return Status(ST_INVALID_DATA, "TZUTC");
    return *kept;
}

namespace {

// The run after the banner, as fxMain describes it.
// What a run stands on: the configuration (SETUP.WG's image, or the one that
// stands in for it on a node that runs binkd alone, with that node's files),
// and with FERROX_BINKD binkd's configuration and the route file; or the
// exit code of a run that ends before its command lines.
struct RunSetup {
    int exitCode = EXIT_OK;
    MailerConfig config;
    std::optional<BinkdConfig> binkd;
    std::optional<RouteTable> routes;
    std::optional<NodeFiles> alone;
};

RunSetup readRunSetup(Platform& os, Reporter& out, const StartValues& start)
{
    RunSetup setup;
    MailerConfig& config = setup.config;
    std::optional<BinkdConfig>& binkd = setup.binkd;
    auto ends = [&setup](int code) {
        setup.exitCode = code;
        return std::move(setup);
    };
    Result<MailerConfig> loaded = loadConfig(os);
    if (loaded.ok())
        config = std::move(loaded).value();
    if (!loaded.ok()) {
        if (!runsOnBinkdAlone(os, loaded.status())) {
            out.runEnds("Unable to retrieve Wharfgate configuration file");
            reportConfigFailure(os, out, start, loaded.status());
            return ends(EXIT_ENV_OR_CONFIG_UNREADABLE);
        }
        const std::string binkdPath = os.envValue("FERROX_BINKD").value_or(std::string());
        binkd = readBinkdSetup(os, out, binkdPath);
        if (!binkd)
            return ends(EXIT_CONFIG_REJECTED);
        setup.alone = setUpBinkdAlone(os, out, *binkd, binkdPath, config);
        if (!setup.alone)
            return ends(EXIT_CONFIG_REJECTED);
    } else if (Status checked = checkConfig(config); !checked.ok()) {
        out.runEnds("Insufficient or missing data in SETUP.WG (%s)", checked.item().c_str());
        out.blankLine();
        out.runEnds("Program aborted");
        return ends(EXIT_CONFIG_REJECTED);
    } else if (std::optional<std::string> binkdPath = os.envValue("FERROX_BINKD")) {
        // FERROX_BINKD chooses a binkd node's outbound for every message
        // of the run; without it, messages are stored in the netmail folder.
        binkd = readBinkdSetup(os, out, *binkdPath);
        if (!binkd)
            return ends(EXIT_CONFIG_REJECTED);
    }
    if (!binkd)
        return setup;
    // FERROX_ROUTES names the route file of netmail to nodes binkd does not
    // call itself.
    if (std::optional<std::string> routesPath = os.envValue("FERROX_ROUTES")) {
        setup.routes = readRouteSetup(os, out, *routesPath);
        if (!setup.routes)
            return ends(EXIT_CONFIG_REJECTED);
    }
    if (!checkBinkdDomains(out, config, *binkd))
        return ends(EXIT_CONFIG_REJECTED);
    if (!setup.alone)
        warnOfBinkdSetup(out, config, *binkd);
    return setup;
}

int runCommandLine(Platform& os, Reporter& out, int argc, char** argv, RunMode mode)
{
    StartValues start = readStartValues(os);
    Result<std::string> tzutc = checkTzutc(os);
    if (!tzutc.ok()) {
        out.runEnds("Incorrect format for TZUTC environment variable");
        out.blankLine();
        out.runEnds("Usage: SET TZUTC=[-|+]hhmm");
        return EXIT_ENV_OR_CONFIG_UNREADABLE;
    }
    start.tzutc = std::move(tzutc).value();
    RunSetup setup = readRunSetup(os, out, start);
    if (setup.exitCode != EXIT_OK)
        return setup.exitCode;
    const MailerConfig& config = setup.config;
    std::optional<BsoOutbound> bso;
    if (setup.binkd)
        bso.emplace(os, *setup.binkd, BusyRules{},
                    OutboundRouting{&config, setup.routes ? &*setup.routes : nullptr},
                    mode.dryRun);

    RunContext run{os, config, out, start, RunCounters{}};
    if (bso) {
        run.chosenOutbound = &*bso;
        run.binkdConfig = &*setup.binkd;
    }
    if (setup.alone)
        run.binkdAlone = &*setup.alone;
    run.mode = mode;
    const NodeFiles files = run.files();
    // A dry run keeps its serials apart by the time of day alone: the state
    // file is neither read under its lock nor advanced.
    run.counters.serials.useStateFile(mode.dryRun ? std::string() : files.msgidState);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty() && args[0][0] == '@') {
        ScriptResult script = runScript(run, args[0]);
        // The script closed the log after its last line; what finishing the
        // outbound meets is logged as well.
        out.openLog(files.logPath, files.logLevels);
        finishOutbound(run, bso);
        out.closeLog();
        return finishRun(run, script.code, script.noRescan);
    }
    out.openLog(files.logPath, files.logLevels);
    ParsedLine line = parseCommandLine(run, args);
    reportParsedLine(run, line);
    if (line.outcome == ParseOutcome::Screen) {
        showHelpScreen(out, line.screen);
        return EXIT_OK;
    }
    if (line.outcome == ParseOutcome::Rejected)
        return EXIT_CMDLINE_REJECTED;
    dispatchCommand(run, line.options);
    finishOutbound(run, bso);
    return finishRun(run, EXIT_OK, line.options.switches.has(Switch::NoRescan));
}

}  // namespace

int fxMain(Platform& os, int argc, char** argv)
{
    catchInterrupts();
    Reporter out(os);
    // --dry-run and --json come before the command (or the script).
    RunMode mode;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string word = argv[first];
        if (word == "--dry-run")
            mode.dryRun = true;
        else if (word == "--json")
            mode.json = true;
        else
            break;
    }
    if (mode.json)
        os.recordsApart();
    if (argc > first && answeredAtOnce(out, argv[first]))
        return EXIT_OK;
    printBanner(out);
    if (mode.json && !mode.dryRun) {
        out.skip("--json gives the records of a dry run: fx --dry-run --json COMMAND ...");
        return EXIT_CMDLINE_REJECTED;
    }
    if (mode.dryRun) {
        out.neverLog();
        out.say("Dry run: nothing is written, made or locked; the log's lines are shown here");
    }
    // The words taken go as the program's name would: the command line
    // starts after them.
    const int skipped = first - 1;
    // Running out of memory ends the run wherever it happens. The stack is
    // unwound first, which frees what the run held and so leaves room for
    // the report; a message under way has no name yet and is dropped with
    // the platform's other pending files when the process ends.
    try {
        return runCommandLine(os, out, argc - skipped, argv + skipped, mode);
    } catch (const std::bad_alloc&) {
        out.runEnds("Insufficient memory");
        return EXIT_OUT_OF_MEMORY;
    }
}
