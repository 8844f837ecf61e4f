// End-to-end tests of fxsetup and fxmsg on hostile and busy systems: a set
// that must keep the file's owner and mode and write through a symbolic
// link, concurrent sets, control characters in text options, files of any
// size and of any kind (sparse, FIFO, /dev/zero), an output that cannot be
// written, and the wording, version and command words the two share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace companions_test {

// Every run that could wait for ever goes through timeout(1), which ends it
// after this many seconds with exit code 124.
constexpr const char* TIME_LIMIT = "20";
// Seen as an exit code, this means the companion was still waiting when the limit ended it; a
// refusal by the program itself gives another code.
constexpr int TIMED_OUT = 124;

const std::string SHELL = "/bin/sh";

// Decodes the first CFG_IMAGE_SIZE bytes of a file's content and ignores what follows, so a file
// with a long tail can be passed whole. The size check does not stop the function, so the copy is
// limited to the shorter length to stay inside a string that is too short.
MailerConfig imageOf(const std::string& bytes)
{
    MailerConfig image;
    EXPECT_GE(bytes.size(), CFG_IMAGE_SIZE);
    std::memcpy(image.image, bytes.data(), std::min(bytes.size(), CFG_IMAGE_SIZE));
    return image;
}

// Fixture that turns a hang or a full disk into an ordinary RunResult, so the tests can check both
// by exit code and error text.
class CompanionsTest : public FxTest {
protected:
    // Gives the full host path, as the companions and system calls need it; readFile, listDir and
    // statOf take the path relative to the test folder instead.
    std::string configFile() const { return hostPath("WG/SETUP.WG"); }

    // Runs a companion under a time limit.
    RunResult timed(const std::string& binary, std::vector<std::string> args,
                    const std::map<std::string, std::string>& env = {})
    {
        // Both inserts go to the front, so the one made last comes first: {"show", f} becomes
        // {"20", binary, "show", f}, the order timeout expects.
        args.insert(args.begin(), binary);
        args.insert(args.begin(), TIME_LIMIT);
        return runTool("/usr/bin/timeout", args, env);
    }

    // Runs a companion with its standard output on /dev/full.
    RunResult toFullDisk(const std::string& binary, std::vector<std::string> args)
    {
        // The list is built from back to front and ends as -c, script, binary, args. The shell
        // takes the word after the script as $0 and the rest as $@, so spaces and backslashes in
        // arguments pass unchanged. Because of exec, the exit code is the companion's own, and its
        // standard error stays apart from /dev/full.
        args.insert(args.begin(), binary);
        args.insert(args.begin(), "exec \"$0\" \"$@\" >/dev/full");
        args.insert(args.begin(), "-c");
        return runTool(SHELL, args);
    }

    // Uses lstat, so a symbolic link is described itself and not its target; the symlink test
    // relies on this to see that a link is still a link.
    struct stat statOf(const std::string& relative)
    {
        // Cleared first because a failed lstat is only recorded and the function still returns:
        // the caller then compares zeros, not leftover memory.
        struct stat st {};
        EXPECT_EQ(0, ::lstat(hostPath(relative).c_str(), &st)) << relative;
        return st;
    }
};

// ---------------------------------------------------------------- fxsetup set

TEST_F(CompanionsTest, SetKeepsOwnerGroupAndMode)
{
    const std::string file = configFile();
    ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
    // Only root may give a file to another owner. Other users still run the test, but then it only
    // shows that the owner and group did not change.
    bool root = ::geteuid() == 0;
    if (root) {
        // Two different numbers, neither of them root's, so that a lost or swapped owner and group
        // would show.
        ASSERT_EQ(0, ::chown(file.c_str(), 1234, 5678)) << std::strerror(errno);
    }
    // Taken after chmod and chown, so it holds the state that the set must preserve.
    struct stat before = statOf("WG/SETUP.WG");

    RunResult set = runTool(FXSETUP_BINARY, {"set", file, "--log-levels", "8000"});
    ASSERT_EQ(0, set.exitCode) << set.err;
    struct stat after = statOf("WG/SETUP.WG");
    // Another inode under the same name is another file, so owner, group and mode have to be
    // carried over to it; they do not stay by themselves.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file is replaced, not written in place";
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
    if (root) {
        EXPECT_EQ(1234u, after.st_uid);
        EXPECT_EQ(5678u, after.st_gid);
    }
    // The option's value is read as hexadecimal: "8000" becomes 0x8000, which is 32768.
    EXPECT_EQ(0x8000, imageOf(readFile("WG/SETUP.WG")).logLevels());
    // The exact listing also proves that no temporary or lock file stays behind in the folder.
    EXPECT_EQ((std::vector<std::string>{"NETMAIL", "SETUP.WG"}), listDir("WG"));
}

