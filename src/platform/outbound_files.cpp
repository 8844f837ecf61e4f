// The outbound's files as objects and the calls that hand them out; see
// outbound_files.h. Here the host's errno values become Status values.
#include "platform/outbound_files.h"

#include <cerrno>

namespace {

Status resultAbout(int rc, const std::string& path)
{
    return rc == 0 ? Status::success() : Status(rc, path);
}

}  // namespace

void OutboundFileBase::take(OutboundFileBase& other) noexcept
{
    files = other.files;
    fd = other.fd;
    filePath = std::move(other.filePath);
    other.fd = NO_HOST_FILE;
}

Status OutboundFileBase::closeHandle()
{
    if (fd == NO_HOST_FILE)
        return Status::success();
    HostHandle handle = fd;
    fd = NO_HOST_FILE;
    return resultAbout(files->hostClose(handle), filePath);
}

Result<size_t> OutboundFileBase::readAt(uint64_t offset, void* data, size_t size)
{
    size_t got = 0;
    if (int rc = files->hostReadAt(fd, offset, data, size, got); rc != 0)
        return Status(rc, filePath);
    return got;
}

Status OutboundFileBase::writeAt(uint64_t offset, const void* data, size_t size)
{
    return resultAbout(files->hostWriteAt(fd, offset, data, size), filePath);
}

Status OutboundFileBase::truncate(uint64_t size)
{
    return resultAbout(files->hostTruncate(fd, size), filePath);
}

Status OutboundFileBase::sync()
{
    return resultAbout(files->hostSync(fd), filePath);
}

Result<HostLook> OutboundFileBase::look()
{
    HostLook seen;
    if (int rc = files->hostLookAtFile(fd, seen); rc != 0)
        return Status(rc, filePath);
    return seen;
}

Status OutboundFileBase::touch()
{
    return resultAbout(files->hostSetModified(fd, -1), filePath);
}

Status OutboundFileBase::setModified(int64_t seconds)
{
    return resultAbout(files->hostSetModified(fd, seconds < 0 ? 0 : seconds), filePath);
}

OutboundFile::~OutboundFile()
{
    // The object's end has no one to tell of a failed close; an owner that
    // must know closes first.
    close().ignore();
}

OutboundFile& OutboundFile::operator=(OutboundFile&& other) noexcept
{
    if (this != &other) {
        // As at the object's end: the file given up has no one to tell.
        close().ignore();
        take(other);
    }
    return *this;
}

Status OutboundFile::close()
{
    return closeHandle();
}

PendingOutboundFile::~PendingOutboundFile()
{
    // Dropped unpublished: the failure that led here is told already, and a
    // pending name left behind is replaced by the next run that begins it.
    discard().ignore();
}

PendingOutboundFile::PendingOutboundFile(PendingOutboundFile&& other) noexcept
    : target(std::move(other.target))
{
    take(other);
}

PendingOutboundFile& PendingOutboundFile::operator=(PendingOutboundFile&& other) noexcept
{
    if (this != &other) {
        // As at the object's end.
        discard().ignore();
        take(other);
        target = std::move(other.target);
    }
    return *this;
}

Status PendingOutboundFile::discard()
{
    if (!isOpen())
        return Status::success();
    // Closed before its name goes; what the close says adds nothing once
    // the file is dropped.
    closeHandle().ignore();
    return files->remove(filePath);
}

Result<OutboundFile> PendingOutboundFile::publish()
{
    if (int rc = files->hostRenameNew(filePath, target); rc != 0) {
        Status failed(rc, rc == EEXIST ? target : filePath);
        // The failure in hand is the one to tell; the removal's own adds
        // nothing to it.
        discard().ignore();
        return failed;
    }
    OutboundFile published(*files, fd, target);
    fd = NO_HOST_FILE;
    return published;
}

