// Messages that were not written.
#include "commands/outcome.h"

#include "msg/msg_file.h"
#include "msg/msg_text.h"

void messageNotWritten(RunContext& run, const std::string& text)
{
    run.out.skip("%s", text.c_str());
    ++run.counters.messagesFailed;
}

void messageWriteFailed(RunContext& run, const Status& failure, const char* margin)
{
    if (failure.is(ST_INTERRUPTED))
        return;
    const std::string& item = failure.item();
    switch (failure.step()) {
    case MSG_STEP_WRITE:
        messageNotWritten(run, margin + osErrorText(run.os, item, failure.code()));
        return;
    case MSG_STEP_TEXT_SAME:
    case MSG_STEP_TEXT_WRITE:
        messageNotWritten(run, item + ": Unable to process file");
        return;
    case MSG_STEP_TEXT_MEMORY:
        messageNotWritten(run, item + ": Insufficient memory");
        return;
    case MSG_STEP_TEXT_READ:
        messageNotWritten(run, item + ": Read error");
        return;
    case MSG_STEP_CREATE:
    case MSG_STEP_TEXT_OPEN:
    default:
        messageNotWritten(run, osErrorText(run.os, item, failure.code()));
        return;
    }
}
