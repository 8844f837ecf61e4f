// The frame that SEND and TEXT share: for each recipient, each file
// specification and each file found for it, one message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "outbound/outbound.h"

// The longest full path of a found file; a longer one is refused.
constexpr size_t FOUND_PATH_MAX = 255;
// The longest path a file attach can name: all its subject field holds.
constexpr size_t ATTACH_PATH_MAX = 71;

// The attributes of every search for files to send or copy: ordinary files
// always, hidden and system files only with /NI, directories never.
unsigned fileSearchAttributes(const RunOptions& options);

enum class FoundFileCommand { Send, Text };

// Works out the directory to put in front of the names found for `spec`:
// `attachPath` when given, else the file specification's own folder made full
// with `startDir` (a relative folder below it, a drive without a separator
// at that drive's current directory: `startDir` on the current drive, the
// root on any other). Nothing when the directory would be relative to a
// current directory that no drive holds.
std::optional<std::string> directoryForSpec(const std::string& spec,
                                            const std::string& attachPath,
                                            const std::string& startDir);
// Runs the loops over recipients, the specifications `specs` and the files
// found for each.
void sendFoundFiles(RunContext& run, const RunOptions& options,
                    const std::vector<std::string>& specs, FoundFileCommand command,
                    Outbound& outbound);
