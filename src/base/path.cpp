// Paths in the mailer's own form.
#include "base/path.h"

#include "base/text.h"

// Tests for, adds and cuts at path separators. joinPath goes through addTrailingSeparator, which
// asks endsWithSeparator, so C: and A.TXT join as C:A.TXT.
bool endsWithSeparator(std::string_view path)
{
    if (path.empty())
        return false;
    char last = path.back();
    return last == '\\' || last == ':' || last == '/';
}

void addTrailingSeparator(std::string& path)
{
    if (!path.empty() && !endsWithSeparator(path))
        path += '\\';
}

std::string joinPath(const std::string& dir, const std::string& name)
{
    std::string out = dir;
    replaceChar(out, '/', '\\');
    addTrailingSeparator(out);
    return out + name;
}

void splitPath(const std::string& path, std::string* dir, std::string* name)
{
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos)
        cut = path.find_last_of(':');
    size_t split = (cut == std::string::npos) ? 0 : cut + 1;
    // `dir` is written before the name is cut, so it must not point at `path` itself. Without a
    // separator the split is 0 and the name gets the whole text.
    if (dir)
        *dir = path.substr(0, split);
    if (name)
        *name = path.substr(split);
}
