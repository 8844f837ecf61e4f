// The TZUTC variable: the offset of local time from UTC that fx writes into
// each message's TZUTC control line.
#pragma once

#include <optional>
#include <string>

// The longest TZUTC value fx keeps: a sign and hhmm.
constexpr size_t TZUTC_MAX = 5;

// What fx makes of the TZUTC value `raw`: a leading '+' dropped, the rest cut
// to TZUTC_MAX characters, which must be digits after an optional '-'.
// nullopt for a value fx refuses to run with.
std::optional<std::string> tzutcValue(const std::string& raw);

// The TZUTC value for an offset east of UTC of `seconds`: "0100", "-0530".
std::string tzutcForOffset(long seconds);