TEST_F(CompanionsTest, SetRefusesWhatWouldChangeTheOwner)
{
    // A user who may write the folder but not give the file its owner back
    // gets an error and the old file, never a file that changed hands.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run fxsetup as another user";
    // Here root is the fixture's folder, not a flag as in the test before. With both folders and
    // the file open to everyone, the other user can read the file and create a new one beside it,
    // so giving the ownership back is the one step left to fail.
    ASSERT_EQ(0, ::chmod(root.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(hostPath("WG").c_str(), 0777));
    ASSERT_EQ(0, ::chmod(configFile().c_str(), 0666));
    const std::string before = readFile("WG/SETUP.WG");
    // setpriv changes user and group, drops the extra groups and then becomes fxsetup, so the exit
    // code and error text checked below are those of fxsetup.
    RunResult set = runTool("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups", FXSETUP_BINARY,
                             "set", configFile(), "--log-levels", "8000"});
    EXPECT_EQ(1, set.exitCode) << set.err;
    EXPECT_EQ("fxsetup: " + configFile() + ": Operation not permitted\n", set.err);
    // Content, owner and listing are checked together: the refusal must leave the old file as it
    // was and remove whatever was made on the way.
    EXPECT_EQ(before, readFile("WG/SETUP.WG"));
    EXPECT_EQ(0u, statOf("WG/SETUP.WG").st_uid);
    EXPECT_EQ((std::vector<std::string>{"NETMAIL", "SETUP.WG"}), listDir("WG"));
}

TEST_F(CompanionsTest, SetWritesThroughASymlinkToItsTarget)
{
    makeDir("REAL");
    // The real file moves away and its old name becomes a link, so fx and fxsetup still find a
    // configuration at the usual place.
    ASSERT_EQ(0, ::rename(configFile().c_str(), hostPath("REAL/SETUP.WG").c_str()));
    ASSERT_EQ(0, ::chmod(hostPath("REAL/SETUP.WG").c_str(), 0600));
    // A relative link, and a link to that link.
    ASSERT_EQ(0, ::symlink("../REAL/SETUP.WG", configFile().c_str()));
    // A relative target counts from the folder that holds the link. LINK.WG leads to WG/SETUP.WG,
    // and from WG the path ../REAL/SETUP.WG leads to the file in REAL.
    ASSERT_EQ(0, ::symlink("WG/SETUP.WG", hostPath("LINK.WG").c_str()));

    for (const std::string& path : {configFile(), hostPath("LINK.WG")}) {
        // The last seven characters give each round its own name, "Via ETUP.WG" and then "Via
        // LINK.WG", so the second round cannot pass on the value that the first one left.
        RunResult set = runTool(FXSETUP_BINARY, {"set", path, "--user", "Via " + path.substr(path.size() - 7)});
        ASSERT_EQ(0, set.exitCode) << set.err;
        EXPECT_TRUE(S_ISLNK(statOf("WG/SETUP.WG").st_mode)) << "the link stays a link";
        EXPECT_TRUE(S_ISLNK(statOf("LINK.WG").st_mode));
        // Read by the target's real path, where lstat meets no link, so type and mode are those of
        // the rewritten file.
        struct stat target = statOf("REAL/SETUP.WG");
        EXPECT_TRUE(S_ISREG(target.st_mode));
        EXPECT_EQ(0600u, target.st_mode & 07777);
        EXPECT_EQ("Via " + path.substr(path.size() - 7),
                  imageOf(readFile("REAL/SETUP.WG")).userName(1));
        EXPECT_EQ((std::vector<std::string>{"SETUP.WG"}), listDir("REAL"))
            << "the new file is made beside the target and nothing is left";
        EXPECT_EQ((std::vector<std::string>{"NETMAIL", "SETUP.WG"}), listDir("WG"));
    }
    // fx must still accept the configuration when it reaches the rewritten file through the link.
    RunResult fx = runFx({});
    EXPECT_EQ(0, fx.exitCode) << fx.out;

    // A link that leads nowhere is refused; nothing is made where it points.
    ASSERT_EQ(0, ::symlink("../GONE/SETUP.WG", hostPath("WG/DANGLING.WG").c_str()));
    RunResult dangling = runTool(FXSETUP_BINARY, {"set", hostPath("WG/DANGLING.WG"), "--log-levels", "1"});
    EXPECT_EQ(1, dangling.exitCode);
    EXPECT_EQ("fxsetup: " + hostPath("WG/DANGLING.WG") + ": No such file or directory\n",
              dangling.err);
    // The folder the link names must not be created either.
    EXPECT_FALSE(exists("GONE"));
}

