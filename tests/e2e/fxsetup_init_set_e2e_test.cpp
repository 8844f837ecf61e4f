// End-to-end tests of fxsetup init and set as a new user meets them: every
// missing option named at once, what init wrote and how fx finds it, a
// damaged file refused until it is resealed on purpose, the addresses that
// --address replaces, --add-address, and show numbering as fx's /O does.
#include <cstring>
#include <string>
#include <vector>

#include "base/address_text.h"
#include "e2e/e2e_support.h"
#include "msg/msg_decode.h"

namespace {

// One line of show's field list: the names are padded to the longest,
// "Secure request alias:".
std::string shown(const std::string& name, const std::string& value)
{
    std::string label = name + ":";
    // The resize cuts as well as pads, so a name may have at most 20 characters before its colon.
    // "Log file" becomes "Log file:" plus 12 spaces, and the value then starts after two more.
    label.resize(21, ' ');
    // The closing newline is part of the text searched for, so a value that show prints with
    // anything after it does not match.
    return "  " + label + "  " + value + "\n";
}

// The tests count on the base fixture for a sealed WG/SETUP.WG that fx accepts, with 2:270/17 as
// its one address; they read and change it without creating it.
class FxsetupInitSetTest : public FxTest {
protected:
    // Passes no extra environment. A test that needs its own drive mappings calls runTool directly
    // with a third argument.
    RunResult fxsetup(const std::vector<std::string>& args) { return runTool(FXSETUP_BINARY, args); }
    std::string configFile() const { return hostPath("WG/SETUP.WG"); }

