// The words of a binkd configuration that fx cannot use, as fx and its
// companions tell it.
#pragma once

#include <string>

#include "base/status.h"

// What a failure of readBinkdConfig says: for a line that cannot be used,
// where it stands and why ("FILE: line N: 2x: invalid zone"); for a file
// that cannot be read, where it was named, to which the caller adds the
// host's text of the failure's code.
std::string binkdConfigFailureText(const Status& failure);
