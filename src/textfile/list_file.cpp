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

Status openListFile(TextReader& reader, const std::string& fileName)
{
    reader.setFileName(fileName);
    reader.setOptions(TR_DENY_WRITE | TR_COMMENTS | TR_SKIP_EMPTY);
    return reader.open();
}

bool WordLines::next()
{
    while (!end) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (std::optional<std::string> first = reader.word(1, line, LIST_LINE_MAX)) {
            word = std::move(*first);
            return true;
        }
        // A line that lost its words to a NUL is handed out all the same, so
        // that the caller can refuse it.
        if (reader.lineCut() != LineCut::None) {
            word.clear();
            return true;
        }
    }
    return false;
}

bool WordLines::findLabel(const std::string& label)
{
    while (next())
        if (!word.empty() && word[0] == ':' &&
            equalsNoCase(std::string_view(word).substr(1), label))
            return true;
    return false;
}

ListSection::ListSection(Platform& os, const std::string& reference)
    : reader(os, TR_DEFAULT_BUFFER), ref(splitListReference(reference))
{
}

Status ListSection::open()
{
    lines.restart();
    if (Status opened = openListFile(reader, ref.fileName); !opened.ok())
        return opened;
    if (!ref.label.empty() && !lines.findLabel(ref.label))
        return Status(ST_LABEL_MISSING, ref.label);
    return Status::success();
}

bool ListSection::next()
{
    while (lines.next()) {
        if (lines.word.empty() || lines.word[0] != ':' || reader.lineCut() != LineCut::None)
            return true;
        if (!ref.label.empty()) {
            lines.stop();  // the next label ends the section
            return false;
        }
    }
    return false;
}
