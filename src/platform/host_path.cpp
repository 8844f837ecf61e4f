// Pure rules of Ferrox's paths on a POSIX host; see host_path.h.
#include "platform/host_path.h"

#include <cerrno>
#include <cstdint>

namespace {

// Applies to Ferrox paths only; the code that walks host paths compares with '/' alone.
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Gives 0 for 'a' or 'A' and 25 for 'Z'. The -1 for other characters, a drive of 0 included, must
// be tested before indexing the folders.
int driveIndex(char letter)
{
    if (!isAsciiLetter(letter))
        return -1;
    return foldAscii(letter) - 'A';
}

// Makes `value` absolute against `hostCwd` and drops repeated and trailing '/'.
std::string normalizeFolder(std::string_view value, std::string_view hostCwd)
{
    // `value` must not be empty, since front() is called on it; makeDriveMap filters empty values
    // out. "data//x/" against "/home/u" becomes "/home/u/data/x".
    std::string raw;
    if (value.front() != '/' && !hostCwd.empty()) {
        raw.assign(hostCwd);
        raw += '/';
    }
    raw += value;
    std::string folder;
    folder.reserve(raw.size());
    for (char c : raw) {
        if (c == '/' && !folder.empty() && folder.back() == '/')
            continue;
        folder += c;
    }
    // The size test keeps a lone "/", which is also what "//" collapses to.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// True when `folder` holds `hostCwd`: equal, or a prefix ending at a '/'.
bool folderHolds(const std::string& folder, std::string_view hostCwd)
{
    // "/" needs its own case: the boundary test below would look for a second '/' at index 1 and
    // reject "/home".
    if (folder == "/")
        return !hostCwd.empty() && hostCwd.front() == '/';
    if (!hostCwd.starts_with(folder))
        return false;
    // The boundary keeps "/home" from holding "/homestead", while "/home/u" passes because index 5
    // is a '/'.
    return hostCwd.size() == folder.size() || hostCwd[folder.size()] == '/';
}

// Wildcard matching without the OS/2 extension rules. Backtracks only to the
// last '*', so the cost stays linear in practice even for hostile patterns.
bool plainMatch(std::string_view pattern, std::string_view name)
{
    size_t p = 0;
    size_t n = 0;
    size_t starPattern = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a '*' in the pattern stays a wildcard even
        // when the name has a '*' at the same place.
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
            continue;
        }
        if (p < pattern.size() && (pattern[p] == '?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
            ++p;
            ++n;
            continue;
        }
        if (starPattern == std::string_view::npos)
            return false;
        // Let the last '*' take one more character and try the rest again. "*AB" on "AAB" fails at
        // the second 'A', restarts with n = 1 and then matches.
        p = starPattern + 1;
        n = ++starName;
    }
    // The name is used up, so only '*' can still match, each taking an empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Skips a conversion's flags, width and E/O modifier; returns the index of
// its conversion character.
size_t conversionChar(std::string_view format, size_t afterPercent)
{
    // The result equals format.size() when the format ends inside a conversion, so callers check
    // it before indexing. For "%-I" with `afterPercent` 1 it is 2.
    size_t i = afterPercent;
    while (i < format.size() && (format[i] == '_' || format[i] == '-' || format[i] == '0' ||
                                 format[i] == '^' || format[i] == '#'))
        ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        ++i;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O'))
        ++i;
    return i;
}

// The separator after the first hour conversion of `format`, or 0 when
// `format` has none; `depth` stops a %r that refers to itself.
char separatorAfterHour(std::string_view format, std::string_view ampmFormat, int depth)
{
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        size_t c = conversionChar(format, i + 1);
        if (c >= format.size())
            return 0;
        switch (format[c]) {
        case 'T':
        case 'R':
            return ':';
        case 'r':
            if (depth > 0)
                return 0;
            // The nested call scans `ampmFormat` one level deeper, where another %r ends the
            // search. When it finds no separator, the scan goes on behind this %r.
            if (char sep = separatorAfterHour(ampmFormat, ampmFormat, depth + 1); sep != 0)
                return sep;
            break;
        case 'H':
        case 'I':
        case 'k':
        case 'l': {
            size_t next = c + 1;
            if (next >= format.size())
                return 0;
            unsigned char sep = static_cast<unsigned char>(format[next]);
            // A '%' here begins another conversion, so "%H%M" has no separator; only "%%" stands
            // for a literal '%'.
            if (sep == '%')
                return (next + 1 < format.size() && format[next + 1] == '%') ? '%' : 0;
            // The unsigned byte makes this test work whether or not char is signed; a byte of a
            // multibyte character gives 0.
            return sep < 0x80 ? static_cast<char>(sep) : 0;
        }
        default:
            break;
        }
        // Resume behind the whole conversion. For "%%H" this steps over the second '%', so the 'H'
        // is not taken for an hour.
        i = c;
    }
    return 0;
}

}  // namespace

