// The real platform on a POSIX host; see posix_platform.h and the contract
// of each call in platform.h.
#include "platform/posix_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/msg_names.h"
#include "base/path.h"
#include "base/status.h"
#include "platform/interrupts.h"

using namespace posix;

// The state of one search: the open folder and what its entries must match.
// A search that reads a watched folder whose names are not yet kept takes
// every name it reads into `capture` (see NameCapture).
struct PosixDirSearch : DirSearchState {
    DIR* dir = nullptr;
    WildcardPattern pattern;
    unsigned attributes = 0;
    NameCapture capture;
    // An entry that cannot be examined (a link that cannot be followed) is
    // returned by its name as a file instead of failing the search: the
    // numbering must see every name.
    bool unexaminedByName = false;
    bool ended = false;  // every entry was read

    ~PosixDirSearch() override
    {
        if (dir != nullptr)
            closedir(dir);
    }
};

namespace {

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
        if (e == nullptr) {
            if (errno != 0)
                return errno;
            search.ended = true;
            return ENOENT;
        }
        std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (search.capture.names)
            search.capture.names->insert(name);
        if (!search.pattern.matches(name))
            continue;
        if ((search.attributes & PF_SEARCH_NAMES_ONLY) &&
            (e->d_type == DT_REG || e->d_type == DT_DIR)) {
            unsigned attributes = PF_ATTR_ARCHIVED;
            if (e->d_type == DT_DIR)
                attributes |= PF_ATTR_DIRECTORY;
            if (name.front() == '.')
                attributes |= PF_ATTR_HIDDEN;
            if ((attributes & ~ALWAYS_MATCH & ~search.attributes) != 0)
                continue;
            entry.name.assign(name);
            entry.attributes = attributes;
            entry.writeDate = 0;
            return 0;
        }
        // Following links; an entry that is gone (a dangling link, a link
        // that loops, or one removed since it was read) is not returned. A
        // folder whose entries cannot be examined at all (no search right)
        // fails the search.
        struct stat st;
        if (fstatat(dirfd(search.dir), e->d_name, &st, 0) != 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
                continue;
            if (!search.unexaminedByName)
                return errno;
            entry.name.assign(name);
            entry.attributes = PF_ATTR_ARCHIVED;
            entry.writeDate = 0;
            return 0;
        }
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

PosixPlatform::~PosixPlatform()
{
    consoleOut.flush();
    recordsOut.flush();
}

int PosixPlatform::hostPath(const std::string& path, std::string& host)
{
    return paths.hostPath(path, host);
}

int PosixPlatform::openRead(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = paths.locate(path, location); rc != 0)
        return rc;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openRegular(written, O_RDONLY, file);
    if (rc != ENOENT || !hasAsciiLetter(location.parsed))
        return rc;
    std::string folded = paths.resolve(location).path;
    return folded == written ? rc : openRegular(folded, O_RDONLY, file);
}

int PosixPlatform::createNew(const std::string& path, FileHandle& file)
{
    return newFiles.createNew(path, file);
}

int PosixPlatform::publishNew(FileHandle file, const std::string& path)
{
    return newFiles.publishNew(file, path);
}

int PosixPlatform::discardNew(FileHandle file)
{
    return newFiles.discardNew(file);
}

void PosixPlatform::limitNewFileMethod(NewFileMethod best)
{
    newFiles.limitNewFileMethod(best);
}

bool PosixPlatform::newFileMethod(FileHandle file, NewFileMethod& method) const
{
    return newFiles.newFileMethod(file, method);
}

void PosixPlatform::withoutChangeReports()
{
    watches.withoutChangeReports();
}

int PosixPlatform::openAppend(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = paths.locate(path, location); rc != 0)
        return rc;
    // A FIFO with no reader gives ENXIO instead of waiting for one. The
    // writes are not made through to the disk one by one: the owner syncs
    // the file once, when it is done with it.
    constexpr int FLAGS = O_WRONLY | O_APPEND;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openRegular(written, FLAGS, file);
    if (rc != ENOENT)
        return rc;
    // Not there as written: an entry in another case is used, else the file
    // is made as written.
    if (hasAsciiLetter(location.parsed))
        written = paths.resolve(location).path;
    return openRegular(written, FLAGS | O_CREAT, file);
}

