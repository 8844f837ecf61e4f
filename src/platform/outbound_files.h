// The files of a mailer's outbound, named by host paths: a mailer that runs
// on this host names its folders as the host writes them, so these calls take
// host paths as they stand (no drive map, no case folding). HostFiles is the
// door to them and to the host's processes and clock; it hands out open files
// and pending new files as objects that close or drop themselves. Every call
// that can fail returns a Status about the path it concerns and reports
// nothing; the host's errno values stay behind the calls of its
// implementations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"

using HostHandle = int;
constexpr HostHandle NO_HOST_FILE = -1;

// What the host tells of a path, symbolic links followed.
struct HostEntry {
    bool exists = false;
    bool directory = false;
    uint64_t size = 0;
    int64_t modified = 0;  // Unix seconds
};

// What stands at a path itself, a symbolic link not followed.
enum class HostKind { None, Regular, Link, Directory, Fifo, Device, Socket };

// A path as it stands, for judging a file that others may replace at any
// moment: what it is, which file it is (two looks that give the same device,
// inode, time and size saw the same file, untouched), and for a regular
// file its first bytes.
struct HostLook {
    HostKind kind = HostKind::None;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modified = 0;      // Unix seconds
    long modifiedNanos = 0;    // and nanoseconds within that second
    uint64_t size = 0;
    std::string head;          // at most the bytes asked for
    int headCode = 0;          // why the bytes could not be read (EACCES ...), or 0

    // True when `other` is the same file with the same time and size.
    bool sameFile(const HostLook& other) const
    {
        return kind == other.kind && device == other.device && inode == other.inode &&
               modified == other.modified && modifiedNanos == other.modifiedNanos &&
               size == other.size;
    }
};

// Where a path leads, for a caller that must know which file it names:
// every symbolic link and "." or ".." resolved.
struct HostTarget {
    std::string path;
    bool readable = false;  // this user may read it
};

class HostFiles;

// What an open outbound file and a pending one share: the handle, the path
// the file is named by now, and reading and writing at an offset. Each call's
// failure is about that path.
class OutboundFileBase {
public:
    OutboundFileBase(const OutboundFileBase&) = delete;
    OutboundFileBase& operator=(const OutboundFileBase&) = delete;

    bool isOpen() const { return fd != NO_HOST_FILE; }
    const std::string& path() const { return filePath; }
    // The file has been given the name `path` (by a rename or an exchange):
    // its failures are about that name from now on.
    void renamed(std::string path) { filePath = std::move(path); }

    // Reads up to `size` bytes at `offset`: the number read, 0 at the end of
    // the file.
    Result<size_t> readAt(uint64_t offset, void* data, size_t size);
    // Writes all `size` bytes at `offset`; a short write is retried, one that
    // writes nothing gives ST_SHORT_WRITE.
    Status writeAt(uint64_t offset, const void* data, size_t size);
    // Cuts the file to `size` bytes.
    Status truncate(uint64_t size);
    // Writes the file's data through to the disk.
    Status sync();
    // Which file this is, its time and size (no bytes).
    Result<HostLook> look();
    // Gives the file the time of now, or the Unix time `seconds`.
    Status touch();
    Status setModified(int64_t seconds);

protected:
    OutboundFileBase() = default;
    OutboundFileBase(HostFiles& files, HostHandle handle, std::string path)
        : files(&files), fd(handle), filePath(std::move(path))
    {
    }
    ~OutboundFileBase() = default;
    // Takes over what `other` holds; `other` holds nothing after.
    void take(OutboundFileBase& other) noexcept;
    // Closes the handle, once: later calls succeed and do nothing.
    Status closeHandle();

    HostFiles* files = nullptr;
    HostHandle fd = NO_HOST_FILE;
    std::string filePath;
};

// An open outbound file, closed when the object goes, so that no path leaves
// it open and none closes it twice.
class OutboundFile : public OutboundFileBase {
public:
    OutboundFile() = default;
    ~OutboundFile();
    OutboundFile(OutboundFile&& other) noexcept { take(other); }
    OutboundFile& operator=(OutboundFile&& other) noexcept;

    // Closes the file now, with the close's result; later calls, and the
    // object's end, do nothing.
    Status close();

private:
    friend class HostFiles;
    friend class PendingOutboundFile;
    OutboundFile(HostFiles& files, HostHandle handle, std::string path)
        : OutboundFileBase(files, handle, std::move(path))
    {
    }
};

// A new outbound file that binkd and mailers like it see under no name until
// it is whole: it is written under its name + ".new", which they do not read,
// and renamed when published. Dropped, with its pending name, when the object
// goes unpublished.
class PendingOutboundFile : public OutboundFileBase {
public:
    PendingOutboundFile() = default;
    ~PendingOutboundFile();
    PendingOutboundFile(PendingOutboundFile&& other) noexcept;
    PendingOutboundFile& operator=(PendingOutboundFile&& other) noexcept;

