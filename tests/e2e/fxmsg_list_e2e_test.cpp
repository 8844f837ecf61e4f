// End-to-end tests of fxmsg list: the table with its header row and aligned
// columns, addresses with their zones, the word for an empty folder, and the
// same fields as JSON.
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/expected_message.h"

namespace fxmsg_list_test {

// Runs the built fxmsg on a netmail folder filled partly by real fx runs and partly by hand-made
// files, and compares its complete output with literal text. The clock is frozen for both
// programs, so the dates fx writes into its messages are known beforehand. Hand-made files supply
// what those fx runs do not: a missing zone, characters that need escaping, and files too short to
// be messages.
class FxmsgListTest : public FxTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, as it creates the folder and configuration that the
        // runs need.
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
    }

    RunResult fxmsg(const std::vector<std::string>& args)
    {
        return runTool(FXMSG_BINARY, args);
    }

    // A whole message by hand: header texts and numbers given here, the
    // control lines and text `body`, the closing NUL.
    static std::string message(const std::string& from, const std::string& subject,
                               uint16_t attribute, const std::string& body)
    {
        // The addresses keep the defaults of ExpectedHeader, which the listings below show as
        // 270/17 and 270/5.
        ExpectedHeader h;
        h.from = from;
        h.to = "Ann";
        h.subject = subject;
        h.date = "01 Jan 00  00:00:00";
        h.attribute = attribute;
        return expectedMessage(h, "", body);
    }
};

TEST_F(FxmsgListTest, AlignsItsColumnsUnderAHeaderRow)
{
    // ASSERT stops the test here if a run fails, since the table below counts on these runs having
    // made messages 1 and 2.
    ASSERT_EQ(0, runFx({"POLL", "/R2:270/5"}).exitCode);
    ASSERT_EQ(0, runFx({"GET", "/R3:633/2.15", "/FFILES"}).exitCode);
    // Without INTL the destination is in the origin's zone, which MSGID tells.
    writeFile("WG/NETMAIL/3.MSG", message("A much longer sender name", "Hello \"you\"", 0x0002,
                                          "\x01MSGID: 2:270/17 1\rText\r"));
    // Nine bytes, the count the damaged row reports. The name keeps its leading zeros in the
    // table, and its four characters set the width of the MSG column.
    writeFile("WG/NETMAIL/0040.MSG", "too short");
    RunResult r = fxmsg({"list"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("", r.err);
    // Each column is as wide as its longest cell or heading, plus two spaces: the 25-character
    // sender name pads FROM to 27. The first row has an empty subject and ends without trailing
    // spaces.
    EXPECT_EQ(
        "MSG   DATE                 FROM                       TO     ORIGIN    DESTINATION  "
        "ATTRIBUTES       SUBJECT\n"
        "1     05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)         SysOp  2:270/17  2:270/5      "
        "Pvt K/S Loc DIR\n"
        "2     05 Mar 24  14:03:27  Ferrox 3.00 (OS/2)         SysOp  2:270/17  3:633/2.15   "
        "Pvt K/S Loc Req  FILES\n"
        "3     01 Jan 00  00:00:00  A much longer sender name  Ann    2:270/17  2:270/5      "
        "Cra              Hello \"you\"\n"
        "0040  damaged: 9 bytes, shorter than the 190-byte header\n",
        r.out);
}

TEST_F(FxmsgListTest, SaysSoWhenTheFolderHoldsNoMessage)
{
    // A file without the .MSG ending is not listed, not even as damaged, so the folder counts as
    // empty.
    writeFile("WG/NETMAIL/README.TXT", "not a message");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The wording depends on whether the folder came from the configuration or the command line,
    // while JSON stays a valid empty array.
    const Case cases[] = {
        {{"list"}, "No messages in the netmail folder C:\\WG\\NETMAIL\\ (host path " +
                       hostPath("WG/NETMAIL") + ").\n"},
        {{"list", hostPath("WG/NETMAIL")}, "No messages in the folder " +
                                               hostPath("WG/NETMAIL") + ".\n"},
        {{"list", "--json"}, "[]\n"},
    };
    for (const Case& c : cases) {
        RunResult r = fxmsg(c.args);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(c.out, r.out) << c.args.back();
    }
}

TEST_F(FxmsgListTest, GivesTheSameFieldsAsJson)
{
    ASSERT_EQ(0, runFx({"GET", "/R3:633/2.15", "/FFILES"}).exitCode);
    writeFile("WG/NETMAIL/2.MSG", message("B\\ob\x84", "Say \"hi\"\t", 0, "Text\r"));
    writeFile("WG/NETMAIL/7.MSG", "too short");
    // A damaged file becomes an entry with its own "damaged" field, and the exit code is still 0.
    RunResult r = fxmsg({"list", "--json"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("[\n"
              " {\"number\": 1, \"file\": \"1.MSG\", \"date\": \"05 Mar 24  14:03:27\", "
              "\"from\": \"Ferrox 3.00 (OS/2)\", \"to\": \"SysOp\", \"origin\": \"2:270/17\", "
              "\"destination\": \"3:633/2.15\", \"attributes\": [\"Pvt\", \"K/S\", \"Loc\", "
              "\"Req\"], \"flags\": [], \"subject\": \"FILES\"},\n"
              " {\"number\": 2, \"file\": \"2.MSG\", \"date\": \"01 Jan 00  00:00:00\", "
              "\"from\": \"B\\\\ob\\u0084\", \"to\": \"Ann\", \"origin\": \"?:270/17\", "
              "\"destination\": \"?:270/5\", \"attributes\": [], \"flags\": [], "
              "\"subject\": \"Say \\\"hi\\\"\\u0009\"},\n"
              " {\"number\": 7, \"file\": \"7.MSG\", \"damaged\": \"9 bytes, shorter than the "
              "190-byte header\"}\n"
              "]\n",
              r.out);
    // Message 1 exists, so the refusal is about the option: --json with show ends with exit code 2
    // and a message on standard error.
    RunResult show = fxmsg({"show", "--json", "1"});
    EXPECT_EQ(2, show.exitCode);
    EXPECT_EQ("fxmsg: --json: goes with list (see fxmsg --help)\n", show.err);
}

}  // namespace fxmsg_list_test
