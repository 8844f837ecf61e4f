// File specification lists.
#include "commands/file_lists.h"

#include "cmdline/run_options.h"
#include "log/report.h"
#include "textfile/list_file.h"

// Feeds the entries of a list file, or of one labelled section, into the run options until the
// section ends. A failure on the way returns 0 but keeps the entries already added.
int readFileSpecList(const std::string& argument)
{
    if (argument.empty())
        return 0;
    ListReference ref = splitListReference(argument);
    TextReader reader(512);
    bool end = false;
    if (!openSection(reader, ref, end))
        return 0;

    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    while (nextSectionLine(reader, ref, end, line, word)) {
        // Tested ahead of addFileSpec so that a full store gets its own message.
        if (runOptions.fileSpecCount >= MAX_FILE_SPECS) {
            report('?', 1, "Maximum number of file specifications exceeded");
            return 0;
        }
        if (!addFileSpec(word)) {
            report('!', 1, "Insufficient memory to store \"%s\"", word);
            return 0;
        }
    }
    return 1;
}
