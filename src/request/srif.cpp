// The SRIF file and the request list.
#include "request/srif.h"

#include "base/text.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Calls `take` with each line of `text`: lines end with CR, LF or CR LF.
// `take` returns false to stop.
template <typename Take>
void forEachLine(std::string_view text, Take&& take)
{
    // A last line without an ending is still handed out, while an ending at the very end of the
    // text adds no empty line after it.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!take(text.substr(start, end - start)))
            return;
        start = end;
        // Taking an optional CR and then an optional LF makes CR LF one ending. "a\r\n\r\nb" gives
        // "a", an empty line and "b". Each pass moves start past at least one character, so the
        // loop ends.
        if (start < text.size() && text[start] == '\r')
            ++start;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
}

// The words are views into line and must not outlive the text behind it.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        // Trailing blanks leave start at the end of the line, and this test keeps them from adding
        // an empty word. Callers rely on that when they read word[0].
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Unix seconds of up to 18 digits, so that no value overflows.
std::optional<int64_t> unixSeconds(std::string_view digits)
{
    // A number of 18 digits stays below 10^18, well within int64_t, so the cast keeps its value.
    if (std::optional<uint64_t> value = decimalNumber(digits, 18))
        return static_cast<int64_t>(*value);
    return std::nullopt;
}

}  // namespace

SrifFile parseSrif(std::string_view text)
{
    SrifFile srif;
    bool haveRequestList = false;
    bool haveResponseList = false;
    bool haveStatus = false;
    bool haveSysop = false;
    // Each line is split at its first run of blanks into key and value. Blanks inside the value
    // stay, so a path or name of several words arrives whole.
    forEachLine(text, [&](std::string_view line) {
        size_t i = 0;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        size_t keyStart = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        std::string_view key = line.substr(keyStart, i - keyStart);
        while (i < line.size() && isBlank(line[i]))
            ++i;
        std::string_view value = line.substr(i);
        while (!value.empty() && isBlank(value.back()))
            value.remove_suffix(1);
        // A key without a value is skipped before its flag is set, so a later line with the same
        // key can still supply it.
        if (key.empty() || value.empty())
            return true;
        // The first line with a value wins for the single keys; repeats match no branch and are
        // ignored. AKA has no flag, and each of its lines adds an address.
        if (equalsNoCase(key, "RequestList") && !haveRequestList) {
            srif.requestList = std::string(value);
            haveRequestList = true;
        } else if (equalsNoCase(key, "ResponseList") && !haveResponseList) {
            srif.responseList = std::string(value);
            haveResponseList = true;
        } else if (equalsNoCase(key, "RemoteStatus") && !haveStatus) {
            // Any value other than PROTECTED, in whatever case, makes the session unprotected.
            srif.protectedSession = equalsNoCase(value, "PROTECTED");
            haveStatus = true;
        } else if (equalsNoCase(key, "Sysop") && !haveSysop) {
            srif.sysop = std::string(value);
            haveSysop = true;
        } else if (equalsNoCase(key, "AKA")) {
            srif.akas.emplace_back(value);
        }
        return true;
    });
    return srif;
}

std::optional<FileRequest> parseRequestLine(std::string_view line)
{
    std::vector<std::string_view> words = wordsOf(line);
    if (words.empty())
        return std::nullopt;
    FileRequest request;
    // The first word is the name whatever it begins with; password and update time are recognised
    // only after it, in either order.
    request.name = std::string(words[0]);
    bool updateSeen = false;
    for (size_t n = 1; n < words.size(); ++n) {
        std::string_view word = words[n];
        // A lone "!" counts as a password given, though an empty one. It therefore gets
        // PasswordWrong or PasswordForNoAlias on a protected session, not PasswordMissing.
        if (word[0] == '!' && !request.hasPassword) {
            request.hasPassword = true;
            request.password = std::string(word.substr(1));
        } else if ((word[0] == '+' || word[0] == '-') && !updateSeen) {
            // Set before the number is read, so an unreadable time is not replaced by a later one.
            // "A.ZIP +x -1000" sets updateUnreadable and ignores the -1000.
            updateSeen = true;
            if (std::optional<int64_t> since = unixSeconds(word.substr(1))) {
                request.update = word[0] == '+' ? UpdateKind::Newer : UpdateKind::Older;
                request.since = *since;
            } else {
                request.updateUnreadable = true;
            }
        }
    }
    return request;
}

RequestList parseRequestList(std::string_view text, size_t limit)
{
    RequestList list;
    forEachLine(text, [&](std::string_view line) {
        // The limit counts requests and not lines, as blank lines yield none. With a limit of 2,
        // the lines "A", "", "B" and "C" give two requests and notRead = 1.
        if (list.requests.size() < limit) {
            if (std::optional<FileRequest> request = parseRequestLine(line))
                list.requests.push_back(std::move(*request));
        } else if (!wordsOf(line).empty()) {
            ++list.notRead;
        }
        // Reading goes on past the limit so that the requests left over are counted.
        return true;
    });
    return list;
}

// Keeps a requested name to a plain file name, wildcards allowed, because the look-up joins it to
// each requestable directory. The first test that applies gives the reason: "\A:B" is an absolute
// path, not a drive. An empty name is not refused.
NameRefusal refusalOf(std::string_view name)
{
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // A space passes here, unlike in sendablePath(), which judges the host path that was
        // found.
        if (byte < 0x20 || byte == 0x7F)
            return NameRefusal::ControlCharacter;
    }
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return NameRefusal::AbsolutePath;
    if (name.find(':') != std::string_view::npos)
        return NameRefusal::Drive;
    // Two dots in a row are refused anywhere, so "A..B" is turned away along with "..\A".
    if (name.find("..") != std::string_view::npos)
        return NameRefusal::ParentFolder;
    // "." is the directory itself.
    if (name.find_first_of("/\\") != std::string_view::npos || name == ".")
        return NameRefusal::FolderPart;
    return NameRefusal::None;
}

const char* refusalText(NameRefusal refusal)
{
    switch (refusal) {
    case NameRefusal::AbsolutePath:
        return "it is an absolute path";
    case NameRefusal::Drive:
        return "it names a drive";
    case NameRefusal::ParentFolder:
        return "it holds '..'";
    case NameRefusal::FolderPart:
        return "it names a folder";
    case NameRefusal::ControlCharacter:
        return "it holds a control character";
    case NameRefusal::None:
        // None needs no words and shares the empty text below, so a caller can append the result
        // without testing it.
        break;
    }
    return "";
}
