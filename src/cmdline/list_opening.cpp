// Opening and reading lists for a command line.
#include "cmdline/list_opening.h"

#include "cmdline/line_problems.h"

Status openSection(ListSection& list)
{
    Status opened = list.open();
    if (opened.ok())
        return opened;
    // For a missing label the status carries the label as its item; it moves to the detail,
    // because the item must name the file.
    std::string label = opened.is(ST_LABEL_MISSING) ? opened.item() : std::string();
    return Status(opened.code(), list.ref.fileName, LINE_LIST_UNOPENED, std::move(label));
}

// Also serves lookupName, once the names file ends.
Status readToItsEnd(const TextReader& reader)
{
    return reader.readStatus().atStep(LINE_LIST_UNREAD);
}

Status cutLine(const ListSection& list)
{
    switch (list.reader.lineCut()) {
    case LineCut::None:
        return Status::success();
    case LineCut::TooLong:
        return Status(ST_INVALID_DATA, list.ref.fileName, LINE_CUT_LONG, list.line());
    case LineCut::Nul:
        return Status(ST_INVALID_DATA, list.ref.fileName, LINE_CUT_NUL, list.line());
    }
    // Any value not handled above counts as a cut, so the line is refused rather than used.
    return Status(ST_INVALID_DATA, list.ref.fileName, LINE_CUT_NUL, list.line());
}
