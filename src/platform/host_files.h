// Files named by host paths, for the outbound of a mailer that runs on this
// host: its configuration names folders as the host writes them, so these
// calls take host paths as they stand (no drive map, no case folding). Every
// call that can fail returns 0 or the host's errno value and reports nothing.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

using HostHandle = int;
constexpr HostHandle NO_HOST_FILE = -1;

// What the host tells of a path, symbolic links followed.
struct HostEntry {
    bool exists = false;
    bool directory = false;
    uint64_t size = 0;
    int64_t modified = 0;  // Unix seconds
};

class HostFiles {
public:
    virtual ~HostFiles() = default;

    // Reads the whole regular file `path` into `bytes`; never waits on a FIFO
    // or a device (PF_NOT_REGULAR_FILE), EISDIR for a folder.
    virtual int readWhole(const std::string& path, std::string& bytes) = 0;
    // What `path` is; 0 with `entry.exists` false when nothing is there.
    virtual int examine(const std::string& path, HostEntry& entry) = 0;
    // Creates the folder `path`; 0 also when a folder is there already.
    virtual int makeFolder(const std::string& path) = 0;

    // Creates `path` only when nothing has that name (EEXIST otherwise),
    // opened for reading and writing.
    virtual int createExclusive(const std::string& path, HostHandle& file) = 0;
    // Opens the existing regular file `path` for reading and writing, never
    // through a symbolic link in its place (ELOOP): an outbound's files are
    // written where they lie.
    virtual int openUpdate(const std::string& path, HostHandle& file) = 0;
    // Reads up to `size` bytes at `offset`; `got` 0 is the end of the file.
    virtual int readAt(HostHandle file, uint64_t offset, void* data, size_t size,
                       size_t& got) = 0;
    // Writes all `size` bytes at `offset` (a short write is retried; one
    // that writes nothing gives ST_SHORT_WRITE).
    virtual int writeAt(HostHandle file, uint64_t offset, const void* data, size_t size) = 0;
    // Cuts the file to `size` bytes.
    virtual int truncate(HostHandle file, uint64_t size) = 0;
    // Writes the file's data through to the disk.
    virtual int sync(HostHandle file) = 0;
    virtual int close(HostHandle file) = 0;

    // Gives the file `from` the name `to` only when nothing has that name
    // (EEXIST otherwise, and `from` stays as it was).
    virtual int renameNew(const std::string& from, const std::string& to) = 0;
    // Removes the file `path`; ENOENT when there is none.
    virtual int remove(const std::string& path) = 0;

    // This process's ID.
    virtual long processId() = 0;
    // True while a process `pid` exists on this host, whoever owns it.
    virtual bool processAlive(long pid) = 0;
    // The time in Unix seconds.
    virtual int64_t unixTime() = 0;
    // Waits `millis` milliseconds.
    virtual void sleepMillis(unsigned millis) = 0;
};

// The host's own files and processes.
class PosixHostFiles : public HostFiles {
public:
    int readWhole(const std::string& path, std::string& bytes) override;
    int examine(const std::string& path, HostEntry& entry) override;
    int makeFolder(const std::string& path) override;
    int createExclusive(const std::string& path, HostHandle& file) override;
    int openUpdate(const std::string& path, HostHandle& file) override;
    int readAt(HostHandle file, uint64_t offset, void* data, size_t size, size_t& got) override;
    int writeAt(HostHandle file, uint64_t offset, const void* data, size_t size) override;
    int truncate(HostHandle file, uint64_t size) override;
    int sync(HostHandle file) override;
    int close(HostHandle file) override;
    int renameNew(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    long processId() override;
    bool processAlive(long pid) override;
    int64_t unixTime() override;
    void sleepMillis(unsigned millis) override;
};

// An open host file, closed when the object goes, so that no path leaves it
// open and none closes it twice. Its calls return 0 or the host's errno value,
// as HostFiles' do.
class HostFile {
public:
    HostFile() = default;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    HostFile(HostFile&& other) noexcept : files(other.files), fd(other.fd)
    {
        other.fd = NO_HOST_FILE;
    }
    HostFile& operator=(HostFile&& other) noexcept
    {
        if (this != &other) {
            // A failure to close the file given up has no one to tell.
            close();
            files = other.files;
            fd = other.fd;
            other.fd = NO_HOST_FILE;
        }
        return *this;
    }
    ~HostFile()
    {
        // As above: the object's end has no one to tell of a failed close;
        // a caller that must know closes first.
        close();
    }

    // Creates `path` as HostFiles::createExclusive does, held by `file`
    // (which gives up what it held) on success.
    static int createExclusive(HostFiles& files, const std::string& path, HostFile& file)
    {
        HostHandle handle = NO_HOST_FILE;
        int rc = files.createExclusive(path, handle);
        if (rc == 0)
            file = HostFile(files, handle);
        return rc;
    }
    // Opens `path` as HostFiles::openUpdate does, held by `file` on success.
    static int openUpdate(HostFiles& files, const std::string& path, HostFile& file)
    {
        HostHandle handle = NO_HOST_FILE;
        int rc = files.openUpdate(path, handle);
        if (rc == 0)
            file = HostFile(files, handle);
        return rc;
    }

    // Makes `path` appear with all of `bytes` at once: they are written to
    // `path` + ".new" (a name binkd and mailers like it do not read; it replaces one that a run cut short left behind
    // while it held the lock over this file), through to the disk when
    // `sync`, and only then does the file get its name, held open by `file`.
    // On failure nothing is left and `failed` names the path that failed:
    // `path` itself when EEXIST says that the name is taken.
    static int createWhole(HostFiles& files, const std::string& path, const std::string& bytes,
                           bool sync, HostFile& file, std::string& failed)
    {
        const std::string pending = path + ".new";
        HostFile made;
        int rc = createExclusive(files, pending, made);
        if (rc == EEXIST) {
            files.remove(pending);
            rc = createExclusive(files, pending, made);
        }
        if (rc != 0) {
            failed = pending;
            return rc;
        }
        rc = made.writeAt(0, bytes.data(), bytes.size());
        if (rc == 0 && sync)
            rc = made.sync();
        if (rc == 0)
            rc = files.renameNew(pending, path);
        if (rc != 0) {
            // Closed before its name goes; what the close says adds nothing
            // to the failure already in hand.
            made.close();
            files.remove(pending);
            failed = rc == EEXIST ? path : pending;
            return rc;
        }
        file = std::move(made);
        return 0;
    }

    bool isOpen() const { return fd != NO_HOST_FILE; }

    int readAt(uint64_t offset, void* data, size_t size, size_t& got)
    {
        return files->readAt(fd, offset, data, size, got);
    }
    int writeAt(uint64_t offset, const void* data, size_t size)
    {
        return files->writeAt(fd, offset, data, size);
    }
    int truncate(uint64_t size) { return files->truncate(fd, size); }
    int sync() { return files->sync(fd); }
    // Closes the file now, with the close's result; later calls, and the
    // object's end, do nothing.
    int close()
    {
        if (fd == NO_HOST_FILE)
            return 0;
        HostHandle handle = fd;
        fd = NO_HOST_FILE;
        return files->close(handle);
    }

private:
    HostFile(HostFiles& files, HostHandle handle) : files(&files), fd(handle) {}

    HostFiles* files = nullptr;
    HostHandle fd = NO_HOST_FILE;
};
