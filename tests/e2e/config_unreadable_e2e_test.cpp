// End-to-end tests of what fx says when it cannot read SETUP.WG: the path it
// tried, where that is on this host, the system's reason and where to look
// next, on the line after "Unable to retrieve Wharfgate configuration file".
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

class ConfigUnreadableTest : public FxTest {};

TEST_F(ConfigUnreadableTest, SaysWhereItLookedAndWhy)
{
    struct Case {
        const char* label;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        std::string cwd;  // relative to the root
        std::string why;  // the second line without its ending; {ROOT} is the root folder
    };
    const std::string ending = "; fxsetup doctor explains the set-up\n";
    const Case cases[] = {
        {"no such folder", {{"WHARFGATE", "C:\\NONE"}}, {}, "",
         "C:\\NONE\\SETUP.WG (on this host {ROOT}/NONE/SETUP.WG): No such file or directory"},
        {"a folder in the file's place", {{"WHARFGATE", "C:\\WG\\NETMAIL\\X"}}, {}, "",
         "C:\\WG\\NETMAIL\\X\\SETUP.WG (on this host {ROOT}/WG/NETMAIL/X/SETUP.WG): Is a directory"},
        {"a drive without a mapping", {{"WHARFGATE", "D:\\WG"}}, {}, "",
         "D:\\WG\\SETUP.WG (no host path: drive D: is not mapped; set FERROX_DRIVE_D): No such "
         "file or directory"},
        {"a mapped drive", {{"WG", "E:\\"}, {"FERROX_DRIVE_E", "{ROOT}/WG/NETMAIL"}}, {"WHARFGATE"},
         "", "E:\\SETUP.WG (on this host {ROOT}/WG/NETMAIL/SETUP.WG): No such file or directory"},
        {"the current folder", {}, {"WHARFGATE", "WG"}, "WG/NETMAIL",
         "SETUP.WG (on this host {ROOT}/WG/NETMAIL/SETUP.WG): No such file or directory"},
        {"a folder name too long", {{"WHARFGATE", "C:\\" + std::string(250, 'X')}}, {}, "",
         "WHARFGATE names a folder longer than 199 characters, which fx does not use"},
    };
    makeDir("WG/NETMAIL/X/SETUP.WG");
    auto withRoot = [this](std::string text) {
        for (size_t at; (at = text.find("{ROOT}")) != std::string::npos;)
            text.replace(at, 6, root);
        return text;
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env;
        for (const auto& [name, value] : c.env)
            env[name] = withRoot(value);
        RunResult r = runFxIn(c.cwd, {"POLL", "/R2:270/5"}, env, c.unset);
        EXPECT_EQ(255, r.exitCode) << c.label;
        EXPECT_EQ("Unable to retrieve Wharfgate configuration file\n" + withRoot(c.why) + ending,
                  afterBanner(r.out))
            << c.label;
        EXPECT_EQ("", r.err) << c.label;
        EXPECT_TRUE(listDir("WG/NETMAIL").size() == 1) << c.label << ": no message is written";
    }
}

// A path longer than a console line can hold still ends with its reason.
TEST_F(ConfigUnreadableTest, KeepsTheReasonBehindALongPath)
{
    const std::string folder = std::string(190, 'D');
    RunResult r = runFx({"POLL", "/R2:270/5"}, {{"WHARFGATE", "C:\\" + folder}});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("Unable to retrieve Wharfgate configuration file\nC:\\" + folder +
                  "\\SETUP.WG (on this host " + root + "/" + folder +
                  "/SETUP.WG): No such file or directory; fxsetup doctor explains the set-up\n",
              afterBanner(r.out));
}

}  // namespace
