// The command-line parser: command words, switches, message bits and the
// adjustment of the bits per command.
#pragma once

#include <string>

// 0 when the command line is accepted and the run options are complete; 254
// after reporting an error. Shows a help or usage screen and ends the process
// for a missing, unknown or help command word. argv[0] is not looked at.
int parseCommandLine(int argc, char** argv);
// Applies the text behind /M; 1 when it is valid.
int parseMsgBits(const std::string& text);
