// fxsetup's commands that work on a configuration file (init, set, show),
// and what they share: their wording of a refusal and of an interrupt, the
// warnings about path options, and the list of fields show gives.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "config/config_image.h"
#include "fxsetup/request.h"

class PosixPlatform;

constexpr const char* PROGRAM = "fxsetup";

// The exit status of a run ended by signal N, as fx has it.
constexpr int EXIT_SIGNAL_BASE = 128;

int runInit(PosixPlatform& os, const Request& request);
int runSet(PosixPlatform& os, const Request& request);
int runShow(const Request& request);

// Says "fxsetup: what: why" for a message already worded "what: why".
void fail(const std::string& text);

// Says why the settings were refused, in the words of the option that set the field.
void failSpec(const SpecRefusal& refusal);

// Says that an interrupt stopped the write of `file` before it took the new
// contents, and gives the exit status of the signal.
int interruptedBefore(const std::string& file, const char* left);

// Warns of the path options of `spec` that lead elsewhere once fx runs.
void warnAboutPaths(PosixPlatform& os, const ConfigSpec& spec);

// The fields of an image as show lists them, one to a line.
void printFields(const std::vector<ImageField>& fields);

// "a", "a and b", "a, b and c".
std::string listedText(const std::vector<std::string>& items);
