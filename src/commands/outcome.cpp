// Messages that were not written.
#include "commands/outcome.h"

#include "msg/msg_file.h"
#include "msg/msg_text.h"
#include "address/address.h"
#include "base/json_text.h"
#include "outbound/binkd_passwords.h"
#include "outbound/binkd_config.h"

namespace {

// What holds a node's busy flag, after "its busy flag", from the detail of
// OUT_STEP_BUSY.
std::string busyHolderText(const std::string& detail)
{
    struct Kind {
        const char* detail;
        const char* words;
    };
    static const Kind KINDS[] = {
        {OUT_BUSY_LINK, "a symbolic link"}, {OUT_BUSY_DIRECTORY, "a directory"},
        {OUT_BUSY_FIFO, "a FIFO"},          {OUT_BUSY_DEVICE, "a device"},
        {OUT_BUSY_SOCKET, "a socket"},
    };
    // The detail is compared with the fixed texts first, because what matches none of them is
    // taken for a process number below.
    for (const Kind& k : KINDS)
        if (detail == k.detail)
            return std::string("is ") + k.words +
                   ", not a file: remove it if no program of the node uses it";
    // An empty detail means that the holder is not known, so no process is named.
    return detail.empty() ? "is held" : "is held by process " + detail;
}

// The age beyond which a flag taken over was stale, as said.
std::string staleAgeText(const OutboundNotes& notes)
{
    // A limit taken from binkd's setting is shown in binkd's own interval notation, so that it can
    // be compared with the configuration.
    if (notes.byKillOldBsy)
        return "kill-old-bsy " + formatBinkdInterval(notes.staleAfter);
    // Seconds are dropped, and hours are used only when they come out whole: 5400 seconds reads
    // "90 minutes", 7200 reads "2 hours".
    const int64_t minutes = notes.staleAfter / 60;
    if (minutes % 60 != 0)
        return std::to_string(minutes) + " minutes";
    return std::to_string(minutes / 60) + " hours";
}

}  // namespace

// Each call counts one failed message. Further lines about the same failure must go to
// run.out.skip directly, or the message would be counted twice.
void messageNotWritten(RunContext& run, const std::string& text)
{
    run.out.skip("%s", text.c_str());
    ++run.counters.messagesFailed;
}

// The step of the failure selects the wording, and the item names the file, node or domain it
// concerns. Apart from an interruption, each path adds exactly one to messagesFailed, so callers
// must not count the failure again. The margin is put in front in just some of the cases; the
// others start at the left edge.
void messageWriteFailed(RunContext& run, const Status& failure, const char* margin)
{
    // Tested before the step, so an interrupted write is neither reported nor counted as failed,
    // whatever it was doing.
    if (failure.is(ST_INTERRUPTED))
        return;
    const std::string& item = failure.item();
    switch (failure.step()) {
    case MSG_STEP_WRITE:
        messageNotWritten(run, margin + osErrorText(run.os, item, failure.code()));
        return;
    // The first line counts the failure and the second just adds detail, without an error code.
    case MSG_STEP_TEXT_OPEN:
        messageNotWritten(run, osErrorText(run.os, item, failure.code()));
        run.out.skip("%s", failureDetail(run.os, item, 0).c_str());
        return;
    // Here the item is the text file and the detail is the message file, which turned out to be
    // the same one.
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
    // The detail says what holds the flag, and busyHolderText turns it into words that follow "its
    // busy flag".
    case OUT_STEP_BUSY:
        messageNotWritten(run, margin + item + ": Node busy: its busy flag " +
                                   busyHolderText(failure.detail()) + "; message not written");
        return;
    case OUT_STEP_FLAG_LOST:
        messageNotWritten(run, margin + item + ": Node busy: another process took its busy flag "
                                               "over from this run; message not written");
        return;
    case OUT_STEP_LINKED_FOLDER:
        messageNotWritten(run, margin + item + ": a symbolic link where the outbound has a "
                                               "folder: fx writes nothing through it; make it a "
                                               "folder; message not written");
        return;
    case OUT_STEP_LINKED_FILE:
        messageNotWritten(run, margin + item + " is a symbolic link; fx writes only the "
                                               "outbound's own files; message not written");
        return;
    case OUT_STEP_DAMAGED_PACKET:
        messageNotWritten(run, margin + item + ": a damaged packet (" + failure.detail() +
                                   "): fx adds nothing to it; move it aside, and fx begins a new "
                                   "one; message not written");
        return;
    // An empty item means that there is no domain name to show, so the text speaks of the
    // configuration as a whole.
    case OUT_STEP_NO_DOMAIN:
        messageNotWritten(run, osErrorText(run.os,
                                           item.empty() ? "no domain in binkd's configuration"
                                                        : "no domain " + item +
                                                              " in binkd's configuration",
                                           failure.code()));
        return;
    case OUT_STEP_DOMAIN_UNUSABLE:
        // A domain binkd accepts and fx cannot use is a configuration fx
        // refuses for the mail that would go there.
        if (const BinkdDomain* domain = run.binkdConfig ? run.binkdConfig->findDomain(item) : nullptr)
            run.out.skip("binkd configuration (FERROX_BINKD): %s; mail to it is not written",
                          unusableDomainText(*domain, failure.is(ST_INVALID_DATA)
                                                          ? BC_PATH_NOT_PLAIN
                                                          : BC_NO_FOLDER)
                              .c_str());
        else
            run.out.skip("binkd configuration (FERROX_BINKD): domain %s: fx cannot write into "
                          "its outbound; mail to it is not written",
                          item.c_str());
        // Counted by hand because this case reports through run.out.skip and not through
        // messageNotWritten. The second mark records that a configuration was refused, which the
        // plain failure count does not tell.
        ++run.counters.messagesFailed;
        run.counters.configRefused = true;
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
    // Sharing the default branch means that a step without a case of its own is still reported and
    // counted.
    case MSG_STEP_CREATE:
    default:
        messageNotWritten(run, osErrorText(run.os, item, failure.code()));
        // A netmail folder on a drive without a mapping: the variable to set.
        if (!unmappedDriveOf(run.os, item).empty())
            run.out.skip("%s", failureDetail(run.os, item, 0).c_str());
        return;
    }
}

