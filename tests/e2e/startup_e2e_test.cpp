// End-to-end tests of fx's start-up: the banner, the TZUTC check and what
// its value becomes, WGOPT, the start directory, the usage screen without
// arguments, a lone '@', and the configuration errors that end the run
// before the log is opened.
#include "e2e/e2e_support.h"
#include "support/screens.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compared with everything after the banner, so the empty line and the final newline are part of
// what is checked.
const char* const TZUTC_REFUSED =
    "Incorrect format for TZUTC environment variable\n\n"
    "Usage: SET TZUTC=[-|+]hhmm\n";

// Splits at each newline and drops it. Empty lines are kept as empty strings, while a newline at
// the very end adds no further element: "a\nb\n\n" gives "a", "b" and "".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

// How often `needle` occurs in `text`.
size_t count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    // The search resumes one character after the last hit, not after its end, so overlapping hits
    // count too: "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class StartupTest : public FxTest {
protected:
    // A configuration that logs every level, so that anything logged by
    // mistake shows up in the log file.
    void logEverything()
    {
        ConfigSpec spec = standardConfig();
        spec.logLevels = 0xFFFF;
        writeConfig(spec);
    }

    // The bytes of the only message in the netmail folder.
    std::string onlyMessage()
    {
        std::vector<std::string> names = listDir("WG/NETMAIL");
        // ASSERT_EQ can't be used here because it returns void from the enclosing function. The
        // check therefore records the failure and goes on, and the next line must cope with a
        // wrong number of files.
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, names);
        return names.size() == 1 ? readFile("WG/NETMAIL/" + names[0]) : std::string();
    }
};

}  // namespace

TEST_F(StartupTest, BannerIsProductLineAttributionAndEmptyLine)
{
    RunResult r = runFx({});
    std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    // With a start position of 0, rfind can match only at the beginning, so the result is 0 for a
    // matching prefix and npos otherwise.
    EXPECT_EQ(0u, out[0].rfind("Ferrox 3.00 (OS/2)", 0)) << out[0];
    EXPECT_GT(out[0].size(), std::string("Ferrox 3.00 (OS/2)").size())
        << "an attribution follows on the product line";
    EXPECT_FALSE(out[1].empty()) << "the second line holds an attribution";
    EXPECT_EQ("", out[2]);

    // Every run starts with the same banner, whatever follows.
    std::string banner = r.out.substr(0, r.out.size() - afterBanner(r.out).size());
    // The banner is the part of the first output that afterBanner drops. A refused TZUTC takes
    // another way out than the usage screen, so the two runs compare the banner across different
    // endings.
    RunResult refused = runFx({}, {{"TZUTC", "01:00"}});
    EXPECT_EQ(0u, refused.out.rfind(banner, 0)) << refused.out;
}

TEST_F(StartupTest, MalformedTzutcEndsTheRunWith255)
{
    // One leading plus is dropped before the check, so "++0100" still has a sign too many. "0100x"
    // and "+0100 " fail because the bad character is within the first five that remain, unlike the
    // x in "012345x", which is accepted further down.
    for (const char* value : {"01:00", "0100x", "+01:0", "++0100", "--100", "1 00", "x", "-05.0",
                              "+0100 "}) {
        // With every level enabled, a missing log file means that it was never opened, not that
        // the messages were filtered out.
        logEverything();
        RunResult r = runFx({"POLL", "/R2:270/5"}, {{"TZUTC", value}});
        EXPECT_EQ(255, r.exitCode) << value;
        EXPECT_EQ(TZUTC_REFUSED, afterBanner(r.out)) << value;
        EXPECT_EQ("", r.err) << value;
        EXPECT_FALSE(exists("WG/WG.LOG")) << value << ": the log is not open yet";
        EXPECT_TRUE(listDir("WG/NETMAIL").empty()) << value;
    }
}

TEST_F(StartupTest, TzutcIsCheckedBeforeTheConfigurationIsRead)
{
    // This configuration would end the run with 255 as well, so the exit code alone can't tell
    // which check came first. The text of the refusal does.
    writeConfigBytes("too short");
    RunResult r = runFx({}, {{"TZUTC", "01:00"}});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ(TZUTC_REFUSED, afterBanner(r.out));
}

TEST_F(StartupTest, AcceptedTzutcWithoutArgumentsShowsUsage)
{
    for (const char* value : {"012345x", "+0100", "-0500", "+", ""}) {
        RunResult r = runFx({}, {{"TZUTC", value}});
        EXPECT_EQ(0, r.exitCode) << value;
        EXPECT_EQ(USAGE_SCREEN, afterBanner(r.out)) << value;
    }
}

