// The doctor's look at file requests on a binkd node: whether binkd's
// configuration runs a request processor for received .req files, and which
// request files, log and limits fxfreq would use with this environment.
#include <cerrno>
#include <optional>
#include <vector>

#include "base/text.h"
#include "common/freq_setup.h"
#include "common/tool_support.h"
#include "fxsetup/doctor.h"
#include "platform/companion_files.h"
#include "platform/host_path.h"

namespace {

// A line of binkd's configuration that runs a program for received files.
struct ExecLine {
    std::string file;
    // Counted from 1, as editors do, so that the report can point at the line.
    size_t number = 0;
    std::string command;
    std::string mask;  // the mask that matches a request list
};

// The first `exec` line of binkd's files whose masks match a request list's
// name; nothing when none does.
std::optional<ExecLine> requestExecLine(const BinkdConfig& binkd)
{
    // Files are searched in the order binkd's configuration lists them, and the first match ends
    // the search. A file that cannot be read is passed over, so a line in it is not found.
    for (const std::string& file : binkd.files) {
        Result<std::string> text = readHostFile(file);
        if (!text.ok())
            continue;
        size_t number = 0;
        for (std::string_view lineText : textLines(*text)) {
            // Counting comes before the tests below, so blank lines and other commands are
            // included and the number agrees with the file.
            ++number;
            std::vector<std::string> words = splitBinkdWords(lineText);
            // A usable line has at least three words: exec, the command and one mask. For exec
            // "fxfreq *S" *.req the command is words[1], and the masks start at words[2].
            if (words.size() < 3 || commandWord(words[0]) != "exec")
                continue;
            // Each mask is tried on a sample request list name instead of being compared with
            // "*.req", so wider masks such as "*" are found too.
            for (size_t w = 2; w < words.size(); ++w)
                if (wildcardMatch(words[w], "139c0001.req"))
                    return ExecLine{file, number, words[1], words[w]};
        }
    }
    return std::nullopt;
}

}  // namespace

// The exec line that runs fxfreq: that it hands fxfreq the SRIF file and
// names a program that can be found and run.
void Doctor::checkExecCommand(const std::string& command)
{
    // This test stands apart from the search for the program below, so a command can get both
    // findings.
    if (command.find("*S") == std::string::npos)
        find(false, "binkd's exec line runs " + quoted(command) +
                        " without *S, so fxfreq is given no SRIF file and answers nothing: "
                        "write exec \"fxfreq *S\" *.req");
    // The word that names fxfreq, which may follow others (env VAR=... fxfreq).
    std::string program;
    for (std::string_view word : blankSeparatedWords(command)) {
        // Only the part after the last slash is compared. Without a slash rfind gives npos, and
        // adding 1 wraps it to 0, which takes the whole word. In "env A=/x /opt/fx/fxfreq *S" the
        // bases are "env", "x" and then "fxfreq", and the whole path is kept as the program.
        const std::string_view base = word.substr(word.rfind('/') + 1);
        if (base.find("fxfreq") != std::string_view::npos) {
            program = word;
            break;
        }
    }
    // The caller looks for "fxfreq" anywhere in the command, so it may be just a folder, as in
    // /opt/fxfreq/run.sh. Then no word names the program and there is nothing to look up.
    if (program.empty())
        return;
    // This is the PATH of the doctor's own environment, not the one binkd runs with, which is why
    // the finding for a bare name recommends a full path.
    const std::optional<std::string> searchPath = os.envValue("PATH");
    Result<std::string> found = hostFindProgram(program, searchPath.value_or(""));
    if (found.ok())
        return;
    // A name with a slash is a definite place, so the finding can say whether the file is missing
    // or cannot be run. A bare name was searched for on the PATH and gets advice instead.
    if (program.find('/') != std::string::npos)
        find(false, "binkd's exec line runs " + program + ", which " +
                        (found.status().is(ENOENT) ? std::string("does not exist")
                                                   : "cannot be run (" +
                                                         hostErrorText(found.status()) + ")") +
                        ": no file request is answered");
    else
        find(false, "binkd's exec line runs " + program + ", which is on no folder of this " +
                        "PATH: give its full path in the exec line (binkd runs it with its own "
                        "PATH)");
}