    // Gives the file, written in full (and synced where the caller needs
    // it), the name it was begun for, and hands it on as an open file. EEXIST
    // about that name when the name is taken, in which case nothing is
    // overwritten; on that and every other failure the pending file is
    // dropped.
    Result<OutboundFile> publish();
    // The same in place of the file `replaced` that has the name now, as it
    // was seen (its look): the two change places in one step, and the one
    // displaced, which has the pending name then, is removed only when it is
    // still the very file seen, untouched. When it is not (another process
    // wrote to it meanwhile), it is given its name back and the pending file
    // is dropped: EEXIST about the name, and nothing is lost. EINVAL, ENOSYS
    // or EOPNOTSUPP where the file system cannot exchange names, with nothing
    // changed and the pending file dropped.
    Result<OutboundFile> publishOver(const HostLook& replaced);
    // Drops the file now: closes it and removes its pending name; the
    // failure of that removal, if any.
    Status discard();

private:
    friend class HostFiles;
    PendingOutboundFile(HostFiles& files, HostHandle handle, std::string pendingPath,
                        std::string target)
        : OutboundFileBase(files, handle, std::move(pendingPath)), target(std::move(target))
    {
    }

    std::string target;  // the name it gets when published
};

// A lock on a folder, held while the object lives and dropped by the host
// when the process ends. Only processes that take it heed it: it keeps them
// to one at a time in a step of theirs within the folder.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&& other) noexcept : files(other.files), fd(other.fd)
    {
        other.fd = NO_HOST_FILE;
    }
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock();

private:
    friend class HostFiles;
    FolderLock(HostFiles& files, HostHandle handle) : files(&files), fd(handle) {}

    HostFiles* files = nullptr;
    HostHandle fd = NO_HOST_FILE;
};

class HostFiles {
public:
    virtual ~HostFiles() = default;

    // The bytes of the whole regular file `path`; never waits on a FIFO or
    // a device (ST_NOT_REGULAR_FILE), EISDIR for a folder.
    Result<std::string> readWhole(const std::string& path);
    // What `path` is; `exists` false when nothing is there.
    Result<HostEntry> examine(const std::string& path);
    // What stands at `path` itself, a link not followed (kind None when
    // nothing does), with the first `headBytes` bytes of a regular file,
    // read without waiting and never through a link; the rest of the file
    // is not read.
    Result<HostLook> look(const std::string& path, size_t headBytes);
    // Where `path` leads; ENOENT when it leads nowhere.
    Result<HostTarget> resolve(const std::string& path);
    // Creates the folder `path`; success also when a folder is there already.
    // Run as root, a folder it makes gets the owner and group of the folder
    // `ownerFrom` (when empty or unreadable, of the folder it is made in), as
    // does each file made in a folder (createExclusive, beginNew): the
    // outbound's folders and files stay its owner's, the user binkd runs as,
    // who must make its flags in them and remove what it sent. Run as any
    // other user, what it makes is that user's.
    Status makeFolder(const std::string& path, const std::string& ownerFrom = {});
    // The same for a folder below one that a configuration names, which
    // must be a folder itself: ELOOP when a symbolic link stands there, to
    // a folder or not, and nothing is written through it.
    Status makePlainFolder(const std::string& path, const std::string& ownerFrom = {});

    // Creates `path` only when nothing has that name (EEXIST otherwise),
    // opened for reading and writing.
    Result<OutboundFile> createExclusive(const std::string& path);
    // Opens the existing regular file `path` for reading and writing, never
    // through a symbolic link in its place (ELOOP): an outbound's files are
    // written where they lie.
    Result<OutboundFile> openUpdate(const std::string& path);
    // Begins the new file `path` under its pending name `path` + ".new". A
    // pending name already there was left by a run cut short while it held
    // the lock over the file (the node's busy flag), and is replaced.
    Result<PendingOutboundFile> beginNew(const std::string& path);
    // The same, holding `bytes`, written and synced: whole, to be published.
    Result<PendingOutboundFile> beginWritten(const std::string& path, const std::string& bytes);

    // Gives the file `from` the name `to` only when nothing has that name
    // (EEXIST about `to` otherwise, and `from` stays as it was).
    Status renameNew(const std::string& from, const std::string& to);
    // Gives what stands at `a` the name `b` and what stands at `b` the name
    // `a`, in one step that nobody sees half done; ENOENT when either is
    // missing, and EINVAL or ENOSYS where the file system cannot.
    Status exchange(const std::string& a, const std::string& b);
    // Removes the file `path`; ENOENT when there is none.
    Status remove(const std::string& path);
    // Locks the folder `path` without waiting: EWOULDBLOCK when another
    // process holds the lock, ENOLCK or EINVAL where the file system has no
    // such locks.
    Result<FolderLock> lockFolder(const std::string& path);

