// Recipients from /R: an address with an optional name, a key of the names
// file NAMES.WG, or a recipient list file.
#pragma once

#include <optional>
#include <string>

#include "address/recipient.h"
#include "cmdline/run_options.h"
#include "context/run_context.h"

// Handles the value of one /R switch (`argument` is the whole switch for
// messages); 1 on success, 0 after reporting (or silently for "/R@").
int addRecipients(RunContext& run, RunOptions& options, const std::string& value,
                  const std::string& argument);
// Looks a key up in NAMES.WG in the system folder; the recipient when the
// first line with the key has a valid address. A leading '*' of the key is
// skipped. Reports a names file that cannot be read, a key it does not hold
// and a key without a valid address.
std::optional<Recipient> lookupName(RunContext& run, const std::string& key);
// Reads a recipient list "file" or "file@label" into `options`; 1 on
// success, 0 after reporting.
int readRecipientList(RunContext& run, RunOptions& options, const std::string& text);
