// End-to-end tests of what fxsetup doctor finds in the set-ups newcomers get
// wrong: TZUTC, the MSGID state file, misnamed variables, SETUP.WG named by a
// host path or by its own name, a drive mapped one folder away, and folders
// that the user may not search or write. Wherever fx can be run alongside,
// the doctor's verdict is checked against fx's: it exits 0 exactly when fx
// writes a message in the same folder and environment. The advice that names
// a setting is followed, and then both must succeed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace doctor_findings_test {

// An absolute path, because canDropPrivileges tests it with access() and asUser hands it to
// runTool as the program to start.
const char* const SETPRIV = "/usr/bin/setpriv";
// Options that go before the real command. Besides the user and group ids, the supplementary
// groups are cleared, since a group kept from root could grant access that the permission bits in
// these tests are meant to deny.
const std::vector<std::string> AS_NOBODY = {"--reuid=65534", "--regid=65534", "--clear-groups"};

// The lines of `text` that begin with one of the finding kinds, in order.
std::vector<std::string> findingLines(const std::string& text)
{
    // Lines come back in output order, so callers may compare the whole list or rely on the first
    // or last finding.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Text without a final newline still yields its last line: end becomes the size, start
        // then passes it and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        for (const char* kind : {"problem: ", "warning: ", "note: "}) {
            // rfind with position 0 can match only at the very start, so an indented line or one
            // that mentions "problem: " further on is not a finding. No kind is a prefix of
            // another, so a line is added at most once.
            if (line.rfind(kind, 0) == 0)
                lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// The one line of `text` that begins with `prefix`; empty when none does.
std::string lineStarting(const std::string& text, const std::string& prefix)
{
    // Searching for the newline together with the prefix finds a match only at the start of a
    // line. If several lines match, the last one wins. The first line has no newline before it, so
    // the branch below tests it separately.
    size_t at = text.rfind("\n" + prefix);
    if (at == std::string::npos)
        return text.rfind(prefix, 0) == 0 ? text.substr(0, text.find('\n')) : std::string();
    size_t end = text.find('\n', at + 1);
    // Skips the newline that was matched. In "a\nfx ok\n" with prefix "fx ", at is 1 and end is 7,
    // so five characters from index 2 give "fx ok".
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Fixture that runs fxsetup doctor and fx against one folder and environment and holds the
// doctor's verdict to what fx really does. Tests arrange a set-up, call doctorAgreesWithFx, then
// check the exit code, table lines and findings of the result it returns. For tests about
// permissions, canDropPrivileges must succeed before anything is run as the unprivileged user.
class DoctorFindingsTest : public FxTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the names file is written into the set-up it
        // prepares. Many tests compare the full list of findings, so the starting point must give
        // the doctor nothing to report.
        FxTest::SetUp();
        writeFile("WG/NAMES.WG", "BOSS,Nico Boss,2:280/100\r\n");
    }

    // Runs the doctor and fx, as root or as the unprivileged user, and
    // checks that they agree on whether a message can be written.
    RunResult doctorAgreesWithFx(const std::map<std::string, std::string>& env = {},
                                 const std::vector<std::string>& unset = {}, bool nobody = false)
    {
        // The doctor runs before fx because fx changes the folder it examines: for example, fx
        // writes a damaged MSGID state file anew, and the doctor would then no longer find the
        // damage.
        RunResult d = asUser(nobody, FXSETUP_BINARY, {"doctor"}, env, unset);
        RunResult fx = asUser(nobody, FX_BINARY, {"POLL", "/R2:270/5"}, env, unset);
        // Success is judged by fx's report of the message, not by its exit code, so the comparison
        // rests on the message itself.
        bool written = fx.out.find("Created poll message to 2:270/5") != std::string::npos;
        // This checks agreement only: it also holds when both programs fail. Callers that need a
        // certain outcome check the exit code as well.
        EXPECT_EQ(written, d.exitCode == 0)
            << "doctor exit " << d.exitCode << "\n" << d.out << "\nfx exit " << fx.exitCode
            << ":\n" << fx.out;
        // The verdict sentence must match the exit code too. It is found as the last line that
        // starts with "fx " in the first column.
        EXPECT_EQ(d.exitCode == 0 ? "fx can write messages from here."
                                  : "fx cannot write a message from here.",
                  lineStarting(d.out, "fx "));
        return d;
    }

    // Runs a program directly or, for nobody, through setpriv with the same arguments and
    // environment, so the two ways differ only in the user's rights.
    RunResult asUser(bool nobody, const std::string& binary, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env,
                     const std::vector<std::string>& unset)
    {
        if (!nobody)
            return runTool(binary, args, env, unset);
        // setpriv takes its own options first, then the program, then that program's arguments:
        // --reuid=65534 --regid=65534 --clear-groups, the fxsetup path, doctor.
        std::vector<std::string> all = AS_NOBODY;
        all.push_back(binary);
        all.insert(all.end(), args.begin(), args.end());
        return runTool(SETPRIV, all, env, unset);
    }

    // True when the test may run programs as another user; else the caller skips.
    bool canDropPrivileges()
    {
        // Only root may switch to another user id, and setpriv need not be installed on the host.
        // Nothing has been changed yet when this returns false.
        if (::geteuid() != 0 || ::access(SETPRIV, X_OK) != 0)
            return false;
        // The unprivileged user reaches the set-up; fx writes its log there.
        EXPECT_EQ(0, ::chmod(root.c_str(), 0755));
        // The unprivileged user does not own these folders and gets the bits for others. Write and
        // search permission on WG let it create the log and the MSGID state file there.
        EXPECT_EQ(0, ::chmod(hostPath("WG").c_str(), 0777));
        // Messages are created in this folder. Tests that need it closed take the permission away
        // after this call.
        EXPECT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0777));
        return true;
    }
};