    // Reads the file anew on each call and returns a copy, so a later set does not show in an
    // image taken earlier. The file must hold at least CFG_IMAGE_SIZE bytes.
    MailerConfig imageOnDisk()
    {
        MailerConfig image;
        std::string bytes = readFile("WG/SETUP.WG");
        EXPECT_GE(bytes.size(), CFG_IMAGE_SIZE);
        std::memcpy(image.image, bytes.data(), CFG_IMAGE_SIZE);
        return image;
    }
};

TEST_F(FxsetupInitSetTest, InitNamesEveryMissingOptionAtOnce)
{
    struct Case {
        std::vector<std::string> given;
        const char* message;
    };
    // The missing options are named in one fixed order: netmail, system, log, address. With only
    // --system given, the other three are listed with "are" and "them"; with one missing, the
    // wording turns to "is" and "it".
    const Case cases[] = {
        {{"--system", "C:\\WG"},
         "fxsetup: init: --netmail, --log and --address are required (fx refuses a configuration "
         "without them)\n"},
        {{},
         "fxsetup: init: --netmail, --system, --log and --address are required (fx refuses a "
         "configuration without them)\n"},
        {{"--netmail", "C:\\N", "--system", "C:\\WG", "--log", "C:\\L"},
         "fxsetup: init: --address is required (fx refuses a configuration without it)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"init", hostPath("NEW.WG")};
        args.insert(args.end(), c.given.begin(), c.given.end());
        RunResult init = fxsetup(args);
        EXPECT_EQ(2, init.exitCode);
        // The whole of stderr is compared, so any further line, such as a usage text, would fail
        // the test.
        EXPECT_EQ(c.message, init.err);
        EXPECT_EQ("", init.out);
        // A refused init must leave no file behind. This also keeps the cases apart, since they
        // share the same target name.
        EXPECT_FALSE(exists("NEW.WG"));
    }
}

// A value that does not fit its field is refused in the words of the option
// that gave it, with the limit it passes; nothing is written.
TEST_F(FxsetupInitSetTest, InitRefusesAValueBeyondItsLimitInTheWordsOfItsOption)
{
    // Each length is the smallest that fails: 71 against 70, 2945 against 2944, 45 against 44 and
    // 28 against 27. The netmail path fails at 70 because the backslash added to it makes 71.
    const std::string l71(71, 'L');
    const std::string n70(70, 'N');
    const std::string a2945(2945, 'A');
    const std::string u45(45, 'U');
    const std::string d28(28, 'D');
    // Builds the option count times with a running number in its value, so that no two values are
    // equal and only the count is wrong. For --aka-match the values run from "2:1=1" to "2:21=1".
    auto repeated = [](const char* option, int count, const std::string& prefix,
                       const std::string& suffix) {
        std::vector<std::string> args;
        for (int n = 1; n <= count; ++n)
            args.insert(args.end(), {option, prefix + std::to_string(n) + suffix});
        return args;
    };
    struct Case {
        std::vector<std::string> given;  // in place of the option of the same name below
        // A std::string and not a const char*, because most messages are joined from the long
        // values at run time and a pointer into such a temporary would dangle.
        std::string message;
    };
    // The limits apply to the part that is stored: for --domain the 28 characters are those of the
    // name after "2=", not of the whole argument.
    const Case cases[] = {
        {{"--log", l71},
         "fxsetup: --log: \"" + l71 + "\" is 71 characters long; the field holds at most 70\n"},
        {{"--netmail", n70},
         "fxsetup: --netmail: \"" + n70 + "\" is 70 characters long and needs a trailing "
         "backslash; the field holds at most 70 with it\n"},
        {{"--netmail", ""},
         "fxsetup: --netmail: must not be empty (fx refuses a configuration without it)\n"},
        {{"--system", ""},
         "fxsetup: --system: must not be empty (fx refuses a configuration without it)\n"},
        {{"--request-alias", a2945},
         "fxsetup: --request-alias: \"" + a2945 +
             "\" is 2945 characters long; the field holds at most 2944\n"},
        {{"--user", u45},
         "fxsetup: --user: \"" + u45 + "\" is 45 characters long; a name holds at most 44\n"},
        {{"--domain", "2=" + d28},
         "fxsetup: --domain: \"" + d28 + "\" is 28 characters long; a domain name holds at "
         "most 27\n"},
        {{"--domain", "2="},
         "fxsetup: --domain: the name of zone 2 must be a text without NUL bytes, not empty\n"},
        {repeated("--address", 11, "1:1/", ""),
         "fxsetup: --address: 11 addresses given; at most 10 fit\n"},
        {repeated("--user", 11, "User ", ""), "fxsetup: --user: 11 names given; at most 10 slots\n"},
        {repeated("--aka-match", 21, "2:", "=1"),
         "fxsetup: --aka-match: 21 entries given; at most 20 fit\n"},
        {repeated("--domain", 21, "", "=net"),
         "fxsetup: --domain: 21 domains given; at most 20 fit\n"},
    };
    // A complete and valid set of required options, held as option and value pairs; the loop below
    // steps by two and needs an even number of entries.
    const std::vector<std::string> base = {"--netmail", "C:\\N\\", "--system", "C:\\WG",
                                           "--log", "C:\\L", "--address", "2:270/17"};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"init", hostPath("NEW.WG")};
        // Leaves out the pair whose option the case gives itself, so its value is the only one.
        // Without this, the 11 addresses of the --address case would be counted as 12. An option
        // not in the base, such as --user, leaves all four pairs in place.
        for (size_t i = 0; i < base.size(); i += 2)
            if (base[i] != c.given[0])
                args.insert(args.end(), {base[i], base[i + 1]});
        args.insert(args.end(), c.given.begin(), c.given.end());
        RunResult init = fxsetup(args);
        EXPECT_EQ(2, init.exitCode) << c.message;
        EXPECT_EQ(c.message, init.err);
        EXPECT_FALSE(exists("NEW.WG")) << c.message;
    }
}

