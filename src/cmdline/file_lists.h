// File specification lists: /F@file and /F@file@label.
#pragma once

#include <string>

#include "cmdline/line_problems.h"
#include "cmdline/run_options.h"
#include "context/run_context.h"

// Appends the specifications of a list (the text behind "/F@") to
// `options`; the problems that reject the line (LINE_QUIET for an empty
// text), none when the list was taken.
LineProblems readFileSpecList(RunContext& run, RunOptions& options, const std::string& text);
