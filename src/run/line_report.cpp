// Telling what a command line came to.
#include "run/line_report.h"

#include "cmdline/line_problems.h"
#include "textfile/list_file.h"

// Tells the user what parsing a command line gave: first its echo, then its problems in the order
// they were found, each worded by tellLineProblem from the step of its status. Everything goes
// through the run's reporter, whose log is switched off part way when the line holds /NL. It is
// therefore called with the log open and before the command runs, so that the command's own output
// already obeys the switch.
void reportParsedLine(RunContext& run, const ParsedLine& line)
{
    if (!line.echo.empty()) {
        run.out.done("%s", line.echo.c_str());
        run.out.blankLine();
    }
    // /NL takes effect where it stood among the switches.
    for (size_t i = 0; i < line.problems.size(); ++i) {
        // With problemsBeforeNoLog 2 and three problems, the first two are logged and the third is
        // shown on the console alone.
        if (i == line.problemsBeforeNoLog)
            run.out.disableLog();
        tellLineProblem(run, line.problems[i]);
    }
    // The loop never reaches an index equal to the number of problems, so a /NL that follows the
    // last problem, or a line without problems, is dealt with here.
    if (line.options.switches.has(Switch::NoLog))
        run.out.disableLog();
}

// The step chooses the words; what the detail holds depends on it: a domain, a label, a key, the
// text of a cut line or a whole message.
void tellLineProblem(RunContext& run, const Status& problem)
{
    const char* item = problem.item().c_str();
    switch (problem.step()) {
    // Needs its own case, as the default below would report it.
    case LINE_QUIET:
        return;
    case LINE_INVALID_FORMAT:
        run.out.skip("Invalid format for \"%s\"", item);
        return;
    case LINE_UNKNOWN_WORD:
        run.out.skip("Don't know \"%s\"", item);
        return;
    case LINE_TOO_MANY_SPECS:
        run.out.skip("Maximum number of file specifications exceeded");
        return;
    case LINE_TOO_MANY_RECIPIENTS:
        run.out.skip("Maximum number of destination addresses exceeded");
        return;
    case LINE_INVALID_ADDRESS:
        run.out.skip("%s: Invalid network address", item);
        return;
    case LINE_UNKNOWN_DOMAIN:
        run.out.skip("%s: Invalid network address: binkd's configuration names no domain %s", item,
                     problem.detail().c_str());
        return;
    case LINE_NO_FILES:
        run.out.skip("No files specified");
        return;
    case LINE_NO_RECIPIENTS:
        run.out.skip("No target systems (recipients) specified");
        return;
    case LINE_LIST_UNOPENED:
        // A list counts as unopened for two reasons: a missing label is told in one line, while
        // any other failure takes two, the second made from the code.
        if (problem.is(ST_LABEL_MISSING)) {
            run.out.skip("%s: Label '%s' not found", item, problem.detail().c_str());
            return;
        }
        run.out.skip("%s: Unable to process file", item);
        run.out.skip("%s", failureDetail(run.os, problem.item(), problem.code()).c_str());
        return;
    // Here the code goes into the first line, so the detail line is asked for with 0 instead of
    // the code.
    case LINE_LIST_UNREAD:
        run.out.skip("%s", osErrorText(run.os, problem.item(), problem.code()).c_str());
        run.out.skip("%s", failureDetail(run.os, problem.item(), 0).c_str());
        return;
    case LINE_NAMES_UNOPENED:
        run.out.skip("%s: Unable to process file", item);
        run.out.skip("%s", failureDetail(run.os, problem.item(), problem.code()).c_str());
        run.out.blankLine();
        return;
    case LINE_CUT_LONG:
        run.out.skip("%s: Line longer than %u characters: %s", item,
                     static_cast<unsigned>(LIST_LINE_MAX), problem.detail().c_str());
        return;
    case LINE_CUT_NUL:
        run.out.skip("%s: Line cut by a NUL byte: %s", item, problem.detail().c_str());
        return;
    case LINE_KEY_MISSING:
        run.out.skip("%s: Key \"%s\" not found", item, problem.detail().c_str());
        return;
    case LINE_KEY_NO_ADDRESS:
        run.out.skip("%s: Key \"%s\" has no valid address", item, problem.detail().c_str());
        return;
    case LINE_UNKNOWN_SWITCH:
        // A note and not a skip: only the switch is ignored.
        run.out.note("Unknown switch \"%s\" ignored", item);
        return;
    case LINE_NEEDS_VARIABLE:
        // The detail is the complete message; it goes through "%s" so that a percent sign in it is
        // not read as a format.
        run.out.skip("%s", problem.detail().c_str());
        return;
    // A step without words of its own is still reported, by the system's text for its code.
    default:
        run.out.skip("%s", osErrorText(run.os, problem.item(), problem.code()).c_str());
        return;
    }
}
