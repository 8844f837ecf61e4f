// File specification lists: /F@file and /F@file@label.
#pragma once

#include <string>

#include "cmdline/run_options.h"
#include "context/run_context.h"

// Appends the specifications of a list (the text behind "/F@") to `options`;
// 1 on success, 0 after reporting (or silently for an empty text).
int readFileSpecList(RunContext& run, RunOptions& options, const std::string& text);
