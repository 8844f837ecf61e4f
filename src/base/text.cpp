// Small text helpers.
#include "base/text.h"

#include <cstdlib>
#include <cstring>

// Changes, compares, cuts and reads short texts. upperString and equalsNoCase both rest on
// upperChar, so a change to its a-to-z rule changes comparisons too.
char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string& upperString(std::string& text)
{
    for (char& c : text)
        c = upperChar(c);
    return text;
}

std::string& replaceChar(std::string& text, char find, char put)
{
    for (char& c : text)
        if (c == find)
            c = put;
    return text;
}

std::optional<unsigned> hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

std::optional<uint32_t> hexNumber(std::string_view digits, size_t maxDigits)
{
    if (digits.empty() || digits.size() > maxDigits || digits.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        std::optional<unsigned> digit = hexDigitValue(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

bool allDecimalDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::vector<std::string_view> textLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> blankSeparatedWords(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::optional<uint64_t> decimalNumber(std::string_view digits, size_t maxDigits)
{
    if (digits.size() > maxDigits || digits.size() > 19 || !allDecimalDigits(digits))
        return std::nullopt;
    uint64_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<uint64_t>(c - '0');
    return value;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i]))
            return false;
    return true;
}

long readDecimal(const char* text)
{
    // strtol also stops at the first non-digit and gives 0 without digits;
    // values beyond long are clamped rather than undefined.
    return std::strtol(text, nullptr, 10);
}

std::string cutText(const std::string& text, size_t limit)
{
    return text.size() > limit ? text.substr(0, limit) : text;
}

void copyField(char* field, size_t size, std::string_view text)
{
    std::memset(field, 0, size);
    // `size` must be at least 1, since size - 1 is unsigned and would wrap at 0. With a size of 8,
    // a text of 10 characters gives 7, and the cleared last byte stays as the NUL.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
}