// Runs good, bad and odd TZUTC values through both programs. A value fx refuses is a problem with
// exit code 1. A value fx accepts but writes with the wrong number of digits is only a warning,
// with exit code 0.
TEST_F(DoctorFindingsTest, ATzutcIsCheckedByTheRuleFxRunsBy)
{
    struct Case {
        const char* value;
        int exitCode;
        const char* finding;  // empty when the doctor finds nothing
    };
    // The rows that offer 0000 as the system's time zone hold only where the tests run in UTC. In
    // the six-digit row the message line shows just five characters, so 010000 appears as 01000.
    const Case cases[] = {
        {"+01:00", 1,
         "problem: TZUTC=+01:00 is not [-|+]hhmm, so fx refuses to run (\"Incorrect format for "
         "TZUTC environment variable\"): export TZUTC=0100"},
        {"-05 30", 1,
         "problem: TZUTC='-05 30' is not [-|+]hhmm, so fx refuses to run (\"Incorrect format "
         "for TZUTC environment variable\"): export TZUTC=-0530"},
        {"CET", 1,
         "problem: TZUTC=CET is not [-|+]hhmm, so fx refuses to run (\"Incorrect format for "
         "TZUTC environment variable\"): export TZUTC=0000 (the system's time zone)"},
        {"+0100", 0, ""},
        {"-0530", 0, ""},
        // fx runs with these, and its TZUTC lines lack digits or have too many.
        {"-530", 0,
         "warning: TZUTC=-530 does not have the four digits of hhmm, and fx writes it as it is "
         "(TZUTC: -530): export TZUTC=-0530"},
        {"010000", 0,
         "warning: TZUTC=010000 does not have the four digits of hhmm, and fx writes it as it is "
         "(TZUTC: 01000): export TZUTC=0000 (the system's time zone)"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RunResult d = doctorAgreesWithFx({{"TZUTC", c.value}});
        EXPECT_EQ(c.exitCode, d.exitCode) << d.out;
        // The label is padded to a 24-character column. A variable that is set but empty is shown
        // in words, since a blank value would look like a missing one.
        EXPECT_EQ("  TZUTC                 " + std::string(*c.value ? c.value : "set, empty"),
                  lineStarting(d.out, "  TZUTC"));
        std::vector<std::string> expected;
        // An empty finding leaves the expected list empty, so the comparison below then demands
        // that the doctor report nothing at all.
        if (*c.finding)
            expected.push_back(c.finding);
        EXPECT_EQ(expected, findingLines(d.out)) << d.out;
        // Only the refused values go on to the second half, where fx is shown to refuse them and
        // the doctor's advice is tried out.
        if (c.exitCode != 0) {
            RunResult fx = runFx({"POLL", "/R2:270/5"}, {{"TZUTC", c.value}});
            EXPECT_EQ(255, fx.exitCode) << fx.out;
            // The value the doctor offers is one fx runs with.
            std::string advice = c.finding;
            // "export TZUTC=" has 13 characters and a signed offset has five, as in -0530. An
            // unsigned one at the end of the text gives just 0100, while "0000 (the system's"
            // gives "0000 " with a space that is removed next.
            std::string offered = advice.substr(advice.find("export TZUTC=") + 13, 5);
            if (offered.back() == ' ')
                offered.pop_back();
            // Follows the advice with both programs. Agreement alone would also hold if both still
            // refused, so the next line requires fx to exit with 0.
            doctorAgreesWithFx({{"TZUTC", offered}});
            EXPECT_EQ(0, runFx({"POLL", "/R2:270/5"}, {{"TZUTC", offered}}).exitCode) << offered;
        }
    }
}

// With TZUTC unset or empty, messages carry no offset. The doctor notes this only when the
// system's zone is not UTC, and the verdict stays good either way.
TEST_F(DoctorFindingsTest, AnUnsetTzutcOutsideUtcGetsANoteWithTheValue)
{
    struct Case {
        const char* tz;  // POSIX zones without summer time, so the offset never moves
        const char* shown;
        const char* note;  // empty when none is due
    };
    // POSIX zone strings count hours west of UTC, so the sign is the reverse of the offset: XST-1
    // lies one hour east and gives 0100, and YST+5:30 lies west and gives -0530.
    const Case cases[] = {
        {"UTC", "not set (the system's time zone is UTC)", ""},
        {"XST-1", "not set (the system's time zone is UTC+0100)",
         "note: TZUTC is not set, so messages tell no offset from UTC while the system's time "
         "zone is 0100: export TZUTC=0100"},
        {"YST+5:30", "not set (the system's time zone is UTC-0530)",
         "note: TZUTC is not set, so messages tell no offset from UTC while the system's time "
         "zone is -0530: export TZUTC=-0530"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        RunResult d = doctorAgreesWithFx({{"TZ", c.tz}});
        // An empty TZUTC has to lead to the same advice as an unset one, and only the opening
        // words of the note differ.
        RunResult empty = doctorAgreesWithFx({{"TZ", c.tz}, {"TZUTC", ""}});
        std::string emptyNote = c.note;
        // Swaps the opening "note: TZUTC is not set" for "note: TZUTC is empty" and keeps the
        // rest. The guard matters for UTC: replacing in an empty string would insert the new words
        // and expect a note where none is due.
        if (!emptyNote.empty())
            emptyNote.replace(0, std::strlen("note: TZUTC is not set"), "note: TZUTC is empty");
        EXPECT_EQ(emptyNote.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{emptyNote},
                  findingLines(empty.out))
            << empty.out;
        // A note does not count against the set-up, so the exit code stays 0 in the rows that have
        // one.
        EXPECT_EQ(0, d.exitCode) << d.out;
        EXPECT_EQ("  TZUTC                 " + std::string(c.shown),
                  lineStarting(d.out, "  TZUTC"));
        std::vector<std::string> expected;
        if (*c.note)
            expected.push_back(c.note);
        EXPECT_EQ(expected, findingLines(d.out)) << d.out;
    }
}

// Covers names that differ from a real variable by letter case or by a left-out underscore. The
// advice depends on whether the right name is also set: if it is, the stray one is just unset; if
// not, its value is first carried over.
TEST_F(DoctorFindingsTest, NamesVariablesThatAlmostHaveTheirNames)
{
    struct Case {
        std::map<std::string, std::string> env;
        // The correctly spelled variables to take out of the environment, so that the misspelled
        // one stands alone and the "which is not set" wording applies.
        std::vector<std::string> unset;
        std::string finding;
    };
    const Case cases[] = {
        {{{"FERROX_DRIVEC", root}}, {"FERROX_DRIVE_C"},
         "warning: FERROX_DRIVEC is set, but fx reads only FERROX_DRIVE_C, which is not set: "
         "export FERROX_DRIVE_C=\"$FERROX_DRIVEC\"; unset FERROX_DRIVEC"},
        {{{"ferrox_drive_c", root}}, {}, "warning: ferrox_drive_c is set beside FERROX_DRIVE_C, "
                                         "and fx reads only FERROX_DRIVE_C: unset ferrox_drive_c"},
        {{{"FERROX_DRIVE_d", root}}, {},
         "warning: FERROX_DRIVE_d is set, but fx reads only FERROX_DRIVE_D, which is not set: "
         "export FERROX_DRIVE_D=\"$FERROX_DRIVE_d\"; unset FERROX_DRIVE_d"},
        {{{"tzutc", "0100"}}, {},
         "warning: tzutc is set, but fx reads only TZUTC, which is not set: export "
         "TZUTC=\"$tzutc\"; unset tzutc"},
        {{{"FERROX_FREQFILES", "5"}}, {"FERROX_FREQ_FILES"},
         "warning: FERROX_FREQFILES is set, but fxfreq reads only FERROX_FREQ_FILES, which is "
         "not set: export FERROX_FREQ_FILES=\"$FERROX_FREQFILES\"; unset FERROX_FREQFILES"},
        {{{"ferrox_routes", "/etc/ferrox/routes"}}, {"FERROX_ROUTES"},
         "warning: ferrox_routes is set, but fx reads only FERROX_ROUTES, which is not set: "
         "export FERROX_ROUTES=\"$ferrox_routes\"; unset ferrox_routes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finding);
        RunResult d = doctorAgreesWithFx(c.env, c.unset);
        std::vector<std::string> found = findingLines(d.out);
        // Stops here when there is no finding, because found[0] on an empty vector is undefined.
        ASSERT_FALSE(found.empty()) << d.out;
        // Only the first finding is compared. A misnamed variable can lead to further findings, as
        // when drive C: loses its mapping, and the name has to be reported ahead of them.
        EXPECT_EQ(c.finding, found[0]) << d.out;
    }
}

// Each row places SETUP.WG one step from where fx looks, by a wrong WHARFGATE or a wrong drive
// mapping. The row's advice is then applied, and both programs must succeed with it.
TEST_F(DoctorFindingsTest, FindsSetupWgOneStepAwayAndItsAdviceWorks)
{
    // The folder above the root, used to map drive C: one level too shallow. With root /t/r it is
    // /t, and fx then looks for /t/WG/SETUP.WG.
    const std::string parent = root.substr(0, root.rfind('/'));
    // fx reads the variable with its letters upper case.
    std::string upperRoot = root;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold for bytes outside ASCII.
    for (char& ch : upperRoot)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string finding;
        std::string variable;  // the setting the advice changes
        // The value to put in the variable; it has to match what the finding tells the user to
        // export.
        std::string advised;
    };
    // A host path in WHARFGATE is taken as a path on the current drive, so the root appears twice,
    // the second time in upper case. With root /t/r, the setting /t/r/WG makes fx look for
    // /t/r/T/R/WG/SETUP.WG.
    const Case cases[] = {
        {"WHARFGATE as a host path", {{"WHARFGATE", root + "/WG"}},
         "problem: WHARFGATE=" + root + "/WG is a host path, but fx reads it as a path on the "
         "current drive and looks for " + root + upperRoot + "/WG/SETUP.WG: write the folder with "
         "its drive letter: export WHARFGATE='C:\\WG'",
         "WHARFGATE", "C:\\WG"},
        {"WHARFGATE as the host path of the file", {{"WHARFGATE", root + "/WG/SETUP.WG"}},
         "problem: WHARFGATE=" + root + "/WG/SETUP.WG is a host path, but fx reads it as a path "
         "on the current drive and looks for " + root + upperRoot +
         "/WG/SETUP.WG/SETUP.WG: write the folder with its drive letter: export "
         "WHARFGATE='C:\\WG'",
         "WHARFGATE", "C:\\WG"},
        {"WHARFGATE naming the file", {{"WHARFGATE", "C:\\WG\\SETUP.WG"}},
         "problem: WHARFGATE='C:\\WG\\SETUP.WG' names the file itself, but WHARFGATE names the "
         "folder that holds SETUP.WG (fx looks for C:\\WG\\SETUP.WG\\SETUP.WG): export "
         "WHARFGATE='C:\\WG'",
         "WHARFGATE", "C:\\WG"},
        {"drive one folder too deep", {{"FERROX_DRIVE_C", root + "/WG"}},
         "problem: SETUP.WG is not at " + root + "/WG/WG/SETUP.WG but at " + root +
             "/WG/SETUP.WG: drive C: is mapped one folder too deep (" + root +
             "/WG): export FERROX_DRIVE_C=" + root,
         "FERROX_DRIVE_C", root},
        {"drive one folder too shallow", {{"FERROX_DRIVE_C", parent}},
         "problem: SETUP.WG is not at " + parent + "/WG/SETUP.WG but at " + root +
             "/WG/SETUP.WG: drive C: is mapped one folder too shallow (" + parent +
             "): export FERROX_DRIVE_C=" + root,
         "FERROX_DRIVE_C", root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult d = doctorAgreesWithFx(c.env);
        EXPECT_EQ(1, d.exitCode) << d.out;
        std::vector<std::string> found = findingLines(d.out);
        ASSERT_FALSE(found.empty()) << d.out;
        // The finding about SETUP.WG is expected last, so other findings may come before it.
        EXPECT_EQ(c.finding, found.back()) << d.out;
        // Starts from the row's own environment and overwrites one variable, so that success
        // afterwards is due to the advised setting alone.
        std::map<std::string, std::string> followed = c.env;
        followed[c.variable] = c.advised;
        RunResult after = doctorAgreesWithFx(followed);
        EXPECT_EQ(0, after.exitCode) << after.out;
    }
}

// With SETUP.WG gone, WHARFGATE already names the folder where the file belongs. Advice to export
// the same value again would change nothing, so the doctor must ask the user to check the folder
// instead.
TEST_F(DoctorFindingsTest, AdviceForAMissingSetupWgNeverRepeatsTheSetting)
{
    ASSERT_EQ(0, std::remove(hostPath("WG/SETUP.WG").c_str()));
    RunResult d = doctorAgreesWithFx();
    EXPECT_EQ(1, d.exitCode);
    std::vector<std::string> found = findingLines(d.out);
    // Exactly one finding is expected, and the assertion also protects the uses of found[0] below.
    ASSERT_EQ(1u, found.size()) << d.out;
    // Looks for the export command with the present value, which must not appear; the next check
    // requires the wording that replaces it.
    EXPECT_EQ(std::string::npos, found[0].find("export WHARFGATE='C:\\WG'")) << found[0];
    EXPECT_NE(std::string::npos, found[0].find("check that WHARFGATE='C:\\WG' names the folder"))
        << found[0];
}

// The configured log path is the same as the one an example would suggest. The advice must
// therefore leave the new path open, as --log 'C:\...', and not offer C:\WG\WG.LOG again.
TEST_F(DoctorFindingsTest, AdviceForAMissingLogFolderNeverRepeatsTheSetting)
{
    // The set-up in C:\CFG, the log where the usual example would put it.
    makeDir("CFG/NETMAIL");
    ConfigSpec spec = standardConfig();
    spec.netmail = "C:\\CFG\\NETMAIL\\";
    spec.system = "C:\\CFG";
    spec.log = "C:\\WG\\WG.LOG";
    writeConfig(spec);
    // The configuration is moved out before WG is deleted, since remove_all would take it along.
    // Removing WG leaves the log path pointing into a folder that does not exist.
    ASSERT_EQ(0, std::rename(hostPath("WG/SETUP.WG").c_str(), hostPath("CFG/SETUP.WG").c_str()));
    std::filesystem::remove_all(hostPath("WG"));
    // The names file made in SetUp went with WG. The new system folder needs its own, so that the
    // log folder is the only finding.
    writeFile("CFG/NAMES.WG", "BOSS,Nico Boss,2:280/100\r\n");
    RunResult d = doctorAgreesWithFx({{"WHARFGATE", "C:\\CFG"}});
    // A missing log folder costs only the log: fx still writes its message, so the verdict stays
    // good.
    EXPECT_EQ(0, d.exitCode) << d.out;
    EXPECT_EQ(std::vector<std::string>{"warning: the folder " + hostPath("WG") +
                                       " of the log file C:\\WG\\WG.LOG does not exist: mkdir -p " +
                                       hostPath("WG") + ", or fxsetup set " +
                                       hostPath("CFG/SETUP.WG") + " --log 'C:\\...'; until then "
                                       "fx writes no log"},
              findingLines(d.out));
}

// Puts different kinds of file system entries in the place of FXMSGID.DAT. Whatever is wrong with
// that file yields a warning at most, because fx still writes messages without a usable one.
TEST_F(DoctorFindingsTest, TheMsgidStateFileMustBeARegularFile)
{
    const std::string state = hostPath("WG/FXMSGID.DAT");
    // The consequence shared by the findings where fx passes over the file or does not follow it.
    const std::string loses = "fx says so at each run and its MSGID serials may repeat those of "
                              "earlier runs, so receivers may drop messages as duplicates";
    // Damaged contents have a milder text, because fx replaces them itself on its next run. The
    // garbage row and the empty-file row both expect it.
    const std::string damaged = "warning: the MSGID state file " + state + " does not hold a "
                                "valid serial: the next run of fx says so, and its MSGID serials "
                                "may repeat those of earlier runs; fx then writes the file anew, "
                                "so nothing needs to be done unless it happens again";
    struct Case {
        const char* what;
        // Runs inside the loop, after the previous entry has been cleared, and not when the table
        // is built.
        std::function<void()> arrange;
        bool runFx;  // whether fx runs too, to agree with the doctor
        std::string shown;
        std::string finding;
    };
    const Case cases[] = {
        {"a valid file", [this]() { writeFile("WG/FXMSGID.DAT", "00000040\n"); }, true,
         "file, writable", ""},
        {"a folder", [this]() { makeDir("WG/FXMSGID.DAT"); }, true, "a folder",
         "warning: the MSGID state file " + state + " is a folder, which fx passes over: " +
             loses + "; remove it (fx makes a new one)"},
        {"damaged contents", [this]() { writeFile("WG/FXMSGID.DAT", "garbage!"); }, true,
         "file, writable, contents not valid", damaged},
        {"an empty file", [this]() { writeFile("WG/FXMSGID.DAT", ""); }, true,
         "file, writable, contents not valid", damaged},
        {"a FIFO", [&]() { ASSERT_EQ(0, ::mkfifo(state.c_str(), 0644)); }, true,
         "not a regular file",
         "warning: the MSGID state file " + state + " is not a regular file, which fx passes "
         "over: " + loses + "; remove it (fx makes a new one)"},
        {"a symbolic link",
         [&]() {
             // The target holds a valid serial, so the link itself is what the doctor has to
             // object to. The link's relative target is resolved from the folder that holds the
             // link, WG.
             writeFile("WG/REAL.DAT", "00000040\n");
             ASSERT_EQ(0, ::symlink("REAL.DAT", state.c_str()));
         },
         true, "a symbolic link",
         "warning: the MSGID state file " + state + " is a symbolic link, which fx does not "
         "follow: " + loses + "; put the file itself there (cp --remove-destination \"$(readlink "
         "-f " + state + ")\" " + state + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row, or the fx run after it, left under this name: mkfifo and
        // symlink fail when the name exists. Neither removal follows a link, so a link's target is
        // left alone.
        std::filesystem::remove(state);
        std::filesystem::remove_all(state);
        c.arrange();
        RunResult d = c.runFx ? doctorAgreesWithFx() : runTool(FXSETUP_BINARY, {"doctor"});
        EXPECT_EQ(0, d.exitCode) << d.out;
        EXPECT_EQ("  msgid state           C:\\WG\\FXMSGID.DAT = " + state + ": " + c.shown,
                  lineStarting(d.out, "  msgid state"));
        std::vector<std::string> expected;
        if (!c.finding.empty())
            expected.push_back(c.finding);
        // Comparing the whole list also proves that a valid file brings no finding.
        EXPECT_EQ(expected, findingLines(d.out)) << d.out;
    }
}

// Takes single permissions away from the unprivileged user. Where fx can no longer write a message
// the result is a problem with exit code 1; where it only loses its MSGID state file it is a
// warning with exit code 0.
TEST_F(DoctorFindingsTest, FindsWhatTheUserMayNotSearchOrWrite)
{
    // Permission bits do not stop root: these cases run as the unprivileged user.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root and setpriv to run the programs as another user";
    // The system's own words for a refused access, taken from the C library so that the expected
    // texts do not depend on its exact wording.
    const std::string denied = std::strerror(EACCES);
    const std::string loses = "fx says so at each run and its MSGID serials may repeat those of "
                              "earlier runs, so receivers may drop messages as duplicates";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int exitCode;
        // The start of the table line, including its indent of two spaces; the loop pads it to the
        // width of the column.
        std::string label;
        std::string shown;
        std::string finding;
    };
    const Case cases[] = {
        {"a netmail folder it may not write",
         [this]() { ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0555)); }, 1,
         "  netmail", "C:\\WG\\NETMAIL\\ = " + hostPath("WG/NETMAIL") +
             ": folder, cannot be written (" + denied + ")",
         "problem: the netmail folder " + hostPath("WG/NETMAIL") + " cannot be written by this "
         "user (" + denied + "): run fx as a user who may, or change the permissions of " +
         hostPath("WG/NETMAIL") + "; until then fx writes no message"},
        {"a netmail folder it may write but not search",
         [this]() { ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0666)); }, 1,
         "  netmail", "C:\\WG\\NETMAIL\\ = " + hostPath("WG/NETMAIL") +
             ": folder, cannot be written (" + denied + ")",
         "problem: the netmail folder " + hostPath("WG/NETMAIL") + " cannot be written by this "
         "user (" + denied + "): run fx as a user who may, or change the permissions of " +
         hostPath("WG/NETMAIL") + "; until then fx writes no message"},
        {"a netmail folder in a folder it may not search",
         [this]() {
             // Moves the netmail folder below MAIL, whose permissions can then be changed without
             // closing WG, which holds SETUP.WG.
             ConfigSpec spec = standardConfig();
             spec.netmail = "C:\\MAIL\\IN\\";
             writeConfig(spec);
             makeDir("MAIL/IN");
             // Mode 0666 lacks the search bit, so nothing below MAIL can be reached. The doctor
             // cannot even examine MAIL/IN, hence "cannot be examined" and not "cannot be
             // written".
             ASSERT_EQ(0, ::chmod(hostPath("MAIL").c_str(), 0666));
         },
         1, "  netmail", "C:\\MAIL\\IN\\ = " + hostPath("MAIL/IN") + ": " + denied,
         "problem: the netmail folder " + hostPath("MAIL/IN") + " cannot be examined (" + denied +
             "); until then fx writes no message"},
        {"a state file it may not write",
         [this]() {
             writeFile("WG/FXMSGID.DAT", "00000040\n");
             // The contents are valid and readable, so the missing write permission is the only
             // thing to report.
             ASSERT_EQ(0, ::chmod(hostPath("WG/FXMSGID.DAT").c_str(), 0444));
         },
         0, "  msgid state", "C:\\WG\\FXMSGID.DAT = " + hostPath("WG/FXMSGID.DAT") +
             ": file, cannot be written (" + denied + ")",
         "warning: the MSGID state file " + hostPath("WG/FXMSGID.DAT") + " cannot be written by "
         "this user (" + denied + "): " + loses + "; run fx as a user who may, or change the "
         "permissions of " + hostPath("WG/FXMSGID.DAT")},
        {"a system folder where it may not make the state file",
         [this]() {
             // The log is moved to NETMAIL, which stays writable, because the next step closes WG
             // to new files. Otherwise the log would be affected along with the state file.
             ConfigSpec spec = standardConfig();
             spec.log = "C:\\WG\\NETMAIL\\WG.LOG";
             writeConfig(spec);
             ASSERT_EQ(0, ::chmod(hostPath("WG").c_str(), 0755));
         },
         0, "  msgid state", "C:\\WG\\FXMSGID.DAT = " + hostPath("WG/FXMSGID.DAT") +
             ": not there yet, fx creates it (folder not writable: " + denied + ")",
         "warning: fx cannot make the MSGID state file " + hostPath("WG/FXMSGID.DAT") +
             " in the system folder (" + denied + "): " + loses + "; let the user who runs fx "
             "write in " + hostPath("WG") + ", or make the file for that user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        RunResult d = doctorAgreesWithFx({{"FERROX_DRIVE_C", root}}, {}, true);
        EXPECT_EQ(c.exitCode, d.exitCode) << d.out;
        // Pads the label to 24 characters: "  netmail" has 9 and gets 15 spaces, "  msgid state"
        // has 13 and gets 11.
        EXPECT_EQ(c.label + std::string(24 - c.label.size(), ' ') + c.shown,
                  lineStarting(d.out, c.label + " "));
        std::vector<std::string> found = findingLines(d.out);
        // The finding may stand anywhere in the list, since one lost permission can bring other
        // findings with it.
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), c.finding)) << d.out;
        // Put the standard set-up back for the next case.
        ::chmod(hostPath("MAIL").c_str(), 0755);
        // Only one row makes MAIL; for the others remove_all finds nothing and does no harm.
        std::filesystem::remove_all(hostPath("MAIL"));
        // The state file may come from the row or from the fx run. It has to go, because the last
        // row expects it to be "not there yet".
        std::filesystem::remove(hostPath("WG/FXMSGID.DAT"));
        ASSERT_EQ(0, ::chmod(hostPath("WG").c_str(), 0777));
        ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0777));
        // Two rows write a configuration of their own, with another netmail folder or log path,
        // which must not reach the next row.
        writeConfig(standardConfig());
    }
}

