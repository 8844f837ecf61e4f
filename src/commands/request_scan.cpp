// The requestable-directory search.
#include "commands/request_scan.h"

#include <cerrno>

#include "base/path.h"
#include "base/text.h"
#include "commands/outcome.h"
#include "textfile/list_file.h"

RequestScan::RequestScan(RunContext& context, bool secureLists, unsigned searchAttributes)
    : run(context), secure(secureLists), attributes(searchAttributes)
{
}

std::string RequestScan::chooseFile(const std::string& normal, const std::string& secureFile) const
{
    if (secure)
        return secureFile.empty() ? normal : secureFile;
    return normal;
}

bool RequestScan::hasAliasFile() const
{
    return !chooseFile(run.config.requestAliasPath(), run.config.secureRequestAliasPath()).empty();
}

bool RequestScan::hasDirectoryList() const
{
    return !chooseFile(run.config.requestListPath(), run.config.secureRequestListPath()).empty();
}

void RequestScan::addSearchName(const std::string& name)
{
    if (!name.empty())
        searchNames.push_back(name);
}

Status RequestScan::addFound(const std::string& path)
{
    if (fileSpecs.size() >= MAX_FILE_SPECS)
        return Status(ST_LIMIT_REACHED);
    if (!path.empty())
        fileSpecs.push_back(path);
    return Status::success();
}

Status RequestScan::aliasPass(TextReader& reader)
{
    WordLines lines(reader);
    std::vector<std::string> words;
    while (lines.next()) {
        words.clear();
        for (std::string& name : requestNames) {
            if (name.empty() || !equalsNoCase(name, lines.word))
                continue;
            name.clear();
            if (words.empty())
                reader.splitWords(lines.line, LIST_LINE_MAX, UINT16_MAX, words);
            for (size_t n = 1; n < words.size(); ++n)
                if (Status added = addFound(words[n]); !added.ok())
                    return added;
        }
    }
    return Status::success();
}

Status RequestScan::directoryPass(TextReader& reader)
{
    WordLines lines(reader);
    while (lines.next()) {
        std::string dir = lines.word;
        replaceChar(dir, '/', '\\');
        addTrailingSeparator(dir);
        for (const std::string& name : searchNames) {
            std::string pattern = joinPath(dir, name);
            FoundEntries found = run.os.findAll(pattern, attributes);
            for (const DirEntry& entry : found.entries)
                if (Status added = addFound(joinPath(dir, entry.name)); !added.ok())
                    return added;
            // A folder that cannot be searched is no folder without the file.
            if (!found.end.ok() && !found.end.is(ENAMETOOLONG))
                messageNotWritten(run, osErrorText(run.os, pattern, found.end.code()));
        }
    }
    return Status::success();
}

void RequestScan::saveRequestNames(const std::vector<std::string>& specs)
{
    for (const std::string& text : specs) {
        // As everywhere in SEND, a slash separates folders too, so that the
        // folder of a request plays no part however it is written.
        std::string spec = text;
        replaceChar(spec, '/', '\\');
        std::string name;
        splitPath(spec, nullptr, &name);
        requestNames.push_back(name);
    }
}

Status RequestScan::scanList(TextReader& reader, const std::string& file,
                             Status (RequestScan::*pass)(TextReader&))
{
    if (Status opened = openListFile(reader, file); !opened.ok())
        return std::move(opened).atStep(SCAN_STEP_OPEN);
    run.out.say("Scanning '%s' for files", file.c_str());
    if (Status passed = (this->*pass)(reader); !passed.ok())
        return Status(passed.code(), file, SCAN_STEP_LIMIT);
    if (Status read = reader.readStatus(); !read.ok())
        return std::move(read).about(file).atStep(SCAN_STEP_READ);
    reader.close();
    return Status::success();
}

Status RequestScan::scanRequestables()
{
    TextReader reader(run.os, TR_DEFAULT_BUFFER);
    const MailerConfig& config = run.config;

    std::string aliasFile = chooseFile(config.requestAliasPath(), config.secureRequestAliasPath());
    if (!aliasFile.empty())
        if (Status scanned = scanList(reader, aliasFile, &RequestScan::aliasPass); !scanned.ok())
            return scanned;
    for (const std::string& name : requestNames)
        addSearchName(name);
    requestNames.clear();
    if (!aliasFile.empty() && searchNames.empty())
        return Status::success();

    std::string listFile = chooseFile(config.requestListPath(), config.secureRequestListPath());
    if (listFile.empty())
        return Status::success();
    return scanList(reader, listFile, &RequestScan::directoryPass);
}

void scanStopped(RunContext& run, const Status& stop)
{
    switch (stop.step()) {
    case SCAN_STEP_READ:
        run.out.skip("%s", osErrorText(run.os, stop.item(), stop.code()).c_str());
        return;
    case SCAN_STEP_LIMIT:
        run.out.skip("Maximum number of file specifications exceeded");
        run.out.skip("%s: Unable to process file", stop.item().c_str());
        return;
    case SCAN_STEP_OPEN:
    default:
        run.out.skip("%s: Unable to process file", stop.item().c_str());
        run.out.skip("%s", failureDetail(run.os, stop.item(), stop.code()).c_str());
        return;
    }
}
