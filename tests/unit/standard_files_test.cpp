// The standard descriptors that every program opens first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/standard_files.h"

namespace {

// What a child found, one bit for each fact that must hold.
constexpr int SF_OPENED = 1;      // openStandardFiles succeeded
constexpr int SF_DEV_NULL = 2;    // 0, 1 and 2 are /dev/null in the right modes
constexpr int SF_NEXT_ABOVE = 4;  // the next file opened is above 2
constexpr int SF_KEPT = 8;        // a descriptor that was open stays open

bool isDevNull(int fd, int mode)
{
    struct stat st;
    struct stat null;
    int flags = ::fcntl(fd, F_GETFL);
    return ::fstat(fd, &st) == 0 && ::stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev &&
           S_ISCHR(st.st_mode) && flags >= 0 && (flags & O_ACCMODE) == mode;
}

TEST(StandardFiles, ClosedOnesAreOpenedOnDevNullBeforeAnythingElse)
{
    // Every mix of closed descriptors, each in a child of its own.
    for (int closed = 1; closed < 8; ++closed) {
        SCOPED_TRACE(closed);
        int report[2];
        ASSERT_EQ(0, ::pipe(report));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The report goes out on a descriptor above the standard ones.
            int out = ::fcntl(report[1], F_DUPFD, 10);
            for (int fd = 0; fd <= 2; ++fd) {
                if (closed & (1 << fd))
                    ::close(fd);
            }
            int found = openStandardFiles() ? SF_OPENED : 0;
            bool devNull = true;
            bool kept = true;
            for (int fd = 0; fd <= 2; ++fd) {
                struct stat st;
                if (closed & (1 << fd))
                    devNull = devNull && isDevNull(fd, fd == 0 ? O_RDONLY : O_WRONLY);
                else
                    kept = kept && ::fstat(fd, &st) == 0;
            }
            found |= devNull ? SF_DEV_NULL : 0;
            found |= kept ? SF_KEPT : 0;
            int next = ::open("/dev/null", O_RDONLY);
            found |= next > 2 ? SF_NEXT_ABOVE : 0;
            char byte = static_cast<char>(found);
            ::_exit(::write(out, &byte, 1) == 1 ? 0 : 1);
        }
        ::close(report[1]);
        char byte = 0;
        ASSERT_EQ(1, ::read(report[0], &byte, 1));
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(SF_OPENED | SF_DEV_NULL | SF_NEXT_ABOVE | SF_KEPT, byte);
    }
}

}  // namespace