// Being able to write in the netmail folder is not enough, so the doctor has to report missing
// read permission as a problem of its own.
TEST_F(DoctorFindingsTest, ANetmailFolderThatCannotBeListedIsAProblem)
{
    // fx numbers a message from the names in the folder; a folder it may
    // write but not list leaves it nothing to number from.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root and setpriv to run the programs as another user";
    // Mode 0333 gives write and search permission without read: files can be created and opened by
    // name, but the folder's names cannot be listed.
    ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0333));
    const std::string denied = std::strerror(EACCES);
    // Only the doctor is run here, so its exit code is checked directly and not against fx.
    RunResult d = asUser(true, FXSETUP_BINARY, {"doctor"}, {}, {});
    ::chmod(hostPath("WG/NETMAIL").c_str(), 0777);
    EXPECT_EQ(1, d.exitCode) << d.out;
    // The line says both "writable" and "cannot be listed", which keeps this case apart from a
    // folder that refuses writing.
    EXPECT_EQ("  netmail               C:\\WG\\NETMAIL\\ = " + hostPath("WG/NETMAIL") +
                  ": folder, writable, cannot be listed (" + denied + ")",
              lineStarting(d.out, "  netmail "));
    EXPECT_EQ(std::vector<std::string>{"problem: the netmail folder " + hostPath("WG/NETMAIL") +
                                       " cannot be listed by this user (" + denied +
                                       "), so fx cannot tell the next free message number: run "
                                       "fx as a user who may, or give read permission on " +
                                       hostPath("WG/NETMAIL") + "; until then fx writes no "
                                       "message"},
              findingLines(d.out));
}

}  // namespace doctor_findings_test