int PosixPlatform::openTruncate(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = paths.locate(path, location); rc != 0)
        return rc;
    // A symbolic link in the file's place is refused (ELOOP), so that no
    // other file is ever truncated or made through it.
    constexpr int FLAGS = O_RDWR | O_TRUNC | O_NOFOLLOW;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openRegular(written, FLAGS, file);
    if (rc == ENOENT) {
        // Not there as written: an entry in another case is used, else the
        // file is made as written.
        if (hasAsciiLetter(location.parsed))
            written = paths.resolve(location).path;
        rc = openRegular(written, FLAGS | O_CREAT, file);
    }
    if (rc != 0)
        return rc;
    // The time is set as well: the mailer watches it, and a truncation that
    // changes no size need not change it on every file system.
    if (futimens(file, nullptr) != 0) {
        rc = errno;
        ::close(file);
        file = NO_FILE;
    }
    return rc;
}

namespace {

// Takes the exclusive lock of the open `file`, waiting for other runs' until
// an interrupt is noted; on failure the file is closed. 0 or the code.
int lockOrClose(FileHandle& file)
{
    int rc = 0;
    for (;;) {
        if (::flock(file, LOCK_EX) == 0)
            return 0;
        rc = errno;
        if (rc != EINTR || pendingInterrupt() != 0)
            break;
    }
    ::close(file);
    file = NO_FILE;
    return rc;
}

// Makes the state file `hostPath` already locked: it is made and locked
// under a name of its own and only then linked to its name, so that no
// other run ever finds it there empty and unlocked, which would read as a
// damaged file. EEXIST from the link means that another run made it first:
// that one is opened and locked instead.
int createLocked(const std::string& hostPath, FileHandle& file)
{
    const std::string pending = hostPath + ".new" + std::to_string(::getpid());
    int rc = openRegular(pending, O_RDWR | O_NOFOLLOW | O_CREAT | O_EXCL, file);
    if (rc != 0)
        return rc;
    if (::flock(file, LOCK_EX) != 0 || ::link(pending.c_str(), hostPath.c_str()) != 0)
        rc = errno;
    ::unlink(pending.c_str());
    if (rc == 0)
        return 0;
    ::close(file);
    file = NO_FILE;
    // A file system without links (vfat) makes the file under its name, as
    // it makes new messages.
    const bool noLinks = rc == EPERM || rc == EOPNOTSUPP;
    if (rc != EEXIST && !noLinks)
        return rc;
    rc = openRegular(hostPath, O_RDWR | O_NOFOLLOW | (noLinks ? O_CREAT : 0), file);
    if (rc != 0)
        return rc;
    return lockOrClose(file);
}

}  // namespace

int PosixPlatform::openLocked(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = paths.locate(path, location); rc != 0)
        return rc;
    constexpr int FLAGS = O_RDWR | O_NOFOLLOW;
    std::string written = writtenPath(location.base, location.parsed);
    // A FIFO or a device in its place would be waited on, or written to.
    int rc = openRegular(written, FLAGS, file);
    if (rc == ENOENT) {
        // Not there as written: an entry in another case is used, else the
        // file is made as written.
        if (hasAsciiLetter(location.parsed))
            written = paths.resolve(location).path;
        rc = openRegular(written, FLAGS, file);
        if (rc == ENOENT)
            return createLocked(written, file);
    }
    if (rc != 0)
        return rc;
    return lockOrClose(file);
}

int PosixPlatform::seekTo(FileHandle file, uint64_t offset)
{
    return ::lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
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
        if (!retryAfterInterrupt())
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
        if (!retryAfterInterrupt())
            return errno;
    }
}