bool DriveMap::mapped(char letter) const
{
    int index = driveIndex(letter);
    return index >= 0 && !folders[index].empty();
}

std::string_view DriveMap::folder(char letter) const
{
    int index = driveIndex(letter);
    return index >= 0 ? std::string_view(folders[index]) : std::string_view();
}

DriveMap makeDriveMap(const std::array<std::optional<std::string>, HP_DRIVE_COUNT>& values,
                      std::string_view hostCwd)
{
    DriveMap drives;
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        // Only an unset variable gives C its default; C set to an empty value passes this test and
        // stays unmapped.
        if (!values[i]) {
            if (i == 'C' - 'A')
                drives.folders[i] = "/";
            continue;
        }
        if (!values[i]->empty())
            drives.folders[i] = normalizeFolder(*values[i], hostCwd);
    }
    return drives;
}

Result<FerroxPath> parseFerroxPath(std::string_view path)
{
    FerroxPath parsed;
    if (path.empty())
        return Status(ENOENT, std::string(path));
    size_t i = 0;
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') {
        // Folded here because hostBaseFolder compares it with currentDrive, which returns capital
        // letters.
        parsed.drive = foldAscii(path[0]);
        i = 2;
        parsed.rooted = i < path.size() && isSeparator(path[i]);
    } else if (isSeparator(path[0])) {
        // Only a path without a drive is refused for this; in "C:\\X" the doubled separator is
        // skipped like any repeated one.
        if (path.size() >= 2 && isSeparator(path[1]))
            return Status(ENOENT, std::string(path));
        parsed.rooted = true;
    }
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i]))
            ++i;
        size_t start = i;
        while (i < path.size() && !isSeparator(path[i]))
            ++i;
        if (i > start)
            parsed.components.emplace_back(path.substr(start, i - start));
    }
    // A path of separators alone, or "C:\", has no components and counts as the root, not as a
    // trailing separator.
    parsed.trailingSeparator = !parsed.components.empty() && isSeparator(path.back());
    return parsed;
}

bool needsHostCwd(const FerroxPath& parsed)
{
    // "\X" needs the directory to choose a drive, and "C:X" to learn whether C is the current one.
    // "C:\X" needs nothing here.
    if (parsed.drive == 0 ? parsed.rooted : !parsed.rooted)
        return true;
    // Only a relative path climbs from the current directory.
    return !parsed.rooted && hasDotComponents(parsed);
}

bool hasDotComponents(const FerroxPath& parsed)
{
    for (const std::string& component : parsed.components) {
        if (component == "." || component == "..")
            return true;
    }
    return false;
}

