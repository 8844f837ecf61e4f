// The real platform on a POSIX host; see posix_platform.h and the contract
// of each call in platform.h.
#include "platform/posix_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <climits>
#include <locale.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "base/msg_names.h"
#include "base/path.h"
#include "base/status.h"
#include "platform/interrupts.h"

// The state of one search: the open folder and what its entries must match.
// A search that reads a watched folder whose names are not yet kept takes
// every name it reads into `capture`; read to the end, they become the kept
// names, which saves reading the folder again for the first look-up.
struct PosixDirSearch : DirSearchState {
    DIR* dir = nullptr;
    WildcardPattern pattern;
    unsigned attributes = 0;
    std::unique_ptr<FoldedNameSet> capture;
    int captureWatch = -1;
    uint64_t captureChanges = 0;  // the watch's change count when reading began
    bool ended = false;           // every entry was read

    ~PosixDirSearch() override
    {
        if (dir != nullptr)
            closedir(dir);
    }
};

extern char** environ;

namespace {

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

// A call that returned EINTR is made again only while no interrupt is noted:
// once one is, the wait it was in ends the call.
bool retryAfterInterrupt()
{
    return errno == EINTR && pendingInterrupt() == 0;
}

// Opens a folder; -1 with errno set on failure.
int openDirectory(const char* path)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && retryAfterInterrupt());
    return fd;
}

// Opens a folder for reading its entries; nullptr with errno set on failure.
DIR* openFolder(const std::string& folder)
{
    int fd = openDirectory(folder.empty() ? "." : folder.c_str());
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

// The changes of a watched folder that can change what its names resolve to.
constexpr uint32_t WATCH_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Watched folders each hold a descriptor; past this many, further folders are
// read on each look-up as if the host could not watch them.
constexpr size_t WATCHED_FOLDERS_MAX = 128;

// File systems whose every change passes through this host's kernel, so that
// a watch reports them all. On a network share, files that another machine
// makes are never reported; its folders are read on each look-up instead.
bool reportsEveryChange(int folderFd)
{
    constexpr unsigned long LOCAL_FILE_SYSTEMS[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0x858458F6,  // ramfs
        0xF2F52010,  // f2fs
        0x3153464A,  // jfs
        0x52654973,  // reiserfs
        0xCA451A4E,  // bcachefs
        0x2FC12FC1,  // zfs
        0x4D44,      // vfat
        0x2011BAB0,  // exfat
        0x7366746E,  // ntfs3
        0x5346544E,  // ntfs
        0x482B,      // hfsplus
        0x794C7630,  // overlay
    };
    struct statfs fs;
    if (fstatfs(folderFd, &fs) != 0)
        return false;
    for (unsigned long type : LOCAL_FILE_SYSTEMS) {
        if (static_cast<unsigned long>(fs.f_type) == type)
            return true;
    }
    return false;
}

enum class EntryState { Absent, Present, Unknown };

// Whether `folder`, which must still be the folder `device`/`inode`, holds an
// entry `name`; Unknown when the path no longer leads to that folder.
EntryState entryInFolder(const std::string& folder, uint64_t device, uint64_t inode,
                         const char* name)
{
    int fd = openDirectory(folder.empty() ? "." : folder.c_str());
    if (fd < 0)
        return EntryState::Unknown;
    struct stat st;
    EntryState state = EntryState::Unknown;
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == device &&
        static_cast<uint64_t>(st.st_ino) == inode)
        state = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? EntryState::Present
                                                                 : EntryState::Absent;
    ::close(fd);
    return state;
}

std::string foldedKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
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

int openHost(const std::string& path, int flags, FileHandle& file, int dirFd = AT_FDCWD)
{
    for (;;) {
        int fd = ::openat(dirFd, path.c_str(), flags | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file = fd;
            return 0;
        }
        if (!retryAfterInterrupt()) {
            file = NO_FILE;
            return errno;
        }
    }
}