TEST_F(CompanionsTest, ConcurrentSetsBothTakeEffect)
{
    // Each round starts two sets at once, of different fields; without a
    // lock over read, change and write, one of them is usually lost.
    const std::string script =
        "\"$0\" set \"$1\" --log \"C:\\\\LOG$2.LOG\" & "
        "\"$0\" set \"$1\" --user \"User $2\" & "
        "\"$0\" set \"$1\" --domain \"2=net$2\" & wait";
    // A lost update depends on timing, so one round proves little. Each round writes its own
    // number, so a field that kept the value of the round before is noticed.
    for (int round = 0; round < 30; ++round) {
        std::string n = std::to_string(round);
        // The script receives the program as $0, the file as $1 and the round as $2. The four
        // backslashes in the source are two in the script and one inside the shell's double
        // quotes, so round 7 sets C:\LOG7.LOG.
        RunResult r = runTool(SHELL, {"-c", script, FXSETUP_BINARY, configFile(), n});
        ASSERT_EQ(0, r.exitCode) << r.err;
        // A plain wait returns 0 whatever the background jobs returned, so the exit code above
        // speaks only for the shell. A set that failed shows here, by its error text.
        ASSERT_EQ("", r.err) << "round " << round;
        MailerConfig image = imageOf(readFile("WG/SETUP.WG"));
        EXPECT_EQ("C:\\LOG" + n + ".LOG", image.logPath()) << "round " << round;
        EXPECT_EQ("User " + n, image.userName(1)) << "round " << round;
        // The 2 before the equals sign is not the index: the text given for it is expected in
        // domainName(0).
        EXPECT_EQ("net" + n, image.domainName(0)) << "round " << round;
        // The fields could each be right in an image that is damaged elsewhere, so the image as a
        // whole is judged too.
        Status verdict = imageVerdict(image);
        EXPECT_TRUE(verdict.ok()) << verdict.item();
    }
    EXPECT_EQ((std::vector<std::string>{"NETMAIL", "SETUP.WG"}), listDir("WG"));
}

