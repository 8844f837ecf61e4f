// What the companion tools read of the host's environment and clock beyond
// single variables: the names that are set, and the time zone's offset.
#pragma once

#include <string>
#include <vector>

// The names of every variable of the process's environment, in its order.
std::vector<std::string> hostEnvironmentNames();

// The offset of the host's local time from UTC now, in seconds east of UTC,
// as the C library's time zone (TZ, else the system's zone) gives it.
long hostUtcOffsetNow();
