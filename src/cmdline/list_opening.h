// Opening and reading a list file or its labelled section for a command
// line: the recipient lists, the file lists and the script runner. The
// failures come back as problems of the line (cmdline/line_problems.h).
#pragma once

#include "base/status.h"
#include "textfile/list_file.h"

// Opens `list`; success when the section is ready to be read, else a
// LINE_LIST_UNOPENED problem about the list file (ST_LABEL_MISSING with the
// label as detail when the file does not hold it).
Status openSection(ListSection& list);
// After a list was read: success when it was read to its end, else a
// LINE_LIST_UNREAD problem with the code of the read that failed.
Status readToItsEnd(const TextReader& reader);
// After list.next(): success for a whole line, else a LINE_CUT_LONG or
// LINE_CUT_NUL problem about the list file, with the line as detail: a line
// cut by the 254-character limit or a NUL must not be used.
Status cutLine(const ListSection& list);
