// The requestable-directory search.
#include "commands/request_scan.h"

#include <cerrno>

#include "base/path.h"
#include "base/text.h"
#include "textfile/list_file.h"

// Turns requested names into file paths in two passes that share the lists of the object. Call
// saveRequestNames first, then scanRequestables: the alias pass blanks each name it resolves, the
// names left over move to searchNames, and the directory pass looks for those in every listed
// folder. Both passes store what they find through addFound, which enforces the common limit. A
// failure to read a list ends the scan, while a folder that cannot be searched is reported and
// passed over.
RequestScan::RequestScan(RunContext& context, bool secureLists, unsigned searchAttributes)
    : run(context), secure(secureLists), attributes(searchAttributes)
{
}

// Alias file and directory list are chosen separately, so a secure scan with only a secure alias
// file set reads that one together with the normal directory list.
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

bool RequestScan::addFound(const std::string& path)
{
    // The limit is tested before the path, so with MAX_FILE_SPECS paths held the next call fails
    // even for an empty one. Both passes stop at the first false, which keeps this report to one.
    if (fileSpecs.size() >= MAX_FILE_SPECS) {
        run.out.report('?', 1, "Maximum number of file specifications exceeded");
        return false;
    }
    if (!path.empty())
        fileSpecs.push_back(path);
    return true;
}

bool RequestScan::aliasPass(TextReader& reader)
{
    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    bool end = false;
    std::vector<std::string> words;
    while (nextWordLine(reader, end, line, word)) {
        words.clear();
        for (std::string& name : requestNames) {
            if (name.empty() || !equalsNoCase(name, word))
                continue;
            // Blanking marks the name as resolved: later alias lines pass over it and
            // addSearchName drops it, so it is not searched for in the directories as well.
            name.clear();
            // The line is split at its first match and the words are kept for further requests of
            // the same name. Word 0 is the alias itself, so the files start at word 1.
            if (words.empty())
                reader.splitWords(line, LIST_LINE_MAX, UINT16_MAX, words);
            for (size_t n = 1; n < words.size(); ++n)
                if (!addFound(words[n]))
                    return false;
        }
    }
    return true;
}

bool RequestScan::directoryPass(TextReader& reader)
{
    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    bool end = false;
    while (nextWordLine(reader, end, line, word)) {
        std::string dir = word;
        replaceChar(dir, '/', '\\');
        addTrailingSeparator(dir);
        for (const std::string& name : searchNames) {
            DirSearch search;
            DirEntry entry;
            bool ok = true;
            std::string pattern = joinPath(dir, name);
            int rc = run.os.findFirst(pattern, attributes, search, entry);
            // A full list ends the loop through ok, the end of the matches or an error through rc.
            // The search is closed in either case before the outcome is looked at.
            for (; rc == 0 && ok; rc = run.os.findNext(search, entry))
                ok = addFound(joinPath(dir, entry.name));
            run.os.findClose(search);
            if (!ok)
                return false;
            // A folder that cannot be searched is no folder without the file.
            if (rc != ENOENT && rc != ENAMETOOLONG) {
                // The error counts as a failed message, but the pass goes on with the next name
                // and can still return true.
                run.out.report('?', 1, "%s", osErrorText(run.os, pattern, rc).c_str());
                ++run.counters.messagesFailed;
            }
        }
    }
    return true;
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

int RequestScan::scanRequestables()
{
    TextReader reader(run.os, TR_DEFAULT_BUFFER);
    const MailerConfig& config = run.config;

    std::string aliasFile = chooseFile(config.requestAliasPath(), config.secureRequestAliasPath());
    if (!aliasFile.empty()) {
        if (!openListFile(reader, aliasFile)) {
            run.out.report('?', 1, "%s: Unable to process file", aliasFile.c_str());
            run.out.report('?', 1, "%s",
                           failureDetail(run.os, aliasFile, reader.openError()).c_str());
            return 0;
        }
        run.out.report(0, 1, "Scanning '%s' for files", aliasFile.c_str());
        if (!aliasPass(reader)) {
            run.out.report('?', 1, "%s: Unable to process file", aliasFile.c_str());
            return 0;
        }
        if (reader.readError() != 0) {
            run.out.report('?', 1, "%s", osErrorText(run.os, aliasFile, reader.readError()).c_str());
            return 0;
        }
        // The same reader opens the directory list below, so it is closed first.
        reader.close();
    }
    for (const std::string& name : requestNames)
        addSearchName(name);
    requestNames.clear();
    // With an alias file read and no name left, every request was met by an alias and the
    // directory list need not be opened.
    if (!aliasFile.empty() && searchNames.empty())
        return 1;

    std::string listFile = chooseFile(config.requestListPath(), config.secureRequestListPath());
    if (listFile.empty())
        return 1;
    if (!openListFile(reader, listFile)) {
        run.out.report('?', 1, "%s: Unable to process file", listFile.c_str());
        run.out.report('?', 1, "%s", failureDetail(run.os, listFile, reader.openError()).c_str());
        return 0;
    }
    run.out.report(0, 1, "Scanning '%s' for files", listFile.c_str());
    bool ok = directoryPass(reader);
    if (!ok)
        run.out.report('?', 1, "%s: Unable to process file", listFile.c_str());
    else if (reader.readError() != 0)
        run.out.report('?', 1, "%s", osErrorText(run.os, listFile, reader.readError()).c_str());
    return ok && reader.readError() == 0 ? 1 : 0;
}
