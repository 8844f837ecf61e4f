// The operating-system services Ferrox uses, in the shape of the calls it was
// designed around. Paths are always Ferrox's own (drive letters, backslashes,
// names found without regard to ASCII case); only the implementation turns
// them into host paths. Every virtual call that can fail returns 0 on success
// or the host's errno value; the platform never reports anything itself.
// Code above the platform goes through the calls that turn those into values
// and Status results: it takes its files as objects (openToRead, beginNew
// ...), which close or drop themselves, asks for the environment, a host path
// and a folder's numbering as values (envValue, hostPathOf, numberingOf), and
// asks whether an interrupt came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

class Platform;

#include "platform/outbound_files.h"

using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

// Files as objects: an open file that closes itself, and a new file that
// gets its name only when it is published and is dropped when it goes
// unpublished. The platform hands both out (Platform::openToRead,
// Platform::beginNew ...); their calls return a Status without an item, to
// which the caller adds the path it names the file by.
//
// What an open file and a pending file share: the platform and the handle,
// reading and writing.
class FileBase {
public:
    FileBase(const FileBase&) = delete;
    FileBase& operator=(const FileBase&) = delete;

    bool isOpen() const { return fd != NO_FILE; }
    // The platform's handle, for a call that compares two files.
    FileHandle handle() const { return fd; }

    // Reads up to `size` bytes; `got` 0 on success is the end of the file.
    // ST_INTERRUPTED when an interrupt ended a read that waited.
    Status read(void* data, size_t size, size_t& got);
    // Writes all `size` bytes: ST_SHORT_WRITE when the host took fewer,
    // ST_INTERRUPTED when an interrupt ended a write that waited.
    inline Status write(const void* data, size_t size);
    // Moves the position to `offset` bytes from the start.
    Status seekTo(uint64_t offset);
    // True when both lead to the same file of the host.
    bool sameFile(const FileBase& other) const;

protected:
    FileBase() = default;
    FileBase(Platform& platform, FileHandle handle) : os(&platform), fd(handle) {}
    ~FileBase() = default;
    // Takes over what `other` holds; `other` holds nothing after.
    void take(FileBase& other) noexcept;
    // The result of a write that failed with `rc`, or that was short (0).
    Status writeFailure(int rc);

    Platform* os = nullptr;
    FileHandle fd = NO_FILE;
};

// An open file; the file is closed when the object goes.
class File : public FileBase {
public:
    File() = default;
    File(Platform& platform, FileHandle handle) : FileBase(platform, handle) {}
    ~File();
    File(File&& other) noexcept { take(other); }
    File& operator=(File&& other) noexcept;

    // Puts what was written to the file on the disk (see Platform::sync).
    Status sync();
    // Closes the file now, with the close's result; later calls, and the
    // object's end, do nothing.
    Status close();
};

// A new file that other programs see under no name until it is whole (see
// Platform::beginNew). Dropped, and whatever was made for it removed, when
// the object goes before publish gave it its name.
class PendingFile : public FileBase {
public:
    PendingFile() = default;
    PendingFile(Platform& platform, FileHandle handle) : FileBase(platform, handle) {}
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept { take(other); }
    PendingFile& operator=(PendingFile&& other) noexcept;

    // Gives the file, written in full, the name `path` and closes it.
    // EEXIST when the name is taken, in any case of its letters: nothing is
    // overwritten and the file stays pending, so that another name can be
    // tried. Any other failure means the file could not be made whole: it is
    // then gone, and no longer pending.
    Status publish(const std::string& path);
    // Drops the file now; the code of a removal that failed.
    Status discard();
};

// Attribute bits of a directory entry, with the values of the system Ferrox
// was made for.
constexpr unsigned PF_ATTR_READONLY = 0x01;
constexpr unsigned PF_ATTR_HIDDEN = 0x02;
constexpr unsigned PF_ATTR_SYSTEM = 0x04;
constexpr unsigned PF_ATTR_DIRECTORY = 0x10;
constexpr unsigned PF_ATTR_ARCHIVED = 0x20;
// Not an attribute: asks a search for names only. Its entries then carry no
// write date and no read-only bit, which spares the host a look at every
// entry where the folder itself tells what kind of entry it is.
constexpr unsigned PF_SEARCH_NAMES_ONLY = 0x8000;

