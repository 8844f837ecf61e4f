// GET: one file request (or update request) for each recipient and file
// specification.
#include "address/address.h"
#include "commands/commands.h"
#include "commands/message_parts.h"
#include "commands/outcome.h"
#include "clock/clock.h"

// Sends one request for each pairing of recipient and file specification. The origin address, time
// stamp, header and recipient lines are made once per recipient and reused; inside the inner loop
// just the subject and control lines change before the message goes to the outbound. A refusal
// that concerns one node moves on to the next specification, while another failure ends the
// command with the remaining recipients untried.
void cmdGet(RunContext& run, const RunOptions& options, Outbound& outbound)
{
    run.out.say(options.switches.has(Switch::UpdateRequest) ? "GET (Update)" : "GET");
    run.out.blankLine();
    for (const Recipient& r : options.recipients) {
        unsigned aka = chooseOrigin(run, options, r);
        uint32_t stampTime = localTimeNow(run.os);
        MsgHeader header = buildHeader(run.config, options, r, aka, stampTime);
        const NetAddress from = run.config.address(aka);
        const RecipientLines recipientLines(run.config, options, aka, r.address, run.start.tzutc);
        run.out.done("Requesting from %s (using %s)", formatAddress(r.address).c_str(),
                       formatAddress(run.config.address(aka)).c_str());
        for (const std::string& spec : options.fileSpecs) {
            header.setSubject(spec);
            // Made inside the loop so that each request draws its own MSGID serial, although the
            // requests to one recipient share a time stamp.
            std::string lines = controlLinesFor(run, recipientLines, stampTime);
            const OutgoingMessage message{header, lines, options.textArg,
                                          messageBits(header, options), from, r.address,
                                      options.addressing.has(Addressing::NoIscr), r.domain};
            Result<Placed> placed = outbound.request(
                message, spec, options.switches.has(Switch::UpdateRequest));
            if (!placed.ok()) {
                messageWriteFailed(run, placed.status(), "");
                // The failure is already reported and counted here, so skipping on loses nothing
                // from the totals.
                if (stopsOnlyItsNode(placed.status()))
                    continue;
                return;
            }
            run.out.detail("%s", placedText(run, *placed, "  " + spec).c_str());
            tellWouldGo(run, *placed, options.command, r.address, "  " + spec, spec);
            ++run.counters.messagesCreated;
        }
    }
}
