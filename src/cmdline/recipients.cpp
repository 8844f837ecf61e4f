// Recipients and the names file.
#include "cmdline/recipients.h"

#include "address/address.h"
#include "cmdline/run_options.h"
#include "config/config.h"
#include "log/report.h"
#include "run/helpers.h"
#include "textfile/text_reader.h"

namespace {

constexpr uint16_t READ_LINE_MAX = 254;
constexpr uint16_t FIELD_MAX = 35;
constexpr size_t LABEL_MAX = 254;

// Splits "address,name" into the address text and the recipient's name: the
// name is cut to 35 characters and its underscores become blanks.
void splitAddressAndName(const std::string& word, std::string& addressText, std::string& name)
{
    size_t comma = word.find(',');
    if (comma == std::string::npos) {
        addressText = word;
        name = DEFAULT_NAME;
        return;
    }
    addressText = word.substr(0, comma);
    name = cutText(word.substr(comma + 1), NAME_MAX_LENGTH);
    replaceChar(name, '_', ' ');
}

// Adds the recipient of an "address[,name]" text; 0 when the address is
// invalid (the caller reports).
int addAddressRecipient(const std::string& text)
{
    Recipient& r = runOptions.recipients[runOptions.recipientCount];
    std::string addressText;
    splitAddressAndName(text, addressText, r.name);
    if (!readAddress(addressText, r.address))
        return 0;
    ++runOptions.recipientCount;
    return 1;
}

// Finds the line ":LABEL" of an open reader; the label is upper case.
bool findLabel(TextReader& reader, const std::string& label)
{
    char line[READ_LINE_MAX + 1];
    char word[READ_LINE_MAX + 1];
    for (;;) {
        reader.readLine(READ_LINE_MAX, line);
        bool end = reader.atEnd();
        if (reader.copyWord(READ_LINE_MAX, word, 1, line) && word[0] == ':' &&
            equalsNoCase(word + 1, label))
            return true;
        if (end)
            return false;
    }
}

}  // namespace

int lookupName(const std::string& keyText, NetAddress& address, std::string* name)
{
    if (keyText.empty())
        return 0;
    std::string key = keyText[0] == '*' ? keyText.substr(1) : keyText;
    address = NetAddress{};
    std::string path = joinPath(config.systemPath(), "NAMES.WG");

    TextReader reader(512);
    reader.setSeparators(",");
    reader.setFileName(path);
    reader.setOptions(TR_DENY_WRITE | TR_COMMENTS | TR_SKIP_EMPTY);
    if (!reader.open()) {
        report('?', 2, "%s: Unable to process file", path.c_str());
        return 0;
    }
    char line[READ_LINE_MAX + 1];
    char field[FIELD_MAX + 1];
    bool found = false;
    for (;;) {
        reader.readLine(READ_LINE_MAX, line);
        bool end = reader.atEnd();
        if (line[0] && reader.copyWord(FIELD_MAX, field, 1, line) && equalsNoCase(field, key)) {
            // The first line with the key decides, even when it has no valid
            // address.
            if (name)
                *name = reader.copyWord(FIELD_MAX, field, 2, line) ? field : "";
            if (reader.copyWord(FIELD_MAX, field, 3, line))
                found = readAddress(field, address) == 1;
            break;
        }
        if (end)
            break;
    }
    reader.close();
    return found ? 1 : 0;
}

int readRecipientList(const std::string& argument)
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
    if (!label.empty() && !findLabel(reader, label)) {
        report('?', 1, "%s: Label '%s' not found", fileName.c_str(), label.c_str());
        return 0;
    }

    char line[READ_LINE_MAX + 1];
    char word[READ_LINE_MAX + 1];
    bool failed = false;
    bool end = false;
    while (!end && !failed) {
        reader.readLine(READ_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(READ_LINE_MAX, word, 1, line))
            continue;
        if (word[0] == ':') {
            if (!label.empty())
                break;
            continue;
        }
        // Every word of the line is handled, also after one has failed.
        uint16_t words = reader.countWords(line);
        for (uint16_t n = 1; n <= words; ++n) {
            reader.copyWord(READ_LINE_MAX, word, n, line);
            if (runOptions.recipientCount >= MAX_RECIPIENTS) {
                report('?', 1, "Maximum number of destination addresses exceeded");
                failed = true;
                continue;
            }
            Recipient& r = runOptions.recipients[runOptions.recipientCount];
            bool ok = word[0] == '*' ? lookupName(word + 1, r.address, &r.name) == 1
                                     : addAddressRecipient(word) == 1;
            if (word[0] == '*' && ok)
                ++runOptions.recipientCount;
            if (!ok) {
                report('?', 1, "%s: Invalid network address", word);
                failed = true;
            }
        }
    }
    reader.close();
    return failed ? 0 : 1;
}

int addRecipients(const std::string& value, const std::string& argument)
{
    if (!value.empty() && value[0] == '@')
        return readRecipientList(value.substr(1));
    if (!value.empty() && value[0] == '*') {
        Recipient& r = runOptions.recipients[runOptions.recipientCount];
        if (!lookupName(value.substr(1), r.address, &r.name)) {
            report('?', 1, "Invalid format for \"%s\"", argument.c_str());
            return 0;
        }
        ++runOptions.recipientCount;
        return 1;
    }
    if (!addAddressRecipient(value)) {
        report('?', 1, "%s: Invalid network address", argument.c_str());
        return 0;
    }
    return 1;
}
