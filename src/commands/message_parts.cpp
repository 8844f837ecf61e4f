// What every command puts into a message besides its subject and text.
#include "commands/message_parts.h"

#include "msg/control_lines.h"

std::string controlLinesFor(RunContext& run, const RunOptions& options, unsigned akaIndex,
                            const Recipient& recipient, uint32_t stampTime)
{
    uint32_t serial = run.counters.serials.next(run.os, run.out, stampTime);
    return buildControlLines(run.config, options, akaIndex, recipient.address, run.start.tzutc,
                             serial);
}

std::string controlLinesFor(RunContext& run, const RecipientLines& lines, uint32_t stampTime)
{
    return lines.withSerial(run.counters.serials.next(run.os, run.out, stampTime));
}
