// fxsetup's command line: the command word, and the options and FILE of one
// command read into a Request with the ConfigSpec they make.
#pragma once

#include <string>

#include "base/status.h"
#include "config/config_image.h"

enum class Command { INIT, SHOW, SET, DOCTOR };

// The command's word: "init", "show", "set", "doctor".
const char* commandName(Command command);

// The parsed command line of one command.
struct Request {
    ConfigSpec spec;
    std::string file;
    bool fileGiven = false;
    bool force = false;
    bool createFolders = false;
    bool reseal = false;
    bool help = false;
    bool anyField = false;
};

// Reads the arguments after the command word. A command line that is wrong
// fails with ST_INVALID_DATA, its item the message that says why
// ("--domain: "3" is not of the form ZONE=NAME").
Result<Request> parseArguments(Command command, int argc, char** argv);

// The option word that sets `field` ("--netmail"); the field's own name for
// a field that no option sets.
std::string optionOfField(const ConfigField& field);
