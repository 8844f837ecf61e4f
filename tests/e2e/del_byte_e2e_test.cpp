// The DEL byte (0x7F) from outside: never in an attach subject, and shown
// escaped wherever a report repeats it, on the console and in the log.
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

// Feeds fx a name with the DEL byte in two ways, through a wildcard that matches a file on disk
// and directly on the command line. Each test then looks for the escaped form and for the absence
// of the raw byte in the console output or message and in the log. The clock is fixed so that log
// lines can be compared with their time.
class DelByteTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
    }
};

TEST_F(DelByteTest, NameWithDelIsRefusedInAnAttach)
{
    makeDir("OUT");
    // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    writeFile("OUT/B\x7f" "C.ZIP", "del");
    writeFile("OUT/GOOD.ZIP", "good");
    // The wildcard keeps the byte off the command line, so fx meets it only when it reads the
    // folder.
    RunResult r = runFx({"SEND", "/R2:270/5", "/FC:\\OUT\\B*.ZIP", "/FC:\\OUT\\GOOD.ZIP"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("Command-line: SEND /R2:270/5 /FC:\\OUT\\B*.ZIP /FC:\\OUT\\GOOD.ZIP\n\n"
              "SEND\n\nSending to 2:270/5 (using 2:270/17)\n"
              "  File: C:\\OUT\\B*.ZIP\n"
              "    C:\\OUT\\B\\x7fC.ZIP: Name not allowed in a file attach\n"
              "  File: C:\\OUT\\GOOD.ZIP\n"
              "    C:\\OUT\\GOOD.ZIP\n"
              "\nRescan semaphores updated\n",
              afterBanner(r.out));
    // The refused name does not stop the run: the second file still gets its message, though the
    // exit code is 1.
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, wholeMessages());
    const std::string message = readFile("WG/NETMAIL/1.MSG");
    EXPECT_NE(std::string::npos, message.find("C:\\OUT\\GOOD.ZIP"));
    EXPECT_EQ(std::string::npos, message.find('\x7f'));
    const std::string log = readFile("WG/WG.LOG");
    EXPECT_NE(std::string::npos,
              log.find("14:03:27      C:\\OUT\\B\\x7fC.ZIP: Name not allowed in a file attach\r\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find('\x7f'));
}

TEST_F(DelByteTest, DelInAReportedNameIsShownEscaped)
{
    RunResult r = runFx({"POLL", "/R2:270/5", "/TC:\\NO\x7fPE.TXT"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find("\nC:\\NO\\x7fPE.TXT --> No such file or directory\n")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find('\x7f'));
    const std::string log = readFile("WG/WG.LOG");
    EXPECT_NE(std::string::npos, log.find("C:\\NO\\x7fPE.TXT --> No such file or directory\r\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find('\x7f'));
    EXPECT_TRUE(wholeMessages().empty());
}

}  // namespace
