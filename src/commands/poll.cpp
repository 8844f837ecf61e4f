// POLL: one empty message for each recipient.
#include "address/address.h"
#include "cmdline/run_options.h"
#include "commands/commands.h"
#include "config/config.h"
#include "log/report.h"
#include "msg/msg_file.h"
#include "run/globals.h"

void cmdPoll()
{
    report(0, 2, "POLL");
    for (unsigned i = 0; i < runOptions.recipientCount; ++i) {
        MsgHeader header;
        unsigned aka = 0;
        buildHeader(header, i, aka);
        std::string msgPath;
        if (!writeMessage(header, aka, i, runOptions.textArg, WriteFailureForm::Plain, msgPath))
            return;
        report('+', 1, "Created poll message to %s (using %s)",
               formatAddress(runOptions.recipients[i].address).c_str(),
               formatAddress(config.address(aka)).c_str());
        ++messagesCreated;
    }
}
