// GET: one file request (or update request) for each recipient and file
// specification.
#include "address/address.h"
#include "cmdline/run_options.h"
#include "commands/commands.h"
#include "config/config.h"
#include "log/report.h"
#include "msg/msg_file.h"
#include "run/globals.h"

void cmdGet()
{
    report(0, 2, (runOptions.switches & UpdateRequest) ? "GET (Update)" : "GET");
    for (unsigned i = 0; i < runOptions.recipientCount; ++i) {
        MsgHeader header;
        unsigned aka = 0;
        buildHeader(header, i, aka);
        report('+', 1, "Requesting from %s (using %s)",
               formatAddress(runOptions.recipients[i].address).c_str(),
               formatAddress(config.address(aka)).c_str());
        for (unsigned f = 0; f < runOptions.fileSpecCount; ++f) {
            const std::string& spec = runOptions.fileSpecs[f];
            header.setSubject(spec);
            std::string msgPath;
            if (!writeMessage(header, aka, i, runOptions.textArg, WriteFailureForm::Plain, msgPath))
                return;
            report('-', 1, "  %s", spec.c_str());
            ++messagesCreated;
        }
    }
}