// One entry found by a directory search. `writeDate` is packed: day in bits
// 0-4, month in bits 5-8, years since 1980 in bits 9-15.
struct DirEntry {
    std::string name;
    unsigned attributes = 0;
    uint16_t writeDate = 0;
};

// What a platform keeps for one directory search; each platform derives its
// own state from it and marks it with itself as `owner`, so that it can take
// the state back without asking the type system for every entry.
struct DirSearchState {
    virtual ~DirSearchState() = default;
    const void* owner = nullptr;
};

// State of one directory search; owned by the caller, ended by findClose.
struct DirSearch {
    std::unique_ptr<DirSearchState> state;
    DirSearch();
    ~DirSearch();
    DirSearch(DirSearch&&) noexcept;
    DirSearch& operator=(DirSearch&&) noexcept;
};

// The local date and time as the clock shows it; no time zone is applied.
struct LocalDateTime {
    int year = 1980;  // full year
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The highest message number of a folder, and how its count ended.
struct FolderNumbering {
    uint32_t highest = 0;
    // Success when every entry was taken into account; else the failure
    // about the folder (ENOENT when it does not exist), with `highest` the
    // highest of the entries read before it.
    Status end;
};

// What a whole search found, and how it ended.
struct FoundEntries {
    std::vector<DirEntry> entries;
    // Success when the search found every entry there is, or none (ENOENT
    // from the host: nothing matches, or the folder does not exist); else
    // the failure of the search about its pattern, with the entries found
    // before it.
    Status end;
};

class Platform {
public:
    virtual ~Platform() = default;

    // The calls below that open files, handed out as objects that close
    // themselves (a pending file drops itself unless published). A failure
    // comes back with the call's code about `path`.
    //
    // As openRead.
    Result<File> openToRead(const std::string& path);
    // As createNew: a pending file, which PendingFile::publish names.
    Result<PendingFile> beginNew(const std::string& path);
    // As openAppend.
    Result<File> openToAppend(const std::string& path);
    // As openTruncate.
    Result<File> openEmptied(const std::string& path);
    // As openLocked; the lock goes with the file. ST_INTERRUPTED when an
    // interrupt ended the wait for another run's lock.
    Result<File> openLockedFile(const std::string& path);

    // Every entry a search of `pattern` finds (see findFirst), read to the
    // search's end, which is ended with it.
    FoundEntries findAll(const std::string& pattern, unsigned attributes);
    // The host path that `path` names now (see hostPath); ENOENT about
    // `path` when it has none.
    Result<std::string> hostPathOf(const std::string& path);

    // The highest message number of `folder` as highestMsgNumber counts it.
    FolderNumbering numberingOf(const std::string& folder);
    // The value of the environment variable `name`; nothing when it is not
    // set (an empty value is a value).
    std::optional<std::string> envValue(const std::string& name);

    // The number of the signal whose interrupt came, or 0. Work that can be
    // cut short asks before each step and stops at a safe point.
    virtual int interruptSignal() = 0;
    bool interrupted() { return interruptSignal() != 0; }

    // Opens an existing file for reading; never creates it and never waits:
    // anything but a regular file is refused (EISDIR for a folder,
    // ST_NOT_REGULAR_FILE for a FIFO, a device or a socket).
    virtual int openRead(const std::string& path, FileHandle& file) = 0;

