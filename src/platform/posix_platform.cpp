// The real platform on a POSIX host; see posix_platform.h and the contract
// of each call in platform.h.
#include "platform/posix_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The state of one search: the open folder and what its entries must match.
struct PosixDirSearch : DirSearchState {
    DIR* dir = nullptr;
    std::string pattern;
    unsigned attributes = 0;

    ~PosixDirSearch() override
    {
        if (dir != nullptr)
            closedir(dir);
    }
};

// The host path of the first `count` components of `parsed` below `base`;
// "." for the host's current directory itself.
std::string joinComponents(const std::string& base, const FerroxPath& parsed, size_t count)
{
    std::string path = base;
    for (size_t i = 0; i < count; ++i)
        path = joinHostPath(path, parsed.components[i]);
    return path.empty() ? std::string(".") : path;
}

std::string writtenPath(const std::string& base, const FerroxPath& parsed)
{
    std::string path = joinComponents(base, parsed, parsed.components.size());
    if (parsed.trailingSeparator)
        path += '/';
    return path;
}

bool hostEntryExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool isDotComponent(const std::string& component)
{
    return component == "." || component == "..";
}

// Folding can only find another entry when some component holds a letter.
bool hasAsciiLetter(const FerroxPath& parsed)
{
    for (const std::string& component : parsed.components) {
        for (char c : component) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                return true;
        }
    }
    return false;
}

// Opens a folder for reading its entries; nullptr with errno set on failure.
DIR* openFolder(const std::string& folder)
{
    const char* path = folder.empty() ? "." : folder.c_str();
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return dir;
}

// Searches `folder` for an entry equal to `name` with ASCII letters folded.
// The entry spelled exactly as `name` wins, else the byte-wise smallest.
bool findFolded(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* dir = openFolder(folder);
    if (dir == nullptr)
        return false;
    bool any = false;
    while (dirent* e = readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == ".." || !asciiEqualFold(entry, name))
            continue;
        if (entry == name) {
            found = name;
            any = true;
            break;
        }
        if (!any || entry < std::string_view(found)) {
            found.assign(entry);
            any = true;
        }
    }
    closedir(dir);
    return any;
}

std::string hostCwd()
{
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

int openHost(const std::string& path, int flags, FileHandle& file)
{
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file = fd;
            return 0;
        }
        if (errno != EINTR) {
            file = NO_FILE;
            return errno;
        }
    }
}

unsigned entryAttributes(std::string_view name, const struct stat& st)
{
    unsigned attributes = PF_ATTR_ARCHIVED;
    if (S_ISDIR(st.st_mode))
        attributes |= PF_ATTR_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        attributes |= PF_ATTR_SYSTEM;
    if (!name.empty() && name.front() == '.')
        attributes |= PF_ATTR_HIDDEN;
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= PF_ATTR_READONLY;
    return attributes;
}

uint16_t packedWriteDate(time_t modified)
{
    struct tm local;
    if (localtime_r(&modified, &local) == nullptr)
        return packDosDate(1980, 1, 1);
    return packDosDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Reads entries until one matches the search; ENOENT when the folder ends.
int nextMatch(PosixDirSearch& search, DirEntry& entry)
{
    constexpr unsigned ALWAYS_MATCH = PF_ATTR_READONLY | PF_ATTR_ARCHIVED;
    for (;;) {
        errno = 0;
        dirent* e = readdir(search.dir);
        if (e == nullptr)
            return errno != 0 ? errno : ENOENT;
        std::string_view name(e->d_name);
        if (name == "." || name == ".." || !wildcardMatch(search.pattern, name))
            continue;
        // Following links; an entry that cannot be examined (a dangling
        // link, or one removed since it was read) is not returned.
        struct stat st;
        if (fstatat(dirfd(search.dir), e->d_name, &st, 0) != 0)
            continue;
        unsigned attributes = entryAttributes(name, st);
        if ((attributes & ~ALWAYS_MATCH & ~search.attributes) != 0)
            continue;
        entry.name.assign(name);
        entry.attributes = attributes;
        entry.writeDate = packedWriteDate(st.st_mtime);
        return 0;
    }
}

}  // namespace