// Files that fx reads, its log and its semaphores are opened without waiting
// (O_NONBLOCK: a FIFO without a writer, a terminal line) and must then be
// regular files: anything else could make a read or write wait for ever.
// The flag is cleared again for a regular file, where it has no use and some
// file systems in user space would answer EAGAIN.
int openRegular(const std::string& path, int flags, FileHandle& file)
{
    if (int rc = openHost(path, flags | O_NONBLOCK, file); rc != 0)
        return rc;
    struct stat st;
    int rc = 0;
    if (fstat(file, &st) != 0)
        rc = errno;
    else if (S_ISDIR(st.st_mode))
        rc = EISDIR;
    else if (!S_ISREG(st.st_mode))
        rc = PF_NOT_REGULAR_FILE;
    else if (fcntl(file, F_SETFL, flags & O_APPEND) != 0)  // O_NONBLOCK off, O_APPEND kept
        rc = errno;
    if (rc != 0) {
        ::close(file);
        file = NO_FILE;
    }
    return rc;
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
        if (e == nullptr) {
            if (errno != 0)
                return errno;
            search.ended = true;
            return ENOENT;
        }
        std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (search.capture)
            search.capture->insert(name);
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
            return errno;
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

const DriveMap& PosixPlatform::driveMap()
{
    // Every path goes through here, so the environment is read in one pass
    // rather than with a look-up per letter; as with getenv, the first
    // definition of a name counts.
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> values;
    constexpr char PREFIX[] = "FERROX_DRIVE_";
    constexpr size_t PREFIX_LENGTH = sizeof PREFIX - 1;
    bool relative = false;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* text = *entry;
        if (std::strncmp(text, PREFIX, PREFIX_LENGTH) != 0)
            continue;
        char letter = text[PREFIX_LENGTH];
        if (letter < 'A' || letter > 'Z' || text[PREFIX_LENGTH + 1] != '=')
            continue;
        std::optional<std::string>& value = values[letter - 'A'];
        if (value)
            continue;
        value = text + PREFIX_LENGTH + 2;
        relative = relative || (!value->empty() && value->front() != '/');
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
    // ".." stops at the drive's root, for every path resolved.
    return placeFerroxPath(map, cwd, location.parsed, location.base);
}

PosixPlatform::~PosixPlatform()
{
    writeConsole();
    for (PendingFile& made : pending) {
        if (!made.closed)
            ::close(made.file);
        if (made.method != NewFileMethod::Unnamed)
            removeIfSame(made.hostName, made.identity);
    }
    if (notifyFd >= 0)
        ::close(notifyFd);
    if (newFolderFd >= 0)
        ::close(newFolderFd);
}

bool PosixPlatform::notifyReady()
{
    if (notifyFd >= 0)
        return true;
    if (notifyUnavailable)
        return false;
    notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    notifyUnavailable = notifyFd < 0;
    return !notifyUnavailable;
}

void PosixPlatform::forgetNames(WatchedFolder& folder)
{
    folder.names.clear();
    folder.namesValid = false;
    folder.numbering.reset();
}

void PosixPlatform::withoutChangeReports()
{
    forgetPlacedFolders();
    for (auto& [watch, folder] : watched)
        inotify_rm_watch(notifyFd, watch);
    watched.clear();
    watchOf.clear();
    if (notifyFd >= 0)
        ::close(notifyFd);
    notifyFd = -1;
    notifyUnavailable = true;
}

void PosixPlatform::forgetPlacedFolders()
{
    placed.clear();
    for (auto& [watch, folder] : watched)
        folder.keys.clear();
}

void PosixPlatform::dropWatch(std::unordered_map<int, WatchedFolder>::iterator it)
{
    // Resolutions may lead through the folder: none of them is kept.
    forgetPlacedFolders();
    watchOf.erase(it->second.id);
    watched.erase(it);
}

void PosixPlatform::applyEvent(int watch, uint32_t mask, const char* name)
{
    if (mask & IN_Q_OVERFLOW) {
        // Reports were lost: nothing kept can be trusted; names are read again.
        forgetPlacedFolders();
        for (auto& [w, folder] : watched) {
            forgetNames(folder);
            ++folder.changes;
        }
        return;
    }
    auto it = watched.find(watch);
    if (it == watched.end())
        return;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        // The folder was removed or moved elsewhere: its path may now lead to
        // another folder or to none.
        if ((mask & IN_IGNORED) == 0)
            inotify_rm_watch(notifyFd, watch);
        dropWatch(it);
        return;
    }
    if (name == nullptr || *name == '\0')
        return;
    WatchedFolder& folder = it->second;
    ++folder.changes;
    if (folder.namesValid) {
        if (mask & (IN_CREATE | IN_MOVED_TO)) {
            folder.names.insert(name);
            folder.numbering.nameAdded(name);
        } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            // The name may be there again already (a rename that exchanged
            // two names reports both as gone): the folder itself decides,
            // as long as its path still leads to it.
            switch (entryInFolder(folder.path, folder.id.device, folder.id.inode, name)) {
            case EntryState::Absent:
                folder.names.erase(name);
                folder.numbering.nameRemoved(name, true);
                break;
            case EntryState::Present:
                folder.numbering.nameRemoved(name, false);
                break;
            case EntryState::Unknown:
                forgetNames(folder);
                break;
            }
        }
        if (folder.names.overflowed())
            forgetNames(folder);
    }
    if (!folder.keys.empty() && folder.keys.count(foldedKey(name)) != 0)
        forgetPlacedFolders();
}

