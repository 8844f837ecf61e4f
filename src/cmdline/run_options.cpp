// The run options of one command line.
#include "cmdline/run_options.h"

RunOptions runOptions;

void resetRunOptions()
{
    releaseFileSpecs();
    runOptions = RunOptions{};
}

int addFileSpec(const std::string& text)
{
    if (text.empty())
        return 1;
    if (runOptions.fileSpecCount >= MAX_FILE_SPECS)
        return 0;
    runOptions.fileSpecs[runOptions.fileSpecCount++] = text;
    return 1;
}

void releaseFileSpecs()
{
    while (runOptions.fileSpecCount > 0) {
        std::string& entry = runOptions.fileSpecs[--runOptions.fileSpecCount];
        std::string().swap(entry);
    }
}