TEST_F(CompanionsTest, ControlCharactersInTextOptionsAreRefused)
{
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    // Each message names the first control character only, here 0x0D and not the 0x01 after it.
    // The quoted text shows a control character as a caret and the character whose code differs by
    // 0x40: 0x0D gives ^M, 0x7F gives ^?. The literal is split after \x01 because the F of FLAGS
    // is a hexadecimal digit and would join the escape. The --netmail case covers a value joined
    // to its option by an equals sign.
    const Case cases[] = {
        {{"--domain", "2=fidonet\r\x01" "FLAGS HUB"},
         "fxsetup: --domain: \"2=fidonet^M^AFLAGS HUB\" holds the control character 0x0D; fx "
         "would copy it into the messages it writes\n"},
        {{"--user", "Sam\x1b[2J"},
         "fxsetup: --user: \"Sam^[[2J\" holds the control character 0x1B; fx would copy it "
         "into the messages it writes\n"},
        {{"--netmail=C:\\WG\\NET\nMAIL"},
         "fxsetup: --netmail: \"C:\\WG\\NET^JMAIL\" holds the control character 0x0A; fx would "
         "copy it into the messages it writes\n"},
        {{"--system", "C:\\WG\x7f"},
         "fxsetup: --system: \"C:\\WG^?\" holds the control character 0x7F; fx would copy it "
         "into the messages it writes\n"},
    };
    // The full wording is checked by the cases above; for these options it is enough that the
    // error names the option and the character.
    const std::vector<std::string> textOptions = {
        "--semaphore", "--log", "--request-list", "--request-alias", "--secure-request-list",
        "--secure-request-alias"};
    const std::string before = readFile("WG/SETUP.WG");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", configFile()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult set = runTool(FXSETUP_BINARY, args);
        // Code 2 marks a wrong command line, and the file must not have been touched by then.
        EXPECT_EQ(2, set.exitCode) << c.options[0];
        EXPECT_EQ(c.err, set.err);
        EXPECT_EQ(before, readFile("WG/SETUP.WG"));
    }
    for (const std::string& option : textOptions) {
        RunResult set = runTool(FXSETUP_BINARY, {"set", configFile(), option, "C:\\A\tB"});
        EXPECT_EQ(2, set.exitCode) << option;
        EXPECT_NE(std::string::npos, set.err.find(option + ": ")) << set.err;
        EXPECT_NE(std::string::npos, set.err.find("0x09")) << set.err;
    }
    // Only the --log value is bad, so the refusal must come from it, and before the new file is
    // created.
    RunResult init = runTool(FXSETUP_BINARY, {"init", hostPath("NEW.WG"), "--netmail", "C:\\N",
                                              "--system", "C:\\S", "--log", "C:\\L\r",
                                              "--address", "2:270/17"});
    EXPECT_EQ(2, init.exitCode);
    EXPECT_FALSE(exists("NEW.WG"));
    EXPECT_EQ(before, readFile("WG/SETUP.WG"));
}

// ------------------------------------------------ files of any size and kind

TEST_F(CompanionsTest, ShowReadsOnlyTheImageOfAHugeFile)
{
    // A sparse file of 20 GB whose first bytes are a valid configuration.
    const std::string big = hostPath("WG/BIG.WG");
    writeFile("WG/BIG.WG", readFile("WG/SETUP.WG"));
    // Growing a file with truncate adds zeros that take up no disk space. The LL suffix makes the
    // product 64 bits wide, as 21474836480 does not fit in 32.
    ASSERT_EQ(0, ::truncate(big.c_str(), 20LL * 1024 * 1024 * 1024));
    RunResult show = timed(FXSETUP_BINARY, {"show", big});
    EXPECT_EQ(0, show.exitCode) << show.err;
    // Position 0 means that the output begins with this line; a match further down would fail.
    EXPECT_EQ(0u, show.out.find(big + ": 21474836480 bytes (fx reads the first 14699)\n"))
        << show.out;
    EXPECT_NE(std::string::npos, show.out.find("Verdict: accepted by fx"));

    // The set keeps the bytes past the image without reading the file whole.
    writeFile("WG/TAIL.WG", readFile("WG/SETUP.WG") + std::string(300000, '\x5a'));
    RunResult set = timed(FXSETUP_BINARY, {"set", hostPath("WG/TAIL.WG"), "--log-levels", "1"});
    EXPECT_EQ(0, set.exitCode) << set.err;
    std::string after = readFile("WG/TAIL.WG");
    // This must stop the test when it fails, since substr below throws if the file is shorter than
    // the image. The sum also requires that the SETUP.WG copied here is exactly one image long.
    ASSERT_EQ(CFG_IMAGE_SIZE + 300000, after.size());
    // The filler is not zero, so a tail that was dropped and filled up with zeros would be
    // noticed.
    EXPECT_EQ(std::string(300000, '\x5a'), after.substr(CFG_IMAGE_SIZE));
    EXPECT_EQ(1, imageOf(after).logLevels());
}