void PosixPlatform::syncWatches()
{
    if (notifyFd < 0)
        return;
    alignas(struct inotify_event) char buffer[16384];
    constexpr size_t LARGEST_EVENT = sizeof(struct inotify_event) + NAME_MAX + 1;
    for (;;) {
        ssize_t n = ::read(notifyFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            applyEvent(-1, IN_Q_OVERFLOW, nullptr);
        if (n <= 0)
            return;
        for (size_t at = 0; at + sizeof(struct inotify_event) <= static_cast<size_t>(n);) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            applyEvent(event->wd, event->mask, event->len > 0 ? event->name : nullptr);
            at += sizeof(struct inotify_event) + event->len;
        }
        // The host hands over as many reports as fit; room for one more
        // means there were no more.
        if (static_cast<size_t>(n) + LARGEST_EVENT <= sizeof buffer)
            return;
    }
}

namespace {

// The identity of the folder that `folder` leads to; false when it leads to
// nothing or to something that is not a folder.
bool folderIdentity(const std::string& folder, uint64_t& device, uint64_t& inode)
{
    struct stat st;
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

}  // namespace

int PosixPlatform::watchFor(const std::string& folder, const FolderId& id)
{
    if (auto it = watchOf.find(id); it != watchOf.end())
        return it->second;
    if (watched.size() >= WATCHED_FOLDERS_MAX || !notifyReady())
        return -1;
    const char* path = folder.empty() ? "." : folder.c_str();
    int fd = openDirectory(path);
    if (fd < 0)
        return -1;
    // The descriptor, the watch and the identity must all be of one folder:
    // the path is looked at before and after the watch is set. The
    // descriptor is not kept: the watch alone reports the folder's changes.
    struct stat st;
    int watch = -1;
    FolderId after;
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == id.device &&
        static_cast<uint64_t>(st.st_ino) == id.inode && reportsEveryChange(fd)) {
        watch = inotify_add_watch(notifyFd, path, WATCH_EVENTS);
        if (watch >= 0 && (!folderIdentity(folder, after.device, after.inode) || !(after == id))) {
            inotify_rm_watch(notifyFd, watch);
            watch = -1;
        }
    }
    ::close(fd);
    if (watch >= 0 && watched.count(watch) != 0) {
        // The host gives one watch per folder, so a folder already watched
        // under another identity is a contradiction: trust neither.
        inotify_rm_watch(notifyFd, watch);
        dropWatch(watched.find(watch));
        watch = -1;
    }
    if (watch < 0)
        return -1;
    WatchedFolder& entry = watched[watch];
    entry.id = id;
    entry.path = folder;
    watchOf[id] = watch;
    return watch;
}

PosixPlatform::WatchedFolder* PosixPlatform::namesFor(const std::string& folder,
                                                      const FolderId& id)
{
    int watch = watchFor(folder, id);
    if (watch < 0)
        return nullptr;
    WatchedFolder& entry = watched[watch];
    if (entry.namesValid)
        return &entry;
    // Names are read after the watch is set, so a change made meanwhile is
    // both seen here and reported; applying a report twice does no harm.
    ++foldersRead;
    DIR* dir = openFolder(folder);
    if (dir == nullptr)
        return nullptr;
    struct stat st;
    if (fstat(dirfd(dir), &st) != 0 || static_cast<uint64_t>(st.st_dev) != id.device ||
        static_cast<uint64_t>(st.st_ino) != id.inode) {
        closedir(dir);
        return nullptr;
    }
    entry.path = folder;
    forgetNames(entry);
    bool complete = true;
    for (;;) {
        errno = 0;
        dirent* e = readdir(dir);
        if (e == nullptr) {
            complete = errno == 0;
            break;
        }
        std::string_view name(e->d_name);
        if (name != "." && name != "..")
            entry.names.insert(name);
    }
    closedir(dir);
    if (!complete || entry.names.overflowed()) {
        forgetNames(entry);
        return nullptr;
    }
    entry.namesValid = true;
    return &entry;
}

bool PosixPlatform::lookupFolded(const std::string& folder, const std::string& name,
                                 std::string& found, int& trackedWatch)
{
    trackedWatch = -1;
    FolderId id;
    if (folderIdentity(folder, id.device, id.inode)) {
        if (WatchedFolder* entry = namesFor(folder, id)) {
            trackedWatch = watchOf[id];
            return entry->names.findFolded(name, found);
        }
    }
    ++foldersRead;
    return findFolded(folder, name, found);
}

