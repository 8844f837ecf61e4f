// Script files: a series of command lines, or one labelled section of them.
#pragma once

#include <string>

#include "context/run_context.h"

struct ScriptResult {
    // 254 when any line was rejected or the script cannot be started or
    // read to its end; else 0.
    int code = 0;
    // The last parsed line gave /NR.
    bool noRescan = false;
};

// Runs "@file" or "@file@label": opens the log, parses and runs each line,
// and closes the log again. A line that asks for a help or usage screen
// shows it and ends the script.
ScriptResult runScript(RunContext& run, const std::string& argument);