    // A new file that appears under its name only once it is whole.
    // createNew begins it for `path`; the caller writes it through `file` and
    // then either publishNew gives it its name or discardNew drops it. Until
    // then the file is pending: other programs see no name of it where the
    // host allows that (see the manual page for which file systems do), and
    // dropping it touches no file that this call did not make.
    //
    // Begins a pending new file in the folder of `path`. Where the host can
    // make a file without a name in that folder, the name in `path` plays no
    // part yet; where it cannot, the file may be made under that very name,
    // and EEXIST then means the name is taken, in any case of its letters,
    // so the caller tries another one. Every other code (ENOENT for a
    // missing folder, EACCES, EROFS, ENOSPC ...) leaves nothing behind.
    virtual int createNew(const std::string& path, FileHandle& file) = 0;
    // Gives the pending file `file`, written in full, the name `path` and
    // closes it; 0 when the file is whole under that name. EEXIST when the
    // name is taken, in any case of its letters: nothing is overwritten and
    // the file stays pending, so that the caller can try another name (or
    // drop it). Every other code means that the file could not be made whole
    // (the close reported an error, the link was refused): the file is then
    // removed and closed, and is no longer pending. A file that createNew
    // had to make under its name is published only under that name.
    virtual int publishNew(FileHandle file, const std::string& path) = 0;
    // Drops the pending file `file`: closes it and removes what createNew
    // made for it, and nothing else. 0, or the code of a removal that
    // failed; the file is no longer pending either way.
    virtual int discardNew(FileHandle file) = 0;

    // Opens or creates a file for appending; every write lands at the end of
    // the file as one piece. The writes reach the disk when the host writes
    // them back, or at a sync. Never waits: a FIFO, device or socket is
    // refused as for openRead.
    virtual int openAppend(const std::string& path, FileHandle& file) = 0;
    // Creates a file or truncates an existing one to 0 bytes, and sets its
    // write time to now. A symbolic link in its place is never followed
    // (ELOOP), and anything but a regular file is refused as for openRead.
    virtual int openTruncate(const std::string& path, FileHandle& file) = 0;
    // Opens or creates a small file of state shared by all runs for reading
    // and writing, never through a symbolic link (ELOOP) and never waiting
    // on anything but a regular file (refused as for openRead), and holds an
    // exclusive advisory lock on it until it is closed. Waiting for another
    // run's lock ends with EINTR when an interrupt is noted.
    virtual int openLocked(const std::string& path, FileHandle& file) = 0;
    // Moves the position of `file` to `offset` bytes from its start.
    virtual int seekTo(FileHandle file, uint64_t offset) = 0;
    // Reads up to `size` bytes; `got` 0 with result 0 is the end of the
    // file. EINTR when an interrupt is noted while the read waits.
    virtual int read(FileHandle file, void* data, size_t size, size_t& got) = 0;
    // Writes `size` bytes; a short write returns 0 with `written` < `size`.
    // A file-size limit gives EFBIG; EINTR as for read.
    virtual int write(FileHandle file, const void* data, size_t size, size_t& written) = 0;
    // True when both handles lead to the same file of the host.
    virtual bool sameFile(FileHandle a, FileHandle b) = 0;
    // Waits until what was written to `file` is on the disk, so that it
    // outlasts a crash of the system or a power failure; 0 or the code.
    virtual int sync(FileHandle file) = 0;
    // Closes a file; a pending new file is dropped as by discardNew.
    virtual int close(FileHandle file) = 0;

    // Starts a search for `pattern` (wildcards in its last component) and
    // returns the first entry whose attributes all lie within `attributes`
    // (read-only and archived always match). ENOENT when nothing matches
    // or the folder does not exist; any other code (EACCES, EMFILE, ENOTDIR
    // for a path through a file ...) when the folder cannot be searched.
    virtual int findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                          DirEntry& entry) = 0;
    // The next entry of the search; ENOENT when there is no more, any other
    // code when reading the folder failed.
    virtual int findNext(DirSearch& search, DirEntry& entry) = 0;
    virtual void findClose(DirSearch& search) = 0;