TEST_F(StartupTest, TzutcValueReachesTheMessageWithoutItsPlus)
{
    struct Case {
        std::optional<std::string> value;  // not set when empty
        std::optional<std::string> line;   // the TZUTC control line's data, none when absent
    };
    const Case cases[] = {
        {"+0100", "0100"},
        {"-0500", "-0500"},
        {"0100", "0100"},
        {"+", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // Only the first five characters are kept and checked.
        {"012345x", "01234"},
        {"+-0100", "-0100"},
        {"-", "-"},
        {"99999", "99999"},
    };
    for (const Case& c : cases) {
        const std::string label = c.value ? "TZUTC=" + *c.value : "TZUTC not set";
        // Message files left from the previous case must go first, since onlyMessage expects
        // exactly one file, named 1.MSG.
        for (const std::string& name : listDir("WG/NETMAIL"))
            ASSERT_EQ(0, std::remove(hostPath("WG/NETMAIL/" + name).c_str()));
        // An unset value leaves the map empty instead of passing an empty string, which keeps the
        // last two kinds of "no value" apart.
        std::map<std::string, std::string> env;
        if (c.value)
            env["TZUTC"] = *c.value;
        RunResult r = runFx({"POLL", "/R2:270/5"}, env);
        ASSERT_EQ(0, r.exitCode) << label << "\n" << r.out;
        std::string msg = onlyMessage();
        if (c.line) {
            // The closing \r pins the end of the value, so "0100" would not match a longer one.
            // The escape \x01 ends before the T only because T is no hex digit; a name starting
            // with A to F would be swallowed by it.
            EXPECT_EQ(1u, count(msg, "\x01TZUTC: " + *c.line + "\r")) << label;
        }
        // Searching without the data also catches a second control line with another value, or one
        // where none is expected.
        EXPECT_EQ(c.line ? 1u : 0u, count(msg, "\x01TZUTC")) << label;
    }
}

TEST_F(StartupTest, WgoptIsReadWhateverItsCase)
{
    // A message within the own zone carries an INTL line only when forced.
    RunResult plain = runFx({"POLL", "/R2:270/5"});
    ASSERT_EQ(0, plain.exitCode) << plain.out;
    EXPECT_EQ(0u, count(onlyMessage(), "\x01INTL"));

    for (const char* value : {"intl", "Intl", "NOISCR INTL"}) {
        // Removes the message of the run before, so that the next one is again the only file and
        // is named 1.MSG.
        ASSERT_EQ(0, std::remove(hostPath("WG/NETMAIL/1.MSG").c_str()));
        RunResult r = runFx({"POLL", "/R2:270/5"}, {{"WGOPT", value}});
        ASSERT_EQ(0, r.exitCode) << value << "\n" << r.out;
        EXPECT_EQ(1u, count(onlyMessage(), "\x01INTL 2:270/5 2:270/17\r")) << value;
    }
}

TEST_F(StartupTest, StartDirectoryIsDriveColonBackslashAndFolder)
{
    // The start directory shows in the full path of a text file named
    // relative to it.
    struct Case {
        const char* cwd;   // host folder below the root
        const char* path;  // the text file's full path as fx shows it
    };
    const Case cases[] = {
        {"", "C:\\NOTE.TXT"},
        {"WG", "C:\\WG\\NOTE.TXT"},
        {"D", "D:\\NOTE.TXT"},
        {"D/SUB", "D:\\SUB\\NOTE.TXT"},
    };
    // Folder D lies below the root but is also mapped as drive D through FERROX_DRIVE_D. A start
    // in D/SUB must therefore show as D:\SUB and not as C:\D\SUB.
    makeDir("D/SUB");
    for (const Case& c : cases) {
        std::string folder = c.cwd;
        writeFile(folder.empty() ? "NOTE.TXT" : folder + "/NOTE.TXT", "hello\r\n");
        RunResult r = runFxIn(c.cwd, {"TEXT", "/R2:270/5", "/FNOTE.TXT"},
                              {{"FERROX_DRIVE_D", hostPath("D")}});
        EXPECT_EQ(0, r.exitCode) << c.cwd;
        // The indent before the path and the newline after it make the match cover the whole line,
        // so a longer path containing this one doesn't pass.
        EXPECT_NE(std::string::npos, afterBanner(r.out).find(std::string("\n    ") + c.path + "\n"))
            << c.cwd << "\n" << r.out;
    }
}

TEST_F(StartupTest, NoArgumentsShowUsageAndLogNothing)
{
    logEverything();
    RunResult r = runFx({});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(USAGE_SCREEN, afterBanner(r.out));
    EXPECT_EQ("", r.err);
    EXPECT_FALSE(exists("WG/WG.LOG"));
    EXPECT_FALSE(exists("WG/WGRESCAN.NOW"));
}

TEST_F(StartupTest, LoneAtSignCannotProcessTheEmptyName)
{
    logEverything();
    RunResult r = runFx({"@", "POLL", "/R2:270/5"});
    // The valid POLL after the '@' must not be carried out, which the empty netmail folder
    // confirms below. The message starts with a colon because the file name before it is empty.
    EXPECT_EQ(254, r.exitCode);
    EXPECT_EQ(": Unable to process file\n    No such file or directory: no host path\n",
              afterBanner(r.out));
    EXPECT_FALSE(exists("WG/WG.LOG"));
    EXPECT_TRUE(listDir("WG/NETMAIL").empty());
}

TEST_F(StartupTest, ConfigurationWithoutNetmailPathIsRejectedBeforeTheLog)
{
    ConfigSpec spec = standardConfig();
    spec.netmail.reset();
    // Set here because logEverything would write the standard configuration, netmail path
    // included.
    spec.logLevels = 0xFFFF;
    writeConfig(spec);
    RunResult r = runFx({"POLL", "/R2:270/5"});
    // A configuration that can be read but lacks the path gives 253, whereas one that can't be
    // read gives 255.
    EXPECT_EQ(253, r.exitCode);
    EXPECT_EQ("Insufficient or missing data in SETUP.WG (netmail path)\n\nProgram aborted\n",
              afterBanner(r.out));
    EXPECT_FALSE(exists("WG/WG.LOG"));
}

TEST_F(StartupTest, UnreadableConfigurationEndsWith255)
{
    struct Case {
        const char* label;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        std::optional<std::string> bytes;
        std::string why;  // the second line, {ROOT} standing for the root folder
    };
    // The first case is one byte short, right at the limit. Its message spells out 14699, so that
    // text has to follow any change of CFG_IMAGE_SIZE. The file it writes stays in place but
    // doesn't disturb the second case, where WHARFGATE points to another folder.
    const Case cases[] = {
        {"file too short", {}, {}, std::string(CFG_IMAGE_SIZE - 1, '\0'),
         "C:\\WG\\SETUP.WG (on this host {ROOT}/WG/SETUP.WG): the file is shorter than the "
         "14699 bytes of a configuration file"},
        {"folder without the file", {{"WHARFGATE", "C:\\NONE"}}, {}, std::nullopt,
         "C:\\NONE\\SETUP.WG (on this host {ROOT}/NONE/SETUP.WG): No such file or directory"},
    };
    for (const Case& c : cases) {
        if (c.bytes)
            writeConfigBytes(*c.bytes);
        RunResult r = runFx({"POLL", "/R2:270/5"}, c.env, c.unset);
        EXPECT_EQ(255, r.exitCode) << c.label;
        std::string why = c.why;
        // The root folder is known only at run time. Each case must contain {ROOT}, six characters
        // long, because replace throws when find returns npos.
        why.replace(why.find("{ROOT}"), 6, root);
        EXPECT_EQ("Unable to retrieve Wharfgate configuration file\n" + why +
                      "; fxsetup doctor explains the set-up\n",
                  afterBanner(r.out))
            << c.label;
        EXPECT_FALSE(exists("WG/WG.LOG")) << c.label;
    }
}

TEST_F(StartupTest, EachRunAppendsItsOwnLogBlock)
{
    fakeTime = "2024-03-05 14:03:27";
    RunResult first = runFx({"POLL", "/R2:270/5", "/NR"});
    ASSERT_EQ(0, first.exitCode) << first.out;
    // /NL comes after the command-line echo, so only the echo is logged.
    RunResult second = runFx({"POLL", "/R2:270/5", "/NL"});
    ASSERT_EQ(0, second.exitCode) << second.out;
    // An earlier date than that of the first two runs shows that blocks follow the order of the
    // runs, not their dates, and that the year 2000 is printed as 00.
    fakeTime = "2000-01-01 00:00:00";
    RunResult third = runFx({"POLL", "/R2:270/6"});
    ASSERT_EQ(0, third.exitCode) << third.out;

    // Comparing the whole file proves that later runs keep the earlier blocks. The log ends its
    // lines with \r\n and opens each block with an empty line, while the console text checked
    // below ends with \n alone.
    EXPECT_EQ("\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n"
              "+ 14:03:27  Command-line: POLL /R2:270/5 /NR\r\n"
              "+ 14:03:27  Created poll message to 2:270/5 (using 2:270/17)\r\n"
              "\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n"
              "+ 14:03:27  Command-line: POLL /R2:270/5 /NL\r\n"
              "\r\n----------  Sat 01 Jan 00, Ferrox 3.00 (OS/2)\r\n"
              "+ 00:00:00  Command-line: POLL /R2:270/6\r\n"
              "+ 00:00:00  Created poll message to 2:270/6 (using 2:270/17)\r\n",
              readFile("WG/WG.LOG"));
    // The console shows the same texts, without level or time.
    EXPECT_NE(std::string::npos,
              afterBanner(second.out).find("Created poll message to 2:270/5 (using 2:270/17)\n"));
}