// A request file fxfreq reads: where it is and whether it can be read.
void Doctor::checkRequestFile(const std::string& label, const std::string& path,
                              const std::string& fallback)
{
    // No path is not a finding in itself: the line shows the fallback text, or "none" when that is
    // empty too. The caller judges whether too little is set.
    if (path.empty()) {
        line(label, fallback.empty() ? "none" : fallback);
        return;
    }
    // The path may be written with a drive letter, so it has to be turned into a host path before
    // access can be tested. Without one there is nothing to test.
    Result<std::string> placed = os.hostPathOf(path);
    if (!placed.ok()) {
        line(label, path + ": no host path");
        find(false, "fxfreq finds no host path for " + label + " " + path +
                        ": requests find nothing there");
        return;
    }
    const std::string& host = *placed;
    Status readable = hostReadAccess(host);
    // The host path is added just when it differs from the path as configured, so a plain host
    // path is not printed twice.
    line(label, path + (host == path ? "" : " -> " + host) +
                    (readable.ok() ? ", readable" : ": " + hostErrorText(readable)));
    if (!readable.ok())
        find(false, "fxfreq cannot read " + label + " " + host + " (" + hostErrorText(readable) +
                        "): requests find nothing there");
}

void Doctor::checkFileRequests()
{
    const std::optional<std::string> binkdVariable = os.envValue("FERROX_BINKD");
    // Being set is what counts, even with an empty value. Without this variable and both request
    // variables the whole section is left out.
    const bool binkdNode = binkdVariable.has_value();
    const std::string binkdPath = binkdVariable.value_or("");
    if (!binkdNode && !os.envValue("FERROX_REQUEST_ALIAS") && !os.envValue("FERROX_REQUEST_DIRS"))
        return;
    printOut("\nFile requests (fxfreq, with this environment)\n");
    const FreqSetup setup = readFreqSetup(os);
    if (setup.binkd) {
        if (std::optional<ExecLine> exec = requestExecLine(*setup.binkd)) {
            line("exec line", exec->file + " line " + std::to_string(exec->number) + ": exec " +
                                  quoted(exec->command) + " " + exec->mask);
            // Another request processor is a valid choice, so it gets a note and no finding. The
            // checks of the command apply just to fxfreq.
            if (exec->command.find("fxfreq") == std::string::npos)
                note("binkd answers requests with " + quoted(exec->command) +
                     ", not with fxfreq");
            else
                checkExecCommand(exec->command);
        } else {
            line("exec line", "none for .req files");
            find(false, "binkd runs no request processor, so no file request to this node is "
                        "answered: add the line exec \"fxfreq *S\" *.req to " + binkdPath);
        }
    }
    // With a fatal setup the files and limits below would mean nothing, so the report ends here.
    // The exec line has been judged already, as it does not depend on them.
    if (!setup.fatal.empty()) {
        line("request files", setup.fatal);
        find(false, "fxfreq answers no request: " + setup.fatal);
        return;
    }
    line("request files", setup.config ? "from SETUP.WG"
                                       : "from FERROX_REQUEST_ALIAS and FERROX_REQUEST_DIRS (no "
                                         "SETUP.WG)");
    checkRequestFile("request alias", setup.normal.aliasFile, "");
    checkRequestFile("request dirs", setup.normal.directoryList, "");
    if (setup.config) {
        // A secure path equal to the normal one is turned into an empty string, which makes
        // checkRequestFile print "the normal one". This way a shared file is tested once and an
        // unreadable one is not reported twice.
        const auto same = [](const std::string& secure, const std::string& normal) {
            return secure == normal && !secure.empty() ? std::string() : secure;
        };
        checkRequestFile("secure alias", same(setup.secure.aliasFile, setup.normal.aliasFile),
                         "the normal one");
        checkRequestFile("secure dirs",
                         same(setup.secure.directoryList, setup.normal.directoryList),
                         "the normal one");
    }
    // One of the two sources is enough for fxfreq to find files, so just the lack of both is a
    // finding. Its wording depends on where the names would have come from.
    if (setup.normal.aliasFile.empty() && setup.normal.directoryList.empty())
        find(false, setup.config
                        ? "SETUP.WG names no request alias file and no list of requestable "
                          "directories: fxfreq finds nothing to send"
                        : "neither FERROX_REQUEST_ALIAS nor FERROX_REQUEST_DIRS is set (nor is "
                          "there a SETUP.WG): fxfreq finds nothing to send");
    line("log", setup.logPath.empty() ? "none" : setup.logPath);
    line("limits", std::to_string(setup.limits.files) + " files, " +
                       std::to_string(setup.limits.bytes) + " bytes a session");
    for (const std::string& warning : setup.warnings)
        find(false, "fxfreq: " + warning);
    // Everything above was read from the doctor's environment, so it holds for binkd only if binkd
    // is started with the same variables; the note ends each full report for that reason.
    note("binkd runs fxfreq with binkd's own environment and user: set these variables where "
         "binkd starts (man fxfreq)");
}