Result<OutboundFile> PendingOutboundFile::publishOver(const HostLook& replaced)
{
    if (int rc = files->hostExchange(filePath, target); rc != 0) {
        Status failed(rc, target);
        // As for publish: the failure in hand is the one told.
        discard().ignore();
        return failed;
    }
    // Our file has the name now; what it displaced has the pending name.
    HostLook displaced;
    const int seen = files->hostLook(filePath, 0, displaced);
    if (seen == 0 && displaced.sameFile(replaced)) {
        // Left behind, the displaced file is replaced by the next file
        // begun under this name: its removal's failure costs nothing.
        files->remove(filePath).ignore();
        OutboundFile published(*files, fd, target);
        fd = NO_HOST_FILE;
        return published;
    }
    // Not the file seen: it gets its name back, and ours, at the pending
    // name again, is dropped.
    if (int rc = files->hostExchange(filePath, target); rc != 0) {
        // Both names just changed places and cannot now: ours keeps the
        // name, whole, and the other file stays under the pending name,
        // which the next file begun under this name would replace; the
        // failure is told, and nothing is removed.
        closeHandle().ignore();
        return Status(rc, filePath);
    }
    discard().ignore();
    return Status(seen != 0 ? seen : EEXIST, target);
}

Result<std::string> HostFiles::readWhole(const std::string& path)
{
    std::string bytes;
    if (int rc = hostReadWhole(path, bytes); rc != 0)
        return Status(rc, path);
    return bytes;
}

Result<HostEntry> HostFiles::examine(const std::string& path)
{
    HostEntry entry;
    if (int rc = hostExamine(path, entry); rc != 0)
        return Status(rc, path);
    return entry;
}

Result<HostLook> HostFiles::look(const std::string& path, size_t headBytes)
{
    HostLook seen;
    if (int rc = hostLook(path, headBytes, seen); rc != 0)
        return Status(rc, path);
    return seen;
}

Result<HostTarget> HostFiles::resolve(const std::string& path)
{
    HostTarget target;
    if (int rc = hostResolve(path, target); rc != 0)
        return Status(rc, path);
    return target;
}

Status HostFiles::makeFolder(const std::string& path, const std::string& ownerFrom)
{
    return resultAbout(hostMakeFolder(path, false, ownerFrom), path);
}

Status HostFiles::makePlainFolder(const std::string& path, const std::string& ownerFrom)
{
    return resultAbout(hostMakeFolder(path, true, ownerFrom), path);
}

Result<OutboundFile> HostFiles::createExclusive(const std::string& path)
{
    HostHandle handle = NO_HOST_FILE;
    if (int rc = hostCreateExclusive(path, handle); rc != 0)
        return Status(rc, path);
    return OutboundFile(*this, handle, path);
}

Result<OutboundFile> HostFiles::openUpdate(const std::string& path)
{
    HostHandle handle = NO_HOST_FILE;
    if (int rc = hostOpenUpdate(path, handle); rc != 0)
        return Status(rc, path);
    return OutboundFile(*this, handle, path);
}

Result<PendingOutboundFile> HostFiles::beginNew(const std::string& path)
{
    const std::string pending = path + ".new";
    HostHandle handle = NO_HOST_FILE;
    int rc = hostCreateExclusive(pending, handle);
    if (rc == EEXIST) {
        // Whether the leftover could be removed, the second try tells.
        remove(pending).ignore();
        rc = hostCreateExclusive(pending, handle);
    }
    if (rc != 0)
        return Status(rc, pending);
    return PendingOutboundFile(*this, handle, pending, path);
}

Result<PendingOutboundFile> HostFiles::beginWritten(const std::string& path,
                                                    const std::string& bytes)
{
    Result<PendingOutboundFile> made = beginNew(path);
    if (!made.ok())
        return made;
    if (Status wrote = made->writeAt(0, bytes.data(), bytes.size()); !wrote.ok())
        return wrote;
    if (Status synced = made->sync(); !synced.ok())
        return synced;
    return made;
}

Status HostFiles::renameNew(const std::string& from, const std::string& to)
{
    int rc = hostRenameNew(from, to);
    return resultAbout(rc, rc == EEXIST ? to : from);
}

Status HostFiles::exchange(const std::string& a, const std::string& b)
{
    return resultAbout(hostExchange(a, b), b);
}

FolderLock::~FolderLock()
{
    // Closing the folder drops the lock; there is nothing to tell.
    if (fd != NO_HOST_FILE)
        files->hostClose(fd);
}

Result<FolderLock> HostFiles::lockFolder(const std::string& path)
{
    HostHandle handle = NO_HOST_FILE;
    if (int rc = hostLockFolder(path, handle); rc != 0)
        return Status(rc, path);
    return FolderLock(*this, handle);
}

Status HostFiles::remove(const std::string& path)
{
    return resultAbout(hostRemove(path), path);
}
