// Opening a list where the user sees why it failed.
#include "cmdline/list_opening.h"

bool openReportedSection(RunContext& run, ListSection& list)
{
    Status opened = list.open();
    if (opened.ok())
        return true;
    if (opened.is(ST_LABEL_MISSING))
        run.out.skip("%s: Label '%s' not found", list.ref.fileName.c_str(), opened.item().c_str());
    else
        run.out.skip("%s: Unable to process file", list.ref.fileName.c_str());
    return false;
}

bool readToItsEnd(RunContext& run, const TextReader& reader)
{
    if (reader.readError() == 0)
        return true;
    run.out.skip("%s", osErrorText(run.os, reader.fileName, reader.readError()).c_str());
    return false;
}