TEST_F(FxsetupInitSetTest, InitMakesItsOwnFolderAndSaysHowFxFindsIt)
{
    // NODE/WG does not exist yet, so --create-folders is needed. The netmail path is given without
    // its trailing backslash, and the output below must show it with one.
    RunResult init = fxsetup({"init", hostPath("NODE/WG/SETUP.WG"), "--create-folders", "--netmail",
                              "C:\\NODE\\MAIL", "--system", "C:\\NODE\\WG", "--log",
                              "C:\\NODE\\WG\\WG.LOG", "--address", "2:280/1"});
    ASSERT_EQ(0, init.exitCode) << init.err;
    EXPECT_EQ("", init.err);
    // The order is checked too: the folder of the file, the file itself, the netmail folder, then
    // the exports. The drive is mapped to the test's root folder and WHARFGATE names the folder of
    // SETUP.WG, not the file.
    EXPECT_EQ("made the folder " + hostPath("NODE/WG") + "\n"
              "wrote " + hostPath("NODE/WG/SETUP.WG") +
                  ", which fx accepts: main address 2:280/1, netmail C:\\NODE\\MAIL\\, system "
                  "C:\\NODE\\WG, log C:\\NODE\\WG\\WG.LOG\n"
                  "made the netmail folder C:\\NODE\\MAIL (" + hostPath("NODE/MAIL") + ")\n"
                  "For fx to find it, export in the shell that runs fx:\n"
                  "  export FERROX_DRIVE_C='" + root + "'\n"
                  "  export WHARFGATE='C:\\NODE\\WG'\n",
              init.out);
    // With what init printed, fx finds the file and writes into the set-up.
    RunResult fx = runFx({"POLL", "/R2:280/5"}, {{"WHARFGATE", "C:\\NODE\\WG"}});
    EXPECT_EQ(0, fx.exitCode) << fx.out;
    // The poll must land in NODE/MAIL, which shows that fx took its netmail path from the new file
    // and not from the fixture's WG/SETUP.WG.
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, wholeMessages("NODE/MAIL"));

    // Outside drive C: the drive of the folder is named with its mapping.
    makeDir("OTHER");
    // Both drives are mapped, but the new file lies on D, so the advice must export only the D
    // mapping.
    RunResult onD = runTool(FXSETUP_BINARY,
                            {"init", hostPath("OTHER/SETUP.WG"), "--netmail", "D:\\MAIL", "--system",
                             "D:\\", "--log", "D:\\WG.LOG", "--address", "2:280/1"},
                            {{"FERROX_DRIVE_C", hostPath("WG")}, {"FERROX_DRIVE_D", hostPath("OTHER")}});
    ASSERT_EQ(0, onD.exitCode) << onD.err;
    const std::string tail = "For fx to find it, export in the shell that runs fx:\n"
                             "  export FERROX_DRIVE_D='" + hostPath("OTHER") + "'\n"
                             "  export WHARFGATE='D:\\'\n";
    // Guards the subtraction below: with an output shorter than the tail, the unsigned difference
    // would wrap round and substr would throw.
    ASSERT_GE(onD.out.size(), tail.size());
    EXPECT_EQ(tail, onD.out.substr(onD.out.size() - tail.size())) << onD.out;
}

TEST_F(FxsetupInitSetTest, SetRefusesWrongCheckValuesUntilResealedOnPurpose)
{
    // A byte that fx does not read, changed by something other than fxsetup.
    std::string bytes = readFile("WG/SETUP.WG");
    bytes[200] = 'x';
    writeConfigBytes(bytes);
    RunResult refused = fxsetup({"set", configFile(), "--log", "C:\\WG\\OTHER.LOG"});
    // A damaged file gives exit code 1, while wrong options give 2 in the other tests.
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_EQ("fxsetup: " + configFile() +
                  ": its CRC values do not match its contents (the file is damaged, or was changed "
                  "by other means), and set does not make such a file valid again; nothing was "
                  "changed. fxsetup show " + configFile() + " shows what it holds; fxsetup set " +
                  configFile() +
                  " --reseal [options] takes the contents as they are, seals them with new CRC "
                  "values and lists what fx will read\n",
              refused.err);
    // Compares every byte, so neither the new log path nor new CRC values may have been written.
    EXPECT_EQ(bytes, readFile("WG/SETUP.WG"));
    EXPECT_EQ(253, runFx({}).exitCode) << "fx still refuses the damaged file";

    RunResult resealed = fxsetup({"set", configFile(), "--reseal", "--log", "C:\\WG\\OTHER.LOG"});
    ASSERT_EQ(0, resealed.exitCode) << resealed.err;
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the text.
    EXPECT_EQ(0u, resealed.out.rfind("sealed " + configFile() + " with new CRC values; fx will read:\n", 0))
        << resealed.out;
    EXPECT_NE(std::string::npos, resealed.out.find(shown("Log file", "C:\\WG\\OTHER.LOG")))
        << resealed.out;
    EXPECT_NE(std::string::npos, resealed.out.find("(matches)")) << resealed.out;
    const std::string after = readFile("WG/SETUP.WG");
    EXPECT_EQ('x', after[200]) << "the contents are taken as they are";
    EXPECT_EQ("C:\\WG\\OTHER.LOG", imageOnDisk().logPath());
    EXPECT_EQ(0, runFx({}).exitCode);

    // --reseal alone seals the file as it stands.
    bytes = readFile("WG/SETUP.WG");
    // Works on bytes read again after the reseal; the older copy would bring back the former log
    // path as well.
    bytes[300] = 'y';
    writeConfigBytes(bytes);
    RunResult alone = fxsetup({"set", configFile(), "--reseal"});
    EXPECT_EQ(0, alone.exitCode) << alone.err;
    EXPECT_EQ(0, runFx({}).exitCode);
}

