// Shared handling of list files.
#include "textfile/list_file.h"

#include "log/report.h"
#include "run/helpers.h"

namespace {

constexpr size_t LABEL_MAX = 254;

}  // namespace

ListReference splitListReference(const std::string& text)
{
    ListReference ref;
    std::string rest = !text.empty() && text[0] == '@' ? text.substr(1) : text;
    size_t at = rest.find('@');
    ref.fileName = rest.substr(0, at);
    if (at != std::string::npos) {
        ref.label = cutText(rest.substr(at + 1), LABEL_MAX);
        upperString(ref.label);
    }
    return ref;
}

int openListFile(TextReader& reader, const std::string& fileName)
{
    reader.setFileName(fileName);
    reader.setOptions(TR_DENY_WRITE | TR_COMMENTS | TR_SKIP_EMPTY);
    return reader.open();
}

bool findSection(TextReader& reader, const std::string& label, bool& end)
{
    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    end = false;
    while (!end) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (reader.copyWord(LIST_LINE_MAX, word, 1, line) && word[0] == ':' &&
            equalsNoCase(word + 1, label))
            return true;
    }
    return false;
}

int openSection(TextReader& reader, const ListReference& ref, bool& end)
{
    end = false;
    if (!openListFile(reader, ref.fileName)) {
        report('?', 1, "%s: Unable to process file", ref.fileName.c_str());
        return 0;
    }
    if (!ref.label.empty() && !findSection(reader, ref.label, end)) {
        report('?', 1, "%s: Label '%s' not found", ref.fileName.c_str(), ref.label.c_str());
        return 0;
    }
    return 1;
}

bool nextSectionLine(TextReader& reader, const ListReference& ref, bool& end, char* line,
                     char* word)
{
    // The line that brings the end of the file is still handled.
    while (!end) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(LIST_LINE_MAX, word, 1, line))
            continue;
        if (word[0] != ':')
            return true;
        if (!ref.label.empty()) {
            end = true;  // the next label ends the section
            return false;
        }
    }
    return false;
}