TEST_F(CompanionsTest, FxsetupRefusesSpecialFilesWithoutWaiting)
{
    // Opening a FIFO for reading normally waits for a writer, and none ever comes.
    ASSERT_EQ(0, ::mkfifo(hostPath("WG/FIFO.WG").c_str(), 0644));
    // /dev/zero never ends, and it is reached through a link, so the kind that counts is that of
    // the link's target.
    ASSERT_EQ(0, ::symlink("/dev/zero", hostPath("WG/ZERO.WG").c_str()));
    for (const char* name : {"WG/FIFO.WG", "WG/ZERO.WG"}) {
        for (const char* command : {"show", "set"}) {
            std::vector<std::string> args = {command, hostPath(name)};
            if (std::string(command) == "set")
                args.insert(args.end(), {"--log-levels", "1"});
            RunResult r = timed(FXSETUP_BINARY, args);
            // A command that waited would end with 124 here.
            EXPECT_EQ(1, r.exitCode) << name << " " << command;
            EXPECT_EQ("fxsetup: " + hostPath(name) + ": not a regular file\n", r.err);
        }
    }
}

TEST_F(CompanionsTest, FxmsgListsOversizedAndSpecialFilesInBothForms)
{
    // A fixed clock makes the date in the first row of the listing predictable.
    fakeTime = "2024-03-05 14:03:27";
    // The poll leaves message 1 in the folder, so the listing also holds a good row among the bad
    // ones.
    ASSERT_EQ(0, runFx({"POLL", "/R2:270/5"}).exitCode);
    writeFile("WG/NETMAIL/7.MSG", "");
    ASSERT_EQ(0, ::truncate(hostPath("WG/NETMAIL/7.MSG").c_str(), 20LL * 1024 * 1024 * 1024));
    ASSERT_EQ(0, ::symlink("/dev/zero", hostPath("WG/NETMAIL/8.MSG").c_str()));
    ASSERT_EQ(0, ::mkfifo(hostPath("WG/NETMAIL/9.MSG").c_str(), 0644));
    makeDir("WG/NETMAIL/10.MSG");
    // Just past the cap, and the cap itself (which is read: no NUL ends it).
    writeFile("WG/NETMAIL/11.MSG", std::string(16 * 1024 * 1024 + 1, 'x'));
    writeFile("WG/NETMAIL/12.MSG", std::string(16 * 1024 * 1024, 'x'));

    // Rows are ordered by number, not by name, which would put 10 before 7. A bad file keeps its
    // row with the reason in it, so one file never hides those after it.
    const std::string out =
        "MSG  DATE                 FROM                TO     ORIGIN    DESTINATION  "
        "ATTRIBUTES       SUBJECT\n"
        "1    05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)  SysOp  2:270/17  2:270/5      "
        "Pvt K/S Loc DIR\n"
        "7    damaged: 21474836480 bytes, more than the 16777216 bytes fxmsg reads\n"
        "8    unreadable: not a regular file\n"
        "9    unreadable: not a regular file\n"
        "10   unreadable: Is a directory\n"
        "11   damaged: 16777217 bytes, more than the 16777216 bytes fxmsg reads\n"
        "12   damaged: no NUL ends the message text\n";
    struct Form {
        std::vector<std::string> args;
        std::string folder;  // how the errors name a file of the folder
        // Holds the text up to the last slash, with its bracket still open. It is empty when the
        // folder was given as a host path, as there is then no second path to tell.
        std::string hostNote;
    };
    const std::string netmail = hostPath("WG/NETMAIL");
    for (const Form& form : {Form{{"list"}, "C:\\WG\\NETMAIL\\", " (host path " + netmail + "/"},
                             Form{{"list", netmail}, netmail + "/", ""}}) {
        // The number of arguments tells the two forms apart in a failure: 1 is the configured
        // folder, 2 the folder given by path.
        SCOPED_TRACE(form.args.size());
        RunResult list = timed(FXMSG_BINARY, form.args);
        // The listing is complete, yet files that could not be read make the run a failure.
        EXPECT_EQ(1, list.exitCode) << list.err;
        EXPECT_EQ(out, list.out);
        // Adds the file name to both paths and closes the bracket: in the first form, 8.MSG gives
        // C:\WG\NETMAIL\8.MSG followed by the host path of 8.MSG in brackets.
        auto named = [&](const char* name) {
            return form.folder + name + (form.hostNote.empty() ? "" : form.hostNote + name + ")");
        };
        // Only unreadable files are reported here; the damaged ones, 7, 11 and 12, appear in the
        // listing alone.
        EXPECT_EQ("fxmsg: cannot read " + named("8.MSG") + ": not a regular file\n"
                  "fxmsg: cannot read " + named("9.MSG") + ": not a regular file\n"
                  "fxmsg: cannot read " + named("10.MSG") + ": Is a directory\n",
                  list.err);
    }

    RunResult huge = timed(FXMSG_BINARY, {"show", "7"});
    // A damaged message has its own code, 3, and is described on standard output; one that cannot
    // be read gives 1 and an error, as the loop below checks.
    EXPECT_EQ(3, huge.exitCode);
    EXPECT_EQ("file          C:\\WG\\NETMAIL\\7.MSG\n"
              "damaged: 21474836480 bytes, more than the 16777216 bytes fxmsg reads\n",
              huge.out);
    for (const char* number : {"8", "9"}) {
        RunResult special = timed(FXMSG_BINARY, {"show", number});
        EXPECT_EQ(1, special.exitCode) << number;
        EXPECT_EQ("", special.out);
        EXPECT_EQ("fxmsg: cannot read C:\\WG\\NETMAIL\\" + std::string(number) +
                      ".MSG (host path " + netmail + "/" + number +
                      ".MSG): not a regular file\n",
                  special.err);
    }
    // With a host path as argument the error names just that path, without the note in brackets.
    RunResult fifo = timed(FXMSG_BINARY, {"show", hostPath("WG/NETMAIL/9.MSG")});
    EXPECT_EQ(1, fifo.exitCode);
    EXPECT_NE(TIMED_OUT, fifo.exitCode);
    EXPECT_EQ("fxmsg: cannot read " + netmail + "/9.MSG: not a regular file\n", fifo.err);
}