TEST_F(FxsetupInitSetTest, SetSaysWhichAddressesItReplacesAndAddsWithoutReplacing)
{
    RunResult two = fxsetup({"set", configFile(), "--address", "2:270/17", "--address", "21:3/4"});
    ASSERT_EQ(0, two.exitCode) << two.err;
    // The message lists the whole old set and the whole new one, so 2:270/17 stands on both sides
    // although it is kept.
    EXPECT_EQ("--address replaced the address 2:270/17 with 2:270/17 and 21:3/4 (--add-address adds "
              "one and keeps the others)\n",
              two.out);

    // A slot not in use between two in use: the added address fills it and
    // the third keeps its number.
    MailerConfig image = imageOnDisk();
    image.setAddress(2, NetAddress{1, 105, 42, 0});
    image.setAddress(1, NetAddress{});
    // Sealing has to come after the last edit and before the write; otherwise set would refuse the
    // file for its CRC values.
    sealImage(image);
    // The size is passed because the image holds binary data, and a string built from the pointer
    // alone would end at the first NUL byte.
    writeConfigBytes(std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE));
    RunResult added = fxsetup({"set", configFile(), "--add-address", "3:33/3", "--add-address", "4:44/4"});
    ASSERT_EQ(0, added.exitCode) << added.err;
    // Nothing is replaced, so set has nothing to announce.
    EXPECT_EQ("", added.out);
    image = imageOnDisk();
    // Slots count from 0 here, while show and /O count from 1. 3:33/3 takes the free slot 1, and
    // 4:44/4 goes to slot 3, behind the untouched 1:105/42.
    EXPECT_EQ("2:270/17", fullAddressText(image.address(0)));
    EXPECT_EQ("3:33/3", fullAddressText(image.address(1)));
    EXPECT_EQ("1:105/42", fullAddressText(image.address(2)));
    EXPECT_EQ("4:44/4", fullAddressText(image.address(3)));

    RunResult replaced = fxsetup({"set", configFile(), "--address", "9:9/9"});
    ASSERT_EQ(0, replaced.exitCode) << replaced.err;
    EXPECT_EQ("--address replaced the addresses 2:270/17, 3:33/3, 1:105/42 and 4:44/4 with 9:9/9 "
              "(--add-address adds one and keeps the others)\n",
              replaced.out);

    // Fills all ten slots, so that one more address has nowhere to go.
    std::vector<std::string> full = {"set", configFile()};
    for (int n = 1; n <= 10; ++n)
        full.insert(full.end(), {"--address", "1:1/" + std::to_string(n)});
    ASSERT_EQ(0, fxsetup(full).exitCode);
    const std::string before = readFile("WG/SETUP.WG");
    RunResult none = fxsetup({"set", configFile(), "--add-address", "2:2/2"});
    EXPECT_EQ(2, none.exitCode);
    // The message names --address although the option given was --add-address.
    EXPECT_EQ("fxsetup: --address: all 10 addresses are in use; none can be added\n", none.err);
    EXPECT_EQ(before, readFile("WG/SETUP.WG"));

    // Two addresses leave 8 slots free, so adding nine is one too many and the whole command is
    // refused.
    ASSERT_EQ(0, fxsetup({"set", configFile(), "--address", "1:1/1", "--address", "1:1/2"}).exitCode);
    std::vector<std::string> nine = {"set", configFile()};
    for (int n = 1; n <= 9; ++n)
        nine.insert(nine.end(), {"--add-address", "3:3/" + std::to_string(n)});
    RunResult some = fxsetup(nine);
    EXPECT_EQ(2, some.exitCode);
    EXPECT_EQ("fxsetup: --address: 9 addresses to add, but only 8 of the 10 slots are not in use\n",
              some.err);
}

