// TEXT: the text of each file found, as a message with the /T subject.
#include "commands/commands.h"
#include "commands/found_files.h"

void cmdText(RunContext& run, const RunOptions& options, Outbound& outbound)
{
    run.out.say("TEXT");
    run.out.blankLine();
    sendFoundFiles(run, options, options.fileSpecs, FoundFileCommand::Text, outbound);
}
