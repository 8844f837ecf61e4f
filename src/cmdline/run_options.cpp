// The run options of one command line.
#include "cmdline/run_options.h"

// Refuses file specifications beyond the limit, though empty text succeeds even when full, and
// tells whether either scan switch is set.
bool RunOptions::addFileSpec(const std::string& text)
{
    if (text.empty())
        return true;
    if (fileSpecs.size() >= MAX_FILE_SPECS)
        return false;
    fileSpecs.push_back(text);
    return true;
}

bool RunOptions::scansRequestables() const
{
    return switches.has(Switch::ScanNormal) || switches.has(Switch::ScanSecure);
}
