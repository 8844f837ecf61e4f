// The words in which fxsetup refuses a value that does not fit its field of
// SETUP.WG: the library says what is wrong (SpecRefusal), this says it.
#pragma once

#include <string>

#include "config/config_image.h"

// Why the value was refused, naming the value but no option ("\"...\" is 71
// characters long; the field holds at most 70"); the caller puts the option
// in front.
std::string specRefusalText(const SpecRefusal& refusal);
