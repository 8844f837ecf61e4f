// The requestable-directory search of SEND /ZN and /ZS: requested names are
// looked up in the mailer's request alias file, then in every requestable
// directory, and the file specifications are rebuilt from what is found.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> requestNames;
extern std::vector<std::string> searchNames;

// Takes the name part of every file specification into requestNames and
// releases the specifications.
int saveRequestNames();
// Runs the alias pass and the directory pass; 1 on success, else 0 after
// reporting.
int scanRequestables();
// Releases requestNames and, with `both`, searchNames.
void freeRequestNames(bool both);
// Appends a non-empty name to searchNames.
int addSearchName(const std::string& name);