PosixPlatform::FolderPlace PosixPlatform::placeFolder(const HostLocation& location, size_t count,
                                                      bool unchecked)
{
    const FerroxPath& parsed = location.parsed;
    FolderPlace place;
    place.path = location.base;
    if (count == 0) {
        place.identified = folderIdentity(place.path, place.id.device, place.id.inode);
        return place;
    }
    std::string key = location.base;
    for (size_t i = 0; i < count; ++i) {
        key += '\0';
        key += parsed.components[i];
    }
    if (auto it = placed.find(key); it != placed.end()) {
        FolderId id = it->second.id;
        if (unchecked || (folderIdentity(it->second.path, id.device, id.inode) && id == it->second.id)) {
            place.path = it->second.path;
            place.identified = true;
            place.id = id;
            return place;
        }
        placed.erase(it);
    }

    // Usually every component exists as written, so the longest such prefix
    // is looked for from the end.
    size_t existing = 0;
    for (size_t k = count; k > 0; --k) {
        if (hostEntryExists(joinComponents(location.base, parsed, k))) {
            existing = k;
            break;
        }
    }
    // A component used as written needs no watching: if it goes, the path no
    // longer leads to the kept folder. A folded one depends on the names of
    // its folder, which must be watched for the resolution to be kept.
    bool keep = true;
    std::vector<std::pair<int, std::string>> dependencies;
    std::string folder = location.base;
    for (size_t i = 0; i < count; ++i) {
        const std::string& component = parsed.components[i];
        if (i < existing || isDotComponent(component) || !place.found) {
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
        int watch = -1;
        if (lookupFolded(folder, component, match, watch)) {
            folder = joinHostPath(folder, match);
        } else {
            folder = written;
            place.found = false;
        }
        if (watch < 0)
            keep = false;
        else
            dependencies.emplace_back(watch, foldedKey(component));
    }
    place.path = folder;
    if (!place.found)
        return place;
    place.identified = folderIdentity(folder, place.id.device, place.id.inode);
    // A path relative to the host's current directory is not kept: the same
    // words may lead elsewhere once the directory changes.
    keep = keep && place.identified && !location.base.empty();
    for (const auto& dependency : dependencies)
        keep = keep && watched.count(dependency.first) != 0;
    if (keep) {
        for (const auto& [watch, dependency] : dependencies)
            watched.find(watch)->second.keys.insert(dependency);
        placed[key] = PlacedFolder{folder, place.id};
    }
    return place;
}

PosixPlatform::Resolution PosixPlatform::resolve(const HostLocation& location)
{
    const FerroxPath& parsed = location.parsed;
    const size_t count = parsed.components.size();
    Resolution result;
    if (count == 0) {
        result.path = writtenPath(location.base, parsed);
        result.found = true;
        return result;
    }
    syncWatches();
    FolderPlace place = placeFolder(location, count - 1);
    const std::string& last = parsed.components.back();
    result.folder = place.path;
    result.folderIdentified = place.identified;
    result.folderId = place.id;
    result.path = joinHostPath(place.path, last);
    result.found = place.found;
    if (place.found && !isDotComponent(last)) {
        std::string match;
        WatchedFolder* entry = place.identified ? namesFor(place.path, place.id) : nullptr;
        if (entry != nullptr) {
            result.found = entry->names.findFolded(last, match);
        } else if (hostEntryExists(result.path)) {
            match = last;
            result.found = true;
        } else {
            ++foldersRead;
            result.found = findFolded(place.path, last, match);
        }
        if (result.found)
            result.path = joinHostPath(place.path, match);
    }
    if (parsed.trailingSeparator)
        result.path += '/';
    return result;
}

int PosixPlatform::hostPath(const std::string& path, std::string& host)
{
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    host = resolve(location).path;
    return 0;
}

int PosixPlatform::openRead(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openRegular(written, O_RDONLY, file);
    if (rc != ENOENT || !hasAsciiLetter(location.parsed))
        return rc;
    std::string folded = resolve(location).path;
    return folded == written ? rc : openRegular(folded, O_RDONLY, file);
}

namespace {

// The codes with which a folder's file system refuses unnamed files: a file
// system without them, or a kernel that does not know the flag.
bool unnamedFilesRefused(int rc)
{
    return rc == EOPNOTSUPP || rc == EISDIR || rc == EINVAL || rc == ENOSYS;
}

// The codes with which a file system refuses hard links.
bool linksRefused(int rc)
{
    return rc == EPERM || rc == EOPNOTSUPP || rc == ENOSYS || rc == EMLINK || rc == EXDEV;
}

int linkHost(const char* from, const char* to, int dirFd, int flags, int toDirFd = AT_FDCWD)
{
    for (;;) {
        if (::linkat(dirFd, from, toDirFd, to, flags) == 0)
            return 0;
        if (!retryAfterInterrupt())
            return errno;
    }
}

int closeHost(int fd)
{
    // Linux releases the descriptor even when close is interrupted, so a
    // retry could close a descriptor opened meanwhile.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

}  // namespace

std::vector<PosixPlatform::PendingFile>::iterator PosixPlatform::findPending(FileHandle file)
{
    auto it = pending.begin();
    while (it != pending.end() && it->file != file)
        ++it;
    return it;
}

int PosixPlatform::removeIfSame(const std::string& hostPath, const FolderId& identity)
{
    // Another program may have moved the file away and put its own under
    // the name; the name is removed only while it still leads to ours.
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_dev) != identity.device ||
        static_cast<uint64_t>(st.st_ino) != identity.inode)
        return 0;
    return ::unlink(hostPath.c_str()) == 0 ? 0 : errno;
}

