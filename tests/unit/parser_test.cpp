// Tests of the command line in the process: recipients given as addresses,
// names-file keys and list files; file specification lists; the switches,
// the /M bits and the adjustment of the bits per command. Files live in a
// temporary folder that is drive C:, the configuration is made in memory,
// and the test double of the platform keeps the console text, fixes the
// clock and turns the exit of a help screen into an exception.
#include "cmdline/recipients.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "address/address.h"
#include "cmdline/parser.h"
#include "cmdline/run_options.h"
#include "cmdline/file_lists.h"
#include "cmdline/line_problems.h"
#include "config/config.h"
#include "config/config_image.h"
#include "clock/clock.h"
#include "run/help_screens.h"
#include "log/reporter.h"
#include "base/msg_bits.h"
#include "platform/fault_platform.h"
#include "platform/platform.h"
#include "support/host_fixtures.h"
#include "run/line_report.h"
#include "support/screens.h"
#include "base/dates.h"

namespace {

using namespace std::string_literals;

// parse() gives this value for a refused command line. The tables use it as the result column and
// test it as a truth value, so it has to stay different from 0 and from EXITED.
constexpr int REJECTED = 254;
// What parse() gives back when the parser ended the process instead.
constexpr int EXITED = -1;

// The flag values as bits, for tables of expected values.
constexpr uint32_t NoLog = static_cast<uint32_t>(Switch::NoLog);
// The casts turn the scoped flag values into plain integers, so the tables below can combine them
// with | and compare them with the bits fields of RunOptions.
constexpr uint32_t NoRescan = static_cast<uint32_t>(Switch::NoRescan);
constexpr uint32_t UpdateRequest = static_cast<uint32_t>(Switch::UpdateRequest);
constexpr uint32_t KeepSysHidden = static_cast<uint32_t>(Switch::KeepSysHidden);
constexpr uint32_t ScanNormal = static_cast<uint32_t>(Switch::ScanNormal);
constexpr uint32_t ScanSecure = static_cast<uint32_t>(Switch::ScanSecure);
constexpr uint32_t ForceIntl = static_cast<uint32_t>(Addressing::ForceIntl);
constexpr uint32_t NoIscr = static_cast<uint32_t>(Addressing::NoIscr);

// Fixture for the parser tests. SetUp builds the folder, the configuration and the clock; parse()
// runs one command line and leaves its result in last, and messages() gives the console text
// without the echo. Tests that call lookupName(), readFileSpecList() or parseMsgBits() directly
// skip parse(), so they have to clear the console or reset last.options themselves between cases.
class CmdlineUnitTest : public ::testing::Test {
protected:
    // The ASSERT lines return from SetUp on failure; GoogleTest then skips the test body but still
    // runs TearDown, so the members must be valid even when only half of this was done.
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/fxcmdline.XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(name));
        root = name;
        std::filesystem::create_directories(root + "/WG");
        // Drive C: of the parsed paths is looked up through this variable, so C:\WG\NAMES.WG
        // becomes WG/NAMES.WG below the root. It has to be set before a test opens a file.
        env.set("FERROX_DRIVE_C", root);

        ConfigSpec spec;
        spec.netmail = "C:\\WG\\NETMAIL\\";
        spec.system = "C:\\WG";
        spec.log = "C:\\WG\\WG.LOG";
        spec.logLevels = 0x0027;
        // The first address fills the parts that a short form leaves out: /R100 becomes 2:280/100,
        // /R281/3 becomes 2:281/3 and /R.7 becomes 2:280/1.7. The second is the entry that gets
        // its net removed below, and the third is the one /O3 selects. Changing them shifts
        // expected values across the tests.
        spec.addresses = std::vector<NetAddress>{
            NetAddress{2, 280, 1, 0}, NetAddress{2, 281, 3, 0}, NetAddress{1, 105, 42, 0}};
        MailerConfig image;
        std::string error;
        ASSERT_TRUE(makeImage(spec, image).ok());
        // The member run was already constructed from config at this point, so the tests count on
        // it seeing this assignment and the setAddress() below.
        config = loadedImage(image);
        // Entry 1 (for /O2) has no net.
        config.setAddress(1, NetAddress{2, 0, 3, 0});

        // A fixed time makes the day number and the message serial predictable;
        // ClockValuesOfTheParse works out its expected values from 14:03:27 on this date.
        fake.setClock(LocalDateTime{2024, 3, 5, 14, 3, 27});
    }

    // Runs after failed tests too, so the folder does not outlive the test.
    void TearDown() override
    {
        // With an error code, remove_all reports a failure through it instead of throwing out of
        // TearDown. An empty root, left when mkdtemp failed, removes nothing.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Writes a file below the root; `relative` is a host path ("WG/NAMES.WG").
    void writeFile(const std::string& relative, const std::string& bytes)
    {
        // Binary mode keeps CR, LF and NUL bytes exactly as the cases give them, and truncation
        // lets a loop write the same file again for its next row without leftovers of a longer
        // one.
        std::ofstream file(root + "/" + relative, std::ios::binary | std::ios::trunc);
        // Writing by size and not as a C string is what carries the bytes behind an embedded NUL
        // into the file.
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good()) << relative;
    }

    // The parser looks for this file as C:\WG\NAMES.WG, the path that the expected reports show.
    void writeNames(const std::string& bytes) { writeFile("WG/NAMES.WG", bytes); }

    // Runs the parser on the words after "fx": its result, or EXITED with
    // `exitCode` set when it ended the process.
    int parse(const std::vector<std::string>& args)
    {
        // Console and exit code are cleared first, so what a test reads afterwards belongs to this
        // call alone, even when parse() runs many times in one test.
        fake.clearConsole();
        exitCode.reset();
        // This replaces the whole of last, options included. References obtained from recipient()
        // before the call must not be used after it.
        last = parseCommandLine(run, args);
        // The run flow tells what the parse found.
        reportParsedLine(run, last);
        // The parser only returns an outcome. Its problems reach the console through
        // reportParsedLine() above, and a help screen is printed in the Screen case below.
        switch (last.outcome) {
        case ParseOutcome::Accepted:
            return 0;
        case ParseOutcome::Rejected:
            return REJECTED;
        case ParseOutcome::Screen:
            // The run flow shows the screen and ends the run with 0.
            showHelpScreen(run.out, last.screen);
            // Set in this case alone, so a test can tell a help screen from an accepted line, for
            // which parse() also means success but leaves exitCode empty.
            exitCode = 0;
            return EXITED;
        }
        return REJECTED;
    }

    // The console text after the command line and its empty line.
    // The console after the command-line echo, with the root folder written
    // as <root> in the host paths that reports name.
    std::string messages() const
    {
        // A copy of the console text is edited, so the platform double keeps the original for
        // tests that compare it in full.
        std::string text = fake.consoleText();
        // The folder name differs from run to run, so expected texts say <root>. The check for an
        // empty root matters because find() with an empty string matches at once, and the loop
        // would insert text without end.
        for (size_t at = text.find(root); !root.empty() && at != std::string::npos;
             at = text.find(root, at))
            text.replace(at, root.size(), "<root>");
        // The echo is closed by the first empty line. For "Command-line: POLL /R\n\n/R: Invalid
        // network address\n" the result starts at the second "/R".
        size_t echo = text.find("\n\n");
        // The prefix is 14 characters long. Text without it, as after a direct call of
        // lookupName(), comes back whole, so the same helper serves tests that ran no parse.
        return text.compare(0, 14, "Command-line: ") == 0 && echo != std::string::npos
                   ? text.substr(echo + 2)
                   : text;
    }

    // The index is not checked here. Assert the recipient count or an accepted line first, and do
    // not keep the reference across another parse().
    const Recipient& recipient(unsigned i) const { return last.options.recipients[i]; }

    // Returns a copy, so it compares directly with a vector of expected names and stays valid
    // after the next parse().
    std::vector<std::string> fileSpecs() const { return last.options.fileSpecs; }

    // Host path of the temporary folder, without a closing slash. It stays empty if the folder
    // could not be made.
    std::string root;
    EnvGuard env;
    // Members are constructed in the order of their declaration: the reporter needs the platform,
    // and the run context needs platform, configuration and reporter. Moving run above them would
    // hand it objects that do not exist yet.
    FaultPlatform fake;
    Reporter out{fake};
    MailerConfig config;
    // It lives for the whole test, so the counters in it carry over from one parse() to the next,
    // while last is replaced.
    RunContext run{fake, config, out, StartValues{}, RunCounters{}};
    // Result of the latest parse(). Tests with direct calls use its options as the record to be
    // filled, and those calls add to what is already there.
    ParsedLine last;
    std::optional<int> exitCode;
};

// Writes an address with its point in every case, so that expected values show a point of 0 too:
// formatAddress() gives "2:280/100" for point 0 and ".0" is added, while point 7 already gives
// "2:280/1.7".
std::string text(const NetAddress& a)
{
    return formatAddress(a.zone, a.net, a.node, a.point) + (a.point ? "" : ".0");
}

// ---------------------------------------------------------------------------
// Recipients given as an address with an optional name.