TEST_F(FxsetupInitSetTest, ShowNumbersAsFxDoes)
{
    // The 2 in "21:*=2" is an address number counted from 1; show resolves it to 21:3/4.
    RunResult set = fxsetup({"set", configFile(), "--address", "2:270/17", "--address", "21:3/4",
                             "--aka-match", "21:*=2", "--user", "Sam Sysop", "--user", "Second",
                             "--domain", "21=fsxnet"});
    ASSERT_EQ(0, set.exitCode) << set.err;
    RunResult show = fxsetup({"show", configFile()});
    ASSERT_EQ(0, show.exitCode) << show.out;
    for (const std::string& line :
         {shown("Address 1 (main)", "2:270/17"), shown("Address 2", "21:3/4"),
          shown("User 1", "Sam Sysop"), shown("User 2", "Second"),
          shown("AKA match 1", "21:* -> address 2 (21:3/4)"), shown("Domain 1", "zone 21: fsxnet")})
        EXPECT_NE(std::string::npos, show.out.find(line)) << line << show.out;

    // The numbers are fx's: /O2 and the AKA match both send from 21:3/4, and
    // /N2 signs with the second user.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    // The first case needs /O2 because its destination is outside zone 21. The second gives no /O,
    // so the match on 21:* picks the address. The third asks for the main address by its number.
    const Case cases[] = {
        {{"POLL", "/R2:270/5", "/O2"}, "Created poll message to 2:270/5 (using 21:3/4)"},
        {{"POLL", "/R21:1/100"}, "Created poll message to 21:1/100 (using 21:3/4)"},
        {{"POLL", "/R2:270/5", "/O1"}, "Created poll message to 2:270/5 (using 2:270/17)"},
    };
    for (const Case& c : cases) {
        RunResult fx = runFx(c.args);
        EXPECT_EQ(0, fx.exitCode) << fx.out;
        EXPECT_NE(std::string::npos, fx.out.find(c.line)) << c.line << "\n" << fx.out;
    }
    RunResult signed2 = runFx({"POLL", "/R2:270/5", "/N2"});
    ASSERT_EQ(0, signed2.exitCode) << signed2.out;
    // The three polls above left messages too, so the test counts on the newest name being listed
    // last.
    std::vector<std::string> names = wholeMessages();
    ASSERT_FALSE(names.empty());
    DecodedMsg msg;
    Status decoded = decodeMessage(readFile("WG/NETMAIL/" + names.back()), msg);
    ASSERT_TRUE(decoded.ok()) << decoded.item();
    EXPECT_EQ("Second", msg.fromUserName);
}

// What doctor advises for a file that fx refuses is what set then does: a
// damaged file is resealed on request, a missing field is set.
TEST_F(FxsetupInitSetTest, DoctorsAdviceForARefusedFileIsWhatSetTakes)
{
    std::string bytes = readFile("WG/SETUP.WG");
    // Flipping a bit changes the byte whatever it held before, where a fixed value might happen to
    // equal it.
    bytes[3000] ^= 1;
    writeConfigBytes(bytes);
    RunResult damaged = runTool(FXSETUP_BINARY, {"doctor"});
    EXPECT_NE(std::string::npos,
              damaged.out.find("fx refuses SETUP.WG (CRC check failed): its CRC values do not "
                               "match its contents (damaged, or changed by other means): see "
                               "fxsetup show " + configFile() +
                               ", then take it as it stands with fxsetup set " + configFile() +
                               " --reseal"))
        << damaged.out;
    // Carries out the advice just read, without any other option, and fx must then accept the
    // file.
    EXPECT_EQ(0, fxsetup({"set", configFile(), "--reseal"}).exitCode);
    EXPECT_EQ(0, runFx({}).exitCode);

    // A sealed file without a netmail path: the field is what is missing.
    MailerConfig image = imageOnDisk();
    image.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, "");
    // With matching CRC values the file gets past that check, so doctor must name the empty
    // netmail path as the reason.
    sealImage(image);
    writeConfigBytes(std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE));
    RunResult missing = runTool(FXSETUP_BINARY, {"doctor"});
    EXPECT_NE(std::string::npos,
              missing.out.find("fx refuses SETUP.WG (netmail path): see fxsetup show " +
                               configFile() + ", then mend the field with fxsetup set"))
        << missing.out;
    // No --reseal is needed here: the seal is intact, and set accepts a file that fx refuses only
    // for a missing field.
    EXPECT_EQ(0, fxsetup({"set", configFile(), "--netmail", "C:\\WG\\NETMAIL"}).exitCode);
    EXPECT_EQ(0, runFx({}).exitCode);
}

}  // namespace
