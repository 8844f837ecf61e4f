// Faults while messages are written, run in-process through the platform
// double: a disk that is full at any single write of a message, a close or a
// creation that fails, a short write, and an interrupt that arrives during
// any write. Each case checks what stays in the netmail folder, what the
// console and the log show and, for whole runs through fxMain, the exit code
// and the rescan semaphores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cmdline/parser.h"
#include "cmdline/run_options.h"
#include "config/config.h"
#include "config/config_image.h"
#include "e2e/e2e_support.h"
#include "log/reporter.h"
#include "support/expected_message.h"
#include "support/fx_in_process.h"
#include "support/host_fixtures.h"
#include "support/standard_config.h"
#include "msg/msg_decode.h"
#include "platform/fault_platform.h"
#include "platform/posix_platform.h"
#include "run/dispatch.h"
#include "run/line_report.h"
#include "run/run.h"

namespace msg_write_faults_test {

// Tuesday 5 March 2024, 14:03:27: day 65 of the year.
LocalDateTime clockAt()
{
    return LocalDateTime{2024, 3, 5, 14, 3, 27};
}
constexpr uint32_t FIRST_SERIAL = (65u << 23) | ((14u * 3600 + 3 * 60 + 27) * 182 / 10);

const std::string ENOSPC_TEXT = "No space left on device";
const std::string EIO_TEXT = "Input/output error";

// A text file of three 8191-byte blocks or fewer: lines ended by CR LF.
std::string threeBlockText(const std::string& tag)
{
    std::string text;
    for (int i = 0; text.size() < 2 * 8191 + 4000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%s line %04d: the quick brown fox\r\n", tag.c_str(), i);
        text += line;
    }
    return text;
}

// Message text made from a file of printable lines ended by CR LF.
std::string messageText(const std::string& file)
{
    std::string out;
    for (size_t i = 0; i < file.size(); ++i)
        if (!(file[i] == '\n' && i > 0 && file[i - 1] == '\r'))
            out += file[i] == '\n' ? '\r' : file[i];
    return out;
}

// The header of a message from 2:270/17 to 2:270/node.
ExpectedHeader headerTo(uint16_t node)
{
    ExpectedHeader h;
    h.date = "05 Mar 24  14:03:27";
    h.destNode = node;
    return h;
}

// The platform double that also notes an interrupt, as the signal handler
// would, once the chosen write has been made.
class InterruptingPlatform : public FaultPlatform {
public:
    void interruptAtWrite(int nth, int signal)
    {
        interruptAt = calls(FaultCall::WRITE) + nth;
        signalToNote = signal;
    }

    int write(FileHandle file, const void* data, size_t size, size_t& written) override
    {
        int rc = FaultPlatform::write(file, data, size, written);
        if (interruptAt != 0 && calls(FaultCall::WRITE) == interruptAt) {
            interruptAt = 0;
            noteInterrupt(signalToNote);  // this platform's own note
        }
        return rc;
    }

private:
    int interruptAt = 0;
    int signalToNote = 0;
};

// A host folder mapped as drive C: with the mailer's layout (C:\WG\SETUP.WG,
// C:\WG\NETMAIL\), files to send in C:\OUT and texts in C:\IN, the platform
// double with the fixed clock, and every global of the run set up; all of it
// is put back afterwards.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ferrox-faults-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        char resolved[PATH_MAX];
        ASSERT_NE(nullptr, ::realpath(pattern, resolved));
        root = resolved;
        for (const char* dir : {"WG/NETMAIL", "OUT", "IN"})
            std::filesystem::create_directories(host(dir));
        body = threeBlockText("Body");
        writeHost("WG/BODY.TXT", body);
        writeHost("OUT/A.ZIP", "zip a");
        writeHost("OUT/B.ZIP", "zip b");
        textOne = threeBlockText("One");
        textTwo = threeBlockText("Two");
        writeHost("IN/ONE.TXT", textOne);
        writeHost("IN/TWO.TXT", textTwo);

