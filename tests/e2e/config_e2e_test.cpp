// End-to-end tests of how fx finds, reads and checks SETUP.WG.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/screens.h"

namespace {

// Runs fx against a configuration file that the tests damage, shorten or move, and checks the exit
// code and the console text. Two kinds of failure are kept apart: a file that is found but holds
// bad data ends with code 253 and the name of the failed item, while one that cannot be located or
// read in full ends with 255 and a line with the reason. The fixture class supplies the checks for
// an accepted file and for the second kind of failure, and refusal() builds the text expected for
// the first.
const char* const UNABLE_TO_RETRIEVE = "Unable to retrieve Wharfgate configuration file\n";

// The complete text after the banner for a refused file. It is compared as a whole, so nothing may
// follow the abort message.
std::string refusal(const std::string& item)
{
    return "Insufficient or missing data in SETUP.WG (" + item + ")\n\nProgram aborted\n";
}

// The length is given explicitly because the image holds zero bytes, at which a plain C string
// would end.
std::string bytesOf(const MailerConfig& image)
{
    return std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE);
}

class ConfigE2e : public FxTest {
protected:
    // Returns the image by value, so a caller may damage its own copy. A failed makeImage is
    // recorded but does not stop the test, since fatal assertions need a function that returns
    // void.
    MailerConfig standardImage()
    {
        MailerConfig image;
        std::string error;
        EXPECT_TRUE(makeImage(standardConfig(), image).ok());
        return image;
    }

    // fx run without arguments accepted the configuration: banner and usage.
    void expectAccepted(const RunResult& run, const std::string& what)
    {
        EXPECT_EQ(0, run.exitCode) << what << "\n" << run.out << run.err;
        EXPECT_EQ(USAGE_SCREEN, afterBanner(run.out)) << what;
    }

    // Checks the outcome without a usable file: the fixed message, then one line with a reason
    // whose wording is left open apart from its ending.
    void expectUnableToRetrieve(const RunResult& run, const std::string& what)
    {
        EXPECT_EQ(255, run.exitCode) << what << "\n" << run.out << run.err;
        // The reason's line is checked in detail by the tests of that line.
        std::string shown = afterBanner(run.out);
        // A search backwards from position 0 can match only at the very beginning, so this is a
        // starts-with test.
        EXPECT_EQ(0u, shown.rfind(UNABLE_TO_RETRIEVE, 0)) << what << "\n" << shown;
        const std::string tail = "; fxsetup doctor explains the set-up\n";
        // The size is tested first because the subtraction would wrap around for a text shorter
        // than the ending.
        EXPECT_TRUE(shown.size() > tail.size() &&
                    shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0)
            << what << "\n" << shown;
        // One newline ends the fixed message and one ends the reason, so a third line fails here.
        EXPECT_EQ(2, std::count(shown.begin(), shown.end(), '\n')) << what << "\n" << shown;
    }
};

// Looks at the raw output instead of using afterBanner, so that the layout of the banner is
// covered too: two lines, an empty line, then the usage screen.
TEST_F(ConfigE2e, AcceptedConfigurationShowsTheUsageScreen)
{
    RunResult run = runFx({});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(0u, run.out.rfind("Ferrox 3.00 (OS/2)", 0)) << run.out;
    size_t firstLine = run.out.find('\n');
    // Fatal, because npos + 1 wraps to 0 and the next search would start again from the beginning.
    ASSERT_NE(std::string::npos, firstLine);
    size_t secondLine = run.out.find('\n', firstLine + 1);
    ASSERT_NE(std::string::npos, secondLine);
    // With an empty second line its newline would stand exactly at firstLine + 1, so a greater
    // position means there is text between the two.
    EXPECT_GT(secondLine, firstLine + 1) << "the second banner line holds an attribution";
    EXPECT_EQ(std::string("\n") + USAGE_SCREEN, run.out.substr(secondLine + 1));
    EXPECT_EQ("", run.err);
}