    // This process's ID.
    virtual long processId() = 0;
    // True while a process `pid` exists on this host, whoever owns it.
    virtual bool processAlive(long pid) = 0;
    // The time in Unix seconds.
    virtual int64_t unixTime() = 0;
    // Milliseconds from a start of the host's own, never set back.
    virtual int64_t steadyMillis() = 0;
    // Waits `millis` milliseconds; false when an interrupt (interrupts.h)
    // came before or during the wait, which then ends at once.
    virtual bool sleepMillis(unsigned millis) = 0;

protected:
    friend class OutboundFileBase;
    friend class OutboundFile;
    friend class PendingOutboundFile;
    friend class FolderLock;

    // The host's calls behind the ones above, each as its namesake says;
    // each returns 0 or the host's errno value (ST_NOT_REGULAR_FILE and
    // ST_SHORT_WRITE as said above).
    virtual int hostReadWhole(const std::string& path, std::string& bytes) = 0;
    // 0 with `entry.exists` false when nothing is there.
    virtual int hostExamine(const std::string& path, HostEntry& entry) = 0;
    // 0 with kind None when nothing is there.
    virtual int hostLook(const std::string& path, size_t headBytes, HostLook& look) = 0;
    virtual int hostResolve(const std::string& path, HostTarget& target) = 0;
    // `plain`: a symbolic link in the folder's place is ELOOP. The folder
    // made, and each file made (hostCreateExclusive), gets the owner as said
    // above.
    virtual int hostMakeFolder(const std::string& path, bool plain,
                               const std::string& ownerFrom) = 0;
    virtual int hostCreateExclusive(const std::string& path, HostHandle& file) = 0;
    virtual int hostOpenUpdate(const std::string& path, HostHandle& file) = 0;
    // `got` 0 is the end of the file.
    virtual int hostReadAt(HostHandle file, uint64_t offset, void* data, size_t size,
                           size_t& got) = 0;
    virtual int hostWriteAt(HostHandle file, uint64_t offset, const void* data, size_t size) = 0;
    virtual int hostTruncate(HostHandle file, uint64_t size) = 0;
    virtual int hostSync(HostHandle file) = 0;
    virtual int hostLookAtFile(HostHandle file, HostLook& look) = 0;
    // `seconds` < 0: now.
    virtual int hostSetModified(HostHandle file, int64_t seconds) = 0;
    // The handle is closed whatever the result, as the host's close does.
    virtual int hostClose(HostHandle file) = 0;
    virtual int hostRenameNew(const std::string& from, const std::string& to) = 0;
    virtual int hostExchange(const std::string& a, const std::string& b) = 0;
    virtual int hostRemove(const std::string& path) = 0;
    // Opens the folder and locks it; the lock goes with the handle's close.
    virtual int hostLockFolder(const std::string& path, HostHandle& folder) = 0;
};

// The host's own files and processes.
class PosixHostFiles : public HostFiles {
public:
    long processId() override;
    bool processAlive(long pid) override;
    int64_t unixTime() override;
    int64_t steadyMillis() override;
    bool sleepMillis(unsigned millis) override;

protected:
    int hostReadWhole(const std::string& path, std::string& bytes) override;
    int hostExamine(const std::string& path, HostEntry& entry) override;
    int hostLook(const std::string& path, size_t headBytes, HostLook& look) override;
    int hostResolve(const std::string& path, HostTarget& target) override;
    int hostMakeFolder(const std::string& path, bool plain, const std::string& ownerFrom) override;
    int hostCreateExclusive(const std::string& path, HostHandle& file) override;
    int hostOpenUpdate(const std::string& path, HostHandle& file) override;
    int hostReadAt(HostHandle file, uint64_t offset, void* data, size_t size,
                   size_t& got) override;
    int hostWriteAt(HostHandle file, uint64_t offset, const void* data, size_t size) override;
    int hostTruncate(HostHandle file, uint64_t size) override;
    int hostSync(HostHandle file) override;
    int hostLookAtFile(HostHandle file, HostLook& look) override;
    int hostSetModified(HostHandle file, int64_t seconds) override;
    int hostClose(HostHandle file) override;
    int hostRenameNew(const std::string& from, const std::string& to) override;
    int hostExchange(const std::string& a, const std::string& b) override;
    int hostRemove(const std::string& path) override;
    int hostLockFolder(const std::string& path, HostHandle& folder) override;
};