        env.set("FERROX_DRIVE_C", root);
        env.set("WHARFGATE", "C:\\WG");
        for (const char* name : {"WG", "TZUTC", "WGOPT"})
            env.set(name, std::nullopt);

        fake.setClock(clockAt());
        fake.setTimeSeparator(':');
        fake.setStartDirectory("C:\\");
        ConfigSpec spec = standardConfig();
        spec.logLevels = 0;  // no log writes between the writes of messages
        useConfig(spec);
        resetGlobals();
    }

    void TearDown() override
    {
        resetGlobals();
        // fxMain installs the interrupt handlers in this process.
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_DFL);
        env.restore();
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }

    void resetGlobals()
    {
        out.closeLog();
        run.start = StartValues{"C:\\", "", ""};
        run.counters = RunCounters{};
        fake.noteInterrupt(0);
        fake.clearFailures();
        fake.clearConsole();
    }

    // Makes `spec` the run's configuration and the file C:\WG\SETUP.WG.
    void useConfig(const ConfigSpec& spec)
    {
        MailerConfig image;
        std::string error;
        ASSERT_TRUE(makeImage(spec, image).ok());
        writeHost("WG/SETUP.WG",
                  std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE));
        config = loadedImage(image);
        ASSERT_TRUE(checkConfig(config).ok());
    }

    std::string host(const std::string& relative) const { return root + "/" + relative; }

    void writeHost(const std::string& relative, const std::string& bytes) const
    {
        std::ofstream file(host(relative), std::ios::binary | std::ios::trunc);
        file << bytes;
        ASSERT_TRUE(file.good()) << host(relative);
    }

    std::string readHost(const std::string& relative) const
    {
        std::ifstream file(host(relative), std::ios::binary);
        EXPECT_TRUE(file.good()) << "cannot read " << host(relative);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    bool existsHost(const std::string& relative) const
    {
        return std::filesystem::exists(host(relative));
    }

    // The names in the netmail folder, sorted.
    std::vector<std::string> netmailNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(host("WG/NETMAIL")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void clearNetmail() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(host("WG/NETMAIL")))
            std::filesystem::remove(entry.path());
    }

    // Parses `args` as a command line with the log open, then arms the
    // faults and dispatches the command; the console holds only what the
    // command printed.
    void runCommand(const std::vector<std::string>& args, const std::function<void()>& arm = {})
    {
        out.openLog(config.logPath(), config.logLevels());
        ParsedLine line = parseCommandLine(run, args);
        reportParsedLine(run, line);
        ASSERT_EQ(ParseOutcome::Accepted, line.outcome);
        fake.clearConsole();
        if (arm)
            arm();
        dispatchCommand(run, line.options);
        out.closeLog();
    }

    // Runs the whole program and gives its exit code.
    int runMain(const std::vector<std::string>& args) { return runFxInProcess(fake, args); }

    // Every message file of the netmail folder with its bytes.
    std::vector<std::pair<std::string, std::string>> netmailFiles() const
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : netmailNames())
            files.emplace_back(name, readHost("WG/NETMAIL/" + name));
        return files;
    }

    std::string root;
    std::string body;
    std::string textOne;
    std::string textTwo;
    InterruptingPlatform fake;
    Reporter out{fake};
    MailerConfig config;
    RunContext run{fake, config, out, StartValues{"C:\\", "", ""}, RunCounters{}};
    EnvGuard env;
};

// The commands of the fault table: each writes two messages of a 190-byte
// header with the control lines, three text blocks and the closing NUL, that
// is five writes each, and one close of the text file and of the message.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    const char* indent;  // what the handler puts before a report about a message file
    // The console of the command up to the start of message `m` (1 or 2).
    std::function<std::string(int m)> consoleBefore;
};

