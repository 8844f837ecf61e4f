// Another program that makes a message's name, in another case, between the
// look that found the name free and the naming of the new file: the new
// file never stands beside it under the same name, and goes to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/posix_platform.h"
#include "support/host_fixtures.h"
#include "support/new_file_methods.h"

namespace {

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string bytesOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(NewFileRace, ANameTakenInAnotherCaseMeanwhileMovesTheFileOn)
{
    for (bool reports : {true, false}) {
        for (NewFileMethod method : NEW_FILE_METHODS) {
            SCOPED_TRACE(std::string(newFileMethodName(method)) +
                         (reports ? ", change reports" : ", no change reports"));
            TempFolder root;
            ScopedEnv driveC{"FERROX_DRIVE_C", root.path.c_str()};
            const std::string nm = root / "NM";
            ASSERT_TRUE(std::filesystem::create_directories(nm));
            PosixPlatform platform;
            if (!reports)
                platform.withoutChangeReports();
            platform.limitNewFileMethod(method);
            int hooks = 0;
            platform.beforeNaming([&] {
                if (hooks++ == 0)
                    std::ofstream(nm + "/1.msg") << "theirs";
            });

            // As the message writer numbers: the next number on EEXIST.
            uint32_t number = 1;
            auto pathOf = [&] { return "C:\\NM\\" + std::to_string(number) + ".MSG"; };
            FileHandle file = NO_FILE;
            int rc;
            while ((rc = platform.createNew(pathOf(), file)) == EEXIST)
                ++number;
            ASSERT_EQ(0, rc);
            size_t written = 0;
            ASSERT_EQ(0, platform.write(file, "ours", 4, written));
            while ((rc = platform.publishNew(file, pathOf())) == EEXIST)
                ++number;
            ASSERT_EQ(0, rc);

            EXPECT_GE(hooks, 1);
            EXPECT_EQ((std::set<std::string>{"1.msg", "2.MSG"}), namesIn(nm));
            EXPECT_EQ("theirs", bytesOf(nm + "/1.msg"));
            EXPECT_EQ("ours", bytesOf(nm + "/2.MSG"));
        }
    }
}

}  // namespace
