// The end of a process through the platform: new files that never got
// their names go with it, whichever way they were made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix_platform.h"
#include "support/host_fixtures.h"
#include "support/new_file_methods.h"

namespace {

TEST(PlatformExit, DropsPendingNewFiles)
{
    for (NewFileMethod method : NEW_FILE_METHODS) {
        SCOPED_TRACE(newFileMethodName(method));
        TempFolder root;
        ScopedEnv driveC{"FERROX_DRIVE_C", root.path.c_str()};
        ASSERT_TRUE(std::filesystem::create_directories(root / "NM"));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The run gives up on a message half-way, as when memory runs
            // out, and ends through the platform.
            PosixPlatform platform;
            platform.limitNewFileMethod(method);
            FileHandle file = NO_FILE;
            size_t written = 0;
            if (platform.createNew("C:\\NM\\1.MSG", file) != 0 ||
                platform.write(file, "half", 4, written) != 0)
                ::_exit(3);
            platform.exitProcess(7);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(7, WEXITSTATUS(status));
        EXPECT_TRUE(std::filesystem::is_empty(root / "NM"));
    }
}

}  // namespace