std::vector<CommandCase> commandCases()
{
    const std::string T = "/TC:\\WG\\BODY.TXT";
    return {
        {"POLL",
         {"POLL", "/R2:270/5", "/R2:270/6", T},
         "",
         [](int m) {
             return std::string("POLL\n\n") +
                    (m == 2 ? "Created poll message to 2:270/5 (using 2:270/17)\n" : "");
         }},
        {"GET",
         {"GET", "/R2:270/5", "/FA.ZIP", "/FB.ZIP", T},
         "",
         [](int m) {
             return std::string("GET\n\nRequesting from 2:270/5 (using 2:270/17)\n") +
                    (m == 2 ? "  A.ZIP\n" : "");
         }},
        {"SEND",
         {"SEND", "/R2:270/5", "/FC:\\OUT\\A.ZIP", "/FC:\\OUT\\B.ZIP", T},
         "    ",
         [](int m) {
             return std::string("SEND\n\nSending to 2:270/5 (using 2:270/17)\n"
                                "  File: C:\\OUT\\A.ZIP\n") +
                    (m == 2 ? "    C:\\OUT\\A.ZIP\n  File: C:\\OUT\\B.ZIP\n" : "");
         }},
        {"TEXT",
         {"TEXT", "/R2:270/5", "/FC:\\IN\\ONE.TXT", "/FC:\\IN\\TWO.TXT", "/TReport"},
         "    ",
         [](int m) {
             return std::string("TEXT\n\nSending to 2:270/5 (using 2:270/17)\n"
                                "  File: C:\\IN\\ONE.TXT\n") +
                    (m == 2 ? "    C:\\IN\\ONE.TXT\n  File: C:\\IN\\TWO.TXT\n" : "");
         }},
    };
}

// The steps of writing one message at which the disk can fail: the header
// and the control lines go in one write. Publish is the step that gives the
// whole file its name and closes it.
enum class Step { Header, Block1, Block2, Block3, Nul, Publish };
constexpr Step ALL_STEPS[] = {Step::Header, Step::Block1, Step::Block2,
                              Step::Block3, Step::Nul,    Step::Publish};

const char* stepName(Step step)
{
    switch (step) {
    case Step::Header:
        return "header and control lines";
    case Step::Block1:
        return "text block 1";
    case Step::Block2:
        return "text block 2";
    case Step::Block3:
        return "text block 3";
    case Step::Nul:
        return "closing NUL";
    case Step::Publish:
        return "naming and closing";
    }
    return "?";
}

// The number of the write (1 = the first of the command) of `step` in message `m`.
int writeNumber(Step step, int m)
{
    return (m - 1) * 5 + static_cast<int>(step) + 1;
}

}  // namespace msg_write_faults_test

using namespace msg_write_faults_test;

// ---------------------------------------------------------------------------
// The undisturbed run that the fault cases compare with
// ---------------------------------------------------------------------------

TEST_F(FaultTest, UndisturbedPollWithTextGivesWholeMessages)
{
    runCommand({"POLL", "/R2:270/5", "/R2:270/6", "/TC:\\WG\\BODY.TXT"});
    ASSERT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), netmailNames());
    for (uint16_t i = 0; i < 2; ++i) {
        std::string expected = expectedMessage(
            headerTo(static_cast<uint16_t>(5 + i)),
            expectedMsgidLine("2:270/17", FIRST_SERIAL + i) + controlLine("FLAGS DIR") + PID_LINE,
            messageText(body));
        EXPECT_EQ(expected, readHost("WG/NETMAIL/" + std::to_string(i + 1) + ".MSG"))
            << "message " << i + 1;
    }
    EXPECT_EQ(2u, run.counters.messagesCreated);
    EXPECT_EQ(10, fake.calls(FaultCall::WRITE));
}

TEST_F(FaultTest, EveryCommandOfTheTableWritesFiveTimesPerMessage)
{
    // The write numbers of the fault table hold only when every message is
    // written in exactly these five pieces.
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.name);
        resetGlobals();
        clearNetmail();
        int before = fake.calls(FaultCall::WRITE);
        runCommand(c.args);
        EXPECT_EQ(10, fake.calls(FaultCall::WRITE) - before);
        ASSERT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), netmailNames());
        for (const auto& [name, bytes] : netmailFiles()) {
            DecodedMsg msg;
            Status decoded = decodeMessage(bytes, msg);
            EXPECT_TRUE(decoded.ok()) << name << ": " << decoded.item();
            EXPECT_EQ(0u, msg.trailingBytes) << name;
            std::string text = c.name == std::string("TEXT")
                                   ? (name == "1.MSG" ? textOne : textTwo)
                                   : body;
            EXPECT_EQ(messageText(text), msg.body) << name;
        }
    }
}

