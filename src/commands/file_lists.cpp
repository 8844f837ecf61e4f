// File specification lists.
#include "commands/file_lists.h"

#include "cmdline/run_options.h"
#include "log/report.h"
#include "run/helpers.h"
#include "textfile/text_reader.h"

namespace {

constexpr uint16_t READ_LINE_MAX = 254;
constexpr size_t LABEL_MAX = 254;

}  // namespace

int readFileSpecList(const std::string& argument)
{
    if (argument.empty())
        return 0;
    std::string text = argument[0] == '@' ? argument.substr(1) : argument;
    std::string fileName = text;
    std::string label;
    size_t at = text.find('@');
    if (at != std::string::npos) {
        fileName = text.substr(0, at);
        label = cutText(text.substr(at + 1), LABEL_MAX);
        upperString(label);
    }

    TextReader reader(512);
    reader.setFileName(fileName);
    reader.setOptions(TR_DENY_WRITE | TR_COMMENTS | TR_SKIP_EMPTY);
    if (!reader.open()) {
        report('?', 1, "%s: Unable to process file", fileName.c_str());
        return 0;
    }

    char line[READ_LINE_MAX + 1];
    char word[READ_LINE_MAX + 1];
    bool end = false;
    if (!label.empty()) {
        bool found = false;
        while (!found && !end) {
            reader.readLine(READ_LINE_MAX, line);
            end = reader.atEnd();
            if (!reader.copyWord(READ_LINE_MAX, word, 1, line))
                word[0] = 0;
            found = word[0] == ':' && equalsNoCase(word + 1, label);
        }
        if (!found) {
            report('?', 1, "%s: Label '%s' not found", fileName.c_str(), label.c_str());
            return 0;
        }
    }

    while (!end) {
        reader.readLine(READ_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(READ_LINE_MAX, word, 1, line))
            continue;
        if (word[0] == ':') {
            if (!label.empty())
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
