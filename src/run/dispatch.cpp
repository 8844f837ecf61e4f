// The dispatcher.
#include "run/dispatch.h"

#include <optional>

#include "commands/commands.h"
#include "msg/msg_file.h"
#include "outbound/outbound.h"

void dispatchCommand(RunContext& run, const RunOptions& options)
{
    // The netmail folder's numbering is read only where its messages go.
    std::optional<MsgWriter> writer;
    std::optional<MsgFolderOutbound> folder;
    if (!run.chosenOutbound) {
        const std::string netmail = run.config.netmailPath();
        MsgNumbering numbering = readMsgNumbering(run.os, netmail);
        writer.emplace(run.os, netmail, numbering.highest,
                       options.addressing.has(Addressing::NoIscr));
        writer->numberingFailure = std::move(numbering.unread);
        folder.emplace(*writer);
    }
    Outbound& outbound = run.chosenOutbound ? *run.chosenOutbound : static_cast<Outbound&>(*folder);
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
