// The host's environment names and time zone offset; see host_env.h.
#include "platform/host_env.h"

#include <ctime>
#include <unistd.h>

// Both functions take a fresh snapshot of process-wide C library state and return it by value.
extern char** environ;

std::vector<std::string> hostEnvironmentNames()
{
    std::vector<std::string> names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        // Cuts at the first '=', so "A=b=c" gives "A"; an entry without one is kept whole.
        names.push_back(text.substr(0, text.find('=')));
    }
    return names;
}

long hostUtcOffsetNow()
{
    std::time_t now = std::time(nullptr);
    struct tm local;
    // Failure yields 0, which callers cannot tell from UTC.
    if (::localtime_r(&now, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}
