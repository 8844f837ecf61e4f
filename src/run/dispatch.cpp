// The dispatcher.
#include "run/dispatch.h"

#include "commands/commands.h"
#include "msg/msg_file.h"

void dispatchCommand(RunContext& run, const RunOptions& options)
{
    const std::string netmail = run.config.netmailPath();
    MsgNumbering numbering = readMsgNumbering(run.os, netmail);
    MsgWriter writer(run.os, netmail, numbering.highest,
                     options.addressing.has(Addressing::NoIscr));
    writer.numberingFailure = std::move(numbering.unread);
    switch (options.command) {
    case CommandCode::Send:
        cmdSend(run, options, writer);
        break;
    case CommandCode::Get:
        cmdGet(run, options, writer);
        break;
    case CommandCode::Text:
        cmdText(run, options, writer);
        break;
    case CommandCode::Poll:
        cmdPoll(run, options, writer);
        break;
    case CommandCode::None:
        break;
    }
}
