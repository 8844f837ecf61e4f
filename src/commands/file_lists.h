// File specification lists: /F@file and /F@file@label.
#pragma once

#include <string>

// Appends the specifications of a list (the text behind "/F@") to the run
// options; 1 on success, 0 after reporting (or silently for an empty text).
int readFileSpecList(const std::string& text);
