// The look-up of requested names in the request alias file and the
// requestable directories.
#include "request/request_lists.h"

#include <cerrno>
#include <cstdint>

#include "base/path.h"
#include "base/text.h"
#include "textfile/list_file.h"
#include "textfile/text_reader.h"

namespace {

std::string chooseFile(const std::string& normal, const std::string& secureFile, bool secure)
{
    if (secure)
        return secureFile.empty() ? normal : secureFile;
    return normal;
}

// One look-up over both lists. The names are held by reference and must outlive it; resolved runs
// parallel to them and carries the result of the alias pass into the directory pass.
class Lookup {
public:
    Lookup(Platform& platform, const std::vector<std::string>& requested, unsigned searchAttributes,
           RequestLookupSink& lookupSink)
        : os(platform),
          names(requested),
          attributes(searchAttributes),
          sink(lookupSink),
          reader(platform, TR_DEFAULT_BUFFER),
          resolved(requested.size(), false)
    {
    }

    Status run(const RequestListFiles& files)
    {
        if (!files.aliasFile.empty())
            if (Status scanned = scanList(files.aliasFile, &Lookup::aliasPass); !scanned.ok())
                return scanned;
        bool anyLeft = false;
        for (size_t i = 0; i < names.size(); ++i)
            anyLeft = anyLeft || (!resolved[i] && !names[i].empty());
        // The shortcut applies only when an alias file was read. Without one, a named directory
        // list is opened even if all names are empty, so a failure to open it is still reported.
        if (!files.aliasFile.empty() && !anyLeft)
            return Status::success();
        if (files.directoryList.empty())
            return Status::success();
        return scanList(files.directoryList, &Lookup::directoryPass);
    }

private:
    Status aliasPass()
    {
        WordLines lines(reader);
        std::vector<std::string> words;
        while (lines.next()) {
            words.clear();
            for (size_t i = 0; i < names.size(); ++i) {
                // Skipping resolved names makes the first matching alias line win. The loop does
                // not stop at a match, so a name requested twice is resolved at both places by the
                // same line.
                if (resolved[i] || names[i].empty() || !equalsNoCase(names[i], lines.word))
                    continue;
                resolved[i] = true;
                // The line is split only on its first match and the words are reused for further
                // names, which spares the work for lines that match nothing.
                if (words.empty())
                    reader.splitWords(lines.line, LIST_LINE_MAX, UINT16_MAX, words);
                if (Status taken = sink.aliasFound(i, aliasLineOf(words)); !taken.ok())
                    return taken;
            }
        }
        return Status::success();
    }

    Status directoryPass()
    {
        WordLines lines(reader);
        while (lines.next()) {
            std::string dir = lines.word;
            replaceChar(dir, '/', '\\');
            addTrailingSeparator(dir);
            for (size_t i = 0; i < names.size(); ++i) {
                // Names found here are not marked as resolved, so a file present in several listed
                // directories is handed out once for each.
                if (resolved[i] || names[i].empty())
                    continue;
                std::string pattern = joinPath(dir, names[i]);
                FoundEntries found = os.findAll(pattern, attributes);
                for (const DirEntry& entry : found.entries)
                    if (Status taken = sink.fileFound(i, dir, entry); !taken.ok())
                        return taken;
                // A folder that cannot be searched is no folder without the
                // file; a name too long for a path is no file there.
                if (!found.end.ok() && !found.end.is(ENAMETOOLONG))
                    sink.unsearchable(found.end);
            }
        }
        return Status::success();
    }

    // Opens one of the lists and reads it with `pass`.
    Status scanList(const std::string& file, Status (Lookup::*pass)())
    {
        if (Status opened = openListFile(reader, file); !opened.ok())
            return std::move(opened).atStep(LOOKUP_STEP_OPEN);
        sink.scanning(file);
        // The sink's failure keeps its code but gets the list as its item and its own step, which
        // sets it apart from a failure to read.
        if (Status passed = (this->*pass)(); !passed.ok())
            return Status(passed.code(), file, LOOKUP_STEP_STOPPED);
        // A pass ends in the same way at the end of the list and at a read error, so only this
        // check shows whether the whole list was seen.
        if (Status read = reader.readStatus(); !read.ok())
            return std::move(read).about(file).atStep(LOOKUP_STEP_READ);
        // Both lists go through the one reader, so it is closed before the next is opened.
        reader.close();
        return Status::success();
    }

    Platform& os;
    const std::vector<std::string>& names;
    unsigned attributes;
    RequestLookupSink& sink;
    TextReader reader;
    std::vector<bool> resolved;  // an alias line resolved the name
};

}  // namespace

RequestListFiles requestListFiles(const MailerConfig& config, bool secure)
{
    // Each file falls back on its own: a secure alias file may be paired with the normal directory
    // list.
    return {chooseFile(config.requestAliasPath(), config.secureRequestAliasPath(), secure),
            chooseFile(config.requestListPath(), config.secureRequestListPath(), secure)};
}

AliasLine aliasLineOf(const std::vector<std::string>& words)
{
    AliasLine line;
    if (words.empty())
        return line;
    line.name = words[0];
    size_t specsEnd = words.size();
    // "NAME SPEC !SECRET" gives specsEnd = 2, the one specification SPEC and the password SECRET.
    // A lone "!" stays a specification. Requiring two words keeps an alias that itself begins with
    // '!' from being taken as a password, and keeps specsEnd at 1 or more, so the range below is
    // valid.
    if (words.size() >= 2 && words.back().size() > 1 && words.back()[0] == '!') {
        line.password = words.back().substr(1);
        --specsEnd;
    }
    line.specs.assign(words.begin() + 1, words.begin() + static_cast<std::ptrdiff_t>(specsEnd));
    return line;
}

Status lookUpRequests(Platform& os, const RequestListFiles& files,
                      const std::vector<std::string>& names, unsigned attributes,
                      RequestLookupSink& sink)
{
    // A new object for each call, so no name stays resolved from an earlier round.
    Lookup lookup(os, names, attributes, sink);
    return lookup.run(files);
}
