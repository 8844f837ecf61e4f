// Telling what a command line came to: the echo of the line, and each
// problem found in it or in the lists it names, once, in the system's words.
#pragma once

#include "base/status.h"
#include "cmdline/parser.h"
#include "context/run_context.h"

// Tells the echo of `line` (when its command word was read), turns the log
// off when it gave /NL, and tells each of its problems in order.
void reportParsedLine(RunContext& run, const ParsedLine& line);
// Tells one problem of a command line or of a list (cmdline/line_problems.h);
// nothing for LINE_QUIET.
void tellLineProblem(RunContext& run, const Status& problem);