void PosixPlatform::limitNewFileMethod(NewFileMethod best)
{
    bestNewFileMethod = best;
    newFileMethods.clear();
}

bool PosixPlatform::newFileMethod(FileHandle file, NewFileMethod& method) const
{
    for (const PendingFile& p : pending) {
        if (p.file == file) {
            method = p.method;
            return true;
        }
    }
    return false;
}

void PosixPlatform::forgetNewFileFolder()
{
    if (newFolderFd >= 0)
        ::close(newFolderFd);
    newFolderFd = -1;
}

int PosixPlatform::newFileFolderFd(const std::string& folder, const FolderId& id)
{
    if (newFolderFd >= 0 && newFolderId == id)
        return newFolderFd;
    forgetNewFileFolder();
    int fd;
    do {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && retryAfterInterrupt());
    struct stat st;
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 ||
        !(FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == id)) {
        ::close(fd);
        return -1;
    }
    newFolderFd = fd;
    newFolderId = id;
    return fd;
}

int PosixPlatform::beginNew(const HostLocation& location, const FolderPlace& place,
                            NewFileMethod method, PendingFile& made)
{
    const std::string& folder = place.path;
    const char* folderPath = folder.empty() ? "." : folder.c_str();
    made.method = method;
    if (method == NewFileMethod::Unnamed) {
        int dirFd = place.identified ? newFileFolderFd(folder, place.id) : -1;
        int rc = dirFd >= 0 ? openHost(".", O_TMPFILE | O_RDWR, made.file, dirFd) : ENOENT;
        if (rc != 0) {
            // A kept folder that was removed refuses new files (EPERM); the
            // path tells what is there now.
            if (dirFd >= 0)
                forgetNewFileFolder();
            rc = openHost(folderPath, O_TMPFILE | O_RDWR, made.file);
        }
        return rc != 0 && unnamedFilesRefused(rc) ? EOPNOTSUPP : rc;
    }
    if (method == NewFileMethod::HiddenName) {
        // A name of this process's own that no mailer takes for a message.
        int rc = EEXIST;
        for (int attempt = 0; attempt < 100 && rc == EEXIST; ++attempt) {
            made.hostName = joinHostPath(folder, ".fx" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(++temporaryCounter) + ".TMP");
            rc = openHost(made.hostName, O_RDWR | O_CREAT | O_EXCL, made.file);
        }
        if (rc != 0)
            return rc;
    } else {
        // The name itself, exclusively; a name taken in another case counts
        // as taken, and the file is made in the case it was written in.
        Resolution target = resolve(location);
        if (target.found)
            return EEXIST;
        made.hostName = target.path;
        if (int rc = openHost(made.hostName, O_RDWR | O_CREAT | O_EXCL, made.file); rc != 0)
            return rc;
    }
    struct stat st;
    if (fstat(made.file, &st) != 0) {
        int rc = errno;
        ::close(made.file);
        ::unlink(made.hostName.c_str());
        made.file = NO_FILE;
        return rc;
    }
    made.identity = FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return 0;
}

int PosixPlatform::createNew(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    if (location.parsed.components.empty())
        return EEXIST;
    // The folder only has to be on the file system where the name will be:
    // the name itself is found, with every reported change applied and the
    // path checked, when the file is named. So the folder kept for the path
    // is taken as it is (the host follows its path anew), and only one that
    // is gone is looked for again. Should the name's folder be on another
    // file system by then, naming fails (EXDEV) and nothing is left.
    const size_t folderCount = location.parsed.components.size() - 1;
    FolderPlace place = placeFolder(location, folderCount, true);
    NewFileMethod method = bestNewFileMethod;
    if (place.identified) {
        if (auto it = newFileMethods.find(place.id); it != newFileMethods.end())
            method = it->second;
    }
    PendingFile made;
    int rc = beginNew(location, place, method, made);
    if (rc == ENOENT || rc == ENOTDIR) {
        syncWatches();
        place = placeFolder(location, folderCount);
        rc = beginNew(location, place, method, made);
    }
    if (rc == EOPNOTSUPP && method == NewFileMethod::Unnamed) {
        method = NewFileMethod::HiddenName;
        rc = beginNew(location, place, method, made);
    }
    if (rc == 0 && method == NewFileMethod::HiddenName &&
        !(place.identified && newFileMethods.count(place.id) != 0)) {
        // Whether the folder takes links is found out once, before anything is
        // written: a second name for the temporary file, removed at once.
        int probeRc = EEXIST;
        std::string probe;
        for (int attempt = 0; attempt < 100 && probeRc == EEXIST; ++attempt) {
            probe = joinHostPath(place.path, ".fx" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(++temporaryCounter) + ".TMP");
            probeRc = linkHost(made.hostName.c_str(), probe.c_str(), AT_FDCWD, 0);
        }
        if (probeRc == 0) {
            ::unlink(probe.c_str());
        } else {
            ::close(made.file);
            removeIfSame(made.hostName, made.identity);
            made = PendingFile();
            if (!linksRefused(probeRc))
                return probeRc;
            method = NewFileMethod::Exclusive;
            rc = beginNew(location, place, method, made);
        }
    }
    if (rc != 0)
        return rc;
    if (place.identified)
        newFileMethods[place.id] = method;
    made.path = path;
    made.location = std::move(location);
    // A pending file closed before its link keeps its old descriptor number
    // as its handle; one that was never finished must not shadow this one.
    for (auto stale = findPending(made.file); stale != pending.end(); stale = findPending(made.file))
        discardNew(stale->file);
    file = made.file;
    pending.push_back(std::move(made));
    return 0;
}

