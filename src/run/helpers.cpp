// Small text, path and date helpers.
#include "run/helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Converts case, replaces characters, joins and splits paths, numbers days and formats text, with
// no state kept between calls. The case helpers and equalsNoCase all go through upperChar, so
// bytes outside a to z stay as they are in every locale. joinPath builds on replaceChar and
// addTrailingSeparator.
char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char* upperString(char* text)
{
    // A null `text` skips the loop and is returned as null.
    for (char* p = text; p && *p; ++p)
        *p = upperChar(*p);
    return text;
}

std::string& upperString(std::string& text)
{
    for (char& c : text)
        c = upperChar(c);
    return text;
}

char* replaceChar(char* text, char find, char put)
{
    for (char* p = text; p && *p; ++p)
        if (*p == find)
            *p = put;
    return text;
}

std::string& replaceChar(std::string& text, char find, char put)
{
    for (char& c : text)
        if (c == find)
            c = put;
    return text;
}

void addTrailingSeparator(std::string& path)
{
    if (path.empty())
        return;
    char last = path.back();
    if (last != '\\' && last != ':' && last != '/')
        path += '\\';
}

std::string joinPath(std::string& dir, const std::string& name)
{
    replaceChar(dir, '/', '\\');
    std::string out = dir;
    addTrailingSeparator(out);
    return out + name;
}

std::string joinPath(const std::string& dir, const std::string& name)
{
    // The copy keeps the caller's slashes, and being non-const it selects the other overload
    // instead of this one again.
    std::string copy = dir;
    return joinPath(copy, name);
}

void splitPath(const std::string& path, std::string* dir, std::string* name)
{
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos)
        cut = path.find_last_of(':');
    // The separator stays with the directory: "C:\A\B" is cut at 4 and gives "C:\A\" and "B".
    // Without a separator the whole path is the name.
    size_t split = (cut == std::string::npos) ? 0 : cut + 1;
    if (dir)
        *dir = path.substr(0, split);
    if (name)
        *name = path.substr(split);
}

int32_t dayNumber(int year, int month, int day)
{
    // March is month 0, so that the leap day falls at the end of the year.
    int32_t m = (month + 9) % 12;
    // January and February count with the year before, adding 399 where later months add 400. For
    // 1 January 1970, m is 10 and y is 2369: 306 + 5 + 592 + 864685 - 23 + 1 - 146037 = 719529.
    int32_t y = year + (month + 9) / 12 + 399;
    return (153 * m + 2) / 5 + y / 400 + y / 4 + 365 * y - y / 100 + day - 146037;
}

bool equalsNoCase(const std::string& a, const std::string& b)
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

std::string formatText(size_t limit, const char* format, ...)
{
    std::vector<char> buffer(limit + 1);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // Only a negative result is a failure; n above `limit` means the text was cut, and the cut
    // text is returned.
    if (n < 0)
        return std::string();
    return std::string(buffer.data());
}

std::string cutText(const std::string& text, size_t limit)
{
    return text.size() > limit ? text.substr(0, limit) : text;
}