TEST_F(ConfigE2e, RefusesEachDamagedFileWithItsItem)
{
    struct Case {
        const char* what;
        std::function<void(MailerConfig&)> damage;
        bool reseal;  // recompute the CRCs, so that only the damaged check fails
        const char* item;
    };
    // The cases also fix the order of the checks. With both paths empty the netmail path is the
    // one named. A log path emptied at byte 11 without resealing is reported as the log file,
    // although the stored CRC no longer fits, so that check comes before the CRC check. The
    // netmail path without its backslash gives the CRC item even after resealing, so that item
    // does not always mean a wrong checksum.
    const Case cases[] = {
        {"empty netmail path", [](MailerConfig& c) { c.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, ""); },
         true, "netmail path"},
        {"empty netmail and system paths",
         [](MailerConfig& c) {
             c.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, "");
             c.setText(CFG_SYSTEM_PATH, CFG_PATH_FIELD, "");
         },
         true, "netmail path"},
        {"empty system path", [](MailerConfig& c) { c.setText(CFG_SYSTEM_PATH, CFG_PATH_FIELD, ""); },
         true, "system path"},
        {"main address 2:0/17", [](MailerConfig& c) { c.setAddress(0, NetAddress{2, 0, 17, 0}); }, true,
         "network address"},
        {"main address 0:270/17", [](MailerConfig& c) { c.setAddress(0, NetAddress{0, 270, 17, 0}); },
         true, "network address"},
        {"empty log path", [](MailerConfig& c) { c.setText(CFG_LOG_PATH, CFG_PATH_FIELD, ""); }, true,
         "log file"},
        {"fingerprint without its NUL", [](MailerConfig& c) { c.image[4] = 'x'; }, true, "finger print"},
        {"revision 0x0101", [](MailerConfig& c) { c.setU16(CFG_REVISION, 0x0101); }, true,
         "revision level"},
        {"netmail path stored without its backslash",
         [](MailerConfig& c) { c.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, "C:\\WG\\NETMAIL"); }, true,
         "CRC check failed"},
        // One byte changed in each region, CRCs left as they were.
        {"byte 0", [](MailerConfig& c) { c.image[0] = 'W'; }, false, "finger print"},
        {"byte 6", [](MailerConfig& c) { c.image[6] = 0x02; }, false, "revision level"},
        {"byte 8 (stored body CRC)", [](MailerConfig& c) { c.image[8] ^= 0x10; }, false,
         "CRC check failed"},
        {"byte 11 (log path)", [](MailerConfig& c) { c.image[11] = 'D'; }, false, "CRC check failed"},
        {"byte 11 emptied", [](MailerConfig& c) { c.image[11] = 0; }, false, "log file"},
        {"byte 7000", [](MailerConfig& c) { c.image[7000] = 0x42; }, false, "CRC check failed"},
        {"byte 9976 (zone)", [](MailerConfig& c) { c.image[CFG_ADDRESSES] = 0; }, false,
         "network address"},
        {"byte 14694", [](MailerConfig& c) { c.image[14694] = 0xFF; }, false, "CRC check failed"},
        {"byte 14695", [](MailerConfig& c) { c.image[14695] ^= 0x01; }, false, "CRC check failed"},
        {"byte 14698", [](MailerConfig& c) { c.image[14698] ^= 0x80; }, false, "CRC check failed"},
    };
    for (const Case& c : cases) {
        // A fresh image for each case keeps the damage from adding up.
        MailerConfig image = standardImage();
        c.damage(image);
        if (c.reseal)
            sealImage(image);
        writeConfigBytes(bytesOf(image));
        RunResult run = runFx({});
        EXPECT_EQ(253, run.exitCode) << c.what << "\n" << run.out << run.err;
        EXPECT_EQ(refusal(c.item), afterBanner(run.out)) << c.what;
        // The log is not removed between cases, so one opened by an early case makes the later
        // ones fail as well.
        EXPECT_FALSE(exists("WG/WG.LOG")) << c.what << ": the log is not opened";
    }
}

TEST_F(ConfigE2e, RefusesAFileThatIsTooShortOrMissing)
{
    std::string bytes = bytesOf(standardImage());
    // One byte less than the full image of 14699 bytes is already too short.
    writeConfigBytes(bytes.substr(0, CFG_IMAGE_SIZE - 1));
    expectUnableToRetrieve(runFx({}), "14698 bytes");
    writeConfigBytes("");
    expectUnableToRetrieve(runFx({}), "empty file");
    // Fatal, because the empty file left behind would give the same outcome, and the next check
    // would pass without testing a missing file.
    ASSERT_EQ(0, std::remove(hostPath("WG/SETUP.WG").c_str()));
    expectUnableToRetrieve(runFx({}), "no file");
    expectUnableToRetrieve(runFx({}, {{"WHARFGATE", "Q:\\WG"}}), "unmapped drive");
}

