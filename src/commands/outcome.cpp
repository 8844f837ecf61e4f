// Messages that were not written.
#include "commands/outcome.h"

#include "msg/msg_file.h"
#include "msg/msg_text.h"
#include "address/address.h"
#include "base/json_text.h"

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
    case MSG_STEP_TEXT_OPEN:
        messageNotWritten(run, osErrorText(run.os, item, failure.code()));
        run.out.skip("%s", failureDetail(run.os, item, 0).c_str());
        return;
    case MSG_STEP_TEXT_SAME:
        messageNotWritten(run, item + ": Unable to process file");
        run.out.skip("    It is the message being written: %s", failure.detail().c_str());
        return;
    case MSG_STEP_TEXT_WRITE:
        messageNotWritten(run, item + ": Unable to process file");
        return;
    case MSG_STEP_TEXT_MEMORY:
        messageNotWritten(run, item + ": Insufficient memory");
        return;
    case MSG_STEP_TEXT_READ:
        messageNotWritten(run, item + ": Read error");
        run.out.skip("%s", failureDetail(run.os, item, failure.code()).c_str());
        return;
    case OUT_STEP_BUSY:
        if (failure.detail().empty())
            messageNotWritten(run, margin + item + ": Node busy: its busy flag is held; message not written");
        else
            messageNotWritten(run, margin + item + ": Node busy: its busy flag is held by process " +
                                   failure.detail() + "; message not written");
        return;
    case OUT_STEP_NO_DOMAIN:
        messageNotWritten(run, osErrorText(run.os, "no domain in binkd's configuration",
                                           failure.code()));
        return;
    case OUT_STEP_ZONE_ZERO:
        messageNotWritten(run, osErrorText(run.os, item + ": zone 0 has no outbound folder",
                                           failure.code()));
        return;
    case OUT_STEP_ZONE_TOO_HIGH:
        messageNotWritten(
            run, osErrorText(run.os, item + ": zone above 4095 outside the default zone",
                             failure.code()));
        return;
    case MSG_STEP_CREATE:
    default:
        messageNotWritten(run, osErrorText(run.os, item, failure.code()));
        // A netmail folder on a drive without a mapping: the variable to set.
        if (!unmappedDriveOf(run.os, item).empty())
            run.out.skip("%s", failureDetail(run.os, item, 0).c_str());
        return;
    }
}

std::string placedText(RunContext& run, const Placed& placed, const NetAddress& to,
                       const std::string& said)
{
    const OutboundNotes& notes = placed.notes;
    if (notes.takenOver != StaleReason::None)
        run.out.detail("%s: stale busy flag of process %ld taken over (%s)", notes.flagPath.c_str(),
                     notes.staleHolder,
                     notes.takenOver == StaleReason::DeadProcess ? "no such process"
                                                                 : "older than kill-old-bsy");
    if (notes.unsentNode)
        run.out.warn("binkd has no node line for %s and no defnode: it will not send its mail",
                     formatAddress(to).c_str());
    // A dry run's line is the real run's, marked.
    const std::string mark = placed.wouldGo ? " (not written)" : "";
    if (placed.file.empty())
        return said + mark;
    return said + " -> " + placed.file + mark;
}

namespace {

const char* commandText(CommandCode command)
{
    switch (command) {
    case CommandCode::Send:
        return "SEND";
    case CommandCode::Get:
        return "GET";
    case CommandCode::Text:
        return "TEXT";
    case CommandCode::Poll:
        return "POLL";
    case CommandCode::None:
        break;
    }
    return "";
}

}  // namespace

void tellWouldGo(RunContext& run, const Placed& placed, CommandCode command,
                 const NetAddress& to, const std::string& said, const std::string& subject)
{
    if (!placed.wouldGo)
        return;
    const WouldGo& would = *placed.wouldGo;
    const std::string margin(said.find_first_not_of(' ') == std::string::npos
                                 ? 0
                                 : said.find_first_not_of(' ') + 2,
                             ' ');
    if (would.binkd)
        run.out.say("%sdry run: %s, next hop %s (%s), %s", margin.c_str(), would.flavour,
                    formatAddress(would.nextHop).c_str(), would.rule.c_str(),
                    would.packetPassword ? "with a packet password" : "no packet password");
    else
        run.out.say("%sdry run: message file %s, %s", margin.c_str(), would.file.c_str(),
                    would.flavour);
    if (!run.mode.json)
        return;
    JsonRecord record;
    record.text("command", commandText(command))
        .text("kind", would.kind)
        .text("recipient", formatAddress(to))
        .textOrNull("next_hop", would.binkd ? formatAddress(would.nextHop) : "")
        .textOrNull("rule", would.binkd ? would.rule : "")
        .text("file", would.file)
        .text("flavour", would.flavour)
        .text("subject", subject)
        .flag("packet_password", would.packetPassword);
    const std::string line = record.done() + "\n";
    run.os.record(line.data(), line.size());
}
