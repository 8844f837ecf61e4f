// fxsetup doctor on a node that runs binkd alone: it says that fx runs from
// binkd's configuration, which file gives each value, which optional
// variable each command needs, whose outbound it is and whether this user
// may write it; it warns of no names file that no variable names. Its
// verdict is fx's: it exits 0 exactly when fx writes a message.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace doctor_binkd_only_e2e {

namespace fs = std::filesystem;

std::string userName(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

class DoctorBinkdOnlyTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        makeDir("home");
        makeDir("outb");
        makeDir("other");
        writeFile("binkd.conf", "domain fidonet " + hostPath("outb") + " 2\n"
                                "domain othernet " + hostPath("other") + " 21\n"
                                "include " + hostPath("binkd.inc") + "\n"
                                "sysop \"Anna Sysop\"\n"
                                "defnode -\n");
        writeFile("binkd.inc", "address 2:5020/1@fidonet 21:1/1@othernet\n");
    }

    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const
    {
        extra["FERROX_BINKD"] = hostPath("binkd.conf");
        return extra;
    }
    const std::vector<std::string> unset = {"WHARFGATE", "FERROX_DRIVE_C"};
    RunResult doctor(const std::map<std::string, std::string>& e)
    {
        return runTool(FXSETUP_BINARY, {"doctor"}, e, unset, "home");
    }
    RunResult fx(const std::map<std::string, std::string>& e)
    {
        return runFxIn("home", {"POLL", "/R2:5020/2"}, e, unset);
    }
};

TEST_F(DoctorBinkdOnlyTest, ExplainsTheModeAndWhereEachValueComesFrom)
{
    RunResult d = doctor(env());
    EXPECT_EQ(0, d.exitCode) << d.out;
    const std::string& out = d.out;
    const std::vector<std::string> expected = {
             "binkd alone",
             // Each value with the file that gives it.
             "2:5020/1@fidonet", "21:1/1@othernet", hostPath("binkd.inc"),
             "Anna Sysop", hostPath("binkd.conf"),
             // The optional variables, each with the commands that need it.
             "FERROX_NAMES", "/R*", "FERROX_LOG", "FERROX_LOG_LEVELS", "0027",
             "FERROX_REQUEST_ALIAS", "FERROX_REQUEST_DIRS", "/ZN",
             // Whose outbound it is, and that this user may write it.
             userName(::geteuid()), "writable"};
    for (const std::string& said : expected) {
        EXPECT_NE(std::string::npos, out.find(said)) << said << "\n" << out;
    }
    // No names file is missing where no variable names one.
    EXPECT_EQ(std::string::npos, out.find("NAMES.WG")) << out;
    EXPECT_EQ(std::string::npos, out.find("warning: the names file")) << out;
    EXPECT_EQ(std::string::npos, out.find("problem:")) << out;
    EXPECT_EQ(0, fx(env()).exitCode);
}

// A variable that names a file that is not there is found, by its name.
TEST_F(DoctorBinkdOnlyTest, FindsAVariableThatNamesNothing)
{
    for (const char* variable : {"FERROX_NAMES", "FERROX_REQUEST_ALIAS", "FERROX_REQUEST_DIRS"}) {
        RunResult d = doctor(env({{variable, hostPath("missing.txt")}}));
        EXPECT_EQ(0, d.exitCode) << variable << "\n" << d.out;
        EXPECT_NE(std::string::npos, d.out.find("warning: " + std::string(variable)))
            << variable << "\n" << d.out;
    }
    RunResult badLevels = doctor(env({{"FERROX_LOG", hostPath("fx.log")}, {"FERROX_LOG_LEVELS", "xyz"}}));
    EXPECT_NE(std::string::npos, badLevels.out.find("warning: FERROX_LOG_LEVELS")) << badLevels.out;
    RunResult noLogFolder = doctor(env({{"FERROX_LOG", hostPath("nowhere/fx.log")}}));
    EXPECT_NE(std::string::npos, noLogFolder.out.find("warning: FERROX_LOG")) << noLogFolder.out;
}

// An outbound this user may not write: fx cannot write, and the doctor says
// to run it as the user binkd runs as. As root the programs run as nobody,
// whom permission bits stop.
TEST_F(DoctorBinkdOnlyTest, AnOutboundThisUserCannotWriteIsAProblem)
{
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "needs setpriv to run the programs as another user";
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups"};
        ASSERT_EQ(0, ::chmod(root.c_str(), 0755));
    } else {
        ASSERT_EQ(0, ::chmod(hostPath("outb").c_str(), 0555));
    }
    auto run = [&](const std::string& binary, const std::vector<std::string>& args) {
        if (prefix.empty())
            return runTool(binary, args, env(), unset, "home");
        std::vector<std::string> all = prefix;
        all.push_back(binary);
        all.insert(all.end(), args.begin(), args.end());
        return runTool("/usr/bin/setpriv", all, env(), unset, "home");
    };
    RunResult d = run(FXSETUP_BINARY, {"doctor"});
    RunResult f = run(FX_BINARY, {"POLL", "/R2:5020/2"});
    ::chmod(hostPath("outb").c_str(), 0755);
    EXPECT_EQ(1, d.exitCode) << d.out;
    EXPECT_NE(0, f.exitCode) << f.out;
    EXPECT_NE(std::string::npos, d.out.find("problem: ")) << d.out;
    EXPECT_NE(std::string::npos, d.out.find("the user binkd runs as")) << d.out;
    EXPECT_NE(std::string::npos, d.out.find(userName(::geteuid()))) << d.out;  // the owner
}

// With a SETUP.WG that fx finds, the doctor is the doctor of a node with
// SETUP.WG: no binkd-alone mode.
TEST_F(DoctorBinkdOnlyTest, WithSetupWgTheModeIsTheUsualOne)
{
    RunResult d = runTool(FXSETUP_BINARY, {"doctor"}, env());
    EXPECT_EQ(std::string::npos, d.out.find("binkd alone")) << d.out;
}

}  // namespace doctor_binkd_only_e2e
