// The entry point of fx: the real platform, handed down to the run.
#include "platform/posix_platform.h"
#include "run/run.h"

int main(int argc, char** argv)
{
    PosixPlatform os;
    int code = fxMain(os, argc, argv);
    os.exitProcess(code);
}
