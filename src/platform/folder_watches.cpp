// The kept names and folder resolutions of the POSIX platform; see
// folder_watches.h.
#include "platform/folder_watches.h"

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace posix;

namespace {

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

}  // namespace

FolderWatches::~FolderWatches()
{
    withoutChangeReports();
}

bool FolderWatches::notifyReady()
{
    if (notifyFd >= 0)
        return true;
    if (notifyUnavailable)
        return false;
    notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    notifyUnavailable = notifyFd < 0;
    return !notifyUnavailable;
}

void FolderWatches::forgetNames(WatchedFolder& folder)
{
    folder.names.clear();
    folder.namesValid = false;
    folder.numbering.reset();
}

// Each watch is removed before the close: that lets the kernel tear the
// watches down in the background, where a close (or the process's end) with
// watches still in place waits for it, milliseconds on a busy host.
void FolderWatches::withoutChangeReports()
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

void FolderWatches::forgetPlacedFolders()
{
    placed.clear();
    for (auto& [watch, folder] : watched)
        folder.keys.clear();
}

void FolderWatches::dropWatch(std::unordered_map<int, WatchedFolder>::iterator it)
{
    // Resolutions may lead through the folder: none of them is kept.
    forgetPlacedFolders();
    watchOf.erase(it->second.id);
    watched.erase(it);
}

void FolderWatches::applyEvent(int watch, uint32_t mask, const char* name)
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

void FolderWatches::syncWatches()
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

int FolderWatches::watchFor(const std::string& folder, const FolderId& id)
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

WatchedFolder* FolderWatches::namesFor(const std::string& folder,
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

bool FolderWatches::lookupFolded(const std::string& folder, const std::string& name,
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

void FolderWatches::beginCapture(int dirFd, const std::string& folder, NameCapture& capture)
{
    // The watch is set before the first entry is read, so every change made
    // while the search reads is either in what it reads or reported.
    struct stat st;
    if (fstat(dirFd, &st) != 0)
        return;
    FolderId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    int watch = watchFor(folder, id);
    if (watch < 0 || watched.find(watch)->second.namesValid)
        return;
    capture.names = std::make_unique<FoldedNameSet>();
    capture.watch = watch;
    capture.changes = watched.find(watch)->second.changes;
}

void FolderWatches::endCapture(NameCapture& capture, bool ended)
{
    if (!capture.names || !ended)
        return;
    auto it = watched.find(capture.watch);
    // Changes applied while the search was reading reached no kept names;
    // the capture would miss them, so it is dropped.
    if (it != watched.end() && !it->second.namesValid &&
        it->second.changes == capture.changes && !capture.names->overflowed()) {
        it->second.names = std::move(*capture.names);
        it->second.namesValid = true;
        it->second.numbering.reset();
    }
    capture.names.reset();
}

WatchedFolder* FolderWatches::keptNames(const FolderId& id)
{
    auto watch = watchOf.find(id);
    if (watch == watchOf.end())
        return nullptr;
    WatchedFolder& folder = watched.find(watch->second)->second;
    return folder.namesValid ? &folder : nullptr;
}

const PlacedFolder* FolderWatches::placedFolder(const std::string& key) const
{
    auto it = placed.find(key);
    return it == placed.end() ? nullptr : &it->second;
}

void FolderWatches::forgetPlacedFolder(const std::string& key)
{
    placed.erase(key);
}

void FolderWatches::keepPlacedFolder(const std::string& key, const PlacedFolder& place,
                                     const std::vector<std::pair<int, std::string>>& dependencies)
{
    for (const auto& dependency : dependencies) {
        if (watched.count(dependency.first) == 0)
            return;
    }
    for (const auto& [watch, dependency] : dependencies)
        watched.find(watch)->second.keys.insert(dependency);
    placed[key] = place;
}