    // The highest message number in the folder `folder` (with or without a
    // closing separator): the largest msgFileNumber (base/msg_names.h) of an
    // entry that a search of "*.MSG" for names only, with the read-only,
    // hidden, system and archived attributes, returns there. Folders never
    // count; a symbolic link counts as what it leads to, one that leads
    // nowhere does not, and one that cannot be followed (a target name too
    // long, a folder on the way that may not be searched) counts by its name.
    // `highest` is 0 when no entry counts. Returns 0 when every entry was
    // taken into account; ENOENT when the folder does not exist; any other
    // code when the folder could not be read to its end, with `highest` the
    // highest of the entries read before. The answer may come from
    // names the platform keeps; it is always the one a search made now
    // would give.
    virtual int highestMsgNumber(const std::string& folder, uint32_t& highest) = 0;

    // Reads an environment variable; false when it is not set.
    virtual bool getEnv(const std::string& name, std::string& value) = 0;
    // The current drive and directory, "C:\DIR\" with a trailing backslash,
    // or empty when no mapped drive holds the current directory.
    virtual std::string startDirectory() = 0;
    virtual LocalDateTime localDateTime() = 0;
    // The country's time separator, ':' when the locale gives none.
    virtual char timeSeparator() = 0;
    // The text of a result code.
    virtual std::string errorText(int code) = 0;
    // The host path that `path` names now, for telling the user where a
    // file was looked for: each component as found without regard to case,
    // else as written. 0, or ENOENT when `path` has no host path (a drive
    // without a mapping, a path from the root with no current drive).
    virtual int hostPath(const std::string& path, std::string& host) = 0;
    // The environment variable that maps drive `letter` (either case) to a
    // host folder when that drive has no mapping now; empty when it has one
    // or `letter` is no drive letter.
    virtual std::string missingDriveVariable(char letter) = 0;
    // When no mapped drive holds the current directory, the setting that
    // would give it one: "FERROX_DRIVE_D=/home/sysop", the first letter from
    // C on that has no mapping, the folder quoted for a shell where it needs
    // it. Nothing when a drive holds it (or no letter is free).
    virtual std::optional<std::string> driveSettingForCurrentFolder() = 0;
    // The Ferrox path of the host path `hostPath` (taken from the current
    // directory when it is not absolute) on the mapped drive that holds it,
    // "C:\VAR\LOG\fx.log"; nothing when no drive holds it.
    virtual std::optional<std::string> ferroxPathOfHost(const std::string& hostPath) = 0;

    // Console output; the text is written as it stands. Output that cannot
    // be written (the reader went away, a full disk, a console that stays
    // blocked once an interrupt is noted) is dropped, and with it all later
    // console output of the run; consoleError tells why.
    virtual void console(const char* text, size_t size) = 0;
    virtual void flushConsole() = 0;
    // 0 while all console output so far was written (or is still buffered);
    // else the code of the first failure: EPIPE, ENOSPC, EIO ..., or EINTR
    // when the console was given up because it blocked after an interrupt.
    // Records count as console output.
    virtual int consoleError() = 0;
    // Records for a program to read (one JSON object a line): standard
    // output, written as the console is. Once records are asked for with
    // recordsApart, the console's text goes to standard error instead, so
    // that standard output carries the records alone.
    virtual void recordsApart() = 0;
    virtual void record(const char* text, size_t size) = 0;
    // Ends the process with `code`, after the console output is written and
    // every pending new file is dropped.
    [[noreturn]] virtual void exitProcess(int code) = 0;

    // Files by host path and the host's processes, for a mailer's outbound
    // that the mailer's own configuration names (outbound_files.h).
    virtual HostFiles& hostFiles() = 0;
};

// Success, or ST_NO_CURRENT_DRIVE about `path` when it names no drive (a
// name relative to the current directory, or one from the root) while no
// mapped drive holds the current directory: such a path lies on no drive,
// although the host could still open it from there.
Status onSomeDrive(Platform& os, const std::string& path);

// Every message is written in a few pieces: the whole write stays in line.
Status FileBase::write(const void* data, size_t size)
{
    size_t written = 0;
    int rc = os->write(fd, data, size, written);
    if (rc == 0 && written == size)
        return Status();
    return writeFailure(rc);
}
