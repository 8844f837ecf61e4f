// Run-wide values taken at start-up and kept for the whole process.
#pragma once

#include <cstdint>
#include <string>

// The current drive and directory at start, "C:\DIR\", or empty.
extern std::string startDir;
// WGOPT in upper case, at most 254 characters.
extern std::string envOptions;
// TZUTC after its check, without a leading '+', at most 5 characters.
extern std::string tzutc;
// Messages written in the whole run, over every script line.
extern uint32_t messagesCreated;

constexpr const char* PRODUCT_NAME = "Ferrox 3.00 (OS/2)";
