// TEXT: the text of each file found, as a message with the /T subject.
#include "commands/commands.h"
#include "commands/found_files.h"
#include "log/report.h"

void cmdText()
{
    report(0, 2, "TEXT");
    sendFoundFiles(FoundFileCommand::Text);
}
