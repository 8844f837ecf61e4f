// File specification lists.
#include "commands/file_lists.h"

#include "cmdline/run_options.h"
#include "log/report.h"
#include "textfile/list_file.h"

int readFileSpecList(const std::string& argument)
{
    if (argument.empty())
        return 0;
    ListReference ref = splitListReference(argument);
    TextReader reader(512);
    if (!openListFile(reader, ref.fileName)) {
        report('?', 1, "%s: Unable to process file", ref.fileName.c_str());
        return 0;
    }
    bool end = false;
    if (!ref.label.empty() && !findSection(reader, ref.label, end)) {
        report('?', 1, "%s: Label '%s' not found", ref.fileName.c_str(), ref.label.c_str());
        return 0;
    }

    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    while (!end) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(LIST_LINE_MAX, word, 1, line))
            continue;
        if (word[0] == ':') {
            if (!ref.label.empty())
                break;
            continue;
        }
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
