// End-to-end tests of the companion tools fxsetup and fxmsg.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "e2e/e2e_support.h"
#include "support/expected_header.h"
#include "support/screens.h"

// ---------------------------------------------------------------------------
// fxsetup
// ---------------------------------------------------------------------------

namespace {

// Copies the image with an explicit length because it is binary: a constructor that stops at the
// first NUL would cut it short.
std::string imageBytes(const MailerConfig& image)
{
    return std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE);
}

class FxsetupTest : public FxTest {
protected:
    RunResult fxsetup(const std::vector<std::string>& args) { return runTool(FXSETUP_BINARY, args); }

    std::string configFile() const { return hostPath("WG/SETUP.WG"); }

    // The standard configuration on top of random bytes, as a real mailer's
    // file holds much that fx does not read; `size` may exceed the image.
    std::string randomConfig(unsigned seed, size_t size)
    {
        // With a fixed seed the standard fixes the output of this generator, so the same seed
        // gives the same file on each run and a reported offset can be reproduced.
        std::mt19937 random(seed);
        // `size` must be at least CFG_IMAGE_SIZE, since the copy into the image below reads that
        // many bytes from this buffer.
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() & 0xFF);
        MailerConfig image;
        std::memcpy(image.image, bytes.data(), CFG_IMAGE_SIZE);
        // Five bytes are copied, so the closing NUL of the text goes in as well. The random bytes
        // have to be overwritten here and at the revision, because fx refuses a file in which
        // either is wrong.
        std::memcpy(image.image, "Vexa", 5);
        image.setU16(CFG_REVISION, CFG_REVISION_VALUE);
        std::string error;
        EXPECT_TRUE(applySpec(image, standardConfig()).ok());
        // Sealing has to follow the last change to the image. A byte altered afterwards would no
        // longer agree with the checksums, and fx would refuse the file.
        sealImage(image);
        // Only the front part is replaced. With a size of 15000 and an image of 14699 bytes, the
        // last 301 bytes stay random and stand for data after the image.
        bytes.replace(0, CFG_IMAGE_SIZE, imageBytes(image));
        return bytes;
    }
};

// The item of fx's refusal on the console, or "accepted".
std::string fxVerdict(const RunResult& run)
{
    if (run.exitCode == 0)
        return "accepted";
    const std::string lead = "Insufficient or missing data in SETUP.WG (";
    size_t start = run.out.find(lead);
    // A run that failed for another reason yields text such as "exit 255", which matches no
    // refusal that show prints, so the comparison in the caller fails visibly instead of passing
    // by chance.
    if (start == std::string::npos)
        return "exit " + std::to_string(run.exitCode);
    start += lead.size();
    // The item ends at the first closing parenthesis after the lead. If there were none, the count
    // would be larger than what remains and substr would return the rest of the output.
    return run.out.substr(start, run.out.find(')', start) - start);
}

TEST_F(FxsetupTest, InitWithTheRequiredFieldsMakesAFileFxAccepts)
{
    // The fixture's own configuration must go first, since init refuses to overwrite an existing
    // file without --force. The assertion also proves that the file was there to remove.
    ASSERT_EQ(0, std::remove(configFile().c_str()));
    // Both ways of giving a value are mixed on purpose in one call: "--netmail VALUE" and
    // "--system=VALUE".
    RunResult init = fxsetup({"init", configFile(), "--netmail", "C:\\WG\\NETMAIL", "--system=C:\\WG",
                              "--log", "C:\\WG\\WG.LOG", "--address=2:270/17"});
    ASSERT_EQ(0, init.exitCode) << init.out << init.err;
    // Without arguments fx prints its usage screen and ends with 0, but a configuration it cannot
    // accept makes it fail instead. That makes this the cheapest check that fx itself takes the
    // new file.
    RunResult run = runFx({});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(USAGE_SCREEN, afterBanner(run.out));

    std::string bytes = readFile("WG/SETUP.WG");
    ASSERT_EQ(CFG_IMAGE_SIZE, bytes.size());
    MailerConfig image;
    std::memcpy(image.image, bytes.data(), CFG_IMAGE_SIZE);
    EXPECT_EQ("C:\\WG\\NETMAIL\\", image.netmailPath()) << "the backslash fx needs is added";
    // No --log-levels was given, so the field must be zero and not hold leftover bytes.
    EXPECT_EQ(0, image.logLevels());
    RunResult show = fxsetup({"show", configFile()});
    EXPECT_EQ(0, show.exitCode) << show.out << show.err;
    EXPECT_NE(std::string::npos, show.out.find("Verdict: accepted by fx")) << show.out;
}

