// The parts of the platform interface that every platform shares.
#include "platform/platform.h"

#include <cerrno>

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;
DirSearch::DirSearch(DirSearch&&) noexcept = default;
DirSearch& DirSearch::operator=(DirSearch&&) noexcept = default;

namespace {

// Hands out `handle` as a `Handed` when `rc` is 0, else the failure about
// `path`.
template <typename Handed>
Result<Handed> handOut(Platform& os, int rc, FileHandle handle, const std::string& path)
{
    if (rc == 0)
        return Handed(os, handle);
    return Status(rc, path);
}

}  // namespace

Status onSomeDrive(Platform& os, const std::string& path)
{
    // A path with a drive letter lies on that drive or names the drive that
    // is missing; only the others depend on the current directory.
    if (path.empty() || (path.size() >= 2 && path[1] == ':'))
        return Status::success();
    if (!os.startDirectory().empty())
        return Status::success();
    return Status(ST_NO_CURRENT_DRIVE, path);
}

FoundEntries Platform::findAll(const std::string& pattern, unsigned attributes)
{
    FoundEntries found;
    DirSearch search;
    DirEntry entry;
    int rc = findFirst(pattern, attributes, search, entry);
    for (; rc == 0; rc = findNext(search, entry))
        found.entries.push_back(entry);
    findClose(search);
    if (rc != ENOENT)
        found.end = Status(rc, pattern);
    return found;
}

FolderNumbering Platform::numberingOf(const std::string& folder)
{
    FolderNumbering numbering;
    if (int rc = highestMsgNumber(folder, numbering.highest); rc != 0)
        numbering.end = Status(rc, folder);
    return numbering;
}

std::optional<std::string> Platform::envValue(const std::string& name)
{
    std::string value;
    if (!getEnv(name, value))
        return std::nullopt;
    return value;
}

Result<std::string> Platform::hostPathOf(const std::string& path)
{
    std::string host;
    if (int rc = hostPath(path, host); rc != 0)
        return Status(rc, path);
    return host;
}

Result<File> Platform::openToRead(const std::string& path)
{
    FileHandle file = NO_FILE;
    int rc = openRead(path, file);
    return handOut<File>(*this, rc, file, path);
}

Result<PendingFile> Platform::beginNew(const std::string& path)
{
    FileHandle file = NO_FILE;
    int rc = createNew(path, file);
    return handOut<PendingFile>(*this, rc, file, path);
}

Result<File> Platform::openToAppend(const std::string& path)
{
    FileHandle file = NO_FILE;
    int rc = openAppend(path, file);
    return handOut<File>(*this, rc, file, path);
}

Result<File> Platform::openEmptied(const std::string& path)
{
    FileHandle file = NO_FILE;
    int rc = openTruncate(path, file);
    return handOut<File>(*this, rc, file, path);
}

Result<File> Platform::openLockedFile(const std::string& path)
{
    FileHandle file = NO_FILE;
    int rc = openLocked(path, file);
    // Of the opens only this one waits: for another run's lock.
    if (rc == EINTR && interrupted())
        return Status(ST_INTERRUPTED);
    return handOut<File>(*this, rc, file, path);
}

namespace {

// A call that an interrupt ended is an interrupted result, not a failure.
Status callResult(Platform& os, int rc)
{
    if (rc == 0)
        return Status::success();
    if (rc == EINTR && os.interruptSignal() != 0)
        return Status(ST_INTERRUPTED);
    return Status(rc);
}

}  // namespace

void FileBase::take(FileBase& other) noexcept
{
    os = other.os;
    fd = other.fd;
    other.os = nullptr;
    other.fd = NO_FILE;
}

Status FileBase::read(void* data, size_t size, size_t& got)
{
    got = 0;
    return callResult(*os, os->read(fd, data, size, got));
}

Status FileBase::writeFailure(int rc)
{
    if (rc == 0)
        return Status(ST_SHORT_WRITE);
    return callResult(*os, rc);
}

Status FileBase::seekTo(uint64_t offset)
{
    return callResult(*os, os->seekTo(fd, offset));
}

bool FileBase::sameFile(const FileBase& other) const
{
    return isOpen() && other.isOpen() && os->sameFile(fd, other.fd);
}

File::~File()
{
    // The owner that needs the close's result closes the file itself.
    close().ignore();
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close().ignore();
        take(other);
    }
    return *this;
}

Status File::sync()
{
    return callResult(*os, os->sync(fd));
}

Status File::close()
{
    if (fd == NO_FILE)
        return Status::success();
    int rc = os->close(fd);
    fd = NO_FILE;
    return rc == 0 ? Status::success() : Status(rc);
}

PendingFile::~PendingFile()
{
    // What an unpublished file leaves behind is removed where the platform
    // can; a removal that fails has nobody left to tell.
    discard().ignore();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        discard().ignore();
        take(other);
    }
    return *this;
}

Status PendingFile::publish(const std::string& path)
{
    int rc = os->publishNew(fd, path);
    if (rc == EEXIST)
        return Status(EEXIST);
    // Published or gone: either way the file is no longer pending.
    fd = NO_FILE;
    return callResult(*os, rc);
}

Status PendingFile::discard()
{
    if (fd == NO_FILE)
        return Status::success();
    int rc = os->discardNew(fd);
    fd = NO_FILE;
    return rc == 0 ? Status::success() : Status(rc);
}