TEST_F(CmdlineUnitTest, AddressForms)
{
    struct Case {
        std::string argument;
        std::string address;
        std::string name;
    };
    // Without a comma the name becomes SysOp, but a comma with nothing behind it gives an empty
    // name. Only the first comma separates: "Smith,_John" keeps its own comma and becomes "Smith,
    // John". A domain behind @ is dropped, and an empty node, as in "280/", counts as node 0. The
    // percent signs show that names are not used as a print format.
    const Case cases[] = {
        {"/R2:280/100", "2:280/100.0", "SysOp"},
        {"-r2:280/100", "2:280/100.0", "SysOp"},
        {"/R2:280/100,Joe_Bloggs", "2:280/100.0", "Joe Bloggs"},
        {"/R2:280/100,", "2:280/100.0", ""},
        {"/R2:280/100,Smith,_John", "2:280/100.0", "Smith, John"},
        {"/R2:280/100,100%_%s", "2:280/100.0", "100% %s"},
        {"/R100", "2:280/100.0", "SysOp"},
        {"/R.7", "2:280/1.7", "SysOp"},
        {"/R100.5,Pat", "2:280/100.5", "Pat"},
        {"/R281/3", "2:281/3.0", "SysOp"},
        {"/R1:105/42.1", "1:105/42.1", "SysOp"},
        {"/R2:280/100@fidonet,Joe", "2:280/100.0", "Joe"},
        {"/R280/", "2:280/0.0", "SysOp"},
        // 40 characters: the first 35 remain, and only then do underscores
        // become blanks.
        {"/R2:280/100," + std::string(30, 'a') + "_b_cd_efgh",
         "2:280/100.0", std::string(30, 'a') + " b cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_EQ(0, parse({"POLL", c.argument}));
        ASSERT_EQ(1u, last.options.recipientCount());
        EXPECT_EQ(c.address, text(recipient(0).address));
        EXPECT_EQ(c.name, recipient(0).name);
        // An accepted address must leave nothing on the console behind the echo.
        EXPECT_EQ("", messages());
    }
}

TEST_F(CmdlineUnitTest, InvalidAddressesAreRejected)
{
    // Zone 0 and net 0 are refused although node 0 is accepted in AddressForms. The other rows
    // hold empty or non-numeric parts, a letter O among digits, a node above 16 bits, a part too
    // many, an empty domain and text behind the number. The row with %s and %n must come back in
    // the message unchanged.
    const std::string cases[] = {
        "/R2:0/5",     "/R0:280/5",     "/R",          "/R,Joe", "/R2:280/100.000000000000000001",
        "/R%s:%n/1",   "/Rabc",         "/R2:28O/100", "/R2:280/65537", "/R2:280/100/7",
        "/R2:280:5/100", "/R2:280/100@", "/R100x",
    };
    for (const std::string& argument : cases) {
        SCOPED_TRACE(argument);
        // The good address in front shows that a later failure keeps what was stored before it:
        // the count stays at 1.
        EXPECT_EQ(REJECTED, parse({"POLL", "/R2:280/100", argument}));
        EXPECT_EQ(argument + ": Invalid network address\n", messages());
        EXPECT_EQ(1u, last.options.recipientCount());
    }
}

TEST_F(CmdlineUnitTest, RecipientsKeepTheirOrder)
{
    // The last word, /R.3, takes zone, net and node from the first configured address and not from
    // the recipient before it, so it gives 2:280/1.3 and not 1:105/42.3.
    ASSERT_EQ(0, parse({"POLL", "/R100,A", "/R1:105/42,B", "/R.3,C"}));
    ASSERT_EQ(3u, last.options.recipientCount());
    EXPECT_EQ("2:280/100.0 A", text(recipient(0).address) + " " + recipient(0).name);
    EXPECT_EQ("1:105/42.0 B", text(recipient(1).address) + " " + recipient(1).name);
    EXPECT_EQ("2:280/1.3 C", text(recipient(2).address) + " " + recipient(2).name);
}

TEST_F(CmdlineUnitTest, RecipientValueLimit)
{
    // "2:280/100," has 10 characters, so with 245 more the value is exactly 255 long, the longest
    // that is accepted. The name is then cut to 35 characters without a message.
    std::string value255 = "2:280/100," + std::string(245, 'n');
    ASSERT_EQ(0, parse({"POLL", "/R" + value255}));
    EXPECT_EQ(std::string(35, 'n'), recipient(0).name);

    // One character more makes 256. The word is refused before an address is stored, and the
    // message speaks of the format of the whole word, not of an invalid address.
    std::string argument = "/R" + value255 + "n";
    EXPECT_EQ(REJECTED, parse({"POLL", argument}));
    EXPECT_EQ("Invalid format for \"" + argument + "\"\n", messages());
    EXPECT_EQ(0u, last.options.recipientCount());
}

TEST_F(CmdlineUnitTest, SixtyRecipientsFromTheCommandLine)
{
    std::vector<std::string> args = {"POLL"};
    for (int i = 1; i <= 60; ++i)
        args.push_back("/R2:280/" + std::to_string(i));
    ASSERT_EQ(0, parse(args));
    EXPECT_EQ(60u, last.options.recipientCount());
    EXPECT_EQ("2:280/60.0", text(recipient(59).address));

    // The 61st recipient is refused, yet the 60 before it remain in the record.
    args.push_back("/R2:280/61");
    EXPECT_EQ(REJECTED, parse(args));
    EXPECT_EQ("Maximum number of destination addresses exceeded\n", messages());
    EXPECT_EQ(60u, last.options.recipientCount());
}

// ---------------------------------------------------------------------------
// The names file.

TEST_F(CmdlineUnitTest, NamesFileLookups)
{
    // One names file and one look-up. The columns address and name are compared for rows with
    // found 1; for the others the console text is what counts.
    struct Case {
        const char* what;
        std::string file;
        std::string key;
        int found;
        std::string address;
        std::string name;
        std::string console = "";  // what the look-up reports
    };
    const std::string noAddress = "C:\\WG\\NAMES.WG: Key \"JOE\" has no valid address\n";
    // Keys are compared without regard to case and over the whole field, and the first line with
    // the key decides even if its address is unusable. Empty fields collapse: in "JOE,,2:280/100"
    // the address moves into the place of the name and no address is left. One leading star of the
    // key is skipped, so "*" searches for an empty key and reports it, while a key that is empty
    // from the start fails without a word.
    const Case cases[] = {
        {"plain line", "JOE,Joe Bloggs,2:280/100\r\n", "joe", 1, "2:280/100.0", "Joe Bloggs"},
        {"leading star skipped", "JOE,Joe Bloggs,2:280/100\r\n", "*JOE", 1, "2:280/100.0",
         "Joe Bloggs"},
        {"blanks after the commas", "JOE, Joe Bloggs, 100\r\n", "Joe", 1, "2:280/100.0",
         " Joe Bloggs"},
        {"tab counts as a blank", "JOE,\tJoe,\t100\n", "JOE", 1, "2:280/100.0", " Joe"},
        {"short form", "JIM,Jim,281/3.2\n", "jim", 1, "2:281/3.2", "Jim"},
        {"fourth field not read", "JOE,Joe,2:280/100,2:280/200\n", "JOE", 1, "2:280/100.0",
         "Joe"},
        {"comments and empty lines", "; names\r\n\r\n   \r\n;JOE,Old,2:280/9\r\nJOE,Joe,100 ; c\r\n",
         "JOE", 1, "2:280/100.0", "Joe"},
        {"comment ends the fields", "JOE,Joe;,2:280/9\r\nJOE,Joe,2:280/100\r\n", "JOE", 0, "",
         "Joe", noAddress},
        {"line ends of every kind", "A,a,1\rB,b,2\n\rC,c,3\r\nD,d,4\nE,e,5", "E", 1,
         "2:280/5.0", "e"},
        {"last line without line end", "X,x,1\nJOE,Joe,2:280/100", "joe", 1, "2:280/100.0",
         "Joe"},
        {"NUL ends the line", "JO\0E,Joe,2:280/7\nJOE,Second,2:280/8\n"s, "JOE", 1,
         "2:280/8.0", "Second"},
        {"long line skipped", std::string(10000, 'J') + "\nJOE,Joe,2:280/100\n", "JOE", 1,
         "2:280/100.0", "Joe"},
        {"key read as 35 characters", std::string(40, 'K') + ",Kay,2:280/35\n",
         std::string(35, 'k'), 1, "2:280/35.0", "Kay"},
        {"name cut to 35", "JOE," + std::string(40, 'n') + ",2:280/100\n", "JOE", 1,
         "2:280/100.0", std::string(35, 'n')},
        {"first matching line decides", "JOE,First\nJOE,Second,2:280/100\n", "JOE", 0, "", "First",
         noAddress},
        {"invalid address decides", "JOE,Joe,2:0/5\nJOE,Joe,2:280/100\n", "JOE", 0, "", "Joe",
         noAddress},
        {"empty name field is no field", "JOE,,2:280/100\n", "JOE", 0, "", "2:280/100", noAddress},
        {"missing key", "JOE,Joe,2:280/100\n", "ANN", 0, "", "untouched",
         "C:\\WG\\NAMES.WG: Key \"ANN\" not found\n"},
        {"key is not a prefix", "JOE,Joe,2:280/100\n", "JO", 0, "", "untouched",
         "C:\\WG\\NAMES.WG: Key \"JO\" not found\n"},
        {"empty key", ",Anon,2:280/100\n", "", 0, "", "untouched"},
        {"star alone", "JOE,Joe,2:280/100\n", "*", 0, "", "untouched",
         "C:\\WG\\NAMES.WG: Key \"\" not found\n"},
        {"empty file", "", "JOE", 0, "", "untouched", "C:\\WG\\NAMES.WG: Key \"JOE\" not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row brings its own file, so the previous one has to be overwritten before the
        // look-up.
        writeNames(c.file);
        fake.clearConsole();
        // Called directly, without parse(), so there is no echo on the console and it was cleared
        // by hand above.
        Result<Recipient> r = lookupName(run, c.key);
        EXPECT_EQ(c.found, r.ok() ? 1 : 0);
        // A key that gives no recipient comes back as a problem of the key,
        // which the run flow tells.
        if (!r.ok()) {
            int step = r.status().step();
            EXPECT_TRUE(step == LINE_KEY_MISSING || step == LINE_KEY_NO_ADDRESS ||
                        step == LINE_QUIET)
                << step;
            // The look-up itself must print nothing. The text appears when tellLineProblem() is
            // given the status, and reporting in both places would show it twice.
            EXPECT_EQ("", fake.consoleText());
            tellLineProblem(run, r.status());
        }
        if (r.ok()) {
            EXPECT_EQ(c.address, text(r->address));
            EXPECT_EQ(c.name, r->name);
        }
        EXPECT_EQ(c.console, fake.consoleText());
    }
}

// No names file is written here. The status carries the step and the path as the user knows it,
// and the report adds the host path and the reason from the system.
TEST_F(CmdlineUnitTest, MissingNamesFileIsReportedWithItsPath)
{
    Result<Recipient> r = lookupName(run, "JOE");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(LINE_NAMES_UNOPENED, r.status().step());
    EXPECT_EQ("C:\\WG\\NAMES.WG", r.status().item());
    EXPECT_EQ("", fake.consoleText());
    tellLineProblem(run, r.status());
    EXPECT_EQ("C:\\WG\\NAMES.WG: Unable to process file\n"
              "    No such file or directory: host path <root>/WG/NAMES.WG\n\n",
              messages());
}

TEST_F(CmdlineUnitTest, NamesFileKeysOnTheCommandLine)
{
    writeNames("JOE,Joe Bloggs,2:280/100\nNOADDR,Nobody\n");
    // The first star marks a names-file key and the look-up skips one more, so /R*joe and /R**JOE
    // find the same line.
    ASSERT_EQ(0, parse({"POLL", "/R*joe", "/R**JOE", "-r*Joe"}));
    ASSERT_EQ(3u, last.options.recipientCount());
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ("2:280/100.0", text(recipient(i).address));
        EXPECT_EQ("Joe Bloggs", recipient(i).name);
    }

    struct Case {
        const char* argument;
        const char* why;  // the line before "Invalid format for"
    };
    // The reason comes first and the refusal of the word follows. Only the empty key of "/R*" has
    // no reason line. Keys are shown as typed, not in the upper case of the file, and %s%n must
    // pass through unchanged.
    const Case cases[] = {
        {"/R*nobody", "C:\\WG\\NAMES.WG: Key \"nobody\" not found\n"},
        {"/R*noaddr", "C:\\WG\\NAMES.WG: Key \"noaddr\" has no valid address\n"},
        {"/R*", ""},
        {"/R*%s%n", "C:\\WG\\NAMES.WG: Key \"%s%n\" not found\n"},
    };
    for (const Case& c : cases) {
        const char* argument = c.argument;
        SCOPED_TRACE(argument);
        EXPECT_EQ(REJECTED, parse({"POLL", argument}));
        EXPECT_EQ(std::string(c.why) + "Invalid format for \"" + argument + "\"\n", messages());
        EXPECT_EQ(0u, last.options.recipientCount());
    }

    // With the file gone, the same word that was accepted above is refused, with the report of the
    // failed open in front of the format message.
    std::filesystem::remove(root + "/WG/NAMES.WG");
    EXPECT_EQ(REJECTED, parse({"POLL", "/R*joe"}));
    EXPECT_EQ("C:\\WG\\NAMES.WG: Unable to process file\n"
              "    No such file or directory: host path <root>/WG/NAMES.WG\n\n"
              "Invalid format for \"/R*joe\"\n",
              messages());
}

// ---------------------------------------------------------------------------
// Recipient list files.

const char* const SECTIONS = ":A\r\n2:280/100 2:280/101,Jim\r\n:B\r\n*JOE\r\n";

TEST_F(CmdlineUnitTest, RecipientListSections)
{
    writeNames("JOE,Joe Bloggs,2:280/200\n");
    writeFile("LIST.TXT", SECTIONS);
    struct Case {
        std::string argument;
        std::vector<std::string> recipients;  // address and name
    };
    // Without a label the whole file counts and label lines are passed over; with one, reading
    // runs from that label to the next. Labels match in either case. An empty label behind the
    // last @ means no label, and a second @ in front of the path is skipped. The entry *JOE in
    // section B goes through the names file, as /R*JOE would.
    const Case cases[] = {
        {"/R@C:\\LIST.TXT", {"2:280/100.0 SysOp", "2:280/101.0 Jim", "2:280/200.0 Joe Bloggs"}},
        {"/R@C:\\list.txt@a", {"2:280/100.0 SysOp", "2:280/101.0 Jim"}},
        {"/R@C:\\LIST.TXT@B", {"2:280/200.0 Joe Bloggs"}},
        {"/R@@C:\\LIST.TXT@b", {"2:280/200.0 Joe Bloggs"}},
        {"/R@C:\\LIST.TXT@", {"2:280/100.0 SysOp", "2:280/101.0 Jim", "2:280/200.0 Joe Bloggs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_EQ(0, parse({"POLL", c.argument})) << messages();
        std::vector<std::string> got;
        for (unsigned i = 0; i < last.options.recipientCount(); ++i)
            got.push_back(text(recipient(i).address) + " " + recipient(i).name);
        EXPECT_EQ(c.recipients, got);
        EXPECT_EQ("", messages());
    }
}

TEST_F(CmdlineUnitTest, RecipientListLineForms)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> recipients;
    };
    // Words are separated by blanks or tabs, and a semicolon ends the line. In the row for the 35
    // limit, "A_b_" takes 4 characters, so 31 of the 40 letters remain. In the cut rows the
    // 254-character limit falls into blanks: "2:280/8" and 250 blanks make 257 characters, so only
    // blanks and the comment are lost and the line stands.
    const Case cases[] = {
        {"names behind commas", "2:280/100,Ann 2:280/101,Bob\n",
         {"2:280/100.0 Ann", "2:280/101.0 Bob"}},
        {"underscores and the 35 limit", "100,A_b_" + std::string(40, 'c') + "\n",
         {"2:280/100.0 A b " + std::string(31, 'c')}},
        {"tab and runs of blanks", "  2:280/100\t\t2:280/101   \n", {"2:280/100.0 SysOp", "2:280/101.0 SysOp"}},
        {"comment behind a word", "2:280/100 ; 2:280/101\n;2:280/102\n", {"2:280/100.0 SysOp"}},
        {"last line without line end", "\r\n\r\n2:280/100", {"2:280/100.0 SysOp"}},
        {"lone CR and LF CR", "2:280/1\r2:280/2\n\r2:280/3", {"2:280/1.0 SysOp", "2:280/2.0 SysOp",
                                                             "2:280/3.0 SysOp"}},
        {"label lines passed over", ":X\n:Y\n2:280/7\n", {"2:280/7.0 SysOp"}},
        {"only comments", "; nothing\n\n;\n", {}},
        {"empty file", "", {}},
        // A cut that loses only blanks or a comment changes nothing.
        {"long blank line cut, next line read", std::string(10000, ' ') + "\n2:280/9\n",
         {"2:280/9.0 SysOp"}},
        {"cut in the blanks behind a word", "2:280/8" + std::string(300, ' ') + "\n2:280/9\n",
         {"2:280/8.0 SysOp", "2:280/9.0 SysOp"}},
        {"cut in a comment", "2:280/8" + std::string(250, ' ') + "; 2:280/10\n",
         {"2:280/8.0 SysOp"}},
        {"NUL before blanks and a comment", "2:280/8\0  ; 2:280/10\n"s, {"2:280/8.0 SysOp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("LIST.TXT", c.file);
        // The fixed recipient in front keeps POLL valid for the rows whose list is empty; without
        // it they would end with the message about missing target systems.
        ASSERT_EQ(0, parse({"POLL", "/R2:280/50", "/R@C:\\LIST.TXT"})) << messages();
        std::vector<std::string> got;
        // Starts at 1 to leave out 2:280/50 from the command line.
        for (unsigned i = 1; i < last.options.recipientCount(); ++i)
            got.push_back(text(recipient(i).address) + " " + recipient(i).name);
        EXPECT_EQ(c.recipients, got);
        EXPECT_EQ("", messages());
    }
}

// A label on the last line, even without a line end, counts as found. Its section is merely empty,
// so there is no "not found" report and the recipient from the command line remains alone.
TEST_F(CmdlineUnitTest, RecipientListLabelOnTheLastLine)
{
    writeFile("LIST.TXT", "2:280/100\n:LAST");
    EXPECT_EQ(0, parse({"POLL", "/R2:280/5", "/R@C:\\LIST.TXT@last"}));
    EXPECT_EQ(1u, last.options.recipientCount());
    EXPECT_EQ("", messages());
}

TEST_F(CmdlineUnitTest, RecipientListFailures)
{
    writeNames("JOE,Joe,2:280/200\n");
    writeFile("LIST.TXT", SECTIONS);
    // The first line stores one recipient. The second has two good and two bad words, so it stores
    // two and reports two, and then reading stops: 2:280/104 is not stored. That makes the 3
    // expected below.
    writeFile("BAD.TXT", "2:280/10\n2:0/5 2:280/102 *nobody 2:280/103\n2:280/104\n");
    writeFile("LONG.TXT", "2:280/1/" + std::string(300, '9') + "\n");
    // The literal is split because digits straight behind \0 would be read as part of an octal
    // escape: \02 and 3 would become one character. The s suffix keeps the bytes behind the NUL in
    // the string.
    writeFile("NUL.TXT", "2:280/1\0" "2345\n2:280/7\n"s);
    writeFile("NULFIRST.TXT", "\0" "2:280/1\n"s);
    struct Case {
        std::string argument;
        std::string messages;
        unsigned recipients;  // stored before the parse failed, besides the first
    };
    // Labels are reported in upper case, so %s appears as %S. "/R@" fails without a message,
    // whereas "/R@@" has an empty path left after the second @ and reports that it cannot be
    // opened. In the long line, "2:280/1/" has 8 characters and 246 nines fill it up to 254. An
    // unknown key inside a list gives two reports, one from the look-up and one for the word.
    const Case cases[] = {
        {"/R@C:\\LIST.TXT@c", "C:\\LIST.TXT: Label 'C' not found\n", 0},
        {"/R@C:\\LIST.TXT@%s", "C:\\LIST.TXT: Label '%S' not found\n", 0},
        {"/R@C:\\NOLIST.TXT", "C:\\NOLIST.TXT: Unable to process file\n"
                                    "    No such file or directory: host path <root>/NOLIST.TXT\n", 0},
        {"/R@C:\\NOLIST.TXT@A", "C:\\NOLIST.TXT: Unable to process file\n"
                                    "    No such file or directory: host path <root>/NOLIST.TXT\n", 0},
        {"/R@", "", 0},
        {"/R@@", ": Unable to process file\n    No such file or directory: no host path\n", 0},
        // Every word of the failing line is handled; no further line is read.
        {"/R@C:\\BAD.TXT",
         "2:0/5: Invalid network address\nC:\\WG\\NAMES.WG: Key \"nobody\" not found\n"
         "*nobody: Invalid network address\n",
         3},
        // A line cut by the 254-character limit or a NUL could name another
        // node: the list fails.
        {"/R@C:\\LONG.TXT",
         "C:\\LONG.TXT: Line longer than 254 characters: 2:280/1/" + std::string(246, '9') + "\n",
         0},
        {"/R@C:\\NUL.TXT", "C:\\NUL.TXT: Line cut by a NUL byte: 2:280/1\n", 0},
        {"/R@C:\\NULFIRST.TXT", "C:\\NULFIRST.TXT: Line cut by a NUL byte: \n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(REJECTED, parse({"POLL", "/R2:280/5", c.argument}));
        EXPECT_EQ(c.messages, messages());
        // The 1 stands for 2:280/5, which is read before the list.
        EXPECT_EQ(1 + c.recipients, last.options.recipientCount());
    }
}

TEST_F(CmdlineUnitTest, SixtyRecipientsAcrossTheCommandLineAndAList)
{
    // With 59 recipients from the command line, 2:281/1 takes the last place. The other two words
    // of that line are still handled, so the message appears twice; the second line is not read,
    // or there would be a third.
    writeFile("THREE.TXT", "2:281/1 2:281/2 2:281/3\n2:281/4\n");
    std::vector<std::string> args = {"POLL"};
    for (int i = 1; i <= 59; ++i)
        args.push_back("/R2:280/" + std::to_string(i));
    args.push_back("/R@C:\\THREE.TXT");
    EXPECT_EQ(REJECTED, parse(args));
    EXPECT_EQ("Maximum number of destination addresses exceeded\n"
              "Maximum number of destination addresses exceeded\n",
              messages());
    EXPECT_EQ(60u, last.options.recipientCount());
    EXPECT_EQ("2:281/1.0", text(recipient(59).address));

    // A list that fills the 60 leaves no room for a later /R.
    std::string sixty;
    // Ten addresses go on a line, with a line break after each tenth. That keeps the lines far
    // below the 254-character limit, so only the count is tested.
    for (int i = 1; i <= 60; ++i)
        sixty += "2:282/" + std::to_string(i) + (i % 10 ? " " : "\n");
    writeFile("SIXTY.TXT", sixty);
    EXPECT_EQ(0, parse({"POLL", "/R@C:\\SIXTY.TXT"}));
    EXPECT_EQ(60u, last.options.recipientCount());
    EXPECT_EQ(REJECTED, parse({"POLL", "/R@C:\\SIXTY.TXT", "/R2:280/1"}));
    EXPECT_EQ("Maximum number of destination addresses exceeded\n", messages());
    // Here the command line holds one place, so the list fills up to its 59th entry and its last
    // word is the one refused: one message, and 60 stored.
    EXPECT_EQ(REJECTED, parse({"POLL", "/R2:280/1", "/R@C:\\SIXTY.TXT"}));
    EXPECT_EQ("Maximum number of destination addresses exceeded\n", messages());
    EXPECT_EQ(60u, last.options.recipientCount());
}

// ---------------------------------------------------------------------------
// File specification lists.

const char* const FILE_LIST =
    "; what to fetch\r\n"
    "first.zip\r\n"
    ":NODES\r\n"
    "nodes.zip the node list\r\n"
    "\tnodediff.* ; weekly\r\n"
    ":Points\r\n"
    "points.zip\r\n";

// Of each line only the first word is a specification; the text behind it is a description. Labels
// select a section as they do in recipient lists, and a missing section end at the end of the file
// is no error.
TEST_F(CmdlineUnitTest, FileListForms)
{
    writeFile("FILES.LST", FILE_LIST);
    writeFile("LASTLABEL.LST", "a.zip\n:END");
    writeFile("COMMENTS.LST", "; nothing here\r\n\r\n  ; still nothing\r\n");
    const std::vector<std::string> all = {"first.zip", "nodes.zip", "nodediff.*", "points.zip"};
    struct Case {
        std::string argument;
        std::vector<std::string> specs;
    };
    const Case cases[] = {
        {"/F@C:\\FILES.LST", all},
        {"/F@@C:\\FILES.LST", all},
        {"/F@C:\\FILES.LST@", all},
        {"-f@c:\\files.lst@nodes", {"nodes.zip", "nodediff.*"}},
        {"/F@C:\\FILES.LST@NoDeS", {"nodes.zip", "nodediff.*"}},
        {"/F@C:\\FILES.LST@POINTS", {"points.zip"}},
        {"/F@C:\\LASTLABEL.LST@end", {}},
        {"/F@C:\\COMMENTS.LST", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // /Fkeep.me stands in front for two reasons: GET would refuse a line whose list yields
        // nothing, and the result shows that a list adds to earlier specifications instead of
        // replacing them.
        ASSERT_EQ(0, parse({"GET", "/Fkeep.me", "/R2:280/5", c.argument})) << messages();
        std::vector<std::string> expected = {"keep.me"};
        expected.insert(expected.end(), c.specs.begin(), c.specs.end());
        EXPECT_EQ(expected, fileSpecs());
        EXPECT_EQ("", messages());
    }
}

TEST_F(CmdlineUnitTest, FileListsAddWhereTheyStandAndAreReadAgain)
{
    writeFile("FILES.LST", FILE_LIST);
    // The list entries land between "a" and "z", where the word stands on the command line.
    // Reading the same list twice gives its entry twice, as duplicates are not removed.
    ASSERT_EQ(0, parse({"SEND", "/Fa", "/F@C:\\FILES.LST@points", "/Fz", "/F@C:\\FILES.LST@points",
                        "/R2:280/5"}));
    EXPECT_EQ((std::vector<std::string>{"a", "points.zip", "z", "points.zip"}), fileSpecs());
}

// An empty list or an empty section is no error of the list itself. The refusal comes from the
// check for files at the end of the parse, so it carries that message and no file name.
TEST_F(CmdlineUnitTest, EmptyFileListStillLeavesSendWithoutFiles)
{
    writeFile("COMMENTS.LST", "; nothing\n");
    EXPECT_EQ(REJECTED, parse({"SEND", "/F@C:\\COMMENTS.LST", "/R2:280/5"}));
    EXPECT_EQ("No files specified\n", messages());
    writeFile("LASTLABEL.LST", "a.zip\n:END");
    EXPECT_EQ(REJECTED, parse({"GET", "/F@C:\\LASTLABEL.LST@END", "/R2:280/5"}));
    EXPECT_EQ("No files specified\n", messages());
}

// A cut specification can name another file: a line that loses more than
// blanks and a comment to the 254-character limit or a NUL fails the list.
TEST_F(CmdlineUnitTest, FileListLineCutIsRefusedUnlessOnlyBlanksAreLost)
{
    // Only the first word matters, but here the limit falls inside it: 254 of the 300 characters
    // would remain and name a different file.
    writeFile("LONG.LST", std::string(300, 's') + " description\nnext.zip\n");
    EXPECT_EQ(REJECTED, parse({"GET", "/F@C:\\LONG.LST", "/R2:280/5"}));
    EXPECT_EQ("C:\\LONG.LST: Line longer than 254 characters: " + std::string(254, 's') + "\n",
              messages());
    // Without the refusal this line would ask for A.ZIP instead of the longer name in the file.
    writeFile("NUL.LST", "A.ZIP\0.OLD\nnext.zip\n"s);
    EXPECT_EQ(REJECTED, parse({"GET", "/F@C:\\NUL.LST", "/R2:280/5"}));
    EXPECT_EQ("C:\\NUL.LST: Line cut by a NUL byte: A.ZIP\n", messages());

    // The specification fills the 254 characters exactly. What is cut off is a tab, blanks and a
    // comment, so the list is accepted and the next line is read as usual.
    writeFile("EDGE.LST", std::string(254, 's') + "\t   ; description\r\nnext.zip\n");
    ASSERT_EQ(0, parse({"GET", "/F@C:\\EDGE.LST", "/R2:280/5"})) << messages();
    EXPECT_EQ((std::vector<std::string>{std::string(254, 's'), "next.zip"}), fileSpecs());
}

TEST_F(CmdlineUnitTest, FileListFailures)
{
    writeFile("FILES.LST", FILE_LIST);
    struct Case {
        std::string argument;
        std::string messages;
    };
    // The label is cut to 254 characters and put in upper case before it is searched and reported,
    // so 300 small letters come back as 254 capitals. As with recipient lists, "/F@" is refused
    // without a message and "/F@@" reports an empty path.
    const Case cases[] = {
        {"/F@", ""},
        {"/F@@", ": Unable to process file\n    No such file or directory: no host path\n"},
        {"/F@C:\\MISSING.LST", "C:\\MISSING.LST: Unable to process file\n"
                             "    No such file or directory: host path <root>/MISSING.LST\n"},
        {"/F@C:\\MISSING.LST@nodes", "C:\\MISSING.LST: Unable to process file\n"
                             "    No such file or directory: host path <root>/MISSING.LST\n"},
        {"/F@C:\\FILES.LST@hubs", "C:\\FILES.LST: Label 'HUBS' not found\n"},
        {"/F@C:\\FILES.LST@" + std::string(300, 'h'),
         "C:\\FILES.LST: Label '" + std::string(254, 'H') + "' not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.substr(0, 40));
        EXPECT_EQ(REJECTED, parse({"GET", "/Fa", "/R2:280/5", c.argument}));
        EXPECT_EQ(c.messages, messages());
        // The specification given before the failing list stays in the record, and nothing from
        // the list joins it.
        EXPECT_EQ(std::vector<std::string>{"a"}, fileSpecs());
    }
}

// The files exist and can be opened, but reading them fails. Such a report has an arrow and the
// system text, unlike the "Unable to process file" of a failed open. For a names-file key the
// format message still follows, and there must be no claim that the key was not found.
TEST_F(CmdlineUnitTest, ListsThatCannotBeReadToTheirEndAreReportedWithTheErrorText)
{
    writeFile("FILES.LST", FILE_LIST);
    writeFile("LIST.TXT", "2:280/5 2:280/6\r\n");
    writeNames("JOE,Joe,2:280/100\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string report;
    };
    const Case cases[] = {
        {{"GET", "/R2:280/5", "/F@C:\\FILES.LST"},
         "C:\\FILES.LST --> Input/output error\n    host path <root>/FILES.LST\n"},
        {{"POLL", "/R@C:\\LIST.TXT"},
         "C:\\LIST.TXT --> Input/output error\n    host path <root>/LIST.TXT\n"},
        {{"POLL", "/R*ANN"},
         "C:\\WG\\NAMES.WG --> Input/output error\n    host path <root>/WG/NAMES.WG\n"
         "Invalid format for \"/R*ANN\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        last.options = RunOptions{};
        // A failure planned for the previous row is removed before the new one is set, so the
        // first read of this row is the one that fails.
        fake.clearFailures();
        fake.failCall(FaultCall::READ, 1, EIO);
        EXPECT_EQ(REJECTED, parse(c.args));
        EXPECT_EQ(c.report, messages());
    }
}

TEST_F(CmdlineUnitTest, FileListDirectCalls)
{
    writeFile("FILES.LST", FILE_LIST);
    // The text passed here is what follows "/F@". An empty one gives a single problem of the quiet
    // kind, which tells the caller to refuse the word without printing a reason.
    LineProblems empty = readFileSpecList(run, last.options, "");
    ASSERT_EQ(1u, empty.size());
    EXPECT_EQ(LINE_QUIET, empty[0].step());
    EXPECT_EQ("", fake.consoleText());
    // An empty list of problems means success. Both calls add to the same options, so the one
    // entry of the section appears twice at the end.
    EXPECT_TRUE(readFileSpecList(run, last.options, "C:\\FILES.LST@points").empty());
    EXPECT_TRUE(readFileSpecList(run, last.options, "@C:\\FILES.LST@Points").empty());
    EXPECT_EQ((std::vector<std::string>{"points.zip", "points.zip"}), fileSpecs());
}

TEST_F(CmdlineUnitTest, TwoHundredSpecificationsCountTheCommandLineToo)
{
    writeFile("FILES.LST", FILE_LIST);  // four specifications
    std::vector<std::string> args = {"GET", "/R2:280/5"};
    // 198 places are taken from the command line, which leaves room for two of the 200.
    for (int i = 0; i < 198; ++i)
        args.push_back("/Ff" + std::to_string(i));

    // 198 + 4: two are stored, then the limit is reported.
    std::vector<std::string> over = args;
    over.push_back("/F@C:\\FILES.LST");
    EXPECT_EQ(REJECTED, parse(over));
    // The four specifications stand on separate lines and reading stops at the line that does not
    // fit, so the message appears once although two entries are left over.
    EXPECT_EQ("Maximum number of file specifications exceeded\n", messages());
    ASSERT_EQ(200u, last.options.fileSpecCount());
    EXPECT_EQ("first.zip", last.options.fileSpecs[198]);
    EXPECT_EQ("nodes.zip", last.options.fileSpecs[199]);

    // 198 + 2 fit exactly.
    std::vector<std::string> exact = args;
    // The section "nodes" holds two specifications, which reach the limit without passing it.
    exact.push_back("/F@C:\\FILES.LST@nodes");
    EXPECT_EQ(0, parse(exact));
    EXPECT_EQ(200u, last.options.fileSpecCount());

    // With 200 held, any further /F is refused by the parser, even an empty
    // one and a list whose file does not exist.
    for (const char* more : {"/Fx", "/F", "/F@C:\\NOTHERE.LST", "/F@"}) {
        SCOPED_TRACE(more);
        std::vector<std::string> full = exact;
        full.push_back(more);
        EXPECT_EQ(REJECTED, parse(full));
        EXPECT_EQ("Maximum number of file specifications exceeded\n", messages());
        EXPECT_EQ(200u, last.options.fileSpecCount());
    }
}

// ---------------------------------------------------------------------------
// Command words, help screens and the command-line text.

TEST_F(CmdlineUnitTest, CommandWords)
{
    struct Case {
        std::vector<std::string> args;
        CommandCode command;
    };
    // Command words are recognised in any mix of cases. SEND and GET carry /Fa because they would
    // be refused without files.
    const Case cases[] = {
        {{"send", "/Fa", "/R100"}, CommandCode::Send}, {{"Send", "/Fa", "/R100"}, CommandCode::Send},
        {{"GET", "/Fa", "/R100"}, CommandCode::Get},   {{"text", "/R100"}, CommandCode::Text},
        {{"pOlL", "/R100"}, CommandCode::Poll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(0, parse(c.args));
        EXPECT_EQ(c.command, last.options.command);
    }
}

TEST_F(CmdlineUnitTest, HelpWordsEndTheProcessWithTheirScreen)
{
    struct Case {
        std::vector<std::string> args;
        const char* start;  // the whole usage screen, or the first line of the others
    };
    // No word at all, an unknown word and a word that merely begins like a command lead to the
    // usage screen. Words behind a help word are not examined: "/MN+" would be refused after POLL
    // but does no harm here.
    const Case cases[] = {
        {{}, USAGE_SCREEN},
        {{"HELP"}, USAGE_SCREEN},
        {{"POLLX", "/R100"}, USAGE_SCREEN},
        {{std::string(10000, 'P')}, USAGE_SCREEN},
        {{"switches", "abc"}, "SWITCHES (prefix with / or -):\n"},
        {{"MSGBITS", "/MN+"}, "MSGBITS:\n"},
        {{"Commands"}, "COMMANDS:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0].substr(0, 10));
        EXPECT_EQ(EXITED, parse(c.args));
        EXPECT_EQ(0, exitCode.value_or(-1));
        std::string console = fake.consoleText();
        // Position 0 means that the console begins with the screen, so nothing was printed before
        // it, and the next check makes sure the echo is missing altogether.
        EXPECT_EQ(0u, console.find(c.start)) << console;
        EXPECT_EQ(std::string::npos, console.find("Command-line")) << console;
    }
}

TEST_F(CmdlineUnitTest, CommandLineTextIsShownBeforeTheSwitches)
{
    // The echo comes first, even if a word is refused afterwards, and both texts show %s%n as
    // typed.
    EXPECT_EQ(REJECTED, parse({"POLL", "%s%n", "/R100"}));
    EXPECT_EQ("Command-line: POLL %s%n /R100\n\nDon't know \"%s%n\"\n", fake.consoleText());

    // "Command-line: POLL /R100 /X" has 27 characters and the echo is cut at 255, so 228 letters
    // remain. 'Unknown switch "/X' has 18 and that line is cut at 383, which leaves 365 letters
    // and drops the closing quote and "ignored". An unknown switch is only noted, so the parse
    // still succeeds.
    std::vector<std::string> args = {"POLL", "/R100", "/X" + std::string(10000, 'x')};
    EXPECT_EQ(0, parse(args));
    EXPECT_EQ("Command-line: POLL /R100 /X" + std::string(255 - 27, 'x') + "\n\n" +
                  "Unknown switch \"/X" + std::string(383 - 18, 'x') + "\n",
              fake.consoleText());
}

// ---------------------------------------------------------------------------
// The switches.

TEST_F(CmdlineUnitTest, UserIndex)
{
    struct Case {
        const char* argument;
        int result;
        uint32_t userIndex;
    };
    // The number is read from the front: blanks and a plus sign are accepted and trailing text is
    // ignored, so "/N3x" gives 3. The range is 1 to 10. Values outside it, missing digits and a
    // number too large to hold refuse the line and leave the index at 0.
    const Case cases[] = {
        {"/N1", 0, 1},   {"/N10", 0, 10},  {"/N3x", 0, 3},  {"-n 7", 0, 7}, {"/N+2", 0, 2},
        {"/N0", REJECTED, 0}, {"/N11", REJECTED, 0}, {"/Nabc", REJECTED, 0},
        {"/N", REJECTED, 0},  {"/N-1", REJECTED, 0}, {"/N99999999999999999999", REJECTED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(c.result, parse({"POLL", "/R100", c.argument}));
        EXPECT_EQ(c.userIndex, last.options.userIndex);
        EXPECT_EQ(c.result ? "Invalid format for \"" + std::string(c.argument) + "\"\n" : "",
                  messages());
    }
}

TEST_F(CmdlineUnitTest, OriginAka)
{
    struct Case {
        const char* argument;
        int result;
        uint32_t originAka;
    };
    // The switch counts from 1 and the stored index from 0, so /O3 gives 2, and /O1 gives 0, the
    // same as no switch. /O2 is refused because SetUp removed the net of that entry, and /O4
    // because no fourth address is configured.
    const Case cases[] = {
        {"/O1", 0, 0},         {"/O3", 0, 2},         {"-o3rd", 0, 2},
        {"/O2", REJECTED, 0},  {"/O4", REJECTED, 0},  {"/O0", REJECTED, 0},
        {"/O11", REJECTED, 0}, {"/O", REJECTED, 0},   {"/O-1", REJECTED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(c.result, parse({"POLL", "/R100", c.argument}));
        EXPECT_EQ(c.originAka, last.options.originAka);
        EXPECT_EQ(c.result ? "Invalid format for \"" + std::string(c.argument) + "\"\n" : "",
                  messages());
    }
}

TEST_F(CmdlineUnitTest, FlagSwitches)
{
    struct Case {
        const char* argument;
        uint32_t switches;
        uint32_t addressing;
    };
    // Only the letters that name the switch count, in either case; what follows is ignored, so
    // /nlog equals /NL and /ZNothing equals /ZN. /U is known but sets no bit here, as the command
    // is SEND. The last rows are unknown switches, which do not refuse the line.
    const Case cases[] = {
        {"/I", 0, ForceIntl},          {"-i", 0, ForceIntl},
        {"/NL", NoLog, 0},             {"/nlog", NoLog, 0},
        {"/NR", NoRescan, 0},          {"-nr", NoRescan, 0},
        {"/NI", KeepSysHidden, 0},     {"/Ni", KeepSysHidden, 0},
        {"/ZN", ScanNormal, 0},        {"/zs", ScanSecure, 0},
        {"/ZNothing", ScanNormal, 0},  {"/U", 0, 0},
        {"/X1", 0, 0},                 {"/", 0, 0},
        {"-", 0, 0},                   {"/?", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // /NL turns the log off in the reporter as well as setting its bit. Since the reporter
        // outlives the parse, the value is restored before each row.
        out.logEnabled = true;
        EXPECT_EQ(0, parse({"SEND", "/Fa", "/R100", c.argument}));
        EXPECT_EQ(c.switches, last.options.switches.bits);
        EXPECT_EQ(c.addressing, last.options.addressing.bits);
        EXPECT_EQ((c.switches & NoLog) == 0, out.logEnabled);
        // An unknown switch is passed over with a note that names it.
        bool known = c.switches != 0 || c.addressing != 0 || c.argument == std::string("/U");
        EXPECT_EQ(known ? "" : "Unknown switch \"" + std::string(c.argument) + "\" ignored\n",
                  messages());
    }
    out.logEnabled = false;

    EXPECT_EQ(0, parse({"GET", "/Fa", "/R100", "/U"}));
    EXPECT_EQ(UpdateRequest, last.options.switches.bits);
    // After the GET word, /U counts wherever it stands.
    EXPECT_EQ(0, parse({"GET", "/U", "/Fa", "/R100"}));
    EXPECT_EQ(UpdateRequest, last.options.switches.bits);
}

TEST_F(CmdlineUnitTest, ScanSwitchErrors)
{
    // /Z needs N or S behind it. Unlike an unknown switch, a known one with a bad value refuses
    // the line.
    for (const char* argument : {"/Z", "/ZX", "-z%s"}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(REJECTED, parse({"SEND", "/Fa", "/R100", argument}));
        EXPECT_EQ("Invalid format for \"" + std::string(argument) + "\"\n", messages());
    }
}

TEST_F(CmdlineUnitTest, MaxAge)
{
    struct Case {
        const char* argument;
        int32_t days;
    };
    // /D is more lenient than /N: without digits the value is 0 and the line stands, a sign is
    // kept, and a number that is too large becomes INT32_MAX instead of being refused or wrapping
    // round.
    const Case cases[] = {
        {"/D5", 5},  {"/D  12", 12}, {"/D-3", -3}, {"/D+7", 7}, {"/D3days", 3},
        {"/Dabc", 0}, {"/D", 0},     {"/D99999999999999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(0, parse({"SEND", "/Fa", "/R100", c.argument}));
        EXPECT_EQ(c.days, last.options.maxAgeDays);
    }
}

TEST_F(CmdlineUnitTest, AttachPath)
{
    struct Case {
        std::string argument;
        std::string attachPath;
    };
    // A missing closing separator is added, and a slash at the end counts as one. "C:\" with 195
    // letters has 198 characters, so the added backslash makes 199; the row that brings its own
    // backslash arrives at the same path.
    const Case cases[] = {
        {"/Ac:\\out", "c:\\out\\"},
        {"/AC:\\OUT\\", "C:\\OUT\\"},
        {"/Ad:/out/files/", "d:/out/files/"},
        {"/A\\\\SRV\\OUT", "\\\\SRV\\OUT\\"},
        {"/AC:\\" + std::string(195, 'p'), "C:\\" + std::string(195, 'p') + "\\"},
        {"/AC:\\" + std::string(195, 'p') + "\\", "C:\\" + std::string(195, 'p') + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.substr(0, 20));
        EXPECT_EQ(0, parse({"SEND", "/Fa", "/R100", c.argument}));
        EXPECT_EQ(c.attachPath, last.options.attachPath);
    }
    // Only a full path names the files for the mailer, which reads any other
    // subject against its own folder.
    for (const std::string& argument :
         {std::string("/A"), "/AC:\\" + std::string(197, 'p'), std::string("/Ad:"),
          std::string("/Aout/files/"), std::string("/A%s"), std::string("/A..\\"),
          std::string("/A\\X"), std::string("/A\\\\\\"), std::string("/A1:\\")}) {
        // Refused are an empty path, "C:\" with 197 letters, which is already 200 characters long,
        // a drive without a separator, paths relative to some folder, a leading backslash without
        // a server name and a digit as the drive letter.
        EXPECT_EQ(REJECTED, parse({"SEND", "/Fa", "/R100", argument}));
        EXPECT_EQ("Invalid format for \"" + argument + "\"\n", messages());
    }
    // The other commands and a scan of the requestable directories drop it.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"GET", "/Fa", "/R100", "/Ac:\\out"},
             {"TEXT", "/R100", "/Ac:\\out"},
             {"POLL", "/R100", "/Ac:\\out"},
             {"SEND", "/Fa", "/R100", "/Ac:\\out", "/ZN"},
             {"SEND", "/Fa", "/R100", "/ZS", "/Ac:\\out"}}) {
        SCOPED_TRACE(args[0]);
        // The path is valid, so the line is accepted and the switch has no effect. The two SEND
        // rows have /Z on either side of /A, which means the decision must not depend on the order
        // of the switches.
        EXPECT_EQ(0, parse(args));
        EXPECT_EQ("", last.options.attachPath);
    }
}

TEST_F(CmdlineUnitTest, TextArgument)
{
    EXPECT_EQ(0, parse({"POLL", "/R100", "/TC:\\a_b.txt"}));
    EXPECT_EQ("C:\\a_b.txt", last.options.textArg);  // only TEXT turns underscores into blanks
    // The last /T wins, and an empty one clears the text given before.
    EXPECT_EQ(0, parse({"POLL", "/R100", "/Tfirst", "/T"}));
    EXPECT_EQ("", last.options.textArg);
    EXPECT_EQ(0, parse({"SEND", "/Fa", "/R100", "/T" + std::string(199, 't')}));
    EXPECT_EQ(std::string(199, 't'), last.options.textArg);

    // 200 characters are one more than fit. SEND, GET and POLL refuse them, while TEXT cuts the
    // text, as the last case below shows.
    std::string long200 = "/T" + std::string(200, 't');
    for (const char* command : {"SEND", "GET", "POLL"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(REJECTED, parse({command, "/Fa", "/R100", long200}));
        EXPECT_EQ("Invalid format for \"" + long200 + "\"\n", messages());
    }

    EXPECT_EQ(0, parse({"TEXT", "/R100", "/TNew_version_available"}));
    EXPECT_EQ("New version available", last.options.textArg);
    EXPECT_EQ(0, parse({"text", "/R100", "/T_%s_" + std::string(10000, '_')}));
    // The underscores become blanks and the text is cut to 199 characters: " %s" has 3, and 196
    // blanks follow.
    EXPECT_EQ(" %s" + std::string(196, ' '), last.options.textArg);
}

// ---------------------------------------------------------------------------
// Message bits.

TEST_F(CmdlineUnitTest, EveryBitLetter)
{
    struct Letter {
        char letter;
        uint32_t bit;
    };
    // The values are written out as numbers and not taken from the constants of the program, so a
    // changed constant makes this test fail.
    const Letter letters[] = {
        {'P', 0x00000001}, {'C', 0x00000002}, {'Y', 0x00000004}, {'S', 0x00000008},
        {'F', 0x00000010}, {'X', 0x00000020}, {'O', 0x00000040}, {'K', 0x00000080},
        {'L', 0x00000100}, {'H', 0x00000200}, {'R', 0x00000800}, {'U', 0x00008000},
        {'I', 0x00010000}, {'J', 0x00020000}, {'M', 0x00040000}, {'A', 0x00080000},
        {'B', 0x00100000}, {'D', 0x00200000}, {'E', 0x00400000}, {'G', 0x00800000},
    };
    for (const Letter& l : letters) {
        for (char letter : {l.letter, static_cast<char>(l.letter - 'A' + 'a')}) {
            SCOPED_TRACE(std::string(1, letter));
            // parseMsgBits() adds to the bits that are already in the options, so they are reset
            // before each call; otherwise the bits of earlier letters would remain.
            last.options = RunOptions{};
            EXPECT_TRUE(parseMsgBits(std::string(1, letter) + "+", last.options).ok());
            EXPECT_EQ(l.bit, last.options.attrSet);
            EXPECT_EQ(0u, last.options.attrReset);
            last.options = RunOptions{};
            EXPECT_TRUE(parseMsgBits(std::string(1, letter) + "-", last.options).ok());
            EXPECT_EQ(0u, last.options.attrSet);
            EXPECT_EQ(l.bit, last.options.attrReset);
        }
    }
    // Beside the six letters without a bit, this holds digits, signs and the characters next to A,
    // Z, a and z in ASCII: @, [, ` and {. They would slip through if a range check were off by
    // one.
    for (char letter : std::string("NQTVWZnqtvwz019+-* @[`{")) {
        SCOPED_TRACE(std::string(1, letter));
        last.options = RunOptions{};
        EXPECT_FALSE(parseMsgBits(std::string(1, letter) + "+", last.options).ok());
        EXPECT_EQ(0u, last.options.attrSet);
    }
}

TEST(MsgBitsTable, EachBitHasOneLetterAndTheHighBitsTheirFlagsWords)
{
    uint32_t seenBits = 0;
    std::string seenLetters;
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i) {
        const MsgBit& b = MSG_BITS[i];
        SCOPED_TRACE(b.name);
        // Attribute bits that /M does not set have a name for the decoder and show only.
        if (b.letter == 0) {
            // A look-up of letter 0 must give 0 and must not find one of these nameless rows.
            EXPECT_EQ(0u, msgBitForLetter(b.letter));
            continue;
        }
        // No bit and no letter may appear twice, or one /M letter would reach two bits or two
        // letters the same bit.
        EXPECT_EQ(0u, seenBits & b.bit);
        EXPECT_EQ(std::string::npos, seenLetters.find(b.letter));
        seenBits |= b.bit;
        seenLetters += b.letter;
        EXPECT_EQ(b.bit, msgBitForLetter(b.letter));
        // Bits 16 to 23 become FLAGS words, the low 16 bits have none.
        EXPECT_EQ(b.bit > 0xFFFF, b.flag != nullptr);
        EXPECT_EQ(b.flag, flagWord(b.bit));
    }
    // The sum of the bits with a letter: bits 0 to 9, 11, 15 and 16 to 23, twenty in all. Bit 10,
    // 0x0400, is not among them and has no word either.
    EXPECT_EQ(0x00FF8BFFu, seenBits);
    EXPECT_EQ(0u, msgBitForLetter('N'));
    EXPECT_EQ(nullptr, flagWord(0x0400));

    // Checks the order in which the words are written. FLAGS_ORDER may hold only bits that have a
    // word, because a std::string cannot be built from a null pointer.
    std::string words;
    for (uint32_t bit : FLAGS_ORDER)
        words += std::string(flagWord(bit)) + " ";
    EXPECT_EQ("IMM CFM RRQ FPU DIR KFS TFS FAX ", words);
}

TEST_F(CmdlineUnitTest, BitPairs)
{
    struct Case {
        const char* text;
        int result;
        uint32_t attrSet;
        uint32_t attrReset;
    };
    // Pairs of letter and sign are applied from left to right. Setting and resetting are recorded
    // apart and do not cancel each other: "C-C+" leaves the bit in both values. A faulty pair ends
    // the work but keeps what came before, so "C+H" fails with the first bit already set. Blanks
    // between pairs are not allowed.
    const Case cases[] = {
        {"", 1, 0, 0},
        {"C+", 1, MSG_CRASH, 0},
        {"c+h-", 1, MSG_CRASH, MSG_HOLD},
        {"C-C+", 1, MSG_CRASH, MSG_CRASH},
        {"C+C-C+", 1, MSG_CRASH, MSG_CRASH},
        {"C", 0, 0, 0},
        {"N+", 0, 0, 0},
        {"+", 0, 0, 0},
        {"C+H", 0, MSG_CRASH, 0},
        {"C+Q-", 0, MSG_CRASH, 0},
        {"C*", 0, 0, 0},
        {"C+ H-", 0, MSG_CRASH, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        last.options = RunOptions{};
        EXPECT_EQ(c.result == 1, parseMsgBits(c.text, last.options).ok());
        EXPECT_EQ(c.attrSet, last.options.attrSet);
        EXPECT_EQ(c.attrReset, last.options.attrReset);
    }
}

TEST_F(CmdlineUnitTest, BitSwitchesOnTheCommandLine)
{
    ASSERT_EQ(0, parse({"POLL", "/R100", "/Mc+h-"}));
    // POLL starts from 0x00200181: private, kill/sent, local and DIR. c+ adds 0x2, while h-
    // appears only among the resets.
    EXPECT_EQ(0x00200183u, last.options.attrSet);
    EXPECT_EQ(MSG_HOLD, last.options.attrReset);

    ASSERT_EQ(0, parse({"POLL", "/R100", "/M"}));
    EXPECT_EQ(0x00200181u, last.options.attrSet);
    EXPECT_EQ(0u, last.options.attrReset);

    ASSERT_EQ(0, parse({"POLL", "/R100", "/ML-"}));
    // The reset is recorded but the bit 0x100 stays in attrSet, so a reader of the options has to
    // look at both values.
    EXPECT_EQ(0x00200181u, last.options.attrSet);
    EXPECT_EQ(MSG_LOCAL, last.options.attrReset);

    ASSERT_EQ(0, parse({"POLL", "/R100", "/MC+", "-mh+"}));
    // Several /M switches add up: 0x181 with 0x2 and 0x200 gives 0x383, beside the DIR bit.
    EXPECT_EQ(0x00200383u, last.options.attrSet);

    for (const char* argument : {"/MC", "/MN+", "/MC+Q-", "/M+", "/Mc*"}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(REJECTED, parse({"POLL", "/R100", argument}));
        EXPECT_EQ("Invalid format for \"" + std::string(argument) + "\"\n", messages());
    }
}

// One command line with the bits to set and to reset that are expected after the parser has
// adjusted them to the command.
struct BitsCase {
    const char* what;
    std::vector<std::string> args;
    uint32_t attrSet;
    uint32_t attrReset;
};

TEST_F(CmdlineUnitTest, BitAdjustmentOfEachCommand)
{
    // The commands share 0x181: private, kill/sent and local. POLL adds DIR, SEND the file-attach
    // bit 0x10, and GET the request bit 0x800, which /U replaces by 0x8000. Bits that do not suit
    // the command are dropped, and resetting its own bit has no effect. In SEND, E wins over G:
    // both together give 0x00400191, G alone gives 0x00800191. TEXT drops B but keeps D.
    const BitsCase cases[] = {
        {"POLL", {"POLL", "/R2:280/100"}, 0x00200181, 0},
        {"POLL drops the bits of other commands",
         {"POLL", "/R100", "/MR+U+F+Y+S+X+O+B+E+G+", "/MI+J+M+A+C+H+"}, 0x002F0383, 0},
        {"POLL keeps DIR set against /MD-", {"POLL", "/R100", "/MD-"}, 0x00200181, MSG_DIR},
        {"SEND", {"SEND", "/Fa", "/R100"}, 0x00000191, 0},
        {"SEND /MF- /MR+", {"SEND", "/Fa", "/R100", "/MF-", "/MR+"}, 0x00000191, 0},
        {"SEND /ME+ /MG+", {"SEND", "/Fa", "/R100", "/ME+", "/MG+"}, 0x00400191, 0},
        {"SEND /MG+ alone", {"SEND", "/Fa", "/R100", "/MG+"}, 0x00800191, 0},
        {"SEND drops received, sent, in-transit, orphan and requests",
         {"SEND", "/Fa", "/R100", "/MY+S+X+O+R+U+"}, 0x00000191, 0},
        {"SEND keeps the FLAGS bits",
         {"SEND", "/Fa", "/R100", "/MI+J+M+A+B+D+"}, 0x003F0191, 0},
        {"SEND keeps resets other than file attach",
         {"SEND", "/Fa", "/R100", "/MP-K-R-"}, 0x00000191, MSG_PRIVATE | MSG_KILL_SENT |
                                                               MSG_FILE_REQUEST},
        {"SEND /U", {"SEND", "/Fa", "/R100", "/U"}, 0x00000191, 0},
        {"GET", {"GET", "/Fa", "/R100"}, 0x00000981, 0},
        {"GET /U", {"GET", "/Fa", "/R100", "/U"}, 0x00008181, 0},
        {"GET /MR-", {"GET", "/Fa", "/R100", "/MR-"}, 0x00000981, 0},
        {"GET /U /MU- /MR+", {"GET", "/Fa", "/R100", "/U", "/MU-", "/MR+"}, 0x00008181, 0},
        {"GET drops the mask", {"GET", "/Fa", "/R100", "/MY+S+F+X+O+B+E+G+"}, 0x00000981, 0},
        {"GET keeps other FLAGS bits", {"GET", "/Fa", "/R100", "/MD+I+"}, 0x00210981, 0},
        {"GET keeps other resets", {"GET", "/Fa", "/R100", "/MF-K-"}, 0x00000981,
         MSG_FILE_ATTACH | MSG_KILL_SENT},
        {"TEXT", {"TEXT", "/R100"}, 0x00000181, 0},
        {"TEXT drops the mask", {"TEXT", "/R100", "/MF+R+U+E+G+B+D+"}, 0x00200181, 0},
    };
    for (const BitsCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, parse(c.args)) << messages();
        EXPECT_EQ(c.attrSet, last.options.attrSet);
        EXPECT_EQ(c.attrReset, last.options.attrReset);
    }
}

// ---------------------------------------------------------------------------
// Other checks of the parser.

TEST_F(CmdlineUnitTest, WordsThatAreNoSwitch)
{
    // A switch begins with / or -. Anything else ends the parse at once, the empty word included,
    // so /R200 behind it is not stored and the count stays at 1.
    for (const char* argument : {"abc", "", "\\R100", "+R100", "R100"}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(REJECTED, parse({"POLL", "/R100", argument, "/R200"}));
        EXPECT_EQ("Don't know \"" + std::string(argument) + "\"\n", messages());
        EXPECT_EQ(1u, last.options.recipientCount());
    }
}

TEST_F(CmdlineUnitTest, MissingFilesOrRecipients)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Files are checked before recipients: SEND alone lacks both and reports the files. An empty
    // /F adds no specification. TEXT does not ask for files, so /Fa does not spare it the check
    // for recipients.
    const Case cases[] = {
        {{"SEND", "/R100"}, "No files specified\n"},
        {{"SEND", "/F", "/R100"}, "No files specified\n"},
        {{"GET", "/R100", "/U"}, "No files specified\n"},
        {{"SEND"}, "No files specified\n"},
        {{"POLL"}, "No target systems (recipients) specified\n"},
        {{"TEXT", "/Fa"}, "No target systems (recipients) specified\n"},
        {{"GET", "/Fa"}, "No target systems (recipients) specified\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(REJECTED, parse(c.args));
        EXPECT_EQ(c.message, messages());
    }
    // TEXT and POLL take no files.
    EXPECT_EQ(0, parse({"TEXT", "/R100"}));
    EXPECT_EQ(0, parse({"POLL", "/R100", "/F"}));
}

TEST_F(CmdlineUnitTest, OptionWordsOfWgopt)
{
    struct Case {
        const char* wgopt;  // as start-up keeps it: upper case
        uint32_t addressing;
    };
    // The words are searched anywhere in the text, not as separate options. "NOINTL" therefore
    // switches INTL on, and both words are found in "XNOISCRY,INTLX", while broken or shortened
    // words have no effect.
    const Case cases[] = {
        {"", 0},
        {"INTL", ForceIntl},
        {"NOINTL", ForceIntl},
        {"NOISCR", NoIscr},
        {"XNOISCRY,INTLX", ForceIntl | NoIscr},
        {"INT L NOISC", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wgopt);
        // The context keeps this value for later parses, so each row overwrites it.
        run.start.envOptions = c.wgopt;
        EXPECT_EQ(0, parse({"POLL", "/R100"}));
        EXPECT_EQ(c.addressing, last.options.addressing.bits);
    }
    run.start.envOptions = "NOISCR";
    // The switch adds its bit to the one from the environment and does not replace it.
    EXPECT_EQ(0, parse({"POLL", "/R100", "/I"}));
    EXPECT_EQ(ForceIntl | NoIscr, last.options.addressing.bits);
}

TEST_F(CmdlineUnitTest, ClockValuesOfTheParse)
{
    // 14:03:27 is 50607 seconds after midnight: 50607 * 182 / 10 ticks.
    ASSERT_EQ(0, parse({"POLL", "/R100"}));
    // 50607 * 182 is 9210474, and the division by 10 drops the remainder, which gives 921047.
    EXPECT_EQ(921047u, run.counters.serials.msgidSerial);
    EXPECT_EQ(static_cast<uint32_t>(dayNumber(2024, 3, 5)), last.options.today);

    // One second after midnight on the next day: the day number grows by one, while the time of
    // day alone would give a far smaller serial.
    fake.setClock(LocalDateTime{2024, 3, 6, 0, 0, 1});
    ASSERT_EQ(0, parse({"POLL", "/R100"}));
    EXPECT_EQ(static_cast<uint32_t>(dayNumber(2024, 3, 5)) + 1, last.options.today);
    // The serial never goes back within one process.
    EXPECT_EQ(921047u, run.counters.serials.msgidSerial);

    // A new run starts from the time of day.
    run.counters = RunCounters{};
    ASSERT_EQ(0, parse({"POLL", "/R100"}));
    // One second is 182 / 10 ticks, cut to 18. This value appears only because the counters were
    // reset; with the old ones the serial would have stayed at 921047.
    EXPECT_EQ(18u, run.counters.serials.msgidSerial);
}

TEST_F(CmdlineUnitTest, EachParseStartsFromAResetRecord)
{
    // The first line changes as many fields as one command line can, so a field that survived into
    // the next parse would show up below.
    ASSERT_EQ(0, parse({"SEND", "/Fa", "/Fb", "/R100", "/R200", "/I", "/NR", "/N2", "/O3", "/D4",
                        "/Tt", "/Ac:\\x", "/MC+H-"}));
    ASSERT_EQ(0, parse({"POLL", "/R300"}));
    // Taken after the second parse, since parse() replaces the record that this refers to.
    const RunOptions& o = last.options;
    EXPECT_EQ(CommandCode::Poll, o.command);
    EXPECT_EQ(0u, o.fileSpecCount());
    EXPECT_EQ(1u, o.recipientCount());
    EXPECT_EQ("2:280/300.0", text(o.recipients[0].address));
    EXPECT_EQ(0u, o.switches.bits);
    EXPECT_EQ(0u, o.addressing.bits);
    EXPECT_EQ(0u, o.userIndex);
    EXPECT_EQ(0u, o.originAka);
    EXPECT_EQ(0, o.maxAgeDays);
    EXPECT_EQ("", o.textArg);
    EXPECT_EQ("", o.attachPath);
    // Just the bits of a plain POLL: the crash bit and the hold reset of the SEND line are gone.
    EXPECT_EQ(0x00200181u, o.attrSet);
    EXPECT_EQ(0u, o.attrReset);
}

}  // namespace
