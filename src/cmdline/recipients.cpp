// Recipients and the names file.
#include "cmdline/recipients.h"

#include <optional>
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

// The network of an address written with "@domain" (as 5D addresses are),
// blanks around it taken off; empty when there is none.
std::string domainPart(const std::string& addressText)
{
    size_t at = addressText.find('@');
    if (at == std::string::npos)
        return {};
    std::string domain = addressText.substr(at + 1);
    while (!domain.empty() && (domain.back() == ' ' || domain.back() == '\t'))
        domain.pop_back();
    return domain;
}

// The problem of a recipient's network, given as `given`: one that binkd's
// configuration does not name would take the mail to another network.
// Without a binkd outbound the network plays no part (a stored message has
// no place for it).
std::optional<Status> domainProblem(const RunContext& run, const Recipient& r,
                                    const std::string& given)
{
    if (!run.binkdConfig || r.domain.empty() || run.binkdConfig->findDomain(r.domain))
        return std::nullopt;
    return Status(ST_INVALID_DATA, given, LINE_UNKNOWN_DOMAIN, r.domain);
}

// Reads "address[,name]": the name is cut to 35 characters and its
// underscores become blanks; without one the name is "SysOp". Nothing when
// the address is invalid (the caller names the problem).
std::optional<Recipient> addressRecipient(const RunContext& run, const std::string& word)
{
    Recipient r;
    std::string addressText = word;
    size_t comma = word.find(',');
    if (comma == std::string::npos) {
        r.name = DEFAULT_NAME;
    } else {
        addressText = word.substr(0, comma);
        r.name = cutText(word.substr(comma + 1), NAME_MAX_LENGTH);
        replaceChar(r.name, '_', ' ');
    }
    Result<NetAddress> address = readAddress(addressText, run.config.address(0));
    if (!address.ok())
        return std::nullopt;
    r.address = *address;
    r.domain = domainPart(addressText);
    return r;
}

}  // namespace

Result<Recipient> lookupName(RunContext& run, const std::string& keyText)
{
    if (keyText.empty())
        return lineProblem(LINE_QUIET);
    std::string key = keyText[0] == '*' ? keyText.substr(1) : keyText;
    const std::string path = run.files().namesFile;
    if (path.empty())
        return Status(ST_INVALID_DATA, NODE_NAMES_VARIABLE, LINE_NEEDS_VARIABLE,
                      "No names file (a recipient by key needs one): set FERROX_NAMES to "
                      "its host path");

    TextReader reader(run.os, TR_DEFAULT_BUFFER);
    reader.setSeparators(",");
    if (Status opened = openListFile(reader, path); !opened.ok())
        return Status(opened.code(), path, LINE_NAMES_UNOPENED);
    char line[LIST_LINE_MAX + 1];
    for (;;) {
        reader.readLine(LIST_LINE_MAX, line);
        bool end = reader.atEnd();
        std::optional<std::string> first = line[0] ? reader.word(1, line, FIELD_MAX) : std::nullopt;
        if (first && equalsNoCase(*first, key)) {
            // The first line with the key decides, even when it has no valid
            // address.
            Recipient r;
            r.name = reader.word(2, line, FIELD_MAX).value_or("");
            if (std::optional<std::string> field = reader.word(3, line, FIELD_MAX)) {
                Result<NetAddress> address = readAddress(*field, run.config.address(0));
                if (address.ok()) {
                    r.address = *address;
                    r.domain = domainPart(*field);
                    return r;
                }
            }
            return Status(ST_INVALID_DATA, path, LINE_KEY_NO_ADDRESS, key);
        }
        if (end) {
            if (Status read = readToItsEnd(reader); !read.ok())
                return read;
            return Status(ST_INVALID_DATA, path, LINE_KEY_MISSING, key);
        }
    }
}

namespace {

// The problems of a names-file key that gave no recipient: the names
// file's own, when it has one, then `refusal`.
LineProblems keyRefused(const Status& lookup, Status refusal)
{
    LineProblems problems;
    if (lookup.step() != LINE_QUIET)
        problems.push_back(lookup);
    problems.push_back(std::move(refusal));
    return problems;
}

}  // namespace

LineProblems readRecipientList(RunContext& run, RunOptions& options, const std::string& argument)
{
    if (argument.empty())
        return {lineProblem(LINE_QUIET)};
    ListSection list(run.os, argument);
    if (Status opened = openSection(list); !opened.ok())
        return {std::move(opened)};

    LineProblems problems;
    std::vector<std::string> words;
    while (problems.empty() && list.next()) {
        // A cut address can name another node.
        if (Status cut = cutLine(list); !cut.ok()) {
            problems.push_back(std::move(cut));
            break;
        }
        // Every word of the line is handled, also after one has failed.
        words.clear();
        list.reader.splitWords(list.line(), LIST_LINE_MAX, UINT16_MAX, words);
        for (const std::string& text : words) {
            const char* word = text.c_str();
            if (options.recipientCount() >= MAX_RECIPIENTS) {
                problems.push_back(lineProblem(LINE_TOO_MANY_RECIPIENTS));
                continue;
            }
            if (word[0] == '*') {
                Result<Recipient> r = lookupName(run, word + 1);
                if (r.ok()) {
                    if (std::optional<Status> p = domainProblem(run, *r, text))
                        problems.push_back(std::move(*p));
                    else
                        options.recipients.push_back(*r);
                } else {
                    for (Status& p : keyRefused(r.status(), lineProblem(LINE_INVALID_ADDRESS, text)))
                        problems.push_back(std::move(p));
                }
                continue;
            }
            std::optional<Recipient> r = addressRecipient(run, word);
            if (!r)
                problems.push_back(lineProblem(LINE_INVALID_ADDRESS, text));
            else if (std::optional<Status> p = domainProblem(run, *r, text))
                problems.push_back(std::move(*p));
            else
                options.recipients.push_back(*r);
        }
    }
    if (problems.empty())
        if (Status read = readToItsEnd(list.reader); !read.ok())
            problems.push_back(std::move(read));
    return problems;
}

LineProblems addRecipients(RunContext& run, RunOptions& options, const std::string& value,
                           const std::string& argument)
{
    if (!value.empty() && value[0] == '@')
        return readRecipientList(run, options, value.substr(1));
    if (!value.empty() && value[0] == '*') {
        Result<Recipient> r = lookupName(run, value.substr(1));
        if (!r.ok())
            return keyRefused(r.status(), lineProblem(LINE_INVALID_FORMAT, argument));
        if (std::optional<Status> p = domainProblem(run, *r, argument))
            return {std::move(*p)};
        options.recipients.push_back(*r);
        return {};
    }
    std::optional<Recipient> r = addressRecipient(run, value);
    if (!r)
        return {lineProblem(LINE_INVALID_ADDRESS, argument)};
    if (std::optional<Status> p = domainProblem(run, *r, argument))
        return {std::move(*p)};
    options.recipients.push_back(*r);
    return {};
}
