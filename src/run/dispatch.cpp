// The dispatcher.
#include "run/dispatch.h"

#include "commands/commands.h"
#include "msg/msg_file.h"

// Makes one MsgWriter for the command line, hands it to the handler that the command code selects,
// and afterwards adds the writer's failures to the run's counters, where finishRun turns an exit
// code of 0 into 1.
void dispatchCommand(RunContext& run, const RunOptions& options)
{
    const std::string netmail = run.config.netmailPath();
    int numberingError = 0;
    MsgWriter writer(run.os, run.out, netmail, highestMsgNumber(run.os, netmail, numberingError),
                     options.addressing.has(Addressing::NoIscr));
    // Passed on separately, because the look-up fills it in while the constructor's arguments are
    // evaluated.
    writer.numberingError = numberingError;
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
    run.counters.messagesFailed += writer.failures;
}