TEST_F(FxsetupTest, InitRequiresTheFieldsFxNeeds)
{
    ASSERT_EQ(0, std::remove(configFile().c_str()));
    // Everything but the address is given, so the message can only be about --address. Exit status
    // 2 marks a wrong command line, while 1 is used when the command is well formed but the file
    // prevents the work.
    RunResult init = fxsetup({"init", configFile(), "--netmail", "C:\\WG\\NETMAIL", "--system",
                              "C:\\WG", "--log", "C:\\WG\\WG.LOG"});
    EXPECT_EQ(2, init.exitCode);
    EXPECT_NE(std::string::npos, init.err.find("--address")) << init.err;
    EXPECT_FALSE(exists("WG/SETUP.WG"));
}

TEST_F(FxsetupTest, InitOverwritesOnlyWithForce)
{
    // Holds the complete old contents, so that the refused call can be shown to have left each
    // byte alone and not merely to have reported an error.
    const std::string before = readFile("WG/SETUP.WG");
    const std::vector<std::string> args = {"init",  configFile(),    "--netmail", "C:\\MAIL\\",
                                           "--system", "C:\\WG",     "--log",     "C:\\WG\\WG.LOG",
                                           "--address", "1:105/42"};
    RunResult refused = fxsetup(args);
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find("--force")) << refused.err;
    EXPECT_EQ(before, readFile("WG/SETUP.WG"));

    // The same arguments are used again with only --force added, so the different outcome can come
    // from nothing else.
    std::vector<std::string> forced = args;
    forced.push_back("--force");
    RunResult replaced = fxsetup(forced);
    EXPECT_EQ(0, replaced.exitCode) << replaced.err;
    std::string after = readFile("WG/SETUP.WG");
    ASSERT_EQ(CFG_IMAGE_SIZE, after.size());
    MailerConfig image;
    std::memcpy(image.image, after.data(), CFG_IMAGE_SIZE);
    EXPECT_EQ("C:\\MAIL\\", image.netmailPath());
    // The net of 1:105/42 is 105. It shows that the new values were written, not just that the
    // file was touched.
    EXPECT_EQ(105, image.address(0).net);
}

TEST_F(FxsetupTest, SetChangesOneFieldAndKeepsEveryOtherByte)
{
    // Random filler makes a lost or zeroed byte show up, which a mostly empty file would hide. The
    // 15000 bytes also cover the part after the image, which set must carry over.
    const std::string before = randomConfig(42, 15000);
    writeConfigBytes(before);
    RunResult set = fxsetup({"set", configFile(), "--log", "C:\\WG\\OTHER.LOG"});
    ASSERT_EQ(0, set.exitCode) << set.out << set.err;

    const std::string after = readFile("WG/SETUP.WG");
    // The sizes must agree before the loop, because it indexes both strings with the same offset.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // Three ranges may differ: the whole log path field, since bytes after the new text may
        // change too, and the two four-byte checksums, which have to follow the change. Any other
        // difference means that set damaged data it does not own.
        bool named = (i >= CFG_LOG_PATH && i < CFG_LOG_PATH + CFG_PATH_FIELD) ||
                     (i >= CFG_BODY_CRC && i < CFG_BODY_CRC + 4) ||
                     (i >= CFG_FILE_CRC && i < CFG_FILE_CRC + 4);
        if (!named) {
            ASSERT_EQ(before[i], after[i]) << "offset " << i;
        }
    }
    MailerConfig image;
    std::memcpy(image.image, after.data(), CFG_IMAGE_SIZE);
    EXPECT_EQ("C:\\WG\\OTHER.LOG", image.logPath());

    RunResult show = fxsetup({"show", configFile()});
    EXPECT_EQ(0, show.exitCode) << show.out << show.err;
    EXPECT_NE(std::string::npos, show.out.find("C:\\WG\\OTHER.LOG")) << show.out;
    // The byte comparison skips the checksums, so this run is what proves they were recomputed
    // correctly: fx would refuse the file otherwise.
    RunResult run = runFx({});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
}