// ---------------------------------------------------------------------------
// A full disk, a failed close, a short write
// ---------------------------------------------------------------------------

TEST_F(FaultTest, FullDiskAtEveryWriteOfAMessage)
{
    for (const CommandCase& c : commandCases()) {
        // The undisturbed messages of this command.
        resetGlobals();
        clearNetmail();
        runCommand(c.args);
        const auto whole = netmailFiles();
        ASSERT_EQ(2u, whole.size()) << c.name;

        for (int m = 1; m <= 2; ++m) {
            for (Step step : ALL_STEPS) {
                for (bool lasting : {false, true}) {
                    if (step == Step::Publish && lasting)
                        continue;
                    SCOPED_TRACE(std::string(c.name) + ", message " + std::to_string(m) + ", " +
                                 stepName(step) + (lasting ? ", disk stays full" : ""));
                    resetGlobals();
                    clearNetmail();
                    runCommand(c.args, [&] {
                        if (step == Step::Publish)
                            fake.failCall(FaultCall::PUBLISH_NEW, m, EIO);
                        else if (lasting)
                            fake.failFrom(FaultCall::WRITE, writeNumber(step, m), ENOSPC);
                        else
                            fake.failCall(FaultCall::WRITE, writeNumber(step, m), ENOSPC);
                    });

                    const std::string path = "C:\\WG\\NETMAIL\\" + std::to_string(m) + ".MSG";
                    std::string reported;
                    switch (step) {
                    case Step::Block1:
                    case Step::Block2:
                    case Step::Block3:
                        reported = path + ": Unable to process file";
                        break;
                    case Step::Publish:
                        reported = c.indent + path + " --> " + EIO_TEXT;
                        break;
                    default:
                        reported = c.indent + path + " --> " + ENOSPC_TEXT;
                        break;
                    }
                    // The report, and nothing after it: the command stops.
                    EXPECT_EQ(c.consoleBefore(m) + reported + "\n", fake.consoleText());
                    // The half-written file is gone; the earlier message is whole.
                    auto files = netmailFiles();
                    ASSERT_EQ(static_cast<size_t>(m - 1), files.size());
                    if (m == 2) {
                        EXPECT_EQ(whole[0], files[0]);
                    }
                    EXPECT_EQ(static_cast<uint32_t>(m - 1), run.counters.messagesCreated);
                }
            }
        }
    }
}

TEST_F(FaultTest, ShortWriteFailsTheMessage)
{
    // A short write has no result code of its own: it is reported as an
    // incomplete write, except in a text block, which has its own report.
    const std::string path2 = "C:\\WG\\NETMAIL\\2.MSG";
    struct Case {
        Step step;
        std::string reported;
    };
    const std::vector<Case> cases = {
        {Step::Header, path2 + " --> Write incomplete"},
        {Step::Block2, path2 + ": Unable to process file"},
        {Step::Nul, path2 + " --> Write incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(stepName(c.step));
        resetGlobals();
        clearNetmail();
        runCommand({"POLL", "/R2:270/5", "/R2:270/6", "/TC:\\WG\\BODY.TXT"},
                   [&] { fake.shortWrite(writeNumber(c.step, 2)); });
        EXPECT_EQ("POLL\n\nCreated poll message to 2:270/5 (using 2:270/17)\n" + c.reported + "\n",
                  fake.consoleText());
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmailNames());
    }
}