bool PosixPlatform::sameFile(FileHandle a, FileHandle b)
{
    struct stat first;
    struct stat second;
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int PosixPlatform::sync(FileHandle file)
{
    for (;;) {
        if (::fdatasync(file) == 0)
            return 0;
        if (!retryAfterInterrupt())
            return errno;
    }
}

int PosixPlatform::close(FileHandle file)
{
    // A pending new file that is closed instead of published is dropped.
    if (newFiles.isOpenPending(file))
        return newFiles.discardNew(file);
    return closeHost(file);
}

int PosixPlatform::openSearch(const std::string& pattern, unsigned attributes,
                              PosixDirSearch& state)
{
    HostLocation location;
    if (int rc = paths.locate(pattern, location); rc != 0)
        return rc;
    FerroxPath& parsed = location.parsed;
    if (parsed.components.empty() || parsed.trailingSeparator)
        return ENOENT;
    state.owner = this;
    state.pattern = WildcardPattern(parsed.components.back());
    state.attributes = attributes;
    parsed.components.pop_back();
    std::string folder = joinComponents(location.base, parsed, parsed.components.size());
    state.dir = openFolder(folder);
    int rc = state.dir == nullptr ? errno : 0;
    if (rc == ENOENT && hasAsciiLetter(parsed)) {
        std::string folded = paths.resolve(location).path;
        if (folded != folder) {
            state.dir = openFolder(folded);
            rc = state.dir == nullptr ? errno : 0;
            folder = folded;
        }
    } else {
        watches.syncWatches();
    }
    // A folder that is missing holds nothing to find (ENOENT); any other
    // failure, a path through a file (ENOTDIR) included, is the caller's to
    // report.
    if (rc != 0)
        return rc;
    watches.countFolderRead();
    watches.beginCapture(dirfd(state.dir), folder, state.capture);
    return 0;
}

int PosixPlatform::findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                             DirEntry& entry)
{
    findClose(search);
    auto state = std::make_unique<PosixDirSearch>();
    if (int rc = openSearch(pattern, attributes, *state); rc != 0)
        return rc;
    int rc = nextMatch(*state, entry);
    watches.endCapture(state->capture, state->ended);
    if (rc == 0)
        search.state = std::move(state);
    return rc;
}

int PosixPlatform::findNext(DirSearch& search, DirEntry& entry)
{
    // Only a search this platform began holds its state.
    if (search.state == nullptr || search.state->owner != this)
        return ENOENT;
    auto* state = static_cast<PosixDirSearch*>(search.state.get());
    int rc = nextMatch(*state, entry);
    watches.endCapture(state->capture, state->ended);
    return rc;
}

void PosixPlatform::findClose(DirSearch& search)
{
    search.state.reset();
}

namespace {

// The attributes of the numbering's search: everything but folders.
constexpr unsigned NUMBERING_ATTRIBUTES = PF_ATTR_READONLY | PF_ATTR_HIDDEN | PF_ATTR_SYSTEM |
                                          PF_ATTR_ARCHIVED | PF_SEARCH_NAMES_ONLY;

// What the entry `name` of the folder `folderFd` is to the numbering: what a
// search would make of it.
NumberedEntry examineNumbered(int folderFd, const std::string& name)
{
    struct stat st;
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NumberedEntry::ELSEWHERE : NumberedEntry::UNKNOWN;
    if (S_ISDIR(st.st_mode))
        return NumberedEntry::FOLDER;
    if (!S_ISLNK(st.st_mode))
        return NumberedEntry::COUNTS;
    // A link counts as what it leads to; one that leads nowhere, or loops,
    // does not, and one that cannot be followed counts by its name, as in
    // the search.
    if (fstatat(folderFd, name.c_str(), &st, 0) != 0)
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? NumberedEntry::ELSEWHERE
                                                                      : NumberedEntry::COUNTS;
    return S_ISDIR(st.st_mode) ? NumberedEntry::ELSEWHERE : NumberedEntry::COUNTS;
}

}  // namespace

int PosixPlatform::searchHighest(const std::string& pattern, uint32_t& highest)
{
    highest = 0;
    PosixDirSearch state;
    if (int rc = openSearch(pattern, NUMBERING_ATTRIBUTES, state); rc != 0)
        return rc;
    state.unexaminedByName = true;
    DirEntry entry;
    int rc;
    while ((rc = nextMatch(state, entry)) == 0)
        highest = std::max(highest, msgNameNumber(entry.name));
    watches.endCapture(state.capture, state.ended);
    return rc == ENOENT ? 0 : rc;
}

