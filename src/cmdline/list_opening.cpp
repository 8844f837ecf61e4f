// Opening a list where the user sees why it failed.
#include "cmdline/list_opening.h"

// Reports at level '?' what goes wrong at the three stages of reading a list. A reader opens the
// section first, asks refusedAsCut after each line and calls readToItsEnd when the lines run out.
bool openReportedSection(RunContext& run, ListSection& list)
{
    SectionFailure failure = list.open();
    if (failure == SectionFailure::None)
        return true;
    run.out.report('?', 1, "%s", list.failureText(failure).c_str());
    // Only an unreadable file has a system error behind it, so only then does a second line follow
    // with the detail.
    if (failure == SectionFailure::Unreadable)
        run.out.report('?', 1, "%s",
                       failureDetail(run.os, list.ref.fileName, list.reader.openError()).c_str());
    return false;
}

bool readToItsEnd(RunContext& run, const TextReader& reader)
{
    if (reader.readError() == 0)
        return true;
    run.out.report('?', 1, "%s",
                   osErrorText(run.os, reader.fileName, reader.readError()).c_str());
    run.out.report('?', 1, "%s", failureDetail(run.os, reader.fileName, 0).c_str());
    return false;
}

bool refusedAsCut(RunContext& run, const ListSection& list)
{
    switch (list.reader.lineCut()) {
    case LineCut::None:
        return false;
    case LineCut::TooLong:
        run.out.report('?', 1, "%s: Line longer than %u characters: %s",
                       list.ref.fileName.c_str(), static_cast<unsigned>(LIST_LINE_MAX), list.line);
        return true;
    case LineCut::Nul:
        run.out.report('?', 1, "%s: Line cut by a NUL byte: %s", list.ref.fileName.c_str(),
                       list.line);
        return true;
    }
    // Reached only by a value outside the enumerators; the line is then refused too.
    return true;
}
