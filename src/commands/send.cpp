// SEND: one file-attach message for each recipient and each file found.
#include "commands/commands.h"
#include "commands/found_files.h"
#include "commands/request_scan.h"

void cmdSend(RunContext& run, const RunOptions& options, Outbound& outbound)
{
    run.out.say("SEND");
    run.out.blankLine();
    if (!options.scansRequestables()) {
        sendFoundFiles(run, options, options.fileSpecs, FoundFileCommand::Send, outbound);
        return;
    }
    RequestScan scan(run, options.switches.has(Switch::ScanSecure), fileSearchAttributes(options));
    scan.saveRequestNames(options.fileSpecs);
    if (Status scanned = scan.scanRequestables(); !scanned.ok()) {
        scanStopped(run, scanned);
        return;
    }
    if (scan.fileSpecs.empty()) {
        // Without these files the scan cannot find anything, which the user
        // should not have to guess.
        const char* from = run.binkdAlone ? "The environment" : "SETUP.WG";
        if (!scan.hasAliasFile())
            run.out.note("%s names no request alias file", from);
        if (!scan.hasDirectoryList())
            run.out.note("%s names no list of requestable directories", from);
        run.out.note("Nothing to send");
        return;
    }
    sendFoundFiles(run, options, scan.fileSpecs, FoundFileCommand::Send, outbound);
}