TEST_F(FxsetupTest, SetReplacesAWholeTable)
{
    // Fills several tables and fields at once. The later call names only --address, so it has to
    // replace both addresses and leave the user, the match, the domain, the levels and the
    // attribute as they are here.
    RunResult set = fxsetup({"set", configFile(), "--address", "2:270/17", "--address", "2:270/17.5",
                             "--user", "John Doe", "--aka-match", "2:280=1", "--domain=2=fidonet",
                             "--log-levels", "8000", "--default-attr=0x0181"});
    ASSERT_EQ(0, set.exitCode) << set.err;
    set = fxsetup({"set", configFile(), "--address", "1:105/42"});
    ASSERT_EQ(0, set.exitCode) << set.err;
    RunResult show = fxsetup({"show", configFile()});
    EXPECT_EQ(0, show.exitCode) << show.out;
    for (const char* text : {"1:105/42", "John Doe", "2:280 -> address 1", "zone 2: fidonet",
                             "0x8000 (all)", "Private, Kill/Sent, Local"})
        EXPECT_NE(std::string::npos, show.out.find(text)) << text << "\n" << show.out;
    // The point address was the second entry of the old table. If set only overwrote entry 0 with
    // 1:105/42, this address would still be listed.
    EXPECT_EQ(std::string::npos, show.out.find("2:270/17.5")) << show.out;
}

TEST_F(FxsetupTest, ShowNamesTheItemFxNames)
{
    // Each case starts from a valid image, and `damage` spoils one thing in it. `reseal` tells
    // whether the checksums are brought up to date afterwards, which decides what fx gets to
    // complain about.
    struct Case {
        const char* what;
        std::function<void(MailerConfig&)> damage;
        bool reseal;
    };
    const Case cases[] = {
        {"valid", [](MailerConfig&) {}, false},
        {"no netmail path", [](MailerConfig& c) { c.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, ""); }, true},
        {"no address", [](MailerConfig& c) { c.setAddress(0, NetAddress{}); }, true},
        {"no log", [](MailerConfig& c) { c.setText(CFG_LOG_PATH, CFG_PATH_FIELD, ""); }, true},
        {"fingerprint", [](MailerConfig& c) { c.image[1] = 'E'; }, true},
        {"revision", [](MailerConfig& c) { c.setU16(CFG_REVISION, 0x0200); }, true},
        {"body byte", [](MailerConfig& c) { c.image[3000] ^= 0x01; }, false},
        {"file CRC byte", [](MailerConfig& c) { c.image[14697] ^= 0x01; }, false},
        {"netmail without backslash",
         [](MailerConfig& c) { c.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, "C:\\WG\\NETMAIL"); }, true},
    };
    for (const Case& c : cases) {
        MailerConfig image;
        std::string error;
        ASSERT_TRUE(makeImage(standardConfig(), image).ok());
        c.damage(image);
        // A damaged field needs fresh checksums, or the checksum mismatch could be reported in
        // place of the field. The two byte cases must stay unsealed, because there the mismatch
        // itself is the fault under test.
        if (c.reseal)
            sealImage(image);
        writeConfigBytes(imageBytes(image));
        // The expected item is not written in the table but taken from fx on the same file, so
        // show is tested for agreement with fx and the test follows if fx's wording of an item
        // changes.
        std::string verdict = fxVerdict(runFx({}));
        RunResult show = fxsetup({"show", configFile()});
        if (verdict == "accepted") {
            EXPECT_EQ(0, show.exitCode) << c.what;
            EXPECT_NE(std::string::npos, show.out.find("Verdict: accepted by fx")) << c.what;
        } else {
            EXPECT_EQ(1, show.exitCode) << c.what;
            EXPECT_NE(std::string::npos,
                      show.out.find("Verdict: refused: Insufficient or missing data in SETUP.WG (" +
                                    verdict + ")"))
                << c.what << ": fx says " << verdict << "\n" << show.out;
        }
    }
}

TEST_F(FxsetupTest, ShowRefusesAFileTooShortForFx)
{
    // One byte less than the image, 14699 - 1 = 14698, is the longest file that is still too
    // short, so this tests the exact limit.
    writeConfigBytes(readFile("WG/SETUP.WG").substr(0, CFG_IMAGE_SIZE - 1));
    RunResult show = fxsetup({"show", configFile()});
    EXPECT_NE(0, show.exitCode);
    EXPECT_NE(std::string::npos, show.out.find("14698 bytes")) << show.out;
    EXPECT_EQ(255, runFx({}).exitCode);
}

