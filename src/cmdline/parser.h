// The command-line parser: command words, switches, message bits and the
// adjustment of the bits per command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "cmdline/line_problems.h"
#include "cmdline/run_options.h"
#include "context/run_context.h"

// The help screens a command line can ask for.
enum class HelpScreen { Usage, Switches, MsgBits, Commands };

// What a command line comes to.
enum class ParseOutcome {
    Accepted,  // the run options are complete
    Rejected,  // the problems say why
    Screen,    // a help or usage screen is to be shown, and the run ends
};

struct ParsedLine {
    ParseOutcome outcome = ParseOutcome::Rejected;
    HelpScreen screen = HelpScreen::Usage;
    // "Command-line: ..." once the command word is known; empty before.
    std::string echo;
    // Why a rejected line was rejected, in the order found.
    LineProblems problems;
    // How many of the problems were found before /NL was read; /NL turns
    // the log off from the next one on. All of them when there is no /NL.
    size_t problemsBeforeNoLog = SIZE_MAX;
    // What was parsed; complete only when accepted.
    RunOptions options;
};

// Parses the words of one command line (`args[0]` is the command word; no
// words at all ask for the usage screen). Starts the command line's MSGID
// serials in `run.counters`. Reports nothing: the run flow tells the echo
// and the problems, and turns the log off at /NL (run/line_report.h).
ParsedLine parseCommandLine(RunContext& run, const std::vector<std::string>& args);
// Applies the text behind /M to `options`; ST_INVALID_DATA about the text
// when it is not valid.
Status parseMsgBits(const std::string& text, MessageOptions& options);
