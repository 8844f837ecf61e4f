// End-to-end tests of fxsetup doctor, of the notes and folders of fxsetup
// init, and of the warnings that init and set give for paths that name no
// drive. Each doctor case is checked against fx itself: the doctor exits 0
// exactly when fx writes a message from the same folder and environment.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace doctor_test {

// The lines of a text that begin with `prefix`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix)
{
    // Splits at newlines and keeps the matching lines in their order. For "a\nb\n" the start moves
    // from 0 to 2 to 4, which is the size, so the final newline adds no empty line. An empty
    // prefix matches every line, empty ones in the middle included.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline runs to the end of the text. The start then moves past the
        // size and the loop ends.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Adds to the fixture a way to run the doctor and a comparison of its verdict with what fx really
// does, so that the doctor's advice cannot drift away from the behaviour of fx.
class DoctorTest : public FxTest {
protected:
    RunResult doctor(const std::map<std::string, std::string>& env = {},
                     const std::vector<std::string>& unset = {})
    {
        return runTool(FXSETUP_BINARY, {"doctor"}, env, unset);
    }

    // A set-up with nothing missing: the standard one with a names file.
    void completeSetUp() { writeFile("WG/NAMES.WG", "BOSS,Nico Boss,2:280/100\r\n"); }

    // Runs the doctor and fx in the same environment and checks that they
    // agree on whether a message can be written.
    RunResult doctorAgreesWithFx(const std::map<std::string, std::string>& env = {},
                                 const std::vector<std::string>& unset = {})
    {
        // The doctor has to run first. fx creates the log, the msgid state and a message, and a
        // report made afterwards would no longer say "not there yet" for the first two.
        RunResult d = doctor(env, unset);
        RunResult fx = runFx({"POLL", "/R2:270/5"}, env, unset);
        // The console line about the created poll message is the evidence that fx succeeded. Its
        // exit code is not used for the comparison.
        bool written = fx.out.find("Created poll message to 2:270/5") != std::string::npos;
        // Compares two truth values, so it fails in both directions: a doctor that finds no
        // obstacle while fx writes nothing, and one that reports an obstacle while fx writes.
        EXPECT_EQ(written, d.exitCode == 0)
            << "doctor exit " << d.exitCode << "\n" << d.out << "\nfx:\n" << fx.out;
        return d;
    }

    std::string setupFile() const { return hostPath("WG/SETUP.WG"); }
};

// Compares the whole report, so any change to its wording, column widths or order of sections has
// to be repeated here.
TEST_F(DoctorTest, ExplainsAHealthySetUp)
{
    // The standard set-up has no names file until this call, and the report below expects one that
    // is readable.
    completeSetUp();
    RunResult d = doctorAgreesWithFx();
    EXPECT_EQ(0, d.exitCode) << d.out;
    EXPECT_EQ("", d.err);
    // Host paths are built from the root of this run. The semaphore line shows the fallback: no
    // semaphore folder is configured, so the system folder is used and must be writable, while the
    // system line itself only asks for readable.
    const std::string expected =
        "Environment\n"
        "  WHARFGATE             C:\\WG\n"
        "  WG                    not set\n"
        "  TZUTC                 not set (the system's time zone is UTC)\n"
        "  drive C:              " + root + " (FERROX_DRIVE_C)\n"
        "  other drives          not mapped\n"
        "  current folder        " + root + " = C:\\\n"
        "\n"
        "Configuration file\n"
        "  SETUP.WG              C:\\WG\\SETUP.WG = " + setupFile() +
        " (from WHARFGATE): 14699 bytes\n"
        "  verdict               accepted by fx\n"
        "\n"
        "Paths of the configuration\n"
        "  netmail               C:\\WG\\NETMAIL\\ = " + hostPath("WG/NETMAIL") +
        ": folder, writable\n"
        "  system                C:\\WG = " + hostPath("WG") + ": folder, readable\n"
        "  semaphore             C:\\WG (the system folder) = " + hostPath("WG") +
        ": folder, writable\n"
        "  log                   C:\\WG\\WG.LOG = " + hostPath("WG/WG.LOG") +
        ": not there yet, fx creates it (folder writable)\n"
        "  request list          not set\n"
        "  request alias         not set\n"
        "  secure request list   not set\n"
        "  secure request alias  not set\n"
        "  names file            C:\\WG\\NAMES.WG = " + hostPath("WG/NAMES.WG") +
        ": file, readable\n"
        "  msgid state           C:\\WG\\FXMSGID.DAT = " + hostPath("WG/FXMSGID.DAT") +
        ": not there yet, fx creates it (folder writable)\n"
        "\n"
        "No problems found.\n"
        "fx can write messages from here.\n";
    EXPECT_EQ(expected, d.out);
}

TEST_F(DoctorTest, ShowsTheDefaultDriveAndTheVariableThatNamedSetupWg)
{
    completeSetUp();
    // WG instead of WHARFGATE, drive C: left at its default and the set-up
    // reached through drive D:.
    ConfigSpec spec = standardConfig();
    // Without FERROX_DRIVE_C, drive C: is the host's / and the standard C:\WG paths would leave
    // the test's root. All three paths therefore move to drive D:, which is mapped to the root
    // below.
    spec.netmail = "D:\\WG\\NETMAIL\\";
    spec.system = "D:\\WG";
    spec.log = "D:\\WG\\WG.LOG";
    writeConfig(spec);
    RunResult d = doctorAgreesWithFx({{"WG", "D:\\WG"}, {"FERROX_DRIVE_D", root}},
                                     {"WHARFGATE", "FERROX_DRIVE_C"});
    EXPECT_EQ(0, d.exitCode) << d.out;
    // The explicit std::string around the plain literals is needed because a braced list in a
    // range-based for must have elements of a single type. Each entry includes its newline, so
    // text added at the end of a report line is noticed.
    for (const std::string& line :
         {std::string("  WHARFGATE             not set\n"), std::string("  WG                    D:\\WG\n"),
          std::string("  drive C:              / (the default: FERROX_DRIVE_C is not set)\n"),
          "  drive D:              " + root + " (FERROX_DRIVE_D)\n",
          "  SETUP.WG              D:\\WG\\SETUP.WG = " + setupFile() + " (from WG): 14699 bytes\n"})
        EXPECT_NE(std::string::npos, d.out.find(line)) << line << d.out;
}

// Each case starts from a complete set-up, spoils one thing and lists the exact advice expected. A
// case with a problem line expects exit code 1, and a case with only warnings expects 0, because
// fx can still write its message then.
TEST_F(DoctorTest, FindsEachProblemWithALineOfAdvice)
{
    struct Case {
        const char* what;
        // Returns void, as the fatal assertion in the first case requires. Such a failure leaves
        // only the lambda, not the test.
        std::function<void()> arrange;
        std::map<std::string, std::string> env;
        int exitCode;
        std::vector<std::string> findings;  // the problem: and warning: lines, in order
    };
    // A short name for the many messages below, and a copy that the lambdas can capture by value.
    const std::string r = root;
    const Case cases[] = {
        {"missing SETUP.WG",
         [this]() { ASSERT_EQ(0, std::remove(setupFile().c_str())); }, {}, 1,
         {"problem: SETUP.WG was looked for at " + r + "/WG/SETUP.WG (C:\\WG\\SETUP.WG, from "
          "WHARFGATE) and is not there: check that WHARFGATE='C:\\WG' names the folder that "
          "holds it and that drive C: (" + r + ") is the folder its path starts from, or make "
          "one with fxsetup init " + r + "/WG/SETUP.WG --netmail ... (see fxsetup init --help)"}},
        {"SETUP.WG on a drive without a mapping", []() {}, {{"WHARFGATE", "Q:\\WG"}}, 1,
         {"problem: SETUP.WG is Q:\\WG\\SETUP.WG (from WHARFGATE), on drive Q:, which is not "
          "mapped: export FERROX_DRIVE_Q=/the/folder/of/drive/Q"}},
        {"netmail folder on a drive without a mapping",
         [this]() {
             // Only drive C: is mapped in this environment, so D: has no host folder.
             ConfigSpec spec = standardConfig();
             spec.netmail = "D:\\NETMAIL\\";
             writeConfig(spec);
         },
         {}, 1,
         {"problem: the netmail folder D:\\NETMAIL\\ is on drive D:, which is not mapped: export "
          "FERROX_DRIVE_D=/the/folder/of/drive/D, or fxsetup set " + r + "/WG/SETUP.WG --netmail "
          "'C:\\...'; until then fx writes no message"}},
        {"missing netmail folder",
         [this]() { std::filesystem::remove_all(hostPath("WG/NETMAIL")); }, {}, 1,
         {"problem: the netmail folder " + r + "/WG/NETMAIL does not exist: mkdir -p " + r +
          "/WG/NETMAIL, or fxsetup set " + r + "/WG/SETUP.WG --netmail 'C:\\...'; until then fx "
          "writes no message"}},
        {"netmail path names a file",
         [this]() {
             // The folder has to go first, because a file cannot take the name of an existing
             // folder.
             std::filesystem::remove_all(hostPath("WG/NETMAIL"));
             writeFile("WG/NETMAIL", "a file");
         },
         {}, 1,
         {"problem: the netmail folder " + r + "/WG/NETMAIL is not a folder: fxsetup set " + r +
          "/WG/SETUP.WG --netmail 'C:\\...'; until then fx writes no message"}},
        {"log folder that does not exist",
         [this]() {
             // The folder LOGS is never made. fx then does without its log but still writes the
             // message, so this is a warning and not a problem.
             ConfigSpec spec = standardConfig();
             spec.log = "C:\\LOGS\\WG.LOG";
             writeConfig(spec);
         },
         {}, 0,
         {"warning: the folder " + r + "/LOGS of the log file C:\\LOGS\\WG.LOG does not exist: "
          "mkdir -p " + r + "/LOGS, or fxsetup set " + r + "/WG/SETUP.WG --log 'C:\\WG\\WG.LOG'; "
          "until then fx writes no log"}},
        {"host path of the semaphore folder",
         [this, r]() {
             // A host path has no drive letter, so fx puts it below the folder of the current
             // drive. With a root of /tmp/x the value /tmp/x/WG becomes /tmp/x/tmp/x/WG, which is
             // why the expected text repeats the root.
             ConfigSpec spec = standardConfig();
             spec.semaphore = r + "/WG";
             writeConfig(spec);
         },
         {}, 0,
         {"warning: the semaphore folder \"" + r + "/WG\": it looks like a host path, but fx "
          "takes it on the drive it runs on (from here: " + r + r + "/WG); write it as C:\\WG: "
          "fxsetup set " + r + "/WG/SETUP.WG --semaphore 'C:\\WG'"}},
        {"host path of the netmail folder",
         [this, r]() {
             // The same doubling of the root as for the semaphore, but a missing netmail folder
             // prevents the message. The doctor therefore gives two lines, first the warning about
             // the form of the path and then the problem that results from it.
             ConfigSpec spec = standardConfig();
             spec.netmail = r + "/WG/NETMAIL/";
             writeConfig(spec);
         },
         {}, 1,
         {"warning: the netmail folder \"" + r + "/WG/NETMAIL/\": it looks like a host path, but "
          "fx takes it on the drive it runs on (from here: " + r + r + "/WG/NETMAIL/); write it "
          "as C:\\WG\\NETMAIL\\: fxsetup set " + r + "/WG/SETUP.WG --netmail 'C:\\WG\\NETMAIL\\'",
          "problem: the netmail folder " + r + r + "/WG/NETMAIL does not exist: mkdir -p " + r + r +
          "/WG/NETMAIL, or fxsetup set " + r + "/WG/SETUP.WG --netmail 'C:\\...'; until then fx "
          "writes no message"}},
        {"configuration that fx refuses",
         [this]() {
             std::string bytes = readFile("WG/SETUP.WG");
             // Flipping a bit changes the byte whatever it held, and the stored CRC values stay as
             // they were, so the CRC check must fail.
             bytes[3000] ^= 1;
             writeConfigBytes(bytes);
         },
         {}, 1,
         {"problem: fx refuses SETUP.WG (CRC check failed): its CRC values do not match its "
          "contents (damaged, or changed by other means): see fxsetup show " + r +
          "/WG/SETUP.WG, then take it as it stands with fxsetup set " + r +
          "/WG/SETUP.WG --reseal"}},
        {"a drive mapped to a missing folder", []() {}, {{"FERROX_DRIVE_E", "/nonexistent/e"}},
         0,
         {"warning: drive E: is mapped to /nonexistent/e, which does not exist: mkdir -p "
          "/nonexistent/e, or export FERROX_DRIVE_E=/the/folder/of/drive/E"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case changed and what its fx run left behind, such as the
        // message and the log. The folders are made again before the files that go into them.
        std::filesystem::remove_all(hostPath("WG"));
        makeDir("WG/NETMAIL");
        writeConfig(standardConfig());
        completeSetUp();
        // The damage comes last, because the steps above would repair it.
        c.arrange();
        RunResult d = doctorAgreesWithFx(c.env);
        EXPECT_EQ(c.exitCode, d.exitCode) << d.out;
        std::vector<std::string> found = linesStarting(d.out, "problem: ");
        std::vector<std::string> warnings = linesStarting(d.out, "warning: ");
        std::vector<std::string> all;
        // Takes both kinds of line from one pass over the report, which keeps their order relative
        // to each other. The case with the host path of the netmail folder depends on that, since
        // its warning must precede its problem.
        for (const std::string& line : linesStarting(d.out, ""))
            if (line.rfind("problem: ", 0) == 0 || line.rfind("warning: ", 0) == 0)
                all.push_back(line);
        EXPECT_EQ(c.findings, all) << d.out;
        // The verdict is the last line that begins with "fx " in the first column. The indented
        // lines of the report begin with spaces and do not match.
        EXPECT_EQ(c.exitCode == 0 ? "fx can write messages from here."
                                  : "fx cannot write a message from here.",
                  linesStarting(d.out, "fx ").back());
    }
}

TEST_F(DoctorTest, FindsAReadOnlyNetmailFolder)
{
    completeSetUp();
    // Permission bits do not stop root, so a read-only file system is taken
    // where mounting is allowed.
    std::string reason;
    // Remembers which of the two methods was used, since the clean-up and the expected advice
    // differ.
    bool mounted = false;
    // For an ordinary user, mode 0555 takes away the right to write and the system's reason is
    // EACCES. Root gets a read-only tmpfs mounted over the folder instead, and the reason is then
    // EROFS.
    if (::geteuid() != 0) {
        ASSERT_EQ(0, ::chmod(hostPath("WG/NETMAIL").c_str(), 0555));
        reason = std::strerror(EACCES);
    } else if (::mount("tmpfs", hostPath("WG/NETMAIL").c_str(), "tmpfs", MS_RDONLY, "size=16k") ==
               0) {
        mounted = true;
        reason = std::strerror(EROFS);
    } else {
        // Without either method the folder would stay writable and the test would prove nothing,
        // so it is skipped.
        GTEST_SKIP() << "running as root and mounting a read-only tmpfs was refused ("
                     << std::strerror(errno) << ")";
    }
    RunResult d = doctorAgreesWithFx();
    // The folder is restored right after the two runs and before their results are checked, so a
    // failed check does not leave a mount or a locked folder behind. MNT_DETACH takes the mount
    // out of the tree even if it is still busy.
    if (mounted)
        ::umount2(hostPath("WG/NETMAIL").c_str(), MNT_DETACH);
    else
        ::chmod(hostPath("WG/NETMAIL").c_str(), 0755);
    EXPECT_EQ(1, d.exitCode) << d.out;
    EXPECT_NE(std::string::npos,
              d.out.find("  netmail               C:\\WG\\NETMAIL\\ = " + hostPath("WG/NETMAIL") +
                         ": folder, cannot be written (" + reason + ")\n"))
        << d.out;
    // Changing permissions does not help on a read-only file system, so the advice has to follow
    // the reason.
    std::string remedy = mounted ? "mount it read-write, or choose another with fxsetup set " +
                                       setupFile() + " --netmail 'C:\\...'"
                                 : "run fx as a user who may, or change the permissions of " +
                                       hostPath("WG/NETMAIL");
    // Comparing the complete list also shows that the unwritable folder is reported once and
    // brings no other problem with it.
    EXPECT_EQ(std::vector<std::string>{"problem: the netmail folder " + hostPath("WG/NETMAIL") +
                                       " cannot be written by this user (" + reason + "): " +
                                       remedy + "; until then fx writes no message"},
              linesStarting(d.out, "problem: "));
}

// ------------------------------------------------------------ init and set

TEST_F(DoctorTest, InitNamesMissingFoldersAndMakesThemOnRequest)
{
    // Names three folders that do not exist: NETMAIL, SEM and LOGS. The netmail path is given
    // without a final backslash, and the expected output shows that init adds one.
    const std::vector<std::string> args = {
        "init",      hostPath("NEW/SETUP.WG"), "--netmail",   "C:\\NEW\\NETMAIL",
        "--system",  "C:\\NEW",                "--semaphore", "C:\\NEW\\SEM",
        "--log",     "C:\\NEW\\LOGS\\NEW.LOG", "--address",   "2:270/17",
        "--log-levels", "0027"};
    // Only the folder for SETUP.WG itself is made, so the other three remain for init to report.
    makeDir("NEW");
    // What init wrote, and what fx needs to find it.
    const std::string wrote = "wrote " + hostPath("NEW/SETUP.WG") +
                              ", which fx accepts: main address 2:270/17, netmail C:\\NEW\\NETMAIL\\, "
                              "system C:\\NEW, log C:\\NEW\\LOGS\\NEW.LOG\n";
    // The value for WHARFGATE is the host folder of the new file translated back: with drive C: at
    // the root, NEW becomes C:\NEW.
    const std::string exports = "For fx to find it, export in the shell that runs fx:\n"
                                "  export FERROX_DRIVE_C='" + root + "'\n"
                                "  export WHARFGATE='C:\\NEW'\n";
    // Missing folders are no error. The notes go to the error stream, which leaves the standard
    // output with the result and the export lines.
    RunResult noted = runTool(FXSETUP_BINARY, args);
    EXPECT_EQ(0, noted.exitCode) << noted.err;
    EXPECT_EQ(wrote + exports, noted.out);
    EXPECT_EQ("fxsetup: note: the netmail folder C:\\NEW\\NETMAIL (" + hostPath("NEW/NETMAIL") +
                  ") does not exist yet: give --create-folders, or mkdir -p " +
                  hostPath("NEW/NETMAIL") + "\n"
                  "fxsetup: note: the semaphore folder C:\\NEW\\SEM (" + hostPath("NEW/SEM") +
                  ") does not exist yet: give --create-folders, or mkdir -p " +
                  hostPath("NEW/SEM") + "\n"
                  "fxsetup: note: the folder of the log file " + hostPath("NEW/LOGS") +
                  " does not exist yet: give --create-folders, or mkdir -p " +
                  hostPath("NEW/LOGS") + "\n",
              noted.err);
    // Without --create-folders init only gives notes and makes none of the folders.
    EXPECT_EQ((std::vector<std::string>{"SETUP.WG"}), listDir("NEW"));

    std::vector<std::string> create = args;
    // --force is needed because the first run has already written SETUP.WG.
    create.insert(create.end(), {"--force", "--create-folders"});
    RunResult made = runTool(FXSETUP_BINARY, create);
    EXPECT_EQ(0, made.exitCode) << made.err;
    EXPECT_EQ("", made.err);
    // The lines about new folders stand on the standard output between the result and the exports,
    // and the notes are gone from the error stream.
    EXPECT_EQ(wrote + "made the netmail folder C:\\NEW\\NETMAIL (" + hostPath("NEW/NETMAIL") + ")\n"
              "made the semaphore folder C:\\NEW\\SEM (" + hostPath("NEW/SEM") + ")\n"
              "made the folder of the log file " + hostPath("NEW/LOGS") + "\n" + exports,
              made.out);
    EXPECT_EQ((std::vector<std::string>{"LOGS", "NETMAIL", "SEM", "SETUP.WG"}), listDir("NEW"));

    // fx now writes into the new set-up, and the log lands in its folder.
    RunResult fx = runFx({"POLL", "/R2:270/5"}, {{"WHARFGATE", "C:\\NEW"}});
    EXPECT_NE(std::string::npos, fx.out.find("Created poll message")) << fx.out;
    EXPECT_EQ((std::vector<std::string>{"1.MSG"}), listDir("NEW/NETMAIL"));
    EXPECT_TRUE(exists("NEW/LOGS/NEW.LOG"));
    // The rescan semaphore appears in SEM and not in the system folder, so the configured
    // semaphore path is in use.
    EXPECT_TRUE(exists("NEW/SEM/WGRESCAN.NOW"));

    // Nothing is missing any more: no note.
    RunResult again = runTool(FXSETUP_BINARY, create);
    EXPECT_EQ(0, again.exitCode);
    EXPECT_EQ("", again.err);
    // Folders that already exist are not reported as made, so the output is the same as in the
    // first run.
    EXPECT_EQ(wrote + exports, again.out);
}

TEST_F(DoctorTest, InitAndSetWarnAboutPathsWithoutADrive)
{
    // fx would look below the root for a path that already starts with the root, so the expected
    // text holds the root twice. The suggested form is the path as seen from drive C:.
    const std::string warning =
        "fxsetup: warning: --netmail \"" + hostPath("WG/NETMAIL") +
        "\": it looks like a host path, but fx takes it on the drive it runs on (from here: " +
        root + hostPath("WG/NETMAIL") + "); write it as C:\\WG\\NETMAIL\n";
    RunResult set = runTool(FXSETUP_BINARY, {"set", setupFile(), "--netmail", hostPath("WG/NETMAIL")});
    EXPECT_EQ(0, set.exitCode) << "a warning, not a refusal";
    EXPECT_EQ(warning, set.err);

    // This path has neither a drive nor a leading separator, so it depends on the folder in which
    // fx runs. The warning asks for the whole path and suggests none, unlike the one for a host
    // path.
    RunResult relative = runTool(FXSETUP_BINARY, {"set", setupFile(), "--log", "WG\\WG.LOG"});
    EXPECT_EQ(0, relative.exitCode);
    EXPECT_EQ("fxsetup: warning: --log \"WG\\WG.LOG\": it names no drive, so fx takes it "
              "relative to the folder it runs in; write the whole path with its drive letter\n",
              relative.err);

    RunResult init = runTool(FXSETUP_BINARY, {"init", hostPath("NEW.WG"), "--netmail",
                                              hostPath("WG/NETMAIL"), "--system", "C:\\WG",
                                              "--log", "C:\\WG\\WG.LOG", "--address", "2:270/17"});
    EXPECT_EQ(0, init.exitCode);
    // Only the first line is compared, because init may add notes about missing folders after the
    // warning.
    EXPECT_EQ(warning.substr(0, warning.find("\n") + 1),
              init.err.substr(0, init.err.find("\n") + 1));
    // The file is written in spite of the warning.
    EXPECT_TRUE(exists("NEW.WG"));

    // Paths with a drive letter, and a host path that fx finds as it is
    // (drive C: at its default /), give no warning.
    for (const std::map<std::string, std::string>& env :
         {std::map<std::string, std::string>{},
          std::map<std::string, std::string>{{"FERROX_DRIVE_C", "/"}}}) {
        // With drive C: mapped to / a host path and its path on the drive are the same, so it
        // needs no rewriting and must pass without a warning. The empty environment keeps the
        // fixture's mapping and tests the form with a drive letter.
        std::string value = env.empty() ? "C:\\WG\\NETMAIL" : hostPath("WG/NETMAIL");
        RunResult quiet = runTool(FXSETUP_BINARY, {"set", setupFile(), "--netmail", value}, env);
        EXPECT_EQ(0, quiet.exitCode);
        EXPECT_EQ("", quiet.err) << value;
    }
}

}  // namespace doctor_test
