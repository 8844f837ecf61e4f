// Files of lines; see line_file.h.
#include "outbound/line_file.h"

#include <cerrno>

#include "base/text.h"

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
    if (name.empty() || name.find_first_of("*?/") != std::string::npos)
        return std::nullopt;
    // An inbound that cannot be looked into holds no copy that fx knows of:
    // the request then asks for the file whatever its age.
    Result<HostEntry> entry = files.examine(inbound + "/" + name);
    if (!entry.ok() || !entry->exists || entry->directory)
        return std::nullopt;
    return entry->modified;
}

Result<LineFile> LineFile::open(HostFiles& files, const std::string& path)
{
    LineFile list(files, path);
    // A link in the file's place (one to nothing too) is no file of the
    // outbound's own: nothing is read or written through it.
    Result<HostLook> seen = files.look(path, 0);
    if (!seen.ok())
        return seen.status();
    if (seen->kind == HostKind::Link)
        return Status(ELOOP, path);
    Result<std::string> read = files.readWhole(path);
    if (read.code() == ENOENT)
        return list;
    if (!read.ok())
        return read.status();
    const std::string& text = *read;
    list.exists = true;
    for (std::string_view line : textLines(text))
        if (!line.empty())
            list.lines.emplace(line);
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
    return file.close();
}

Result<bool> LineFile::add(const std::string& line)
{
    if (line.empty() || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return Status(ST_INVALID_DATA, filePath);
    if (holds(line))
        return false;
    std::string bytes = (endsWithNewline ? "" : "\n") + line + "\n";
    if (exists) {
        if (Status opened = openExisting(); !opened.ok())
            return opened;
        if (Status wrote = file.writeAt(size, bytes.data(), bytes.size()); !wrote.ok()) {
            // The write's failure is the one told; what the cut says adds
            // nothing to it.
            file.truncate(size).ignore();
            return wrote;
        }
    } else {
        Result<PendingOutboundFile> made = files->beginNew(filePath);
        if (!made.ok())
            return made.status();
        if (Status wrote = made->writeAt(0, bytes.data(), bytes.size()); !wrote.ok())
            return wrote;
        Result<OutboundFile> published = made->publish();
        if (!published.ok())
            return published.status();
        file = std::move(*published);
        exists = true;
    }
    size += bytes.size();
    endsWithNewline = true;
    lines.insert(line);
    return true;
}

Status LineFile::openExisting()
{
    if (file.isOpen())
        return Status::success();
    Result<OutboundFile> opened = files->openUpdate(filePath);
    if (!opened.ok())
        return opened.status();
    file = std::move(*opened);
    return Status::success();
}

Result<bool> LineFile::ensureExists()
{
    // What is there must be a file of its own: a link in its place (one to
    // nothing too) is no flow file binkd would read as fx means it.
    if (exists) {
        if (Status opened = openExisting(); !opened.ok())
            return opened;
        return false;
    }
    Result<OutboundFile> made = files->createExclusive(filePath);
    if (made.code() == EEXIST) {
        if (Status opened = openExisting(); !opened.ok())
            return opened;
        exists = true;
        return false;
    }
    if (!made.ok())
        return made.status();
    exists = true;
    file = std::move(*made);
    size = 0;
    return true;
}