// ---------------------------------------------------- output that is lost

TEST_F(CompanionsTest, AnOutputThatCannotBeWrittenIsAFailure)
{
    // Without a message in the folder, "show 1" would fail for another reason than its output.
    ASSERT_EQ(0, runFx({"POLL", "/R2:270/5"}).exitCode);
    struct Case {
        std::string binary;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {FXMSG_BINARY, {"list"}},
        {FXMSG_BINARY, {"show", "1"}},
        {FXMSG_BINARY, {"--help"}},
        {FXMSG_BINARY, {"--version"}},
        {FXSETUP_BINARY, {"show", configFile()}},
        {FXSETUP_BINARY, {"doctor"}},
        {FXSETUP_BINARY, {"--help"}},
        {FXSETUP_BINARY, {"--version"}},
    };
    for (const Case& c : cases) {
        const std::string program = c.binary == FXMSG_BINARY ? "fxmsg" : "fxsetup";
        // Writes to /dev/full fail with "No space left on device". Buffered output may meet that
        // error only when it is flushed, so a program that ignores the last flush would report
        // success.
        RunResult r = toFullDisk(c.binary, c.args);
        EXPECT_EQ(1, r.exitCode) << program << " " << c.args[0];
        // Searched for, not compared whole, so other text on standard error does not fail the
        // case.
        EXPECT_NE(std::string::npos,
                  r.err.find(program + ": standard output: No space left on device\n"))
            << program << " " << c.args[0] << "\n" << r.err;
    }
    // The same commands succeed when their output has room.
    EXPECT_EQ(0, runTool(FXMSG_BINARY, {"list"}).exitCode);
    EXPECT_EQ(0, runTool(FXSETUP_BINARY, {"show", configFile()}).exitCode);
}

// ------------------------------------------ version, words, errors alike

TEST_F(CompanionsTest, VersionIsTheProgramAndItsVersionOnly)
{
    for (const char* binary : {FXSETUP_BINARY, FXMSG_BINARY}) {
        RunResult r = runTool(binary, {"--version"});
        // One side is made a string so that the texts are compared; two plain character pointers
        // would be compared by address.
        std::string program = std::string(binary) == FXMSG_BINARY ? "fxmsg" : "fxsetup";
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(program + " 3.00\n", r.out);
        EXPECT_EQ("", r.err);
    }
}

