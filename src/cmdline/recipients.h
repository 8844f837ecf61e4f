// Recipients from /R: an address with an optional name, a key of the names
// file NAMES.WG, or a recipient list file.
#pragma once

#include <string>

#include "address/recipient.h"
#include "base/status.h"
#include "cmdline/line_problems.h"
#include "cmdline/run_options.h"
#include "context/run_context.h"

// Handles the value of one /R switch (`argument` is the whole switch, which
// the problems name); the problems that reject the line (LINE_QUIET for
// "/R@"), none when the recipients were taken.
LineProblems addRecipients(RunContext& run, RunOptions& options, const std::string& value,
                           const std::string& argument);
// Looks a key up in NAMES.WG in the system folder; the recipient when the
// first line with the key has a valid address. A leading '*' of the key is
// skipped. Else the problem for the caller to tell: the names file's
// (LINE_NAMES_UNOPENED, LINE_LIST_UNREAD), a key it does not hold
// (LINE_KEY_MISSING) or holds without a valid address (LINE_KEY_NO_ADDRESS),
// or LINE_QUIET for an empty key.
Result<Recipient> lookupName(RunContext& run, const std::string& key);
// Reads a recipient list "file" or "file@label" into `options`; every word
// of a line is looked at, also after one was refused. The problems that
// reject the line, none when the list was taken.
LineProblems readRecipientList(RunContext& run, RunOptions& options, const std::string& text);