TEST_F(FxsetupTest, BadInputChangesNothing)
{
    struct Case {
        std::vector<std::string> options;
        const char* named;  // the message names the option or the limit
    };
    // Text limits are tried one character above the limit: 71 for 70, 45 for 44 and 28 for 27. The
    // netmail path has only 70 characters, but the backslash added to it makes 71. The long
    // address list holds 2:270/17 and ten more, 11 in all against a limit of 10.
    const Case cases[] = {
        {{"--log", std::string(71, 'L')}, "70"},
        {{"--netmail", std::string(70, 'N')}, "--netmail"},
        {{"--request-list=" + std::string(71, 'R')}, "--request-list"},
        {{"--address", "2:270"}, "--address"},
        {{"--address", "2:0/17"}, "--address"},
        {{"--address", "2:270/17", "--address", "1:1/1", "--address", "1:1/2", "--address", "1:1/3",
          "--address", "1:1/4", "--address", "1:1/5", "--address", "1:1/6", "--address", "1:1/7",
          "--address", "1:1/8", "--address", "1:1/9", "--address", "1:1/10"},
         "at most 10"},
        {{"--aka-match", "2:280=11"}, "1 (the main address) to 10"},
        {{"--aka-match", "2:280=0"}, "1 (the main address) to 10"},
        {{"--aka-match", "2-280=1"}, "ZONE:NET=NUMBER"},
        {{"--user", std::string(45, 'U')}, "44"},
        {{"--domain", "2=" + std::string(28, 'D')}, "27"},
        {{"--log-levels", "12345"}, "FFFF"},
        {{"--default-attr", "xyz"}, "--default-attr"},
        {{"--log"}, "--log"},
        {{"--log", "A", "--log", "B"}, "--log"},
        {{"--bogus", "1"}, "--bogus"},
        {{"--force"}, "--force"},
        {{}, "no field"},
    };
    const std::string before = readFile("WG/SETUP.WG");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", configFile()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult run = fxsetup(args);
        // The empty option list is itself a case, and reading its element 0 would be undefined, so
        // it gets a label of its own.
        std::string what = c.options.empty() ? "(no option)" : c.options[0];
        EXPECT_EQ(2, run.exitCode) << what << "\n" << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.named)) << what << "\n" << run.err;
        // Compared after each case, not once at the end, so a failure names the input that altered
        // the file.
        EXPECT_EQ(before, readFile("WG/SETUP.WG")) << what;
    }
    EXPECT_EQ((std::vector<std::string>{"NETMAIL", "SETUP.WG"}), listDir("WG"))
        << "no temporary file is left behind";

    // The path is free here, so the overlong log path is the only reason to fail. The options must
    // be checked before the file is created, or an unusable NEW.WG would remain.
    RunResult init = fxsetup({"init", hostPath("NEW.WG"), "--netmail", "C:\\N\\", "--system", "C:\\S",
                              "--log", std::string(71, 'L'), "--address", "2:270/17"});
    EXPECT_EQ(2, init.exitCode);
    EXPECT_FALSE(exists("NEW.WG"));
}

