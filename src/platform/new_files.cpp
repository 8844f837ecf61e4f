// The new files of the POSIX platform; see new_files.h.
#include "platform/new_files.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace posix;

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

}  // namespace

NewFiles::~NewFiles()
{
    discardAll();
    if (newFolderFd >= 0)
        ::close(newFolderFd);
}

void NewFiles::discardAll()
{
    for (PendingFile& made : pending) {
        if (!made.closed)
            ::close(made.file);
        if (made.method != NewFileMethod::Unnamed)
            removeIfSame(made.hostName, made.identity);
    }
    pending.clear();
}

bool NewFiles::isOpenPending(FileHandle file)
{
    if (pending.empty())
        return false;
    auto it = findPending(file);
    return it != pending.end() && !it->closed;
}

std::vector<NewFiles::PendingFile>::iterator NewFiles::findPending(FileHandle file)
{
    auto it = pending.begin();
    while (it != pending.end() && it->file != file)
        ++it;
    return it;
}

int NewFiles::removeIfSame(const std::string& hostPath, const FolderId& identity)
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

void NewFiles::limitNewFileMethod(NewFileMethod best)
{
    bestNewFileMethod = best;
    newFileMethods.clear();
}

bool NewFiles::newFileMethod(FileHandle file, NewFileMethod& method) const
{
    for (const PendingFile& p : pending) {
        if (p.file == file) {
            method = p.method;
            return true;
        }
    }
    return false;
}

void NewFiles::forgetNewFileFolder()
{
    if (newFolderFd >= 0)
        ::close(newFolderFd);
    newFolderFd = -1;
}

int NewFiles::newFileFolderFd(const std::string& folder, const FolderId& id)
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

int NewFiles::identify(PendingFile& made)
{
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

std::string NewFiles::hiddenName(const std::string& folder)
{
    return joinHostPath(folder, ".fx" + std::to_string(::getpid()) + "-" +
                                    std::to_string(++temporaryCounter) + ".TMP");
}

bool NewFiles::otherSpellingAppeared(const Resolution& target, const std::string& made)
{
    // Reported changes come in order, so the other program's name, made
    // before this one, is among the kept names once the reports are applied.
    watches.syncWatches();
    if (target.folderIdentified) {
        if (WatchedFolder* kept = watches.namesFor(target.folder, target.folderId))
            return kept->names.containsOtherSpelling(made);
    }
    watches.countFolderRead();
    return otherSpellingIn(target.folder, made);
}

Resolution NewFiles::freeNameTarget(const HostLocation& where)
{
    // Whether the name is free is asked of the names as the reports last
    // left them: the reports are read once a message, right after the name
    // is made, and that check decides. A name that looks taken is looked at
    // again with every report applied, so that none that another program
    // freed meanwhile is passed over.
    Resolution target = paths.resolveAsKept(where);
    if (target.found)
        target = paths.resolve(where);
    return target;
}

int NewFiles::unnameAgain(PendingFile& made, const Resolution& target)
{
    struct stat st;
    if (fstat(made.file, &st) != 0)
        return errno;
    const FolderId identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // A file that was once named cannot get a name from its descriptor
    // again: it keeps a hidden second name before the taken one goes.
    std::string hidden;
    int rc = EEXIST;
    for (int attempt = 0; attempt < 100 && rc == EEXIST; ++attempt) {
        hidden = hiddenName(target.folder);
        rc = linkHost(target.path.c_str(), hidden.c_str(), AT_FDCWD, 0);
    }
    removeIfSame(target.path, identity);
    if (rc != 0)
        return rc;
    // The name may have led elsewhere by then: only our own file is kept.
    struct stat kept;
    if (::lstat(hidden.c_str(), &kept) != 0 ||
        !(FolderId{static_cast<uint64_t>(kept.st_dev), static_cast<uint64_t>(kept.st_ino)} ==
          identity)) {
        ::unlink(hidden.c_str());
        return ESTALE;
    }
    made.method = NewFileMethod::HiddenName;
    made.hostName = hidden;
    made.identity = identity;
    return 0;
}

int NewFiles::beginNew(const HostLocation& location, const FolderPlace& place,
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
            made.hostName = hiddenName(folder);
            rc = openHost(made.hostName, O_RDWR | O_CREAT | O_EXCL, made.file);
        }
        if (rc != 0)
            return rc;
    } else {
        // The name itself, exclusively; a name taken in another case counts
        // as taken, and the file is made in the case it was written in.
        Resolution target = freeNameTarget(location);
        if (target.found)
            return EEXIST;
        made.hostName = target.path;
        if (namingHook)
            namingHook();
        if (int rc = openHost(made.hostName, O_RDWR | O_CREAT | O_EXCL, made.file); rc != 0)
            return rc;
        if (int rc = identify(made); rc != 0)
            return rc;
        if (otherSpellingAppeared(target, location.parsed.components.back())) {
            ::close(made.file);
            removeIfSame(made.hostName, made.identity);
            made.file = NO_FILE;
            return EEXIST;
        }
        return 0;
    }
    return identify(made);
}