TEST_F(CompanionsTest, CommandWordsAreTakenWithoutRegardToCase)
{
    ASSERT_EQ(0, runFx({"POLL", "/R2:270/5"}).exitCode);
    // Taken before the SET below changes the file, so all the spellings of show print the same
    // configuration.
    const std::string expectedShow = runTool(FXSETUP_BINARY, {"show", configFile()}).out;
    for (const char* word : {"SHOW", "Show", "sHoW"}) {
        RunResult r = runTool(FXSETUP_BINARY, {word, configFile()});
        EXPECT_EQ(0, r.exitCode) << word;
        EXPECT_EQ(expectedShow, r.out) << word;
    }
    EXPECT_EQ(0, runTool(FXSETUP_BINARY, {"SET", configFile(), "--log-levels", "8000"}).exitCode);
    // An exit code of 0 alone would not show that SET did its work; the changed field does.
    EXPECT_EQ(0x8000, imageOf(readFile("WG/SETUP.WG")).logLevels());
    EXPECT_EQ(0, runTool(FXSETUP_BINARY, {"Init", hostPath("NEW.WG"), "--netmail", "C:\\WG\\NETMAIL",
                                          "--system", "C:\\WG", "--log", "C:\\WG\\WG.LOG",
                                          "--address", "2:270/17"})
                     .exitCode);
    EXPECT_TRUE(exists("NEW.WG"));
    EXPECT_EQ(0, runTool(FXSETUP_BINARY, {"DOCTOR"}).exitCode);

    const std::string expectedList = runTool(FXMSG_BINARY, {"list"}).out;
    // Guards the comparison that follows: two empty outputs would be equal as well.
    ASSERT_NE("", expectedList);
    EXPECT_EQ(expectedList, runTool(FXMSG_BINARY, {"LIST"}).out);
    EXPECT_EQ(runTool(FXMSG_BINARY, {"show", "1"}).out, runTool(FXMSG_BINARY, {"Show", "1"}).out);
}

TEST_F(CompanionsTest, ErrorsAreWordedAlikeWithUsageTwoAndFailureOne)
{
    struct Case {
        std::string binary;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Code 2 stands for a command line that is wrong in itself, code 1 for a correct one whose
    // file cannot be read. The hint differs between the programs: after a known command, fxsetup
    // points to the help of that command, fxmsg to its general help.
    const Case cases[] = {
        {FXSETUP_BINARY, {"frobnicate"}, 2,
         "fxsetup: frobnicate: unknown command (see fxsetup --help)\n"},
        {FXMSG_BINARY, {"frobnicate"}, 2, "fxmsg: frobnicate: unknown command (see fxmsg --help)\n"},
        {FXSETUP_BINARY, {"show", configFile(), "--all"}, 2,
         "fxsetup: --all: unknown option (see fxsetup show --help)\n"},
        {FXMSG_BINARY, {"list", "--all"}, 2, "fxmsg: --all: unknown option (see fxmsg --help)\n"},
        {FXSETUP_BINARY, {"show", hostPath("NONE.WG")}, 1,
         "fxsetup: " + hostPath("NONE.WG") + ": No such file or directory\n"},
        {FXMSG_BINARY, {"show", hostPath("NONE.MSG")}, 1,
         "fxmsg: cannot read " + hostPath("NONE.MSG") + ": No such file or directory\n"},
        {FXSETUP_BINARY, {"doctor", configFile()}, 2,
         "fxsetup: \"" + configFile() +
             "\": doctor takes no FILE; it reads SETUP.WG where fx does (see fxsetup doctor "
             "--help)\n"},
        {FXSETUP_BINARY, {"init", "--netmail"}, 2, "fxsetup: --netmail: a value is missing\n"},
    };
    for (const Case& c : cases) {
        RunResult r = runTool(c.binary, c.args);
        EXPECT_EQ(c.exitCode, r.exitCode) << c.err;
        EXPECT_EQ(c.err, r.err);
        // An error goes to standard error alone, so a script that reads the output gets nothing it
        // could take for a result.
        EXPECT_EQ("", r.out) << c.err;
    }
}

}  // namespace companions_test