TEST_F(FxsetupTest, SetRefusesAFileTooShortOrMissing)
{
    const std::string shortFile = readFile("WG/SETUP.WG").substr(0, CFG_IMAGE_SIZE - 1);
    writeConfigBytes(shortFile);
    // The options are valid this time and the file is at fault, hence status 1 instead of the 2
    // for bad options. The message must give the needed size, 14699.
    RunResult run = fxsetup({"set", configFile(), "--log", "C:\\X.LOG"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("14699")) << run.err;
    EXPECT_EQ(shortFile, readFile("WG/SETUP.WG"));

    // Set only changes what exists. It must not create the file, as the result would lack the
    // fields that init insists on.
    run = fxsetup({"set", hostPath("MISSING.WG"), "--log", "C:\\X.LOG"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_FALSE(exists("MISSING.WG"));
}

TEST_F(FxsetupTest, ExplainsItselfAndEachCommand)
{
    struct Case {
        std::vector<std::string> args;
        const char* text;
    };
    const Case cases[] = {
        {{"--help"}, "fxsetup init FILE"},
        {{"init", "--help"}, "trailing backslash"},
        {{"init", "--help"}, "--force"},
        {{"set", "--help"}, "replaces the whole table"},
        {{"show", "--help"}, "Exit status 0 only when fx accepts"},
    };
    for (const Case& c : cases) {
        RunResult run = fxsetup(c.args);
        EXPECT_EQ(0, run.exitCode) << c.args.back();
        EXPECT_NE(std::string::npos, run.out.find(c.text)) << c.text << "\n" << run.out;
    }
    // Help that was asked for ends with 0 and goes to standard output, while a missing or unknown
    // command is an error with status 2.
    EXPECT_EQ(2, fxsetup({}).exitCode);
    EXPECT_EQ(2, fxsetup({"frobnicate", configFile()}).exitCode);
}

}  // namespace

// ---------------------------------------------------------------------------
// fxmsg
// ---------------------------------------------------------------------------

namespace {

class FxmsgTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        // Fixes the clock for the programs run by these tests. The expected dates "05 Mar 24
        // 14:03:27" and the serial in FIRST_SERIAL follow from this value, so they must be changed
        // together.
        fakeTime = "2024-03-05 14:03:27";
    }

    // `extraEnv` adds environment variables for this one run, which lets a test redirect the
    // configuration or map a drive without affecting its other runs.
    RunResult fxmsg(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& extraEnv = {})
    {
        return runTool(FXMSG_BINARY, args, extraEnv);
    }

    // Runs fx and fails the test unless it ends normally.
    void fx(const std::vector<std::string>& args)
    {
        RunResult r = runFx(args);
        // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper.
        // The calling test goes on, with the failure already recorded.
        ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    }

    // A header of 190 bytes from 2:270/17 to 2:270/5 with texts of another
    // program's.
    static std::string header(const std::string& to, uint16_t attribute)
    {
        // Only the header is built. Callers append control lines, text and the closing NUL
        // themselves, and leave the NUL out when they want a damaged message.
        ExpectedHeader h;
        h.from = "Tester";
        h.to = to;
        h.subject = "Subject";
        h.date = "01 Jan 00  00:00:00";
        h.attribute = attribute;
        return expectedHeaderBytes(h);
    }
};

// The MSGID serial of the first message at the fixed clock: day 65 of 2024
// in the upper 9 bits, the ticks of 14:03:27 (50607 s x 18.2) below.
constexpr const char* FIRST_SERIAL = "208e0dd7";

// The spacing belongs to the data: in these listings a column is as wide as its longest cell plus
// two blanks. "Ferrox 3.00 (OS/2)" has 18 characters, so FROM takes 20. A test with a longer name
// or address needs a different heading.
const char* const LIST_HEAD =
    "MSG  DATE                 FROM                TO     ORIGIN    DESTINATION  ATTRIBUTES"
    "       SUBJECT\n";

// What a POLL to two nodes followed by a GET from one must list. POLL leaves one message for each
// /R, with no subject and so no blanks after DIR; GET leaves one with Req, whose subject is the
// requested file.
const std::string POLL_AND_GET_LIST = std::string(LIST_HEAD) +
    "1    05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)  SysOp  2:270/17  2:270/5      "
    "Pvt K/S Loc DIR\n"
    "2    05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)  SysOp  2:270/17  1:105/42.3   "
    "Pvt K/S Loc DIR\n"
    "3    05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)  SysOp  2:270/17  2:270/5      "
    "Pvt K/S Loc Req  NODELIST.ZIP\n";

}  // namespace

TEST_F(FxmsgTest, ListsMessagesFxWroteFromTheConfiguredFolder)
{
    // The order of the two calls matters, since the messages are numbered as they are written: the
    // polls become 1 and 2 and the request becomes 3.
    fx({"POLL", "/R2:270/5", "/R1:105/42.3"});
    fx({"GET", "/R2:270/5", "/FNODELIST.ZIP"});
    RunResult r = fxmsg({"list"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(POLL_AND_GET_LIST, r.out);
}

TEST_F(FxmsgTest, ListsAHostFolderTheSameWay)
{
    fx({"POLL", "/R2:270/5", "/R1:105/42.3"});
    fx({"GET", "/R2:270/5", "/FNODELIST.ZIP"});
    // The folder can be given as a plain argument or with --folder. The second form also ends in a
    // slash, which must make no difference to the result.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", hostPath("WG/NETMAIL")},
          std::vector<std::string>{"list", "--folder", hostPath("WG/NETMAIL") + "/"}}) {
        // Without a usable configuration: a host folder needs none.
        RunResult r = fxmsg(args, {{"WHARFGATE", "C:\\NOWHERE"}});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(POLL_AND_GET_LIST, r.out) << args.back();
    }
}

