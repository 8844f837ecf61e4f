// fxfreq: answers the file requests that binkd receives, for its line
// `exec "fxfreq *S" *.req`: it reads the SRIF file binkd names, looks every
// requested name up as SEND /ZN and /ZS do, and lists the files to send in
// the response list binkd reads back.
#include <new>
#include <optional>
#include <string>

#include "fxfreq/freq_netmail.h"
#include "fxfreq/freq_report.h"
#include "common/freq_setup.h"
#include "log/reporter.h"
#include "platform/companion_files.h"
#include "platform/interrupts.h"
#include "platform/posix_platform.h"
#include "platform/standard_files.h"
#include "request/freq_session.h"
#include "request/srif.h"
#include "common/tool_support.h"

namespace {

const char* const PROGRAM = "fxfreq";
constexpr int EXIT_OK = TOOL_EXIT_OK;
constexpr int EXIT_SRIF_UNREADABLE = TOOL_EXIT_FAILED;

// binkd's SRIF files hold a dozen short lines.
constexpr size_t SRIF_READ_MAX = 64 * 1024;
// A request list is read this far, and this many of its requests are
// answered: a session must end in a time binkd can wait for, whatever the
// caller sent.
constexpr size_t REQUEST_LIST_READ_MAX = 1024 * 1024;
constexpr size_t REQUESTS_MAX = 1000;

const char HELP[] =
    "Usage: fxfreq SRIF-FILE\n"
    "Answers the file requests binkd receives. In binkd.conf:\n"
    "\n"
    "  exec \"fxfreq *S\" *.req\n"
    "\n"
    "fxfreq reads the SRIF file binkd writes for a received request list, looks\n"
    "each requested name up as fx SEND /ZN and /ZS do (the request alias file\n"
    "first, then every requestable directory; a session with a password uses the\n"
    "secure files) and lists the files to send in binkd's response list.\n"
    "\n"
    "The files come from SETUP.WG, found as fx finds it (WHARFGATE, else WG, else\n"
    "the current folder); without one, from FERROX_REQUEST_ALIAS and\n"
    "FERROX_REQUEST_DIRS. The log is SETUP.WG's, or FERROX_LOG when it is set.\n"
    "FERROX_FREQ_FILES (50) and FERROX_FREQ_BYTES (104857600) limit a session.\n"
    "What is not sent, and why, goes to the caller in a netmail of the same\n"
    "session (FERROX_FREQ_ANSWER=0: none).\n"
    "\n"
    "Options:\n"
    "  -h, --help   this text\n"
    "  --version    the program's version\n"
    "\n"
    "Exit status: 0 (also when nothing could be sent), 1 the SRIF file could not\n"
    "be read, 2 wrong command line. The manual: man fxfreq\n";

// Writes the response list: a `+` line for each file to send, which binkd
// keeps once sent, and a `-` line for the answer's packet, which binkd
// removes at the end of the session whether it went or not: it answers this
// session only, and a requester whose session broke asks again. An empty
// list sends nothing.
void writeResponseList(Reporter& out, const std::string& path,
                       const std::vector<std::string>& files, const std::string& answer = "")
{
    std::string bytes;
    for (const std::string& file : files)
        bytes += "+" + file + "\n";
    if (!answer.empty())
        bytes += "-" + answer + "\n";
    if (Status written = writeHostFileAtomic(path, bytes); !written.ok())
        out.skip("Response list %s: %s; nothing is sent", path.c_str(),
                 hostErrorText(written).c_str());
}

// The text of the request list, at most REQUEST_LIST_READ_MAX bytes of it
// in whole lines; nothing when it cannot be read, which is told.
std::optional<std::string> readRequestList(Reporter& out, const std::string& path)
{
    Result<HostFilePrefix> read = readHostFilePrefix(path, REQUEST_LIST_READ_MAX);
    if (!read.ok()) {
        out.skip("Request list %s: %s", path.c_str(), hostErrorText(read.status()).c_str());
        return std::nullopt;
    }
    std::string text = std::move(read->bytes);
    if (read->size > text.size()) {
        out.skip("Request list %s: only its first %zu bytes are read", path.c_str(),
                 REQUEST_LIST_READ_MAX);
        size_t end = text.find_last_of("\r\n");
        text.resize(end == std::string::npos ? 0 : end + 1);
    }
    return text;
}

// Answers the session that the SRIF file `srifPath` describes.
int answerSession(PosixPlatform& os, const std::string& srifPath)
{
    FreqSetup setup = readFreqSetup(os);
    Reporter out(os);
    if (!setup.logPath.empty())
        out.openLog(setup.logPath, setup.logLevels);
    for (const std::string& warning : setup.warnings)
        out.skip("%s", warning.c_str());

    Result<HostFilePrefix> srifRead = readHostFilePrefix(srifPath, SRIF_READ_MAX);
    if (!srifRead.ok()) {
        out.runEnds("SRIF file %s: %s", srifPath.c_str(), hostErrorText(srifRead.status()).c_str());
        return EXIT_SRIF_UNREADABLE;
    }
    const SrifFile srif = parseSrif(srifRead->bytes);
    const std::string caller = srif.akas.empty() ? "an unnamed caller" : srif.akas.front();
    out.done("File requests from %s, %s session", caller.c_str(),
             srif.protectedSession ? "protected" : "unprotected");
    if (srif.responseList.empty()) {
        out.skip("SRIF file %s names no ResponseList: nothing can be sent", srifPath.c_str());
        return EXIT_OK;
    }
    std::vector<std::string> none;
    if (!setup.fatal.empty()) {
        out.runEnds("%s; nothing is sent", setup.fatal.c_str());
        writeResponseList(out, srif.responseList, none);
        return EXIT_OK;
    }
    if (srif.requestList.empty()) {
        out.skip("SRIF file %s names no RequestList: nothing is sent", srifPath.c_str());
        writeResponseList(out, srif.responseList, none);
        return EXIT_OK;
    }
    std::optional<std::string> listText = readRequestList(out, srif.requestList);
    if (!listText) {
        writeResponseList(out, srif.responseList, none);
        return EXIT_OK;
    }
    const RequestList list = parseRequestList(*listText, REQUESTS_MAX);
    if (list.notRead != 0)
        out.skip("Request list %s: %zu more requests not answered (at most %zu a session)",
                 srif.requestList.c_str(), list.notRead, REQUESTS_MAX);

    const RequestListFiles& files = srif.protectedSession ? setup.secure : setup.normal;
    if (files.aliasFile.empty() && files.directoryList.empty())
        out.skip("No request alias file and no list of requestable directories: %s",
                 setup.config ? "SETUP.WG names neither"
                              : "neither SETUP.WG nor FERROX_REQUEST_ALIAS or FERROX_REQUEST_DIRS "
                                "names one");
    const FreqAnswer answer =
        answerRequests(os, files, list.requests, srif.protectedSession, setup.limits);
    tellAnswer(out, os, answer, setup.limits);
    const std::vector<std::string> unsent = unsentLines(answer, setup.limits);
    std::string answerPacket;
    if (!unsent.empty() && setup.answer)
        answerPacket =
            sendAnswer(os, out, setup, srif, unsent, answer.sent.size(), answer.sentBytes)
                .value_or(std::string());
    writeResponseList(out, srif.responseList, answer.sent, answerPacket);
    size_t unanswered = 0;
    for (const RequestResult& r : answer.results)
        unanswered += r.sendsSomething() ? 0 : 1;
    out.done("Answered %zu requests: %zu files, %llu bytes; %zu requests send nothing",
             answer.results.size(), answer.sent.size(),
             static_cast<unsigned long long>(answer.sentBytes), unanswered);
    return EXIT_OK;
}

int runFxfreq(PosixPlatform& os, int argc, char** argv)
{
    if (argc == 2) {
        const std::string word = argv[1];
        if (word == "--help" || word == "-h") {
            printOut(HELP);
            return finishOutput(PROGRAM, EXIT_OK);
        }
        if (word == "--version") {
            printVersion(PROGRAM);
            return finishOutput(PROGRAM, EXIT_OK);
        }
        if (!word.empty() && word[0] != '-')
            return answerSession(os, word);
        return toolUsageError(PROGRAM, word, "unknown option");
    }
    return toolUsageError(PROGRAM, argc < 2 ? "no SRIF file" : argv[2],
                          argc < 2 ? "binkd gives it as *S" : "one SRIF file only");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!openStandardFiles())
        return EXIT_SRIF_UNREADABLE;
    // A console that went away fails its writes rather than ending the
    // program before the response list is written.
    catchInterrupts();
    PosixPlatform os;
    int code = EXIT_OK;
    try {
        code = runFxfreq(os, argc, argv);
    } catch (const std::bad_alloc&) {
        // Nothing could be answered; binkd sends nothing and goes on.
    }
    // What the console lost, the log still has: the exit code tells binkd
    // only whether the SRIF file could be read.
    os.flushConsole();
    return code;
}
