// The run options of one command line.
#include "cmdline/run_options.h"

// Keeps the file specifications within a fixed count and answers whether either scan switch is
// set; an empty text succeeds even when the list is full.
Status RunOptions::addFileSpec(const std::string& text)
{
    if (text.empty())
        return Status::success();
    if (fileSpecs.size() >= MAX_FILE_SPECS)
        return Status(ST_LIMIT_REACHED);
    fileSpecs.push_back(text);
    return Status::success();
}

bool RunOptions::scansRequestables() const
{
    return switches.has(Switch::ScanNormal) || switches.has(Switch::ScanSecure);
}