TEST_F(FaultTest, RefusedCreationStopsTheCommandWithItsReport)
{
    struct Case {
        int error;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{ENOSPC, ENOSPC_TEXT},
                                           {EACCES, "Permission denied"},
                                           {EROFS, "Read-only file system"}}) {
        SCOPED_TRACE(c.text);
        resetGlobals();
        clearNetmail();
        runCommand({"SEND", "/R2:270/5", "/FC:\\OUT\\A.ZIP", "/FC:\\OUT\\B.ZIP"},
                   [&] { fake.failCall(FaultCall::CREATE_NEW, 2, c.error); });
        EXPECT_EQ("SEND\n\nSending to 2:270/5 (using 2:270/17)\n"
                  "  File: C:\\OUT\\A.ZIP\n    C:\\OUT\\A.ZIP\n  File: C:\\OUT\\B.ZIP\n"
                  "C:\\WG\\NETMAIL\\2.MSG --> " + c.text + "\n",
                  fake.consoleText());
        EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmailNames());
        EXPECT_EQ(1u, run.counters.messagesCreated);
    }
}

TEST_F(FaultTest, FailureReportReachesTheLogAsOneLine)
{
    ConfigSpec spec = standardConfig();  // levels ! ? + -
    useConfig(spec);
    // After the parse: message 1 (five writes), its '+' log line, then the
    // header of message 2.
    runCommand({"POLL", "/R2:270/5", "/R2:270/6", "/TC:\\WG\\BODY.TXT"},
               [&] { fake.failCall(FaultCall::WRITE, 7, ENOSPC); });
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmailNames());
    EXPECT_EQ("\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n"
              "+ 14:03:27  Command-line: POLL /R2:270/5 /R2:270/6 /TC:\\WG\\BODY.TXT\r\n"
              "+ 14:03:27  Created poll message to 2:270/5 (using 2:270/17)\r\n"
              "? 14:03:27  C:\\WG\\NETMAIL\\2.MSG --> No space left on device\r\n",
              readHost("WG/WG.LOG"));
}

// ---------------------------------------------------------------------------
// Whole runs: exit code and semaphores
// ---------------------------------------------------------------------------

