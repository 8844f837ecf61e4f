// File specification lists.
#include "cmdline/file_lists.h"

#include "cmdline/list_opening.h"

// Adds the words of one list section to the options until the list ends or something stops it;
// specifications added before a failure stay there.
int readFileSpecList(RunContext& run, RunOptions& options, const std::string& argument)
{
    if (argument.empty())
        return 0;
    ListSection list(run.os, argument);
    if (!openReportedSection(run, list))
        return 0;
    while (list.next()) {
        // A cut specification can name another file.
        if (refusedAsCut(run, list))
            return 0;
        if (!options.addFileSpec(list.word)) {
            run.out.report('?', 1, "Maximum number of file specifications exceeded");
            return 0;
        }
    }
    // The loop also ends on a failed read, so the reader's error decides.
    return readToItsEnd(run, list.reader) ? 1 : 0;
}
