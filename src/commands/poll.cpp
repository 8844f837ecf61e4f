// POLL: one empty message for each recipient.
#include "address/address.h"
#include "commands/commands.h"
#include "commands/message_parts.h"
#include "commands/outcome.h"
#include "clock/clock.h"

// Writes one message per recipient through the outbound and tells the user of each. The origin
// address is chosen for each recipient, and the header and control lines built from it go to
// outbound.poll together. A failure goes to messageWriteFailed, and stopsOnlyItsNode then decides
// whether the next recipient gets its turn or the command ends. Only a message that was placed
// reaches messagesCreated.
void cmdPoll(RunContext& run, const RunOptions& options, Outbound& outbound)
{
    run.out.say("POLL");
    run.out.blankLine();
    for (const Recipient& r : options.recipients) {
        unsigned aka = chooseOrigin(run, options, r);
        // The clock is read once per message, so that the header and the control lines carry the
        // same time.
        uint32_t stampTime = localTimeNow(run.os);
        MsgHeader header = buildHeader(run.config, options, r, aka, stampTime);
        std::string lines = controlLinesFor(run, options, aka, r, stampTime);
        const OutgoingMessage message{header, lines, options.textArg,
                                      messageBits(header, options), run.config.address(aka),
                                      r.address,
                                      options.addressing.has(Addressing::NoIscr), r.domain};
        Result<Placed> placed = outbound.poll(message);
        if (!placed.ok()) {
            messageWriteFailed(run, placed.status(), "");
            if (stopsOnlyItsNode(placed.status()))
                continue;
            return;
        }
        const std::string said = "Created poll message to " + formatAddress(r.address) +
                                 " (using " + formatAddress(run.config.address(aka)) + ")";
        run.out.done("%s", placedText(run, *placed, said).c_str());
        tellWouldGo(run, *placed, options.command, r.address, said, header.subject);
        ++run.counters.messagesCreated;
    }
}