TEST_F(FaultTest, RunWithAFailedMessageEndsWithOneAndTouchesSemaphoresOnlyAfterAMessage)
{
    const std::string start = "Command-line: POLL /R2:270/5 /R2:270/6\n\nPOLL\n\n";
    const std::string created1 = "Created poll message to 2:270/5 (using 2:270/17)\n";
    struct Case {
        const char* what;
        FaultCall call;
        int nth;
        std::string console;
        size_t messages;
    };
    // The first write of a run reserves its MSGID serials in the state file;
    // a message without text is one write.
    const std::vector<Case> cases = {
        {"the write of message 1", FaultCall::WRITE, 2,
         start + "C:\\WG\\NETMAIL\\1.MSG --> No space left on device\n", 0},
        {"creation of message 1", FaultCall::CREATE_NEW, 1,
         start + "C:\\WG\\NETMAIL\\1.MSG --> No space left on device\n", 0},
        {"the write of message 2", FaultCall::WRITE, 3,
         start + created1 + "C:\\WG\\NETMAIL\\2.MSG --> No space left on device\n"
                            "\nRescan semaphores updated\n",
         1},
        {"creation of message 2", FaultCall::CREATE_NEW, 2,
         start + created1 + "C:\\WG\\NETMAIL\\2.MSG --> No space left on device\n"
                            "\nRescan semaphores updated\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobals();
        clearNetmail();
        std::filesystem::remove(host("WG/WGRESCAN.NOW"));
        std::filesystem::remove(host("WG/WMRESCAN.NOW"));
        fake.failFrom(c.call, c.nth, ENOSPC);
        EXPECT_EQ(1, runMain({"POLL", "/R2:270/5", "/R2:270/6"}));
        EXPECT_EQ(c.console, afterBanner(fake.consoleText()));
        EXPECT_EQ(c.messages, netmailNames().size());
        EXPECT_EQ(c.messages != 0, existsHost("WG/WGRESCAN.NOW"));
        EXPECT_EQ(c.messages != 0, existsHost("WG/WMRESCAN.NOW"));
    }
}

// ---------------------------------------------------------------------------
// Interrupts
// ---------------------------------------------------------------------------

TEST_F(FaultTest, InterruptDuringAnyWriteFinishesOrDeletesTheMessage)
{
    // A message without a text file is finished; one with a text file stops
    // at the next block and is deleted, unless only its closing NUL was left.
    const std::vector<std::string> withText = {"POLL", "/R2:270/5", "/R2:270/6", "/R2:270/7",
                                               "/TC:\\WG\\BODY.TXT"};
    const std::vector<std::string> withoutText = {"POLL", "/R2:270/5", "/R2:270/6", "/R2:270/7"};
    for (int m = 1; m <= 2; ++m) {
        for (Step step : ALL_STEPS) {
            if (step == Step::Publish)
                continue;
            SCOPED_TRACE("message " + std::to_string(m) + ", " + stepName(step));
            resetGlobals();
            clearNetmail();
            runCommand(withText, [&] { fake.interruptAtWrite(writeNumber(step, m), SIGTERM); });
            size_t kept = static_cast<size_t>(m - 1) + (step == Step::Nul ? 1 : 0);
            ASSERT_EQ(kept, netmailNames().size());
            EXPECT_EQ(kept, run.counters.messagesCreated);
            for (const auto& [name, bytes] : netmailFiles()) {
                DecodedMsg msg;
                Status decoded = decodeMessage(bytes, msg);
                EXPECT_TRUE(decoded.ok()) << name << ": " << decoded.item();
                EXPECT_EQ(messageText(body), msg.body) << name;
                EXPECT_EQ(0u, msg.trailingBytes) << name;
            }
            // Stopping for an interrupt is not a failure of the message.
            EXPECT_EQ(std::string::npos, fake.consoleText().find("-->"));
            EXPECT_EQ(std::string::npos, fake.consoleText().find("Unable"));
        }
        {
            // A message without text is one write.
            SCOPED_TRACE("without text, message " + std::to_string(m));
            resetGlobals();
            clearNetmail();
            runCommand(withoutText, [&] { fake.interruptAtWrite(m, SIGINT); });
            EXPECT_EQ(static_cast<size_t>(m), netmailNames().size());
            EXPECT_EQ(static_cast<uint32_t>(m), run.counters.messagesCreated);
        }
    }
}

TEST_F(FaultTest, InterruptedRunReportsTheSignalAndExitsWith128PlusIt)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string note = "Run interrupted by signal " + std::to_string(signal) + "\n";
        {
            SCOPED_TRACE("finished message, signal " + std::to_string(signal));
            resetGlobals();
            clearNetmail();
            std::filesystem::remove(host("WG/WGRESCAN.NOW"));
            fake.interruptAtWrite(2, signal);
            EXPECT_EQ(128 + signal, runMain({"POLL", "/R2:270/5", "/R2:270/6", "/R2:270/7"}));
            EXPECT_EQ("Command-line: POLL /R2:270/5 /R2:270/6 /R2:270/7\n\nPOLL\n\n"
                      "Created poll message to 2:270/5 (using 2:270/17)\n" +
                          note + "\nRescan semaphores updated\n",
                      afterBanner(fake.consoleText()));
            EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmailNames());
            EXPECT_TRUE(existsHost("WG/WGRESCAN.NOW"));
        }
        {
            SCOPED_TRACE("deleted message, signal " + std::to_string(signal));
            resetGlobals();
            clearNetmail();
            std::filesystem::remove(host("WG/WGRESCAN.NOW"));
            fake.interruptAtWrite(1, signal);
            EXPECT_EQ(128 + signal,
                      runMain({"POLL", "/R2:270/5", "/R2:270/6", "/TC:\\WG\\BODY.TXT"}));
            EXPECT_EQ("Command-line: POLL /R2:270/5 /R2:270/6 /TC:\\WG\\BODY.TXT\n\nPOLL\n\n" +
                          note,
                      afterBanner(fake.consoleText()));
            EXPECT_TRUE(netmailNames().empty());
            EXPECT_FALSE(existsHost("WG/WGRESCAN.NOW"));
        }
    }
}

// The real platform, whose console is the process's standard output, ending
// the process with SIGKILL as message `killAt` is begun: right after the
// message before it was published and its line printed.
class KilledAtMessage : public PosixPlatform {
public:
    explicit KilledAtMessage(int killAt) : killAt(killAt) {}

