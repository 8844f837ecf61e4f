// What every command puts into a message besides its subject and text.
#include "commands/message_parts.h"

#include "base/bytes.h"
#include "msg/control_lines.h"

namespace {

// The run's next MSGID serial; a state file that failed is told once, as
// the serial after it is given.
uint32_t nextSerial(RunContext& run, uint32_t stampTime)
{
    MsgidSerial next = run.counters.serials.next(run.os, stampTime);
    if (!next.stateDamage.ok())
        run.out.warn("%s: Not a valid MSGID state file; the serials of this run may repeat "
                     "those of earlier runs, and the file is written anew",
                      next.stateDamage.item().c_str());
    if (!next.stateFailure.ok())
        run.out.warn("%s; MSGID serials may repeat those of other runs",
                     osErrorText(run.os, next.stateFailure.item(), next.stateFailure.code())
                         .c_str());
    return next.serial;
}

}  // namespace

std::string controlLinesFor(RunContext& run, const RunOptions& options, unsigned akaIndex,
                            const Recipient& recipient, uint32_t stampTime)
{
    uint32_t serial = nextSerial(run, stampTime);
    return buildControlLines(run.config, options, akaIndex, recipient.address, run.start.tzutc,
                             serial);
}

std::string controlLinesFor(RunContext& run, const RecipientLines& lines, uint32_t stampTime)
{
    return lines.withSerial(nextSerial(run, stampTime));
}

uint32_t messageBits(const MsgHeader& header, const RunOptions& options)
{
    return readU16(header.attribute) | (options.attrSet & ~options.attrReset & 0xFFFF0000u);
}