TEST_F(FxmsgTest, FindsTheConfiguredFolderThroughDrivesAndCaseFolding)
{
    fx({"POLL", "/R2:270/5"});
    // The message was written under C:\WG\NETMAIL. Now the configuration calls the same host
    // folder d:\netmail\, with drive D mapped to WG, so it is found only if the drive variable is
    // used and "netmail" is matched to NETMAIL regardless of case.
    ConfigSpec spec = standardConfig();
    spec.netmail = "d:\\netmail\\";
    writeConfig(spec);
    RunResult r = fxmsg({"list"}, {{"FERROX_DRIVE_D", hostPath("WG")}});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("MSG  DATE                 FROM                TO     ORIGIN    DESTINATION  "
              "ATTRIBUTES       SUBJECT\n"
              "1    05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)  SysOp  2:270/17  2:270/5      "
              "Pvt K/S Loc DIR\n",
              r.out);
}

TEST_F(FxmsgTest, ShowsAMessageFxWroteFieldByField)
{
    // The note mixes line ends and holds a control character. In the message each line ends in one
    // byte and the 0x01 becomes "@", so the text cannot pass for a control line. That gives 6 + 12
    // + 11 = 29 bytes, the count expected below.
    writeFile("WG/NOTE.TXT", "Hello\r\nsecond line\n\x01 tab\there\r\n");
    fx({"POLL", "/R1:105/42.3", "/TC:\\WG\\NOTE.TXT"});
    // Shared by the three calls below, whose output differs only in the "file" line. The header
    // fields hold just net and node, 105 and 42; zone 1 comes from the INTL line and point 3 from
    // TOPT, giving 1:105/42.3. The leading std::string() lets the literals be joined with
    // FIRST_SERIAL.
    const std::string view = std::string() +
                             "fromUserName  Ferrox 3.00 (OS/2)\n"
                             "toUserName    SysOp\n"
                             "subject\n"
                             "dateTime      05 Mar 24  14:03:27\n"
                             "timesRead     0\n"
                             "destNode      42\n"
                             "origNode      17\n"
                             "cost          0\n"
                             "origNet       270\n"
                             "destNet       105\n"
                             "fill          00 00 00 00 00 00 00 00\n"
                             "replyTo       0\n"
                             "attribute     0x0181 Pvt K/S Loc\n"
                             "nextReply     0\n"
                             "origin        2:270/17\n"
                             "destination   1:105/42.3\n"
                             "control lines 5\n"
                             "  ^AMSGID: 2:270/17 " + FIRST_SERIAL + "\n"
                             "  ^AINTL 1:105/42 2:270/17\n"
                             "  ^ATOPT 3\n"
                             "  ^AFLAGS DIR\n"
                             "  ^APID: Ferrox-OS2 3\n"
                             "FLAGS         DIR\n"
                             "text          29 bytes\n"
                             "Hello\n"
                             "second line\n"
                             "@ tab\there\n";

    RunResult byNumber = fxmsg({"show", "1"});
    EXPECT_EQ(0, byNumber.exitCode) << byNumber.err;
    EXPECT_EQ("", byNumber.err);
    EXPECT_EQ("file          C:\\WG\\NETMAIL\\1.MSG\n" + view, byNumber.out);

    RunResult byFile = fxmsg({"show", hostPath("WG/NETMAIL/1.MSG")});
    EXPECT_EQ(0, byFile.exitCode) << byFile.err;
    EXPECT_EQ("file          " + hostPath("WG/NETMAIL/1.MSG") + "\n" + view, byFile.out);

    // The number is compared as a value, not as text: "001" has to find 1.MSG.
    RunResult inFolder = fxmsg({"show", "--folder", hostPath("WG/NETMAIL"), "001"});
    EXPECT_EQ(0, inFolder.exitCode) << inFolder.err;
    EXPECT_EQ("file          " + hostPath("WG/NETMAIL/1.MSG") + "\n" + view, inFolder.out);
}

