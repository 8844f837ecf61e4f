// The dispatcher.
#include "run/dispatch.h"

#include <algorithm>
#include <optional>

#include "commands/commands.h"
#include "msg/msg_file.h"
#include "outbound/outbound.h"

namespace {

void runCommand(RunContext& run, const RunOptions& options, Outbound& outbound)
{
    switch (options.command) {
    case CommandCode::Send:
        cmdSend(run, options, outbound);
        break;
    case CommandCode::Get:
        cmdGet(run, options, outbound);
        break;
    case CommandCode::Text:
        cmdText(run, options, outbound);
        break;
    case CommandCode::Poll:
        cmdPoll(run, options, outbound);
        break;
    case CommandCode::None:
        break;
    }
}

}  // namespace

void dispatchCommand(RunContext& run, const RunOptions& options)
{
    if (run.chosenOutbound) {
        runCommand(run, options, *run.chosenOutbound);
        return;
    }
    // The netmail folder's numbering is read only where its messages go.
    const std::string netmail = run.config.netmailPath();
    MsgNumbering numbering = readMsgNumbering(run.os, netmail);
    const bool keepSoftCr = options.addressing.has(Addressing::NoIscr);
    if (run.mode.dryRun) {
        // A dry run numbers on from what it told before, as the messages of
        // the earlier lines would be there.
        MsgFolderDryRun dry(run.os, netmail, std::max(numbering.highest, run.counters.dryMsgNumber),
                            keepSoftCr);
        runCommand(run, options, dry);
        run.counters.dryMsgNumber = dry.lastNumber();
        return;
    }
    MsgWriter writer(run.os, netmail, numbering.highest, keepSoftCr);
    writer.numberingFailure = std::move(numbering.unread);
    MsgFolderOutbound folder(writer);
    runCommand(run, options, folder);
}
