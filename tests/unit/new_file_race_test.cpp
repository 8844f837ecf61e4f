// Another program that makes a message's name, in another case, between the
// look that found the name free and the naming of the new file: the new
// file never stands beside it under the same name, and goes to the next.
// And one that frees a name the platform last knew as taken: the name is
// used.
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
            EXPECT_EQ("theirs", readHost(nm + "/1.msg"));
            EXPECT_EQ("ours", readHost(nm + "/2.MSG"));
        }
    }
}

TEST(NewFileRace, ANameAnotherProgramFreedMeanwhileIsNotPassedOver)
{
    // The kept names learn of the other program's 2.MSG as the first message
    // is named; once that program has removed it again, the next message
    // still gets the name, as if the folder had been looked at just then.
    for (NewFileMethod method : NEW_FILE_METHODS) {
        SCOPED_TRACE(newFileMethodName(method));
        TempFolder root;
        ScopedEnv driveC{"FERROX_DRIVE_C", root.path.c_str()};
        const std::string nm = root / "NM";
        ASSERT_TRUE(std::filesystem::create_directories(nm));
        PosixPlatform platform;
        platform.limitNewFileMethod(method);
        uint32_t highest = 1;
        ASSERT_EQ(0, platform.highestMsgNumber("C:\\NM", highest));
        EXPECT_EQ(0u, highest);
        std::ofstream(nm + "/2.MSG") << "theirs";
        auto make = [&](const std::string& path, const std::string& bytes) {
            FileHandle file = NO_FILE;
            int rc = platform.createNew(path, file);
            if (rc != 0)
                return rc;
            size_t written = 0;
            if ((rc = platform.write(file, bytes.data(), bytes.size(), written)) != 0)
                return rc;
            return platform.publishNew(file, path);
        };
        ASSERT_EQ(0, make("C:\\NM\\1.MSG", "one"));
        std::filesystem::remove(nm + "/2.MSG");
        EXPECT_EQ(0, make("C:\\NM\\2.MSG", "two"));
        EXPECT_EQ((std::set<std::string>{"1.MSG", "2.MSG"}), namesIn(nm));
        EXPECT_EQ("two", readHost(nm + "/2.MSG"));
    }
}

}  // namespace