TEST_F(FxmsgTest, ListsDamagedFilesInNumberOrderAndSkipsNone)
{
    fx({"POLL", "/R2:270/5"});
    writeFile("WG/NETMAIL/10.MSG", std::string(100, 'x'));
    // The lower-case extension must count as well. The file is damaged only because nothing ends
    // its text with a NUL.
    writeFile("WG/NETMAIL/9.msg", header("Ann", 0x0001) + "\x01PID: X\rno closing NUL");
    // The NUL is added as a string of its own, because one written inside the literal would end it
    // and be lost in the concatenation.
    writeFile("WG/NETMAIL/2.MSG", header("Bob", 0x0202) + "Text\r" + std::string(1, '\0'));
    // This file and the next must not appear: one has the extension without a number, the other a
    // number without the extension.
    writeFile("WG/NETMAIL/README.MSG", "not a numbered message");
    writeFile("WG/NETMAIL/3.TXT", "not a message file");

    // A message that tells no zone at all shows '?' for it.
    const std::string expected =
        std::string(LIST_HEAD) +
        "1    05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)  SysOp  2:270/17  2:270/5      "
        "Pvt K/S Loc DIR\n"
        "2    01 Jan 00  00:00:00  Tester              Bob    ?:270/17  ?:270/5      "
        "Cra Hld          Subject\n"
        "9    damaged: no NUL ends the message text\n"
        "10   damaged: 100 bytes, shorter than the 190-byte header\n";
    RunResult configured = fxmsg({"list"});
    // Damaged entries are reported in their own rows and do not make the list fail, unlike show,
    // which returns 3 for such a file. Rows 9 and 10 also prove numeric order, as sorting by name
    // would put 10 before 2.
    EXPECT_EQ(0, configured.exitCode) << configured.err;
    EXPECT_EQ(expected, configured.out);
    RunResult host = fxmsg({"list", hostPath("WG/NETMAIL")});
    EXPECT_EQ(0, host.exitCode) << host.err;
    EXPECT_EQ(expected, host.out);
}

TEST_F(FxmsgTest, ShowsWhatADamagedFileHoldsAndSaysSo)
{
    writeFile("WG/NETMAIL/4.MSG", header("Ann", 0x0001) + "\x01PID: X\rcut off");
    RunResult r = fxmsg({"show", "4"});
    // Status 3 sets a damaged message apart from one that cannot be read at all, which gives 1.
    // What could be parsed is still printed after the "damaged" line. Without a known zone the
    // addresses appear as 270/17 here, where list prints ?:270/17.
    EXPECT_EQ(3, r.exitCode) << r.err;
    EXPECT_EQ("file          C:\\WG\\NETMAIL\\4.MSG\n"
              "damaged: no NUL ends the message text\n"
              "fromUserName  Tester\n"
              "toUserName    Ann\n"
              "subject       Subject\n"
              "dateTime      01 Jan 00  00:00:00\n"
              "timesRead     0\n"
              "destNode      5\n"
              "origNode      17\n"
              "cost          0\n"
              "origNet       270\n"
              "destNet       270\n"
              "fill          00 00 00 00 00 00 00 00\n"
              "replyTo       0\n"
              "attribute     0x0001 Pvt\n"
              "nextReply     0\n"
              "origin        270/17\n"
              "destination   270/5\n"
              "control lines 1\n"
              "  ^APID: X\n"
              "text          7 bytes\n"
              "cut off\n",
              r.out);

    // Five bytes do not even fill the 190-byte header, so no field can be shown and the output
    // stops after the "damaged" line.
    writeFile("WG/NETMAIL/5.MSG", "short");
    RunResult tiny = fxmsg({"show", hostPath("WG/NETMAIL/5.MSG")});
    EXPECT_EQ(3, tiny.exitCode);
    EXPECT_EQ("file          " + hostPath("WG/NETMAIL/5.MSG") +
                  "\ndamaged: 5 bytes, shorter than the 190-byte header\n",
              tiny.out);
}

