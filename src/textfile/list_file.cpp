// Shared handling of list files.
#include "textfile/list_file.h"

#include "base/text.h"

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

bool nextWordLine(TextReader& reader, bool& end, char* line, char* word)
{
    while (!end) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (reader.copyWord(LIST_LINE_MAX, word, 1, line))
            return true;
        // A line that lost its words to a NUL is handed out all the same, so
        // that the caller can refuse it.
        if (reader.lineCut() != LineCut::None) {
            word[0] = '\0';
            return true;
        }
    }
    return false;
}

bool findSection(TextReader& reader, const std::string& label, bool& end)
{
    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    end = false;
    while (nextWordLine(reader, end, line, word))
        if (word[0] == ':' && equalsNoCase(word + 1, label))
            return true;
    return false;
}

ListSection::ListSection(Platform& os, const std::string& reference)
    : reader(os, TR_DEFAULT_BUFFER), ref(splitListReference(reference))
{
}

SectionFailure ListSection::open()
{
    end = false;
    if (!openListFile(reader, ref.fileName))
        return SectionFailure::Unreadable;
    if (!ref.label.empty() && !findSection(reader, ref.label, end))
        return SectionFailure::LabelMissing;
    return SectionFailure::None;
}

std::string ListSection::failureText(SectionFailure failure) const
{
    if (failure == SectionFailure::LabelMissing)
        return ref.fileName + ": Label '" + ref.label + "' not found";
    return ref.fileName + ": Unable to process file";
}

bool ListSection::next()
{
    while (nextWordLine(reader, end, line, word)) {
        if (word[0] != ':' || reader.lineCut() != LineCut::None)
            return true;
        if (!ref.label.empty()) {
            end = true;  // the next label ends the section
            return false;
        }
    }
    return false;
}
