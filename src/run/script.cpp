// The script runner.
#include "run/script.h"

#include <vector>

#include "cmdline/list_opening.h"
#include "cmdline/parser.h"
#include "run/exit_codes.h"
#include "run/dispatch.h"
#include "run/help_screens.h"
#include "run/line_report.h"
#include "textfile/list_file.h"

namespace {

constexpr uint16_t WORDS_MAX = 127;

}  // namespace

ScriptResult runScript(RunContext& run, const std::string& argument)
{
    ScriptResult result;
    const NodeFiles files = run.files();
    // A rejected line fails the script even when later lines run well, so
    // that whoever started it learns of it.
    bool lineRejected = false;
    ListSection list(run.os, argument);
    if (Status opened = openSection(list); !opened.ok()) {
        tellLineProblem(run, opened);
        result.code = EXIT_CMDLINE_REJECTED;
        return result;
    }

    while (!run.os.interrupted() && list.next()) {
        // A cut line may be another command than the one written: it is
        // rejected as a line that cannot be parsed is, and logged as one.
        if (Status cut = cutLine(list); !cut.ok()) {
            run.out.openLog(files.logPath, files.logLevels);
            tellLineProblem(run, cut);
            run.out.closeLog();
            lineRejected = true;
            result.code = EXIT_CMDLINE_REJECTED;
            continue;
        }
        std::vector<std::string> words;
        list.reader.splitWords(list.line(), LIST_LINE_MAX, WORDS_MAX, words);

        run.out.openLog(files.logPath, files.logLevels);
        ParsedLine line = parseCommandLine(run, words);
        reportParsedLine(run, line);
        result.noRescan = line.options.switches.has(Switch::NoRescan);
        if (line.outcome == ParseOutcome::Screen) {
            // The screen ends the run; the end of the run still tells the
            // mailer of the messages the earlier lines wrote.
            showHelpScreen(run.out, line.screen);
            run.out.closeLog();
            result.code = lineRejected ? EXIT_CMDLINE_REJECTED : EXIT_OK;
            return result;
        }
        if (line.outcome == ParseOutcome::Rejected)
            lineRejected = true;
        result.code = lineRejected ? EXIT_CMDLINE_REJECTED : EXIT_OK;
        if (line.outcome == ParseOutcome::Accepted) {
            dispatchCommand(run, line.options);
            run.out.blankLine();
        }
        run.out.closeLog();
    }
    // A script that could not be read to its end did not run whole.
    if (run.os.interrupted())
        return result;
    if (Status read = readToItsEnd(list.reader); !read.ok()) {
        tellLineProblem(run, read);
        result.code = EXIT_CMDLINE_REJECTED;
    }
    return result;
}
