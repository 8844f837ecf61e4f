// The entry point of fx: the real platform, handed down to the run.
#include <new>

#include "platform/posix_platform.h"
#include "platform/standard_files.h"
#include "run/exit_codes.h"
#include "run/run.h"

int main(int argc, char** argv)
{
    // Before anything is opened: a closed console must not become the log.
    if (!openStandardFiles())
        return EXIT_ENV_OR_CONFIG_UNREADABLE;
    PosixPlatform os;
    int code = EXIT_OUT_OF_MEMORY;
    // Memory may run out before the run can report it (the banner).
    try {
        code = fxMain(os, argc, argv);
    } catch (const std::bad_alloc&) {
    }
    // A console that could not be written (a full disk, a reader that went
    // away) is a failure a caller must be able to see.
    os.flushConsole();
    if (code == EXIT_OK && os.consoleError() != 0)
        code = EXIT_CONSOLE_FAILED;
    os.exitProcess(code);
}
