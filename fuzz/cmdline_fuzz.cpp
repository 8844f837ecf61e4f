// The command-line parser on arbitrary argument vectors, with a names file
// and list files in a scratch folder that is drive C: and the system path.
//
// Input: the argument vector with its arguments separated by NUL bytes. The
// first piece stands where the program name would; the parser does not look
// at it, so it is taken as the WGOPT text instead (INTL, NOISCR).
//
// Checked: the parser accepts, rejects or asks for a help screen; an
// accepted command line has a command, 1 to 60 recipients with names of at
// most 35 characters, at most 200 non-empty file specifications (at least
// one for SEND and GET), a /T text of at most 199 characters and an attach
// folder that ends in a separator. The log (every level is logged) holds
// whole lines of at most 273 characters of text, the command-line echo at
// most 255 unless control characters in it are shown escaped. With
// FERROX_FUZZ_VERBOSE set, the console text of each input
// goes to stderr.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/text.h"
#include "cmdline/parser.h"
#include "cmdline/run_options.h"
#include "config/config.h"
#include "context/run_context.h"
#include "fuzz_support.h"
#include "log/reporter.h"
#include "platform/fault_platform.h"

namespace {

std::string scratch;
MailerConfig config;

const char NAMES_FILE[] =
    "; key, name, address\r\n"
    "SYSOP,Joe_Sysop,2:280/100\r\n"
    "boss,The Boss,1:105/42.3\r\n"
    "point,Point User,.7\r\n"
    "noaddr,Nobody\r\n"
    "bad,Bad Address,280\r\n"
    "long_key_that_goes_on_beyond_thirty_five_chars,Long Name,2:280/5\r\n";

const char RECIPIENT_LIST[] =
    "; recipients\n"
    "2:280/1 280/2,Second_Sysop *sysop\n"
    ":HUB\n"
    "1:105/42 .5 17 *boss\n"
    ":END\n";

const char SPEC_LIST[] =
    "C:\\OUT\\*.ZIP\n"
    ":SET\n"
    "*.TXT README ; comment\n"
    ":OTHER\n"
    "C:\\DOCS\\*.*\n";

void checkAccepted(const RunOptions& o)
{
    fuzzCheck(o.command != CommandCode::None, "an accepted command line has a command");
    fuzzCheck(o.recipientCount() >= 1 && o.recipientCount() <= MAX_RECIPIENTS,
              "an accepted command line has 1 to 60 recipients");
    for (const Recipient& r : o.recipients)
        fuzzCheck(r.name.size() <= NAME_MAX_LENGTH, "a name has at most 35 characters");
    fuzzCheck(o.fileSpecCount() <= MAX_FILE_SPECS, "at most 200 file specifications");
    if (o.command == CommandCode::Send || o.command == CommandCode::Get)
        fuzzCheck(o.fileSpecCount() >= 1, "SEND and GET have a file specification");
    for (const std::string& spec : o.fileSpecs)
        fuzzCheck(!spec.empty(), "a file specification is not empty");
    fuzzCheck(o.textArg.size() <= ARG_TEXT_MAX, "the /T text has at most 199 characters");
    if (!o.attachPath.empty())
        fuzzCheck(endsWithSeparator(o.attachPath), "the attach folder ends in a separator");
}

// The log holds its header and then whole lines "L HH:MM:SS  text" of at
// most 273 characters of text; the command-line echo is at most 255 when no
// control character of the arguments is shown escaped (`escapes`). Only for
// arguments without line ends, which would end a log line early.
void checkLog(const std::string& log, bool escapes)
{
    size_t start = 0;
    size_t lineNumber = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        fuzzCheck(end != std::string::npos, "every log line ends in CR LF");
        std::string line = log.substr(start, end - start);
        start = end + 2;
        ++lineNumber;
        if (lineNumber <= 2)
            continue;  // the empty line and the dashed line of the header
        fuzzCheck(line.size() >= 12 && line[1] == ' ' && line.compare(10, 2, "  ") == 0,
                  "a log line has its level and time");
        std::string text = line.substr(12);
        fuzzCheck(text.size() <= LOG_TEXT_MAX, "a log line holds at most 273 characters of text");
        // The echo is the first report of a command line; other texts may
        // begin the same way when an argument does.
        if (lineNumber == 3) {
            fuzzCheck(line[0] == '+' && text.rfind("Command-line: ", 0) == 0,
                      "the first log line is the command-line echo");
            // Control characters of the arguments are shown escaped, which
            // makes the echo longer than its 255 characters.
            fuzzCheck(escapes || text.size() <= 255,
                      "the command-line echo holds at most 255 characters");
        }
    }
}

bool hasControlCharacter(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if ((data[i] != 0 && data[i] < 0x20) || data[i] == 0x7F)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clearDriveVariables();
    scratch = makeScratchFolder("cmdline");
    mapDrive('C', scratch);
    writeHostFile(scratch + "/NAMES.WG", NAMES_FILE);
    writeHostFile(scratch + "/LIST.TXT", RECIPIENT_LIST);
    writeHostFile(scratch + "/FILES.LST", SPEC_LIST);
    makeHostFolder(scratch + "/NETMAIL");

    ConfigSpec spec;
    spec.netmail = "C:\\NETMAIL\\";
    spec.system = "C:\\";
    spec.log = "C:\\FX.LOG";
    spec.logLevels = 0x8000;
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {21, 1, 100, 5}, {1, 105, 42, 0}};
    spec.users = std::vector<std::string>{"Sysop Name", "Second User"};
    config = loadedConfig(spec);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every argument in a block of its own size.
    std::vector<std::unique_ptr<char[]>> pieces;
    size_t start = 0;
    for (;;) {
        const void* nul = std::memchr(data + start, 0, size - start);
        size_t end = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
        std::unique_ptr<char[]> piece(new char[end - start + 1]);
        std::memcpy(piece.get(), data + start, end - start);
        piece[end - start] = '\0';
        pieces.push_back(std::move(piece));
        if (!nul)
            break;
        start = end + 1;
    }
    std::vector<std::string> args;
    for (size_t i = 1; i < pieces.size(); ++i)
        args.emplace_back(pieces[i].get());
    StartValues startValues{"C:\\", cutText(pieces[0].get(), 254), ""};
    upperString(startValues.envOptions);

    FaultPlatform& fake = beginPlatform();
    {
        Reporter out(fake);
        RunContext run{fake, config, out, startValues, RunCounters{}};
        out.openLog(config.logPath(), config.logLevels());
        ParsedLine line = parseCommandLine(run, args);
        if (line.outcome == ParseOutcome::Accepted)
            checkAccepted(line.options);
    }
    if (std::getenv("FERROX_FUZZ_VERBOSE"))
        std::fprintf(stderr, "%s", fake.consoleText().c_str());
    if (std::memchr(data, '\r', size) == nullptr && std::memchr(data, '\n', size) == nullptr)
        checkLog(readHostFile(scratch + "/FX.LOG"), hasControlCharacter(data, size));
    removeHostFile(scratch + "/FX.LOG");
    return 0;
}