int PosixPlatform::publishNew(FileHandle file, const std::string& path)
{
    auto it = findPending(file);
    if (it == pending.end())
        return EBADF;
    PendingFile& made = *it;
    auto fail = [&](int rc) {
        discardNew(file);
        return rc;
    };
    if (made.method == NewFileMethod::Exclusive) {
        // The file bears its name already.
        if (path != made.path)
            return fail(EINVAL);
        int rc = closeHost(made.file);
        if (rc != 0)
            removeIfSame(made.hostName, made.identity);
        pending.erase(it);
        return rc;
    }
    // Usually the name is the one the file was begun for, placed already.
    HostLocation other;
    if (path != made.path) {
        if (int rc = locate(path, other); rc != 0)
            return fail(rc);
        if (other.parsed.components.empty())
            return EEXIST;
    }
    const HostLocation& where = path != made.path ? other : made.location;
    Resolution target = resolve(where);
    if (target.found)
        return EEXIST;
    if (made.method == NewFileMethod::HiddenName) {
        // Closed before it gets its name, so that a write error that the file
        // system reports only at the close (a network share) still finds the
        // file without a name.
        if (!made.closed) {
            made.closed = true;
            if (int rc = closeHost(made.file); rc != 0)
                return fail(rc);
        }
        int rc = linkHost(made.hostName.c_str(), target.path.c_str(), AT_FDCWD, 0);
        if (rc == EEXIST)
            return EEXIST;
        if (rc != 0)
            return fail(rc);
        removeIfSame(made.hostName, made.identity);
        pending.erase(it);
        return 0;
    }
    // The name goes into the very folder whose names were just looked at:
    // through the kept descriptor of that folder where it is the one.
    const std::string& last = where.parsed.components.back();
    bool throughFolder = newFolderFd >= 0 && target.folderIdentified &&
                         target.folderId == newFolderId && !where.parsed.trailingSeparator &&
                         !isDotComponent(last);
    const char* name = throughFolder ? last.c_str() : target.path.c_str();
    const int toDirFd = throughFolder ? newFolderFd : AT_FDCWD;
    // An unnamed file gets its name from its descriptor: directly where the
    // process may do that, else through its /proc entry.
    // (AT_EMPTY_PATH needs a capability that most processes lack).
    int rc = ENOENT;
    if (!linkThroughProc)
        rc = linkHost("", name, made.file, AT_EMPTY_PATH, toDirFd);
    if (rc == ENOENT || rc == EPERM) {
        std::string self = "/proc/self/fd/" + std::to_string(made.file);
        rc = linkHost(self.c_str(), name, AT_FDCWD, AT_SYMLINK_FOLLOW, toDirFd);
        linkThroughProc = linkThroughProc || rc == 0;
    }
    if (rc == EEXIST)
        return EEXIST;
    if (rc != 0)
        return fail(rc);
    // A close that fails may have lost bytes: the name just made goes again.
    struct stat st;
    bool known = fstat(made.file, &st) == 0;
    rc = closeHost(made.file);
    if (rc != 0 && known)
        removeIfSame(target.path,
                     FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    pending.erase(it);
    return rc;
}

int PosixPlatform::discardNew(FileHandle file)
{
    auto it = findPending(file);
    if (it == pending.end())
        return EBADF;
    PendingFile made = std::move(*it);
    pending.erase(it);
    if (!made.closed)
        closeHost(made.file);
    // An unnamed file has nothing to remove: it goes with its descriptor.
    if (made.method == NewFileMethod::Unnamed)
        return 0;
    return removeIfSame(made.hostName, made.identity);
}

int PosixPlatform::openAppend(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    // A FIFO with no reader gives ENXIO instead of waiting for one.
    constexpr int FLAGS = O_WRONLY | O_APPEND | O_DSYNC;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openRegular(written, FLAGS, file);
    if (rc != ENOENT)
        return rc;
    // Not there as written: an entry in another case is used, else the file
    // is made as written.
    if (hasAsciiLetter(location.parsed))
        written = resolve(location).path;
    return openRegular(written, FLAGS | O_CREAT, file);
}

int PosixPlatform::openTruncate(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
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
            written = resolve(location).path;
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

int PosixPlatform::openLocked(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = locate(path, location); rc != 0)
        return rc;
    constexpr int FLAGS = O_RDWR | O_NOFOLLOW;
    std::string written = writtenPath(location.base, location.parsed);
    int rc = openHost(written, FLAGS, file);
    if (rc == ENOENT) {
        // Not there as written: an entry in another case is used, else the
        // file is made as written.
        if (hasAsciiLetter(location.parsed))
            written = resolve(location).path;
        rc = openHost(written, FLAGS | O_CREAT, file);
    }
    if (rc != 0)
        return rc;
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

int PosixPlatform::close(FileHandle file)
{
    // A pending new file that is closed instead of published is dropped.
    if (!pending.empty()) {
        if (auto it = findPending(file); it != pending.end() && !it->closed)
            return discardNew(file);
    }
    return closeHost(file);
}

int PosixPlatform::openSearch(const std::string& pattern, unsigned attributes,
                              PosixDirSearch& state)
{
    HostLocation location;
    if (int rc = locate(pattern, location); rc != 0)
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
        std::string folded = resolve(location).path;
        if (folded != folder) {
            state.dir = openFolder(folded);
            rc = state.dir == nullptr ? errno : 0;
            folder = folded;
        }
    } else {
        syncWatches();
    }
    // A folder that is missing holds nothing to find (ENOENT); any other
    // failure, a path through a file (ENOTDIR) included, is the caller's to
    // report.
    if (rc != 0)
        return rc;
    ++foldersRead;
    beginCapture(state, folder);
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
    endCapture(*state);
    if (rc == 0)
        search.state = std::move(state);
    return rc;
}

void PosixPlatform::beginCapture(PosixDirSearch& search, const std::string& folder)
{
    // The watch is set before the first entry is read, so every change made
    // while the search reads is either in what it reads or reported.
    struct stat st;
    if (fstat(dirfd(search.dir), &st) != 0)
        return;
    FolderId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    int watch = watchFor(folder, id);
    if (watch < 0 || watched.find(watch)->second.namesValid)
        return;
    search.capture = std::make_unique<FoldedNameSet>();
    search.captureWatch = watch;
    search.captureChanges = watched.find(watch)->second.changes;
}

void PosixPlatform::endCapture(PosixDirSearch& search)
{
    if (!search.capture || !search.ended)
        return;
    auto it = watched.find(search.captureWatch);
    // Changes applied while the search was reading reached no kept names;
    // the capture would miss them, so it is dropped.
    if (it != watched.end() && !it->second.namesValid &&
        it->second.changes == search.captureChanges && !search.capture->overflowed()) {
        it->second.names = std::move(*search.capture);
        it->second.namesValid = true;
        it->second.numbering.reset();
    }
    search.capture.reset();
}

int PosixPlatform::findNext(DirSearch& search, DirEntry& entry)
{
    // Only a search this platform began holds its state.
    if (search.state == nullptr || search.state->owner != this)
        return ENOENT;
    auto* state = static_cast<PosixDirSearch*>(search.state.get());
    int rc = nextMatch(*state, entry);
    endCapture(*state);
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
    // does not, and one that cannot be followed leaves only the search.
    if (fstatat(folderFd, name.c_str(), &st, 0) != 0)
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? NumberedEntry::ELSEWHERE
                                                                      : NumberedEntry::UNKNOWN;
    return S_ISDIR(st.st_mode) ? NumberedEntry::ELSEWHERE : NumberedEntry::COUNTS;
}

}  // namespace

