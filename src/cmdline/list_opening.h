// Opening a list file or its labelled section where the user sees why it
// failed: the recipient lists, the file lists and the script runner.
#pragma once

#include "context/run_context.h"
#include "textfile/list_file.h"

// Opens `list` and reports a failure to open it at level '?'; true when the
// section is ready to be read.
bool openReportedSection(RunContext& run, ListSection& list);
// After a list was read: reports a read that failed on the way, with its
// error text, at level '?'; true when the list was read to its end.
bool readToItsEnd(RunContext& run, const TextReader& reader);
// After list.next(): reports a line that was cut (by the 254-character limit
// or a NUL) at level '?'; true when the line must not be used.
bool refusedAsCut(RunContext& run, const ListSection& list);
