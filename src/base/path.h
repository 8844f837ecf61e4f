// Paths in the mailer's own form: folders split at their last backslash
// (else their last colon) and joined through one backslash.
#pragma once

#include <string>
#include <string_view>

// True when the path ends in a separator a name can follow directly: '\',
// ':' or '/'.
bool endsWithSeparator(std::string_view path);
// Appends a backslash unless the text is empty or ends in a separator.
void addTrailingSeparator(std::string& path);
// Turns the slashes of `dir` into backslashes, then joins it with `name`
// through one backslash; an empty `dir` gives just `name`.
std::string joinPath(const std::string& dir, const std::string& name);
// Splits at the last backslash, else the last colon; slashes do not split.
// The folder part keeps its separator.
void splitPath(const std::string& path, std::string* dir, std::string* name);
