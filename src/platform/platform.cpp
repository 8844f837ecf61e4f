// The platform every unit reaches: the installed one, else the real one.
#include "platform/platform.h"

#include "platform/posix_platform.h"

namespace {

Platform* installedPlatform = nullptr;

}  // namespace

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;
DirSearch::DirSearch(DirSearch&&) noexcept = default;
DirSearch& DirSearch::operator=(DirSearch&&) noexcept = default;

Platform& os()
{
    if (installedPlatform != nullptr)
        return *installedPlatform;
    static PosixPlatform real;
    return real;
}

Platform* setPlatform(Platform* platform)
{
    Platform* previous = installedPlatform;
    installedPlatform = platform;
    return previous;
}
