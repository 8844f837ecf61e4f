// Run-wide values.
#include "run/globals.h"

// Defines the process-wide strings, empty until assigned, and a message counter.
std::string startDir;
std::string envOptions;
std::string tzutc;
uint32_t messagesCreated = 0;