// Tells the loops over recipients and files whether to go on after a failure. The steps listed
// concern one node's flag, files or zone, so mail to other nodes may still succeed. The two domain
// steps are not among them: cmdGet returns at the first of those. A new step ends the loops unless
// it is added here.
bool stopsOnlyItsNode(const Status& failure)
{
    switch (failure.step()) {
    case OUT_STEP_BUSY:
    case OUT_STEP_FLAG_LOST:
    case OUT_STEP_LINKED_FOLDER:
    case OUT_STEP_LINKED_FILE:
    case OUT_STEP_DAMAGED_PACKET:
    case OUT_STEP_ZONE_ZERO:
    case OUT_STEP_ZONE_TOO_HIGH:
        return true;
    default:
        return false;
    }
}

std::string unusableDomainText(const BinkdDomain& domain, int why)
{
    const std::string head = domain.place + ": domain " + domain.name + ": its outbound " +
                             domain.path;
    // BC_NO_FOLDER is the one reason told apart; another value of `why` gets the text about the
    // path's characters.
    if (why == BC_NO_FOLDER)
        return head + " is no folder here (mkdir -p " + domain.path + ")";
    return head + " is no path of this system (a backslash or a control character)";
}

// Besides returning the line, this logs what happened along the way: a flag taken over, a node
// that will not be called, a shortened password. Call it once for each placed message, before
// logging the result, so that the notices come first and are not repeated.
std::string placedText(RunContext& run, const Placed& placed, const std::string& said)
{
    const OutboundNotes& notes = placed.notes;
    if (notes.takenOver != StaleReason::None) {
        // A holder of 0 stands for an unknown process, and the phrase is then left out.
        const std::string of =
            notes.staleHolder != 0 ? " of process " + std::to_string(notes.staleHolder) : "";
        // The age is given in both cases; a dead process is named as an additional reason, not as
        // a replacement for the age limit.
        const std::string why = notes.takenOver == StaleReason::DeadProcess
                                    ? "no such process, untouched for over " + staleAgeText(notes)
                                    : "untouched for over " + staleAgeText(notes);
        run.out.detail("%s: stale busy flag%s taken over (%s)", notes.flagPath.c_str(), of.c_str(),
                       why.c_str());
    }
    if (notes.notCalled) {
        const std::string node = formatAddress(*notes.notCalled);
        run.out.warn("binkd has no node line for %s: it will not call, and sends this mail only "
                     "when %s calls in",
                     node.c_str(), node.c_str());
    }
    if (notes.passwordCut)
        run.out.warn("the packet password of %s is longer than %zu characters: its first %zu "
                     "are sent, as peers compare no more",
                     formatAddress(*notes.passwordCut).c_str(), PKT_PASSWORD_MAX,
                     PKT_PASSWORD_MAX);
    // A dry run's line is the real run's, marked.
    const std::string mark = placed.wouldGo ? " (not written)" : "";
    // Without a file there is no destination to show. Otherwise "  A.ZIP" placed in /out/f becomes
    // "  A.ZIP -> /out/f", followed by " via" and an address if there is one, with the dry run
    // mark last.
    if (placed.file.empty())
        return said + mark;
    return said + " -> " + placed.file + (placed.via ? " via " + formatAddress(*placed.via) : "") +
           mark;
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
    // Reached for None, which has no command word; an empty text keeps the pointer valid for the
    // record.
    return "";
}

}  // namespace

void tellWouldGo(RunContext& run, const Placed& placed, CommandCode command,
                 const NetAddress& to, const std::string& said, const std::string& subject)
{
    // A real run carries no wouldGo, so callers can call this after each placed message without
    // testing for a dry run themselves.
    if (!placed.wouldGo)
        return;
    const WouldGo& would = *placed.wouldGo;
    // Indents two columns deeper than the line it belongs to: four leading blanks in `said` give a
    // margin of six. A text that is empty or all blanks gives zero, which needs its own test
    // because npos plus 2 would wrap round to 1.
    const std::string margin(said.find_first_not_of(' ') == std::string::npos
                                 ? 0
                                 : said.find_first_not_of(' ') + 2,
                             ' ');
    // A next hop and a routing rule are given just for a binkd outbound; otherwise the message
    // file is what identifies the message.
    if (would.binkd)
        run.out.say("%sdry run: %s, next hop %s (%s), %s", margin.c_str(), would.flavour,
                    formatAddress(would.nextHop).c_str(), would.rule.c_str(),
                    would.packetPassword ? "with a packet password" : "no packet password");
    else
        run.out.say("%sdry run: message file %s, %s", margin.c_str(), would.file.c_str(),
                    would.flavour);
    // The line for the reader is printed with or without JSON; the record below comes in addition
    // to it.
    if (!run.mode.json)
        return;
    // The same keys are passed for both kinds of outbound. Where no binkd is involved, next_hop
    // and rule are handed over empty through textOrNull, so a reader of the records need not
    // expect two layouts.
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
    // The newline is joined on first so that the record and its line end are passed in a single
    // call.
    const std::string line = record.done() + "\n";
    run.os.record(line.data(), line.size());
}
