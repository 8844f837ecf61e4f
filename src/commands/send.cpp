// SEND: one file-attach message for each recipient and each file found.
#include "commands/commands.h"
#include "commands/found_files.h"
#include "commands/request_scan.h"

void cmdSend(RunContext& run, const RunOptions& options, MsgWriter& writer)
{
    run.out.report(0, 2, "SEND");
    if (!options.scansRequestables()) {
        sendFoundFiles(run, options, options.fileSpecs, FoundFileCommand::Send, writer);
        return;
    }
    RequestScan scan(run, options.switches.has(Switch::ScanSecure), fileSearchAttributes(options));
    scan.saveRequestNames(options.fileSpecs);
    if (!scan.scanRequestables())
        return;
    if (scan.fileSpecs.empty()) {
        // Without these files the scan cannot find anything, which the user
        // should not have to guess.
        if (!scan.hasAliasFile())
            run.out.report(' ', 1, "SETUP.WG names no request alias file");
        if (!scan.hasDirectoryList())
            run.out.report(' ', 1, "SETUP.WG names no list of requestable directories");
        run.out.report(' ', 1, "Nothing to send");
        return;
    }
    sendFoundFiles(run, options, scan.fileSpecs, FoundFileCommand::Send, writer);
}
