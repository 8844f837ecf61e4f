// Small text, path and date helpers shared by every part of the program.
// Case conversion follows the ASCII rule only; paths split at their last
// backslash (else their last colon) and join through one backslash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

char upperChar(char c);
char* upperString(char* text);
std::string& upperString(std::string& text);
char* replaceChar(char* text, char find, char put);
std::string& replaceChar(std::string& text, char find, char put);
// Appends a backslash unless the text is empty or ends in '\', ':' or '/'.
void addTrailingSeparator(std::string& path);
// Turns the slashes of `dir` into backslashes (in `dir` itself), then joins
// it with `name` through one backslash; an empty `dir` gives just `name`.
std::string joinPath(std::string& dir, const std::string& name);
std::string joinPath(const std::string& dir, const std::string& name);
// Splits at the last backslash, else the last colon; slashes do not split.
void splitPath(const std::string& path, std::string* dir, std::string* name);
// Serial day number: 1 January of year 0 is day 1, 1 January 1970 day 719529.
int32_t dayNumber(int year, int month, int day);

// ASCII case-insensitive comparison of two texts.
bool equalsNoCase(const std::string& a, const std::string& b);
// Reads a decimal number the way the C runtime does: leading white space, one
// sign, digits up to the first non-digit; no digits gives 0.
long readDecimal(const char* text);
// Bounded printf into a std::string (the result is never longer than `limit`).
std::string formatText(size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Copies at most `limit` characters of `text`.
std::string cutText(const std::string& text, size_t limit);
