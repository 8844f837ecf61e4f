// The standard descriptors; see standard_files.h.
#include "platform/standard_files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool openStandardFiles()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is taken, which is this one; they are
        // opened in order, so each lands where it belongs. Not O_CLOEXEC:
        // they stay the standard descriptors of whatever the program runs.
        int opened;
        do {
            opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        } while (opened < 0 && errno == EINTR);
        if (opened < 0)
            return false;
        if (opened != fd) {
            int moved = ::dup2(opened, fd);
            ::close(opened);
            if (moved != fd)
                return false;
        }
    }
    return true;
}