const DriveMap& PosixPlatform::driveMap()
{
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> values;
    bool relative = false;
    for (int i = 0; i < HP_DRIVE_COUNT; ++i) {
        std::string name = "FERROX_DRIVE_";
        name += static_cast<char>('A' + i);
        if (const char* value = std::getenv(name.c_str())) {
            values[i] = value;
            relative = relative || (value[0] != '\0' && value[0] != '/');
        }
    }
    // A relative folder depends on the current directory, so only a map of
    // absolute folders is kept between calls.
    if (drivesValid && values == driveValues)
        return drives;
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> folders = values;
    for (std::optional<std::string>& folder : folders) {
        if (!folder || folder->empty())
            continue;
        // The host's current directory is reported without links, so the
        // folders are compared with it in the same form.
        if (char* real = realpath(folder->c_str(), nullptr)) {
            *folder = real;
            std::free(real);
        }
    }
    drives = makeDriveMap(folders, relative ? hostCwd() : std::string());
    driveValues = values;
    drivesValid = !relative;
    return drives;
}

int PosixPlatform::locate(const std::string& path, HostLocation& location)
{
    if (int rc = parseFerroxPath(path, location.parsed); rc != 0)
        return rc;
    const DriveMap& map = driveMap();
    std::string cwd = needsHostCwd(location.parsed) ? hostCwd() : std::string();
    return hostBaseFolder(map, cwd, location.parsed, location.base);
}

PosixPlatform::Resolution PosixPlatform::resolve(const HostLocation& location, bool checkWhole)
{
    const FerroxPath& parsed = location.parsed;
    const size_t count = parsed.components.size();
    Resolution result;
    if (count == 0) {
        result.path = writtenPath(location.base, parsed);
        result.found = true;
        return result;
    }
    // Usually all but the last component exist as written, so the longest
    // such prefix is looked for from the end.
    size_t existing = 0;
    for (size_t k = checkWhole ? count : count - 1; k > 0; --k) {
        if (hostEntryExists(joinComponents(location.base, parsed, k))) {
            existing = k;
            break;
        }
    }
    std::string folder = location.base;
    result.found = true;
    for (size_t i = 0; i < count; ++i) {
        const std::string& component = parsed.components[i];
        if (i + 1 == count)
            result.folder = folder;
        if (i < existing || isDotComponent(component) || !result.found) {
            folder = joinHostPath(folder, component);
            continue;
        }
        // Below a folded folder the component may exist as written again.
        std::string written = joinHostPath(folder, component);
        if (i > existing && hostEntryExists(written)) {
            folder = written;
            continue;
        }
        std::string match;
        if (findFolded(folder, component, match)) {
            folder = joinHostPath(folder, match);
        } else {
            folder = written;
            result.found = false;
        }
    }
    result.path = folder;
    if (parsed.trailingSeparator)
        result.path += '/';
    return result;
}

int PosixPlatform::hostPath(const std::string& path, std::string& host)
{
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    host = resolve(location, true).path;
    return 0;
}

int PosixPlatform::openRead(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openHost(written, O_RDONLY, file);
    if (rc != ENOENT || !hasAsciiLetter(location.parsed))
        return rc;
    std::string folded = resolve(location, false).path;
    return folded == written ? rc : openHost(folded, O_RDONLY, file);
}

int PosixPlatform::createNew(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    if (location.parsed.components.empty())
        return EEXIST;
    // A name taken in another case counts as taken; the file is then made
    // with the case in which its name was written.
    Resolution target = resolve(location, true);
    if (target.found)
        return EEXIST;
    return openHost(target.path, O_RDWR | O_CREAT | O_EXCL, file);
}

int PosixPlatform::openAppend(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    constexpr int FLAGS = O_WRONLY | O_APPEND | O_DSYNC;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openHost(written, FLAGS, file);
    if (rc != ENOENT)
        return rc;
    // Not there as written: an entry in another case is used, else the file
    // is made as written.
    if (hasAsciiLetter(location.parsed))
        written = resolve(location, false).path;
    return openHost(written, FLAGS | O_CREAT, file);
}

int PosixPlatform::openTruncate(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    constexpr int FLAGS = O_RDWR | O_TRUNC;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openHost(written, FLAGS, file);
    if (rc != ENOENT)
        return rc;
    // Not there as written: an entry in another case is used, else the file
    // is made as written.
    if (hasAsciiLetter(location.parsed))
        written = resolve(location, false).path;
    return openHost(written, FLAGS | O_CREAT, file);
}

