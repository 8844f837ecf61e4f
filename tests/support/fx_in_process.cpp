// The in-process runner of fx for the tests.
#include "support/fx_in_process.h"

#include "run/run.h"

int runFxInProcess(Platform& os, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"fx"};
    words.insert(words.end(), args.begin(), args.end());
    // fxMain takes argv as main gets it: writable words and a closing null.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return fxMain(os, static_cast<int>(words.size()), argv.data());
}
