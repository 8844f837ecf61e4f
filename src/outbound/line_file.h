// Files of lines in an outbound, as flow files and request files are: one
// line per file to send or per request, each added whole and never twice;
// and the lines that go into them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "base/status.h"
#include "platform/outbound_files.h"

// What binkd does with a file once it has sent it.
enum class AfterSending { Keep, Delete, Truncate };

// The flow line of the file `hostPath`: the path as it stands, after '^' for
// a file deleted once sent or '#' for one cut to 0 bytes.
std::string flowLine(const std::string& hostPath, AfterSending after);

// A request line: the file name or pattern, " !password" when there is a
// password, and " +T" for an update request (T the Unix time of the copy
// the requester has: only a newer file is wanted).
std::string requestLine(const std::string& name, const std::string& password,
                        std::optional<int64_t> newerThan);

// The Unix time for the update request of `name`: the modification time of
// the file of that name in `inbound` (binkd's inbound, where an earlier copy
// arrived). Nothing for a pattern, or when no such file is there.
std::optional<int64_t> updateRequestTime(HostFiles& files, const std::string& inbound,
                                         const std::string& name);

// A file of lines that lines are added to, each only once. The lines there
// are read when it is opened, so that adding costs no new read of the file.
class LineFile {
public:
    // Opens `path`, which need not exist; the lines there are read once. A
    // symbolic link in its place, to a file or to nothing, fails with ELOOP.
    static Result<LineFile> open(HostFiles& files, const std::string& path);

    LineFile(LineFile&& other) noexcept;
    LineFile& operator=(LineFile&&) = delete;
    LineFile(const LineFile&) = delete;
    ~LineFile() = default;

    // Adds `line` (without its end) unless the file holds it already; true
    // when it was written. A line with a line end or a NUL in it would be
    // read as more than one line: ST_INVALID_DATA, and nothing is written.
    // A write that fails is cut off again, so that no part of a line stays
    // (a part of a path could name another file). The line and its end are
    // written in one piece; a file that is not there yet is made as a
    // pending file and published, so that it appears with its first line
    // whole.
    Result<bool> add(const std::string& line);
    // Makes the file, empty, when nothing has its name; an existing file is
    // left as it is, and a symbolic link in its place (to a file or to
    // nothing) fails with ELOOP, anything but a regular file as openUpdate
    // says. True when it was made.
    Result<bool> ensureExists();
    // Closes the file.
    Status close();

    bool holds(const std::string& line) const { return lines.count(line) != 0; }
    const std::string& path() const { return filePath; }

private:
    LineFile(HostFiles& files, std::string path) : files(&files), filePath(std::move(path)) {}
    // Opens the existing file for writing, unless it is open already.
    Status openExisting();

    HostFiles* files;
    std::string filePath;
    std::unordered_set<std::string> lines;
    bool exists = false;
    uint64_t size = 0;            // the file's bytes, as read and written here
    bool endsWithNewline = true;  // false: the last line has no end yet
    OutboundFile file;  // open once written to or made here
};
