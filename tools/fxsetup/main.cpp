// fxsetup: writes, changes and decodes the mailer configuration file SETUP.WG
// that fx reads, for systems that have no mailer setup program at hand, and
// explains the set-up that fx sees from here (doctor).
// Exit status: 0 success, 1 a failure (file exists, unreadable, too short,
// refused by fx), 2 a usage error (unknown option, a value out of its limits).
#include <cstdio>
#include <optional>
#include <string>

#include "common/tool_support.h"
#include "fxsetup/doctor.h"
#include "fxsetup/help.h"
#include "fxsetup/request.h"
#include "fxsetup/verbs.h"
#include "platform/interrupts.h"
#include "platform/posix_platform.h"
#include "platform/standard_files.h"

namespace {

// The command of a command word (its case already folded).
std::optional<Command> commandOf(const std::string& word)
{
    for (Command command : {Command::INIT, Command::SHOW, Command::SET, Command::DOCTOR})
        if (word == commandName(command))
            return command;
    return std::nullopt;
}

int runCommand(PosixPlatform& os, int argc, char** argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return TOOL_EXIT_USAGE;
    }
    std::string word = commandWord(argv[1]);
    if (word == "--help" || word == "-h" || word == "help") {
        printHelp(stdout);
        return TOOL_EXIT_OK;
    }
    if (word == "--version") {
        printVersion(PROGRAM);
        return TOOL_EXIT_OK;
    }
    std::optional<Command> command = commandOf(word);
    if (!command)
        return toolUsageError(PROGRAM, argv[1], "unknown command");
    Result<Request> request = parseArguments(*command, argc, argv);
    if (!request.ok()) {
        fail(request.status().item());
        return TOOL_EXIT_USAGE;
    }
    if (request->help) {
        printCommandHelp(*command);
        return TOOL_EXIT_OK;
    }
    if (*command == Command::DOCTOR)
        return runDoctor(os);
    if (!request->fileGiven) {
        fail(std::string(commandName(*command)) + ": FILE is missing (see fxsetup " +
             commandName(*command) + " --help)");
        return TOOL_EXIT_USAGE;
    }
    switch (*command) {
    case Command::INIT:
        return runInit(os, *request);
    case Command::SET:
        return runSet(os, *request);
    case Command::SHOW:
        return runShow(*request);
    case Command::DOCTOR:
        break;
    }
    return TOOL_EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!openStandardFiles())
        return 1;
    // As in fx: an interrupt is noted and the file under way is dropped
    // rather than left behind half-written, and a file-size limit comes back
    // from write as EFBIG instead of ending the process.
    catchInterrupts();
    PosixPlatform os;
    int status = runCommand(os, argc, argv);
    // An interrupt after the new file had its name: the work is done, but
    // the run was asked to stop and says so.
    if (int signal = pendingInterrupt(); signal != 0 && status < EXIT_SIGNAL_BASE) {
        toolNote(PROGRAM, "interrupted by signal " + std::to_string(signal) +
                              " after the work was done");
        status = EXIT_SIGNAL_BASE + signal;
    }
    return finishOutput(PROGRAM, status);
}