TEST_F(ConfigE2e, ReadsOnlyTheFirst14699BytesOfALongerFile)
{
    std::string bytes = bytesOf(standardImage());
    // Adds 5301 bytes of filler after the image, which fx must ignore instead of refusing the file
    // for its size.
    bytes.resize(20000, '\x5A');
    writeConfigBytes(bytes);
    expectAccepted(runFx({}), "20000 bytes");
}

TEST_F(ConfigE2e, FindsTheFileThroughWharfgateInAnyForm)
{
    makeDir("ALT");
    writeFile("ALT/SETUP.WG", bytesOf(standardImage()));
    // With the usual copy gone, acceptance proves that fx found the one in ALT.
    ASSERT_EQ(0, std::remove(hostPath("WG/SETUP.WG").c_str()));
    // Lower case, a trailing separator, forward slashes and a path without a drive must all lead
    // to the same folder.
    const char* const values[] = {"C:\\ALT", "c:\\alt", "C:\\ALT\\", "C:/ALT", "C:/alt/", "\\ALT"};
    for (const char* value : values)
        expectAccepted(runFx({}, {{"WHARFGATE", value}}), value);
    // A drive without a separator names that drive's current directory.
    expectAccepted(runFx({}, {{"WHARFGATE", "d:"}, {"FERROX_DRIVE_D", hostPath("ALT")}}), "d:");
    // The copy in ALT still exists, so this shows that fx does not search on when the named folder
    // has no file.
    expectUnableToRetrieve(runFx({}, {{"WHARFGATE", "C:\\WG"}}), "C:\\WG has no file");
}

TEST_F(ConfigE2e, UsesWgOnlyWhenWharfgateIsNotSet)
{
    makeDir("ALT");
    writeFile("ALT/SETUP.WG", bytesOf(standardImage()));
    ASSERT_EQ(0, std::remove(hostPath("WG/SETUP.WG").c_str()));
    expectAccepted(runFx({}, {{"WG", "C:\\ALT"}}, {"WHARFGATE"}), "WG alone");
    // WG names the folder with the good copy, yet fx does not fall back to it when the folder in
    // WHARFGATE lacks the file.
    expectUnableToRetrieve(runFx({}, {{"WHARFGATE", "C:\\WG"}, {"WG", "C:\\ALT"}}),
                           "WHARFGATE comes first");
    // Set to the empty text counts as set: the path is SETUP.WG in the current directory.
    expectUnableToRetrieve(runFx({}, {{"WHARFGATE", ""}, {"WG", "C:\\ALT"}}), "empty WHARFGATE");
}

TEST_F(ConfigE2e, LooksInTheCurrentDirectoryWhenNeitherVariableIsSet)
{
    // With both variables removed, the result depends on the folder in which fx starts: WG holds
    // the file and the root does not.
    expectAccepted(runFxIn("WG", {}, {}, {"WHARFGATE", "WG"}), "current directory C:\\WG");
    expectUnableToRetrieve(runFx({}, {}, {"WHARFGATE", "WG"}), "current directory C:\\");
}

TEST_F(ConfigE2e, RefusesAWharfgateValueLongerThan199Characters)
{
    // C:\ and a folder name: 199 characters in all are used, 200 are refused.
    std::string name199(196, 'L');
    std::string name200(197, 'M');
    makeDir(name199);
    makeDir(name200);
    // Both folders hold a valid file, so only the length of the value can explain the refusal at
    // 200 characters.
    writeFile(name199 + "/SETUP.WG", bytesOf(standardImage()));
    writeFile(name200 + "/SETUP.WG", bytesOf(standardImage()));
    expectAccepted(runFx({}, {{"WHARFGATE", "C:\\" + name199}}), "199 characters");
    expectUnableToRetrieve(runFx({}, {{"WHARFGATE", "C:\\" + name200}}), "200 characters");
    // The same limit applies to WG when that variable supplies the path.
    expectUnableToRetrieve(runFx({}, {{"WG", "C:\\" + name200}}, {"WHARFGATE"}), "WG of 200");
}

}  // namespace
