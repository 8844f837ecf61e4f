// POLL: one empty message for each recipient.
#include "address/address.h"
#include "commands/commands.h"
#include "commands/message_parts.h"
#include "commands/outcome.h"
#include "log/clock.h"

void cmdPoll(RunContext& run, const RunOptions& options, MsgWriter& writer)
{
    run.out.say("POLL");
    run.out.blankLine();
    for (const Recipient& r : options.recipients) {
        unsigned aka = chooseAka(run.config, options, r.address);
        uint32_t stampTime = localTimeNow(run.os);
        MsgHeader header = buildHeader(run.config, options, r, aka, stampTime);
        std::string lines = controlLinesFor(run, options, aka, r, stampTime);
        if (Status written = writer.writeMessage(header, lines, options.textArg); !written.ok()) {
            messageWriteFailed(run, written, "");
            return;
        }
        run.out.done("Created poll message to %s (using %s)",
                       formatAddress(r.address).c_str(),
                       formatAddress(run.config.address(aka)).c_str());
        ++run.counters.messagesCreated;
    }
}