void resolveDotComponents(FerroxPath& parsed, size_t climbable)
{
    std::vector<std::string> kept;
    size_t climbed = 0;  // the ".." kept in front of the others
    for (std::string& component : parsed.components) {
        if (component == ".")
            continue;
        if (component != "..") {
            kept.push_back(std::move(component));
            continue;
        }
        // The first `climbed` entries of `kept` are "..", the rest ordinary names, so only a name
        // is ever popped. With `climbable` 1, "A\..\..\..\B" drops A, keeps one "..", ignores the
        // next and ends as "..", "B".
        if (kept.size() > climbed)
            kept.pop_back();
        else if (climbed < climbable) {
            kept.push_back(component);
            ++climbed;
        }
        // Else the root of the drive: ".." stays there.
    }
    parsed.components = std::move(kept);
    // With no component left, toHostPath would otherwise add a second '/' to a base of "/".
    if (parsed.components.empty())
        parsed.trailingSeparator = false;
}

size_t depthBelowDriveRoot(const DriveMap& drives, std::string_view hostCwd)
{
    char drive = currentDrive(drives, hostCwd);
    // The largest limit lets resolveDotComponents keep each ".." that has no name before it.
    if (drive == 0)
        return SIZE_MAX;
    std::string_view folder = drives.folder(drive);
    std::string_view rest = hostCwd.substr(folder == "/" ? 0 : folder.size());
    size_t depth = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Counts the starts of components, so repeated '/' do not matter. With C at "/", "/home/u"
        // gives 2; with the drive at "/home", the rest "/u" gives 1.
        if (rest[i] != '/' && (i == 0 || rest[i - 1] == '/'))
            ++depth;
    }
    return depth;
}

int placeFerroxPath(const DriveMap& drives, std::string_view hostCwd, FerroxPath& parsed,
                    std::string& base)
{
    // The base must be known first: an empty one means the path starts in the current directory
    // and may climb to the drive's root. Any other base is that root already, so the limit is 0.
    if (int rc = hostBaseFolder(drives, hostCwd, parsed, base); rc != 0)
        return rc;
    if (hasDotComponents(parsed))
        resolveDotComponents(parsed, base.empty() ? depthBelowDriveRoot(drives, hostCwd) : 0);
    return 0;
}

int hostBaseFolder(const DriveMap& drives, std::string_view hostCwd, const FerroxPath& parsed,
                   std::string& base)
{
    base.clear();
    if (parsed.drive != 0) {
        if (!drives.mapped(parsed.drive))
            return ENOENT;
        // A drive without a separator continues from that drive's current
        // directory, which only the current drive has apart from its root.
        if (parsed.rooted || currentDrive(drives, hostCwd) != parsed.drive)
            base = drives.folder(parsed.drive);
        return 0;
    }
    if (parsed.rooted) {
        char drive = currentDrive(drives, hostCwd);
        if (drive == 0)
            return ENOENT;
        base = drives.folder(drive);
    }
    return 0;
}

std::string joinHostPath(std::string_view folder, std::string_view component)
{
    std::string path(folder);
    // No '/' after an empty folder, which would turn a relative path into one from the host's
    // root.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += component;
    return path;
}

Result<std::string> toHostPath(const DriveMap& drives, std::string_view hostCwd,
                               std::string_view path)
{
    Result<FerroxPath> split = parseFerroxPath(path);
    if (!split.ok())
        return split.status();
    FerroxPath& parsed = *split;
    std::string hostPath;
    if (int rc = placeFerroxPath(drives, hostCwd, parsed, hostPath); rc != 0)
        return Status(rc, std::string(path));
    for (const std::string& component : parsed.components)
        hostPath = joinHostPath(hostPath, component);
    // Reached for paths such as "." or "C:" on the current drive, where neither base nor
    // components are left.
    if (hostPath.empty())
        hostPath = ".";
    if (parsed.trailingSeparator)
        hostPath += '/';
    return hostPath;
}

char currentDrive(const DriveMap& drives, std::string_view hostCwd)
{
    char best = 0;
    size_t bestLength = 0;
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        const std::string& folder = drives.folders[i];
        // Unmapped drives must be skipped first: an empty folder is a prefix of everything, and
        // folderHolds would accept it for any absolute directory.
        if (folder.empty() || !folderHolds(folder, hostCwd))
            continue;
        // The strict comparison keeps the earlier letter on a tie. With C at "/" and D at
        // "/home/u", "/home/u/x" belongs to D.
        if (best == 0 || folder.size() > bestLength) {
            best = static_cast<char>('A' + i);
            bestLength = folder.size();
        }
    }
    return best;
}

