// Recipients and the names file.
#include "cmdline/recipients.h"

#include "address/address.h"
#include "cmdline/run_options.h"
#include "config/config.h"
#include "log/report.h"
#include "run/helpers.h"
#include "textfile/list_file.h"

namespace {

constexpr uint16_t FIELD_MAX = 35;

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
    if (!openListFile(reader, path)) {
        report('?', 2, "%s: Unable to process file", path.c_str());
        return 0;
    }
    char line[LIST_LINE_MAX + 1];
    char field[FIELD_MAX + 1];
    bool found = false;
    for (;;) {
        reader.readLine(LIST_LINE_MAX, line);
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
    ListReference ref = splitListReference(argument);
    TextReader reader(512);
    bool end = false;
    if (!openSection(reader, ref, end))
        return 0;

    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    bool failed = false;
    while (!failed && nextSectionLine(reader, ref, end, line, word)) {
        // Every word of the line is handled, also after one has failed.
        uint16_t words = reader.countWords(line);
        for (uint16_t n = 1; n <= words; ++n) {
            reader.copyWord(LIST_LINE_MAX, word, n, line);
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
