// Recipients and the names file.
#include "cmdline/recipients.h"

#include <vector>

#include "address/address.h"
#include "base/path.h"
#include "base/text.h"
#include "cmdline/list_opening.h"
#include "textfile/list_file.h"

namespace {

// Turns one /R value into entries of options.recipients. The first character picks the route: '@'
// reads a list file, '*' looks a key up in NAMES.WG, and anything else is parsed as an address
// with an optional name. Words inside a list make the same choice between key and address, but a
// list cannot name another list. Both lookups give an empty optional on failure and leave the
// final message to their caller. Recipients stored before a list fails stay in options.
constexpr uint16_t FIELD_MAX = 35;

// Reads "address[,name]": the name is cut to 35 characters and its
// underscores become blanks; without one the name is "SysOp". Nothing when
// the address is invalid (the caller reports).
std::optional<Recipient> addressRecipient(const RunContext& run, const std::string& word)
{
    Recipient r;
    std::string addressText = word;
    size_t comma = word.find(',');
    if (comma == std::string::npos) {
        r.name = DEFAULT_NAME;
    } else {
        // Only the first comma splits: "1:2/3,John_Doe" gives the address "1:2/3" and the name
        // "John Doe". A word that ends in its comma gets an empty name, not the default one.
        addressText = word.substr(0, comma);
        r.name = cutText(word.substr(comma + 1), NAME_MAX_LENGTH);
        replaceChar(r.name, '_', ' ');
    }
    Result<NetAddress> address = readAddress(addressText, run.config.address(0));
    if (!address.ok())
        return std::nullopt;
    r.address = *address;
    return r;
}

}  // namespace

std::optional<Recipient> lookupName(RunContext& run, const std::string& keyText)
{
    if (keyText.empty())
        return std::nullopt;
    // The callers here pass the key with its star already removed, so a key is accepted in either
    // form.
    std::string key = keyText[0] == '*' ? keyText.substr(1) : keyText;
    std::string path = joinPath(run.config.systemPath(), "NAMES.WG");

    TextReader reader(run.os, TR_DEFAULT_BUFFER);
    reader.setSeparators(",");
    if (!openListFile(reader, path)) {
        run.out.report('?', 1, "%s: Unable to process file", path.c_str());
        run.out.report('?', 2, "%s", failureDetail(run.os, path, reader.openError()).c_str());
        return std::nullopt;
    }
    char line[LIST_LINE_MAX + 1];
    char field[FIELD_MAX + 1];
    for (;;) {
        reader.readLine(LIST_LINE_MAX, line);
        // Kept until the bottom of the loop, so that text read together with the end of the file
        // is still compared with the key.
        bool end = reader.atEnd();
        // For "boss,John Doe,1:2/3" field 1 is the key, 2 the name and 3 the address. All three
        // pass through the one buffer, so each must be used before the next is copied.
        if (line[0] && reader.copyWord(FIELD_MAX, field, 1, line) && equalsNoCase(field, key)) {
            // The first line with the key decides, even when it has no valid
            // address.
            Recipient r;
            r.name = reader.copyWord(FIELD_MAX, field, 2, line) ? field : "";
            if (reader.copyWord(FIELD_MAX, field, 3, line)) {
                Result<NetAddress> address = readAddress(field, run.config.address(0));
                if (address.ok()) {
                    r.address = *address;
                    return r;
                }
            }
            run.out.report('?', 1, "%s: Key \"%s\" has no valid address", path.c_str(),
                           key.c_str());
            return std::nullopt;
        }
        if (end) {
            // The key is called missing only after the whole file was read; a read that broke off
            // may have hidden it.
            if (readToItsEnd(run, reader))
                run.out.report('?', 1, "%s: Key \"%s\" not found", path.c_str(), key.c_str());
            return std::nullopt;
        }
    }
}

int readRecipientList(RunContext& run, RunOptions& options, const std::string& argument)
{
    if (argument.empty())
        return 0;
    ListSection list(run.os, argument);
    if (!openReportedSection(run, list))
        return 0;

    bool failed = false;
    std::vector<std::string> words;
    while (!failed && list.next()) {
        // A cut address can name another node.
        if (refusedAsCut(run, list)) {
            failed = true;
            break;
        }
        // Every word of the line is handled, also after one has failed.
        words.clear();
        list.reader.splitWords(list.line, LIST_LINE_MAX, UINT16_MAX, words);
        for (const std::string& text : words) {
            const char* word = text.c_str();
            // Recipients held before this list count too. With 58 held, a line of four words adds
            // two, and the other two each report and fail the list.
            if (options.recipientCount() >= MAX_RECIPIENTS) {
                run.out.report('?', 1, "Maximum number of destination addresses exceeded");
                failed = true;
                continue;
            }
            std::optional<Recipient> r =
                word[0] == '*' ? lookupName(run, word + 1) : addressRecipient(run, word);
            if (r) {
                options.recipients.push_back(*r);
            } else {
                run.out.report('?', 1, "%s: Invalid network address", word);
                failed = true;
            }
        }
    }
    // A failed word has stopped the reading early, so only a list without failures is checked for
    // having reached its real end.
    if (!failed && !readToItsEnd(run, list.reader))
        failed = true;
    return failed ? 0 : 1;
}

int addRecipients(RunContext& run, RunOptions& options, const std::string& value,
                  const std::string& argument)
{
    if (!value.empty() && value[0] == '@')
        return readRecipientList(run, options, value.substr(1));
    std::optional<Recipient> r;
    if (!value.empty() && value[0] == '*') {
        // For a bare "*" the key is empty and lookupName returns without a message, so the report
        // below is then the only one.
        r = lookupName(run, value.substr(1));
        if (!r) {
            run.out.report('?', 1, "Invalid format for \"%s\"", argument.c_str());
            return 0;
        }
    } else {
        r = addressRecipient(run, value);
        if (!r) {
            run.out.report('?', 1, "%s: Invalid network address", argument.c_str());
            return 0;
        }
    }
    options.recipients.push_back(*r);
    return 1;
}
