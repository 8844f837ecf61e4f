// Files named by host paths, for the outbound of a mailer that runs on this
// host: its configuration names folders as the host writes them, so these
// calls take host paths as they stand (no drive map, no case folding). Every
// call that can fail returns 0 or the host's errno value and reports nothing.
#pragma once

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
