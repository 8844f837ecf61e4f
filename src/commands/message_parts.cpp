// What every command puts into a message besides its subject and text.
#include "commands/message_parts.h"

#include "base/bytes.h"
#include "base/text.h"
#include "msg/control_lines.h"
#include "outbound/bso_names.h"

namespace {

// The run's next MSGID serial; a state file that failed is told once, as
// the serial after it is given.
uint32_t nextSerial(RunContext& run, uint32_t stampTime)
{
    // Neither a damaged state file nor a failed one stops the message: both cases just warn, and
    // the serial is used all the same.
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
    // Each call uses up a serial, so this is called once per message and not to look at the lines
    // again.
    return lines.withSerial(nextSerial(run, stampTime));
}

uint32_t messageBits(const MsgHeader& header, const RunOptions& options)
{
    // The low 16 bits come from the header alone and the high 16 from the options, where a bit
    // both set and reset stays off. Attribute 0x0001 with attrSet 0x00030000 and attrReset
    // 0x00010000 gives 0x00020001.
    return readU16(header.attribute) | (options.attrSet & ~options.attrReset & 0xFFFF0000u);
}

unsigned chooseOrigin(const RunContext& run, const RunOptions& options, const Recipient& recipient)
{
    // Past this test binkdConfig is known to be present, which the dereference below relies on.
    if (options.originAka != 0 || !run.binkdAlone || !run.binkdConfig)
        return chooseAka(run.config, options, recipient.address);
    const BinkdConfig& binkd = *run.binkdConfig;
    const BinkdDomain* domain = domainOf(binkd, recipient.address, recipient.domain);
    if (!domain)
        return 0;
    // The position in binkd's address list is returned as an index into the addresses of
    // run.config, so the search ends at CFG_ADDRESS_COUNT even when binkd lists more.
    for (size_t i = 0; i < binkd.addresses.size() && i < CFG_ADDRESS_COUNT; ++i) {
        const BinkdAddress& own = binkd.addresses[i];
        // Zone and domain must both match, and the first match wins: own zones 1, 2, 2 in one
        // domain give index 1 for a recipient in zone 2.
        if (own.address.zone == recipient.address.zone && equalsNoCase(own.domain, domain->name))
            return static_cast<unsigned>(i);
    }
    return 0;
}