int PosixPlatform::highestMsgNumber(const std::string& folder, uint32_t& highest)
{
    highest = 0;
    std::string pattern = folder;
    if (!pattern.empty() && !endsWithSeparator(pattern))
        pattern += '\\';
    pattern += "*.MSG";
    HostLocation location;
    if (paths.locate(pattern, location) != 0 || location.parsed.components.empty())
        return searchHighest(pattern, highest);
    // The kept names answer for the folder that the path leads to now, once
    // every reported change is applied, and only while they are complete.
    watches.syncWatches();
    FolderPlace place = paths.placeFolder(location, location.parsed.components.size() - 1);
    WatchedFolder* kept = place.identified ? watches.keptNames(place.id) : nullptr;
    if (kept == nullptr) {
        int rc = searchHighest(pattern, highest);
        // The messages numbered from here are made through the folder's
        // descriptor.
        if (place.identified)
            newFiles.newFileFolderFd(place.path, place.id);
        return rc;
    }
    // The names it rests on are examined in that very folder, through the
    // descriptor that its new messages will be made through too.
    int fd = newFiles.newFileFolderFd(place.path, kept->id);
    bool answered = fd >= 0 && kept->numbering.highest(kept->names,
                                                       [fd](const std::string& name) {
                                                           return examineNumbered(fd, name);
                                                       },
                                                       highest);
    return answered ? 0 : searchHighest(pattern, highest);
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
    return paths.startDirectory();
}

LocalDateTime PosixPlatform::localDateTime()
{
    return clock.localDateTime();
}

char PosixPlatform::timeSeparator()
{
    return clock.timeSeparator();
}

std::string PosixPlatform::missingDriveVariable(char letter)
{
    char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper < 'A' || upper > 'Z' || paths.driveMap().mapped(upper))
        return "";
    return std::string("FERROX_DRIVE_") + upper;
}

std::optional<std::string> PosixPlatform::driveSettingForCurrentFolder()
{
    const std::string cwd = hostCwd();
    const DriveMap& drives = paths.driveMap();
    if (cwd.empty() || currentDrive(drives, cwd) != 0)
        return std::nullopt;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (drives.mapped(letter))
            continue;
        std::string value = cwd;
        if (cwd.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789/._-+,:@%") != std::string::npos) {
            value = "'";
            for (char c : cwd)
                value += c == '\'' ? std::string("'\\''") : std::string(1, c);
            value += "'";
        }
        return std::string("FERROX_DRIVE_") + letter + "=" + value;
    }
    return std::nullopt;
}

std::optional<std::string> PosixPlatform::ferroxPathOfHost(const std::string& hostPath)
{
    std::string absolute = hostPath;
    if (!absolute.empty() && absolute[0] != '/') {
        const std::string cwd = hostCwd();
        if (cwd.empty())
            return std::nullopt;
        absolute = cwd + "/" + absolute;
    }
    std::string path = ferroxPathOf(paths.driveMap(), absolute);
    if (path.empty())
        return std::nullopt;
    return path;
}

std::string PosixPlatform::errorText(int code)
{
    if (const char* own = ownCodeText(code))
        return own;
    return std::strerror(code);
}

int PosixPlatform::interruptSignal()
{
    return pendingInterrupt();
}

void PosixPlatform::console(const char* text, size_t size)
{
    consoleOut.write(text, size);
}

void PosixPlatform::flushConsole()
{
    consoleOut.flush();
    recordsOut.flush();
}

int PosixPlatform::consoleError()
{
    return consoleOut.error() != 0 ? consoleOut.error() : recordsOut.error();
}

void PosixPlatform::recordsApart()
{
    consoleOut.moveTo(STDERR_FILENO);
}

void PosixPlatform::record(const char* text, size_t size)
{
    recordsOut.write(text, size);
}

void PosixPlatform::exitProcess(int code)
{
    // The process ends without running destructors: a new file that never
    // got its name goes now (one the run gave up on when memory ran out).
    newFiles.discardAll();
    consoleOut.flush();
    recordsOut.flush();
    // Without its watches first, the process's end does not wait for the
    // kernel to tear them down.
    watches.withoutChangeReports();
    std::exit(code);
}
