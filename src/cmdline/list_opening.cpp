// Opening a list where the user sees why it failed.
#include "cmdline/list_opening.h"

bool openReportedSection(RunContext& run, ListSection& list)
{
    SectionFailure failure = list.open();
    if (failure == SectionFailure::None)
        return true;
    run.out.report('?', 1, "%s", list.failureText(failure).c_str());
    return false;
}

bool readToItsEnd(RunContext& run, const TextReader& reader)
{
    if (reader.readError() == 0)
        return true;
    run.out.report('?', 1, "%s",
                   osErrorText(run.os, reader.fileName, reader.readError()).c_str());
    return false;
}
