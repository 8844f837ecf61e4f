// The texts of fx's screens that several tests compare whole.
#pragma once

// The usage screen: shown without arguments, for HELP and for an unknown
// command word.
inline constexpr const char* USAGE_SCREEN =
    "USAGE:\n"
    "  fx <command> <switches>\n"
    "\n"
    "List possible commands:\n"
    "  fx commands\n"
    "\n"
    "List possible switches:\n"
    "  fx switches\n";