int PosixPlatform::read(FileHandle file, void* data, size_t size, size_t& got)
{
    got = 0;
    for (;;) {
        ssize_t n = ::read(file, data, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int PosixPlatform::write(FileHandle file, const void* data, size_t size, size_t& written)
{
    written = 0;
    // One write per request, so that a log line lands as one piece; a short
    // write is left to the caller to report.
    for (;;) {
        ssize_t n = ::write(file, data, size);
        if (n >= 0) {
            written = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int PosixPlatform::close(FileHandle file)
{
    // Linux releases the descriptor even when close is interrupted, so a
    // retry could close a descriptor opened meanwhile.
    if (::close(file) != 0 && errno != EINTR)
        return errno;
    return 0;
}

int PosixPlatform::forceDelete(const std::string& path)
{
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    std::string written = writtenPath(location.base, location.parsed);
    if (::unlink(written.c_str()) == 0)
        return 0;
    int rc = errno;
    if (rc != ENOENT || !hasAsciiLetter(location.parsed))
        return rc;
    std::string folded = resolve(location, false).path;
    if (folded == written)
        return rc;
    return ::unlink(folded.c_str()) == 0 ? 0 : errno;
}

int PosixPlatform::rename(const std::string& from, const std::string& to)
{
    HostLocation source;
    HostLocation target;
    if (int rc = locate(from, source); rc != 0)
        return rc;
    if (int rc = locate(to, target); rc != 0)
        return rc;
    std::string sourcePath = resolve(source, true).path;
    Resolution targetPlace = resolve(target, true);
    std::string targetPath = targetPlace.path;
    // A new name that differs from the old one only in case names the same
    // file; the rename then changes the case as written.
    if (targetPath == sourcePath && !target.parsed.components.empty())
        targetPath = joinHostPath(targetPlace.folder, target.parsed.components.back());
    return ::rename(sourcePath.c_str(), targetPath.c_str()) == 0 ? 0 : errno;
}

int PosixPlatform::findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                             DirEntry& entry)
{
    findClose(search);
    HostLocation location;
    if (int rc = locate(pattern, location); rc != 0)
        return rc;
    FerroxPath& parsed = location.parsed;
    if (parsed.components.empty() || parsed.trailingSeparator)
        return ENOENT;
    auto state = std::make_unique<PosixDirSearch>();
    state->pattern = parsed.components.back();
    state->attributes = attributes;
    parsed.components.pop_back();
    std::string folder = joinComponents(location.base, parsed, parsed.components.size());
    state->dir = openFolder(folder);
    int rc = state->dir == nullptr ? errno : 0;
    if (rc == ENOENT && hasAsciiLetter(parsed)) {
        std::string folded = resolve(location, false).path;
        if (folded != folder) {
            state->dir = openFolder(folded);
            rc = state->dir == nullptr ? errno : 0;
        }
    }
    // A folder that is missing, or is a file, holds nothing to find.
    if (rc != 0)
        return rc == ENOTDIR ? ENOENT : rc;
    rc = nextMatch(*state, entry);
    if (rc == 0)
        search.state = std::move(state);
    return rc;
}

int PosixPlatform::findNext(DirSearch& search, DirEntry& entry)
{
    auto* state = dynamic_cast<PosixDirSearch*>(search.state.get());
    if (state == nullptr)
        return ENOENT;
    return nextMatch(*state, entry);
}

void PosixPlatform::findClose(DirSearch& search)
{
    search.state.reset();
}

bool PosixPlatform::getEnv(const std::string& name, std::string& value)
{
    const char* text = std::getenv(name.c_str());
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

std::string PosixPlatform::startDirectory()
{
    std::string cwd = hostCwd();
    if (cwd.empty())
        return {};
    return startDirectoryText(driveMap(), cwd);
}

LocalDateTime PosixPlatform::localDateTime()
{
    time_t now = std::time(nullptr);
    struct tm local;
    LocalDateTime result;
    if (localtime_r(&now, &local) == nullptr)
        return result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    return result;
}

char PosixPlatform::timeSeparator()
{
    // Only LC_TIME comes from the environment; the process locale stays C.
    locale_t timeLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (timeLocale == static_cast<locale_t>(0))
        return ':';
    char separator = timeSeparatorFromFormat(nl_langinfo_l(T_FMT, timeLocale),
                                             nl_langinfo_l(T_FMT_AMPM, timeLocale));
    freelocale(timeLocale);
    return separator;
}

std::string PosixPlatform::errorText(int code)
{
    return std::strerror(code);
}

void PosixPlatform::console(const char* text, size_t size)
{
    std::fwrite(text, 1, size, stdout);
}

void PosixPlatform::flushConsole()
{
    std::fflush(stdout);
}

void PosixPlatform::exitProcess(int code)
{
    std::fflush(stdout);
    std::exit(code);
}