    int createNew(const std::string& path, FileHandle& file) override
    {
        if (++begun == killAt)
            ::kill(::getpid(), SIGKILL);
        return PosixPlatform::createNew(path, file);
    }

private:
    int killAt;
    int begun = 0;
};

TEST_F(FaultTest, RunKilledRightAfterAMessageHasShownItsLine)
{
    // The console goes to a file, as under a mailer's scheduler: what a run
    // killed at once had printed is all there, each message's line included.
    const std::string start = "Command-line: POLL /R2:270/5 /R2:270/6 /R2:270/7\n\nPOLL\n\n";
    for (int killAt = 1; killAt <= 3; ++killAt) {
        SCOPED_TRACE("killed as message " + std::to_string(killAt) + " is begun");
        clearNetmail();
        const std::string console = host("console.txt");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0 || ::dup2(out, 1) < 0)
                ::_exit(3);
            KilledAtMessage os(killAt);
            runFxInProcess(os, {"POLL", "/R2:270/5", "/R2:270/6", "/R2:270/7"});
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        std::string expected = start;
        for (int m = 1; m < killAt; ++m)
            expected += "Created poll message to 2:270/" + std::to_string(4 + m) +
                        " (using 2:270/17)\n";
        EXPECT_EQ(expected, afterBanner(readHost("console.txt")));
        EXPECT_EQ(static_cast<size_t>(killAt - 1), netmailNames().size());
    }
}

TEST_F(FaultTest, InterruptedRunLogsTheSignalAndClosesTheLog)
{
    ConfigSpec spec = standardConfig();  // levels ! ? + -
    useConfig(spec);
    // Writes: the log header and command line, the MSGID state, then message 1.
    fake.interruptAtWrite(4, SIGHUP);
    EXPECT_EQ(128 + SIGHUP, runMain({"POLL", "/R2:270/5", "/R2:270/6"}));
    EXPECT_EQ("\r\n----------  Tue 05 Mar 24, Ferrox 3.00 (OS/2)\r\n"
              "+ 14:03:27  Command-line: POLL /R2:270/5 /R2:270/6\r\n"
              "+ 14:03:27  Created poll message to 2:270/5 (using 2:270/17)\r\n"
              "! 14:03:27  Run interrupted by signal 1\r\n",
              readHost("WG/WG.LOG"));
    // No descriptor of this process still leads to the log.
    const std::string log = std::filesystem::canonical(host("WG/WG.LOG")).string();
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        EXPECT_NE(log, std::filesystem::read_symlink(fd.path(), ec).string());
    }
}

TEST_F(FaultTest, ScriptThatCannotBeReadIsReportedWithTheErrorText)
{
    writeHost("JOBS.TXT", "POLL /R2:270/5\r\n");
    // The first read is the configuration's, the second the script's.
    fake.failCall(FaultCall::READ, 2, EIO);
    EXPECT_EQ(254, runMain({"@C:\\JOBS.TXT"}));
    EXPECT_EQ("C:\\JOBS.TXT --> Input/output error\n    host path " + host("JOBS.TXT") + "\n",
              afterBanner(fake.consoleText()));
    EXPECT_TRUE(netmailNames().empty());
}

TEST_F(FaultTest, InterruptedScriptRunsNoFurtherLine)
{
    writeHost("JOBS.TXT", "POLL /R2:270/5\r\nPOLL /R2:270/6\r\nPOLL /R2:270/7\r\n");
    fake.interruptAtWrite(2, SIGINT);
    EXPECT_EQ(128 + SIGINT, runMain({"@C:\\JOBS.TXT"}));
    EXPECT_EQ("Command-line: POLL /R2:270/5\n\nPOLL\n\n"
              "Created poll message to 2:270/5 (using 2:270/17)\n\n"
              "Run interrupted by signal 2\n\nRescan semaphores updated\n",
              afterBanner(fake.consoleText()));
    EXPECT_EQ(std::vector<std::string>{"1.MSG"}, netmailNames());
}
