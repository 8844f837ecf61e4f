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
