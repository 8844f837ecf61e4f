// File specification lists.
#include "cmdline/file_lists.h"

#include "cmdline/list_opening.h"

// Specifications enter `options` as they are read, so those before a cut line stay there although
// the line is rejected.
LineProblems readFileSpecList(RunContext& run, RunOptions& options, const std::string& argument)
{
    if (argument.empty())
        return {lineProblem(LINE_QUIET)};
    ListSection list(run.os, argument);
    if (Status opened = openSection(list); !opened.ok())
        return {std::move(opened)};
    while (list.next()) {
        // A cut specification can name another file.
        if (Status cut = cutLine(list); !cut.ok())
            return {std::move(cut)};
        if (!options.addFileSpec(list.word()).ok())
            return {lineProblem(LINE_TOO_MANY_SPECS)};
    }
    // A read that fails partway is told only here; without this a shortened list would pass as
    // complete.
    if (Status read = readToItsEnd(list.reader); !read.ok())
        return {std::move(read)};
    return {};
}