TEST_F(FxmsgTest, FailsClearlyOnWhatCannotBeRead)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int exitCode;
        std::string err;
    };
    // Status 1 stands for something that could not be read and 2 for a wrong command line. The
    // messages are compared in full, including the host path after a DOS path, since that is what
    // tells the user where the program really looked.
    const Case cases[] = {
        {"missing host folder", {"list", hostPath("NOPE")}, {}, 1,
         "fxmsg: cannot read the folder " + hostPath("NOPE") + ": No such file or directory\n"},
        {"missing configuration", {"list"}, {{"WHARFGATE", "C:\\NOWHERE"}}, 1,
         "fxmsg: cannot read the configuration file C:\\NOWHERE\\SETUP.WG (host path " +
             hostPath("NOWHERE/SETUP.WG") + "): No such file or directory\n"},
        {"configuration without a drive", {"show", "1"}, {{"WHARFGATE", "Q:\\WG"}}, 1,
         "fxmsg: cannot read the configuration file Q:\\WG\\SETUP.WG (drive Q: is not mapped: "
         "FERROX_DRIVE_Q names no folder): No such file or directory\n"},
        {"missing message number", {"show", "7"}, {}, 1,
         "fxmsg: message 7: not in the netmail folder C:\\WG\\NETMAIL\\ (host path " +
             hostPath("WG/NETMAIL") + ")\n"},
        {"missing number in a folder", {"show", "--folder", hostPath("WG/NETMAIL"), "7"}, {}, 1,
         "fxmsg: message 7: not in the folder " + hostPath("WG/NETMAIL") + "\n"},
        {"missing file", {"show", hostPath("WG/NETMAIL/7.MSG")}, {}, 1,
         "fxmsg: cannot read " + hostPath("WG/NETMAIL/7.MSG") + ": No such file or directory\n"},
        {"no command", {}, {}, 2,
         "fxmsg: a command is missing: give list or show (see fxmsg --help)\n"},
        {"unknown command", {"delete", "1"}, {}, 2,
         "fxmsg: delete: unknown command (see fxmsg --help)\n"},
        {"unknown option", {"list", "--all"}, {}, 2,
         "fxmsg: --all: unknown option (see fxmsg --help)\n"},
        {"show without target", {"show"}, {}, 2,
         "fxmsg: show: takes one message number or file (see fxmsg --help)\n"},
        {"two folders", {"list", "a", "b"}, {}, 2,
         "fxmsg: list: takes one folder at most (see fxmsg --help)\n"},
        {"binkd configuration that is a FIFO", {"list"}, {{"FERROX_BINKD", hostPath("binkd.conf")}},
         1, "fxmsg: FERROX_BINKD " + hostPath("binkd.conf") + ": " + hostPath("binkd.conf") +
                ": not a regular file\n"},
    };
    // Must exist before the loop reaches the last case. Opening a FIFO for reading normally waits
    // for a writer, so the program has to notice the file type instead of hanging.
    ASSERT_EQ(0, ::mkfifo(hostPath("binkd.conf").c_str(), 0600)) << std::strerror(errno);
    for (const Case& c : cases) {
        RunResult r = fxmsg(c.args, c.env);
        EXPECT_EQ(c.exitCode, r.exitCode) << c.what;
        EXPECT_EQ(c.err, r.err) << c.what;
        if (c.exitCode != 0) {
            // An error must leave standard output empty, so that a script reading it never takes a
            // message for data.
            EXPECT_EQ("", r.out) << c.what;
        }
    }

    // This comes last because earlier cases need the folder. Removing a directory works only while
    // it is empty, which holds here as no message is written in this test.
    ASSERT_EQ(0, std::remove(hostPath("WG/NETMAIL").c_str()));
    RunResult gone = fxmsg({"list"});
    EXPECT_EQ(1, gone.exitCode);
    EXPECT_EQ("fxmsg: cannot read the netmail folder C:\\WG\\NETMAIL\\ (host path " +
                  hostPath("WG/NETMAIL") + "): No such file or directory\n",
              gone.err);
}

TEST_F(FxmsgTest, HelpForTheProgramAndEachCommand)
{
    struct Case {
        std::vector<std::string> args;
        const char* firstLine;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: fxmsg COMMAND [OPTIONS]\n"},
        {{"-h"}, "Usage: fxmsg COMMAND [OPTIONS]\n"},
        {{"list", "--help"}, "Usage: fxmsg list [--json] [FOLDER]\n"},
        {{"show", "-h"}, "Usage: fxmsg show [--folder FOLDER] N\n"},
    };
    for (const Case& c : cases) {
        RunResult r = fxmsg(c.args);
        EXPECT_EQ(0, r.exitCode) << c.args.back();
        EXPECT_EQ("", r.err) << c.args.back();
        // Position 0 means that the output begins with the usage line; finding it further down
        // would not be enough.
        EXPECT_EQ(0u, r.out.find(c.firstLine)) << r.out;
    }
}