std::string startDirectoryText(const DriveMap& drives, std::string_view hostCwd)
{
    char drive = currentDrive(drives, hostCwd);
    if (drive == 0)
        return {};
    std::string_view folder = drives.folder(drive);
    std::string_view rest = hostCwd.substr(folder == "/" ? 0 : folder.size());
    std::string text{drive, ':', '\\'};
    for (char c : rest) {
        if (c == '/') {
            // The text already ends in a backslash after the drive, so the '/' that begins `rest`
            // adds none, and repeated ones collapse. "/home/sysop" under C at "/" gives
            // "C:\home\sysop\", letter case kept.
            if (text.back() != '\\')
                text += '\\';
        } else {
            text += c;
        }
    }
    if (text.back() != '\\')
        text += '\\';
    return text;
}

std::string ferroxPathOf(const DriveMap& drives, std::string_view hostPath)
{
    if (hostPath.empty() || hostPath[0] != '/' || hostPath.find('\\') != std::string_view::npos)
        return {};
    size_t slash = hostPath.rfind('/');
    // For an entry directly under the root the part before the slash is empty, so "/" is named
    // outright.
    std::string_view folder = slash == 0 ? std::string_view("/") : hostPath.substr(0, slash);
    std::string text = startDirectoryText(drives, folder);
    if (text.empty())
        return {};
    return text + std::string(hostPath.substr(slash + 1));
}

bool asciiEqualFold(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

bool hasWildcards(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    if (plainMatch(pattern, name))
        return true;
    if (name.find('.') != std::string_view::npos)
        return false;
    // A dotless name has an empty extension, which ".*" and "." both accept.
    if (pattern.ends_with(".*"))
        return wildcardMatch(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.ends_with("."))
        return wildcardMatch(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

WildcardPattern::WildcardPattern(std::string_view pattern)
{
    // substr(1) on an empty pattern would throw. An empty pattern then becomes EXACT, so front()
    // below is not called on it.
    std::string_view rest = pattern.substr(pattern.empty() ? 0 : 1);
    if (pattern == "*" || pattern == "*.*") {
        form = Form::ANY;
    } else if (!hasWildcards(pattern) && !pattern.ends_with(".")) {
        // Without wildcards only the name itself matches; a trailing '.'
        // would also take the name without a dot.
        form = Form::EXACT;
        text = pattern;
    } else if (pattern.front() == '*' && !hasWildcards(rest) && !rest.ends_with(".")) {
        form = Form::SUFFIX;
        text = rest;
    } else {
        form = Form::GENERAL;
        text = pattern;
    }
}

bool WildcardPattern::matches(std::string_view name) const
{
    switch (form) {
    case Form::ANY:
        return true;
    case Form::EXACT:
        return asciiEqualFold(text, name);
    case Form::SUFFIX:
        // The length test comes first, since the subtraction would wrap for a name shorter than
        // the suffix and substr would throw.
        return name.size() >= text.size() &&
               asciiEqualFold(text, name.substr(name.size() - text.size()));
    case Form::GENERAL:
        break;
    }
    return wildcardMatch(text, name);
}

uint16_t packDosDate(int year, int month, int day)
{
    if (year < 1980)
        return static_cast<uint16_t>((1 << 5) | 1);
    if (year > 2107)
        return static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    // The limits above keep the year offset within its 7 bits, and the masks keep month and day
    // out of neighbouring fields. 15 March 2024 gives 44 * 512 + 3 * 32 + 15 = 22639.
    return static_cast<uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

char timeSeparatorFromFormat(std::string_view format, std::string_view ampmFormat)
{
    // Starts at depth 0, so one %r in `format` is followed: "%r" with "%I.%M" gives '.'.
    char sep = separatorAfterHour(format, ampmFormat, 0);
    return sep != 0 ? sep : ':';
}