int NewFiles::createNew(const std::string& path, FileHandle& file)
{
    file = NO_FILE;
    HostLocation location;
    if (int rc = paths.locate(path, location); rc != 0)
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
    FolderPlace place = paths.placeFolder(location, folderCount, true);
    NewFileMethod method = bestNewFileMethod;
    if (place.identified) {
        if (auto it = newFileMethods.find(place.id); it != newFileMethods.end())
            method = it->second;
    }
    PendingFile made;
    int rc = beginNew(location, place, method, made);
    if (rc == ENOENT || rc == ENOTDIR) {
        watches.syncWatches();
        place = paths.placeFolder(location, folderCount);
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
            probe = hiddenName(place.path);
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

int NewFiles::publishNew(FileHandle file, const std::string& path)
{
    auto it = findPending(file);
    if (it == pending.end())
        return EBADF;
    PendingFile& made = *it;
    if (made.method == NewFileMethod::Exclusive)
        return publishExclusive(it, path);
    // Usually the name is the one the file was begun for, placed already.
    HostLocation other;
    if (path != made.path) {
        if (int rc = paths.locate(path, other); rc != 0)
            return dropFailed(file, rc);
        if (other.parsed.components.empty())
            return EEXIST;
    }
    const HostLocation& where = path != made.path ? other : made.location;
    Resolution target = freeNameTarget(where);
    if (target.found)
        return EEXIST;
    if (made.method == NewFileMethod::HiddenName)
        return linkHiddenName(it, where, target);
    return linkUnnamed(it, where, target);
}

int NewFiles::dropFailed(FileHandle file, int rc)
{
    discardNew(file);
    return rc;
}

int NewFiles::publishExclusive(std::vector<PendingFile>::iterator it, const std::string& path)
{
    PendingFile& made = *it;
    // The file bears its name already.
    if (path != made.path)
        return dropFailed(made.file, EINVAL);
    int rc = closeHost(made.file);
    if (rc != 0)
        removeIfSame(made.hostName, made.identity);
    pending.erase(it);
    return rc;
}

int NewFiles::linkHiddenName(std::vector<PendingFile>::iterator it, const HostLocation& where,
                             const Resolution& target)
{
    PendingFile& made = *it;
    // Closed before it gets its name, so that a write error that the file
    // system reports only at the close (a network share) still finds the
    // file without a name.
    if (!made.closed) {
        made.closed = true;
        if (int rc = closeHost(made.file); rc != 0)
            return dropFailed(made.file, rc);
    }
    if (namingHook)
        namingHook();
    int rc = linkHost(made.hostName.c_str(), target.path.c_str(), AT_FDCWD, 0);
    if (rc == EEXIST)
        return EEXIST;
    if (rc != 0)
        return dropFailed(made.file, rc);
    if (otherSpellingAppeared(target, where.parsed.components.back())) {
        removeIfSame(target.path, made.identity);
        return EEXIST;
    }
    removeIfSame(made.hostName, made.identity);
    pending.erase(it);
    return 0;
}

int NewFiles::linkUnnamed(std::vector<PendingFile>::iterator it, const HostLocation& where,
                          const Resolution& target)
{
    PendingFile& made = *it;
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
    if (namingHook)
        namingHook();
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
        return dropFailed(made.file, rc);
    if (otherSpellingAppeared(target, last)) {
        rc = unnameAgain(made, target);
        return rc == 0 ? EEXIST : dropFailed(made.file, rc);
    }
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

int NewFiles::discardNew(FileHandle file)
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
