// Flow and request files; see flow_file.h.
#include "outbound/flow_file.h"

#include <cerrno>

// Builds the lines of flow and request files and adds them to a file without repeating one.
// LineFile::open reads the file once and keeps its lines, its size and whether its last line is
// ended; add() then works from that state, writing at the remembered size without looking at the
// file again. Nobody else may therefore write to the file meanwhile, which is what the node's busy
// flag is held for.
std::string flowLine(const std::string& hostPath, AfterSending after)
{
    switch (after) {
    case AfterSending::Delete: return "^" + hostPath;
    case AfterSending::Truncate: return "#" + hostPath;
    case AfterSending::Keep: break;
    }
    return hostPath;
}

std::string requestLine(const std::string& name, const std::string& password,
                        std::optional<int64_t> newerThan)
{
    std::string line = name;
    if (!password.empty())
        line += (password[0] == '!' ? " " : " !") + password;
    if (newerThan)
        line += " +" + std::to_string(*newerThan);
    return line;
}

std::optional<int64_t> updateRequestTime(HostFiles& files, const std::string& inbound,
                                         const std::string& name)
{
    // A pattern names no single file whose time could be taken, and a slash would lead out of the
    // inbound folder itself.
    if (name.empty() || name.find_first_of("*?/") != std::string::npos)
        return std::nullopt;
    HostEntry entry;
    if (files.examine(inbound + "/" + name, entry) != 0 || !entry.exists || entry.directory)
        return std::nullopt;
    return entry.modified;
}

Result<LineFile> LineFile::open(HostFiles& files, const std::string& path)
{
    LineFile list(files, path);
    std::string text;
    int rc = files.readWhole(path, text);
    if (rc == ENOENT)
        return list;
    if (rc != 0)
        return Status(rc, path);
    list.exists = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            list.lines.insert(line);
        // The last line had no end; going on would wrap end + 1 to 0 and start over.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // An empty file counts as ended, so that its first line is not preceded by a blank one.
    list.endsWithNewline = text.empty() || text.back() == '\n';
    list.size = text.size();
    return list;
}

LineFile::LineFile(LineFile&& other) noexcept
    : files(other.files), filePath(std::move(other.filePath)), lines(std::move(other.lines)),
      exists(other.exists), size(other.size), endsWithNewline(other.endsWithNewline),
      file(std::move(other.file))
{
}

Status LineFile::close()
{
    int rc = file.close();
    return rc == 0 ? Status::success() : Status(rc, filePath);
}

Result<bool> LineFile::add(const std::string& line)
{
    // The length is given because the NUL would otherwise end the character set early.
    if (line.empty() || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return Status(ST_INVALID_DATA, filePath);
    if (holds(line))
        return false;
    // An unended last line gets its end in the same write: adding "b" to a file holding just "a"
    // writes "\nb\n" at offset 1, and the size becomes 4.
    std::string bytes = (endsWithNewline ? "" : "\n") + line + "\n";
    if (exists) {
        if (!file.isOpen())
            if (int rc = HostFile::openUpdate(*files, filePath, file); rc != 0)
                return Status(rc, filePath);
        if (int rc = file.writeAt(size, bytes.data(), bytes.size()); rc != 0) {
            file.truncate(size);
            return Status(rc, filePath);
        }
    } else {
        // Made whole under a name binkd does not read, then renamed.
        std::string failed;
        if (int rc = HostFile::createWhole(*files, filePath, bytes, false, file, failed); rc != 0)
            return Status(rc, failed);
        exists = true;
    }
    // Changed only after a successful write, so that a line that failed can be added again at the
    // same offset.
    size += bytes.size();
    endsWithNewline = true;
    lines.insert(line);
    return true;
}

Result<bool> LineFile::ensureExists()
{
    if (exists)
        return false;
    HostFile made;
    int rc = HostFile::createExclusive(*files, filePath, made);
    if (rc == EEXIST) {
        exists = true;
        return false;
    }
    if (rc != 0)
        return Status(rc, filePath);
    exists = true;
    file = std::move(made);
    size = 0;
    return true;
}
