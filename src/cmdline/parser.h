// The command-line parser: command words, switches, message bits and the
// adjustment of the bits per command.
#pragma once

#include <string>
#include <vector>

#include "cmdline/help.h"
#include "cmdline/run_options.h"
#include "context/run_context.h"

// What a command line comes to.
enum class ParseOutcome {
    Accepted,  // the run options are complete
    Rejected,  // an error was reported
    Screen,    // a help or usage screen is to be shown, and the run ends
};

struct ParsedLine {
    ParseOutcome outcome = ParseOutcome::Rejected;
    HelpScreen screen = HelpScreen::Usage;
    // What was parsed; complete only when accepted.
    RunOptions options;
};

// Parses the words of one command line (`args[0]` is the command word; no
// words at all ask for the usage screen). Starts the command line's MSGID
// serials in `run.counters`, and turns the log off at /NL.
ParsedLine parseCommandLine(RunContext& run, const std::vector<std::string>& args);
// Applies the text behind /M to `options`; 1 when it is valid.
int parseMsgBits(const std::string& text, MessageOptions& options);
