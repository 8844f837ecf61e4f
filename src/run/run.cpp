// Start-up and the run flow.
#include "run/run.h"

#include <cstdio>
#include <cstdlib>

#include "cmdline/parser.h"
#include "cmdline/run_options.h"
#include "commands/commands.h"
#include "config/config.h"
#include "log/report.h"
#include "log/semaphores.h"
#include "msg/msg_file.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "run/globals.h"
#include "run/helpers.h"
#include "run/script.h"

namespace {

constexpr size_t ENV_OPTIONS_MAX = 254;
constexpr size_t TZUTC_MAX = 5;
// The start directory is at most 255 characters; a current directory too
// long for that gives none, as its query would not fit.
constexpr size_t START_DIR_MAX = 255;

void printBanner()
{
    std::string banner = std::string(PRODUCT_NAME) +
                         " - netmail for the Wharfgate mailer: attaches, requests, text, polls\n"
                         "Made by the Ferrox team; free to use and share.\n\n";
    os().console(banner.data(), banner.size());
}

}  // namespace

int checkTzutc()
{
    std::string value;
    tzutc.clear();
    if (!os().getEnv("TZUTC", value))
        return 1;
    if (!value.empty() && value[0] == '+')
        value.erase(0, 1);
    tzutc = cutText(value, TZUTC_MAX);
    size_t i = (!tzutc.empty() && tzutc[0] == '-') ? 1 : 0;
    for (; i < tzutc.size(); ++i) {
        if (tzutc[i] < '0' || tzutc[i] > '9') {
            report('!', 2, "Incorrect format for TZUTC environment variable");
            report('!', 1, "Usage: SET TZUTC=[-|+]hhmm");
            return 0;
        }
    }
    return 1;
}

void dispatchCommand()
{
    runOptions.msgNumber = highestMsgNumber();
    switch (runOptions.command) {
    case CMD_SEND:
        cmdSend();
        break;
    case CMD_GET:
        cmdGet();
        break;
    case CMD_TEXT:
        cmdText();
        break;
    case CMD_POLL:
        cmdPoll();
        break;
    default:
        break;
    }
}

void exitProgram(int code)
{
    releaseFileSpecs();
    closeLog();
    os().exitProcess(code);
    std::abort();  // not reached: the platform ends the process
}

void fxMain(int argc, char** argv)
{
    catchInterrupts();
    printBanner();
    startDir = os().startDirectory();
    if (!startDir.empty())
        addTrailingSeparator(startDir);
    if (startDir.size() > START_DIR_MAX)
        startDir.clear();
    std::string options;
    envOptions.clear();
    if (os().getEnv("WGOPT", options)) {
        envOptions = cutText(options, ENV_OPTIONS_MAX);
        upperString(envOptions);
    }
    if (!checkTzutc())
        exitProgram(EXIT_ENV_OR_CONFIG_UNREADABLE);
    resetRunOptions();
    if (!loadConfig()) {
        report('!', 1, "Unable to retrieve Wharfgate configuration file");
        exitProgram(EXIT_ENV_OR_CONFIG_UNREADABLE);
    }
    if (!checkConfig()) {
        report('!', 1, "Program aborted");
        exitProgram(EXIT_CONFIG_REJECTED);
    }

    int result = EXIT_OK;
    if (argc > 1 && argv[1][0] == '@') {
        result = runScript(argv[1]);
    } else {
        if (!openLog())
            exitProgram(EXIT_CONFIG_REJECTED);
        int rc = parseCommandLine(argc, argv);
        if (rc != 0)
            exitProgram(rc);
        if (runOptions.recipientCount != 0)
            dispatchCommand();
    }
    // An interrupted run ends after the message under way was finished or
    // deleted; the messages written are whole, so the mailer is still told.
    if (int signal = pendingInterrupt(); signal != 0) {
        report('!', 1, "Run interrupted by signal %d", signal);
        result = 128 + signal;
    }
    if (messagesCreated != 0)
        touchRescanSemaphores();
    exitProgram(result);
}