int PosixPlatform::searchHighest(const std::string& pattern, uint32_t& highest)
{
    highest = 0;
    PosixDirSearch state;
    if (int rc = openSearch(pattern, NUMBERING_ATTRIBUTES, state); rc != 0)
        return rc;
    DirEntry entry;
    int rc;
    while ((rc = nextMatch(state, entry)) == 0)
        highest = std::max(highest, msgNameNumber(entry.name));
    endCapture(state);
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
    if (locate(pattern, location) != 0 || location.parsed.components.empty())
        return searchHighest(pattern, highest);
    // The kept names answer for the folder that the path leads to now, once
    // every reported change is applied, and only while they are complete.
    syncWatches();
    FolderPlace place = placeFolder(location, location.parsed.components.size() - 1);
    auto watch = place.identified ? watchOf.find(place.id) : watchOf.end();
    if (watch == watchOf.end() || !watched.find(watch->second)->second.namesValid) {
        int rc = searchHighest(pattern, highest);
        // The messages numbered from here are made through the folder's
        // descriptor.
        if (place.identified)
            newFileFolderFd(place.path, place.id);
        return rc;
    }
    WatchedFolder& kept = watched.find(watch->second)->second;
    // The names it rests on are examined in that very folder, through the
    // descriptor that its new messages will be made through too.
    int fd = newFileFolderFd(place.path, kept.id);
    bool answered = fd >= 0 && kept.numbering.highest(kept.names,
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
    std::string cwd = hostCwd();
    if (cwd.empty())
        return {};
    return startDirectoryText(driveMap(), cwd);
}

LocalDateTime PosixPlatform::localDateTime()
{
    // The local time changes only with the second: one conversion a second.
    time_t now = std::time(nullptr);
    if (clockSecond && *clockSecond == now)
        return clockReading;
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
    clockSecond = now;
    clockReading = result;
    return result;
}

char PosixPlatform::timeSeparator()
{
    // The locale is read again only when the variables that choose it
    // change (every command line asks).
    std::array<std::optional<std::string>, 4> chosenBy;
    const char* const NAMES[] = {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"};
    for (size_t i = 0; i < chosenBy.size(); ++i) {
        if (const char* value = std::getenv(NAMES[i]))
            chosenBy[i] = value;
    }
    if (separatorKnown && chosenBy == separatorLocale)
        return separatorValue;
    // Only LC_TIME comes from the environment; the process locale stays C.
    char separator = ':';
    locale_t timeLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (timeLocale != static_cast<locale_t>(0)) {
        separator = timeSeparatorFromFormat(nl_langinfo_l(T_FMT, timeLocale),
                                            nl_langinfo_l(T_FMT_AMPM, timeLocale));
        freelocale(timeLocale);
    }
    separatorKnown = true;
    separatorLocale = chosenBy;
    separatorValue = separator;
    return separator;
}

std::string PosixPlatform::errorText(int code)
{
    switch (code) {
    case PF_NOT_REGULAR_FILE:
        return "Not a regular file";
    case ST_SHORT_WRITE:
        return "Write incomplete";
    case ST_INVALID_DATA:
        return "Invalid data";
    case ST_NO_DRIVE:
        return "No such drive";
    }
    return std::strerror(code);
}

namespace {

constexpr size_t CONSOLE_BUFFER_SIZE = 8192;
constexpr int CONSOLE_FD = 1;

// Writes to the console what it takes of `data`. Without an interrupt noted
// the call waits while the console is blocked (a signal ends the wait); with
// one noted it never waits, and writes no more than a pipe takes at once.
// 0 with `written` set, or the code that ends the console's output.
int writeConsoleOnce(const char* data, size_t size, size_t& written)
{
    written = 0;
    for (;;) {
        bool interrupted = pendingInterrupt() != 0;
        if (interrupted) {
            struct pollfd ready = {CONSOLE_FD, POLLOUT, 0};
            int n = ::poll(&ready, 1, 0);
            if (n < 0 && errno != EINTR)
                return errno;
            if (n > 0 && (ready.revents & POLLNVAL) != 0)
                return EBADF;
            if (n > 0 && (ready.revents & POLLERR) != 0 && (ready.revents & POLLOUT) == 0)
                return EPIPE;
            if (n <= 0 || (ready.revents & POLLOUT) == 0)
                return EINTR;  // given up: it would wait
            if (size > PIPE_BUF)
                size = PIPE_BUF;
        }
        ssize_t n = ::write(CONSOLE_FD, data, size);
        if (n > 0) {
            written = static_cast<size_t>(n);
            return 0;
        }
        if (n == 0)
            return EIO;
        // Interrupted while it waited: once more, and without waiting when
        // the signal was an interrupt.
        if (errno == EINTR) {
            if (interrupted)
                return EINTR;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // A console that another program made non-blocking: wait until it
        // takes more, or until an interrupt.
        if (interrupted)
            return EINTR;
        struct pollfd ready = {CONSOLE_FD, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return errno;
    }
}

}  // namespace

void PosixPlatform::writeConsole()
{
    size_t done = 0;
    while (done < consoleBuffer.size() && consoleFailure == 0) {
        size_t written = 0;
        consoleFailure = writeConsoleOnce(consoleBuffer.data() + done,
                                          consoleBuffer.size() - done, written);
        done += written;
    }
    consoleBuffer.clear();
}

void PosixPlatform::console(const char* text, size_t size)
{
    // Once output failed, the console's text is dropped for the rest of the
    // run: a reader that went away does not come back.
    if (consoleFailure != 0)
        return;
    if (consoleTerminal < 0)
        consoleTerminal = ::isatty(CONSOLE_FD) ? 1 : 0;
    consoleBuffer.append(text, size);
    // A terminal shows each line once it is complete; a pipe or a file gets
    // whole blocks.
    if (consoleTerminal == 1 ? std::memchr(text, '\n', size) != nullptr
                             : consoleBuffer.size() >= CONSOLE_BUFFER_SIZE)
        writeConsole();
}

void PosixPlatform::flushConsole()
{
    writeConsole();
}

int PosixPlatform::consoleError()
{
    return consoleFailure;
}

void PosixPlatform::exitProcess(int code)
{
    writeConsole();
    std::exit(code);
}
