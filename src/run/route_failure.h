// The words of a route file that fx cannot use, as fx and its companions
// tell it.
#pragma once

#include <string>

#include "base/status.h"

// What a failure of readRouteFile says: for a line that cannot be used,
// where it stands and why ("FILE: line N: fast: not a flavour (normal, hold,
// crash, direct or immediate)"); for a file that cannot be read, its path,
// to which the caller adds the host's text of the failure's code.
std::string routeFileFailureText(const Status& failure);
