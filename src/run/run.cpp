// Start-up and the run flow.
#include "run/run.h"

#include <cerrno>
#include <new>

#include "base/path.h"
#include "base/product.h"
#include "base/status.h"
#include "base/text.h"
#include "base/tzutc.h"
#include "cmdline/parser.h"
#include "config/config.h"
#include "config/config_image.h"
#include "log/semaphores.h"
#include "platform/interrupts.h"
#include "run/dispatch.h"
#include "run/exit_codes.h"
#include "run/script.h"

namespace {

constexpr size_t ENV_OPTIONS_MAX = 254;
// The start directory is at most 255 characters; a current directory too
// long for that gives none, as its query would not fit.
constexpr size_t START_DIR_MAX = 255;

void printBanner(Platform& os)
{
    std::string banner = std::string(PRODUCT_NAME) +
                         " - netmail for the Wharfgate mailer: attaches, requests, text, polls\n"
                         "Made by the Ferrox team; free to use and share.\n\n";
    os.console(banner.data(), banner.size());
}

// The start directory and WGOPT; TZUTC is checked on its own.
StartValues readStartValues(Platform& os)
{
    StartValues start;
    start.startDir = os.startDirectory();
    addTrailingSeparator(start.startDir);
    if (start.startDir.size() > START_DIR_MAX)
        start.startDir.clear();
    std::string options;
    if (os.getEnv("WGOPT", options)) {
        start.envOptions = cutText(options, ENV_OPTIONS_MAX);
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
    // An interrupted run ends after the message under way was finished or
    // deleted; the messages written are whole, so the mailer is still told.
    if (int signal = pendingInterrupt(); signal != 0) {
        run.out.report('!', 1, "Run interrupted by signal %d", signal);
        result = EXIT_SIGNAL_BASE + signal;
    }
    if (run.counters.messagesCreated != 0)
        touchRescanSemaphores(run.os, run.out, run.config.semaphorePath(), noRescan);
    return result;
}

// `fx --version`, `fx --help` and `fx -h` answer at once, before the
// configuration is read, so that they work where none is set up yet; true
// when `word` was one of them.
bool answeredAtOnce(Platform& os, const std::string& word)
{
    std::string text;
    if (word == "--version") {
        text = std::string(PROGRAM_VERSION_TEXT) + "\n";
    } else if (word == "--help" || word == "-h") {
        showHelpScreen(os, HelpScreen::Usage);
        text = "\nThe manual: man fx\n";
    } else {
        return false;
    }
    os.console(text.data(), text.size());
    return true;
}

// Says on one line why SETUP.WG could not be read: the path tried, where
// that is on this host, and the system's reason. The parts are reported
// apart so that neither a long path nor a long host path cuts the reason off.
void reportConfigFailure(Platform& os, Reporter& out, const StartValues& start,
                         const Status& failure)
{
    const std::string& tried = failure.item();
    if (failure.is(ENAMETOOLONG)) {
        out.report('!', 1, "%s names a folder longer than 199 characters, which fx does not use; "
                   "fxsetup doctor explains the set-up", tried.c_str());
        return;
    }
    // A path without a drive is looked for in the current folder.
    bool hasDrive = tried.size() >= 2 && tried[1] == ':';
    std::string placed = hasDrive || tried.empty() || tried[0] == '\\' ? tried
                                                                        : start.startDir + tried;
    std::string host;
    std::string where;
    if (os.hostPath(placed, host) == 0)
        where = " (on this host " + host + ")";
    else if (hasDrive)
        where = std::string(" (no host path: drive ") + tried[0] +
                ": is not mapped; set FERROX_DRIVE_" + tried[0] + ")";
    else
        where = " (no host path)";
    std::string reason = failure.is(ST_INVALID_DATA)
                             ? "the file is shorter than the 14699 bytes of a configuration file"
                             : os.errorText(failure.code());
    out.report('!', 0, "%s", tried.c_str());
    out.report('!', 0, "%s", where.c_str());
    out.report('!', 1, "%s", (": " + reason + "; fxsetup doctor explains the set-up").c_str());
}

}  // namespace

int checkTzutc(Platform& os, Reporter& out, std::string& tzutc)
{
    std::string value;
    tzutc.clear();
    if (!os.getEnv("TZUTC", value))
        return 1;
    std::optional<std::string> kept = tzutcValue(value);
    if (!kept) {
        out.report('!', 2, "Incorrect format for TZUTC environment variable");
        out.report('!', 1, "Usage: SET TZUTC=[-|+]hhmm");
        return 0;
    }
    tzutc = *kept;
    return 1;
}

namespace {

// The run after the banner, as fxMain describes it.
int runCommandLine(Platform& os, Reporter& out, int argc, char** argv)
{
    StartValues start = readStartValues(os);
    if (!checkTzutc(os, out, start.tzutc))
        return EXIT_ENV_OR_CONFIG_UNREADABLE;
    MailerConfig config;
    if (Status loaded = loadConfig(os, config); !loaded.ok()) {
        out.report('!', 1, "Unable to retrieve Wharfgate configuration file");
        reportConfigFailure(os, out, start, loaded);
        return EXIT_ENV_OR_CONFIG_UNREADABLE;
    }
    if (Status checked = checkConfig(config); !checked.ok()) {
        out.report('!', 2, "Insufficient or missing data in SETUP.WG (%s)", checked.item().c_str());
        out.report('!', 1, "Program aborted");
        return EXIT_CONFIG_REJECTED;
    }

    RunContext run{os, config, out, start, RunCounters{}};
    run.counters.serials.useStateFile(joinPath(config.systemPath(), MSGID_STATE_FILE));
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty() && args[0][0] == '@') {
        ScriptResult script = runScript(run, args[0]);
        return finishRun(run, script.code, script.noRescan);
    }
    out.openLog(config.logPath(), config.logLevels());
    ParsedLine line = parseCommandLine(run, args);
    if (line.outcome == ParseOutcome::Screen) {
        showHelpScreen(os, line.screen);
        return EXIT_OK;
    }
    if (line.outcome == ParseOutcome::Rejected)
        return EXIT_CMDLINE_REJECTED;
    dispatchCommand(run, line.options);
    return finishRun(run, EXIT_OK, line.options.switches.has(Switch::NoRescan));
}

}  // namespace

int fxMain(Platform& os, int argc, char** argv)
{
    catchInterrupts();
    if (argc > 1 && answeredAtOnce(os, argv[1]))
        return EXIT_OK;
    printBanner(os);
    Reporter out(os);
    // Running out of memory ends the run wherever it happens. The stack is
    // unwound first, which frees what the run held and so leaves room for
    // the report; a message under way has no name yet and is dropped with
    // the platform's other pending files when the process ends.
    try {
        return runCommandLine(os, out, argc, argv);
    } catch (const std::bad_alloc&) {
        out.report('!', 1, "Insufficient memory");
        return EXIT_OUT_OF_MEMORY;
    }
}
