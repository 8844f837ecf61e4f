// The requestable-directory search.
#include "commands/request_scan.h"

#include "cmdline/run_options.h"
#include "commands/found_files.h"
#include "config/config.h"
#include "log/report.h"
#include "platform/platform.h"
#include "run/helpers.h"
#include "textfile/list_file.h"

std::vector<std::string> requestNames;
std::vector<std::string> searchNames;

namespace {

std::string chooseFile(const std::string& normal, const std::string& secure)
{
    if (runOptions.switches & ScanSecure)
        return secure.empty() ? normal : secure;
    return normal;
}

// Appends one found path; false after reporting the limit.
bool addFound(const std::string& path)
{
    if (runOptions.fileSpecCount >= MAX_FILE_SPECS) {
        report('?', 1, "Maximum number of file specifications exceeded");
        return false;
    }
    addFileSpec(path);
    return true;
}

// The alias pass over an open reader; false after reporting a failure.
bool aliasPass(TextReader& reader)
{
    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    bool end = false;
    while (!end) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(LIST_LINE_MAX, word, 1, line))
            continue;
        uint16_t words = reader.countWords(line);
        for (std::string& name : requestNames) {
            if (name.empty() || !equalsNoCase(name, word))
                continue;
            name.clear();
            for (uint16_t n = 2; n <= words; ++n) {
                char spec[LIST_LINE_MAX + 1];
                reader.copyWord(LIST_LINE_MAX, spec, n, line);
                if (!addFound(spec))
                    return false;
            }
        }
    }
    return true;
}

// The directory pass over an open reader; false after reporting the limit.
bool directoryPass(TextReader& reader)
{
    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    bool end = false;
    while (!end) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(LIST_LINE_MAX, word, 1, line))
            continue;
        std::string dir = word;
        replaceChar(dir, '/', '\\');
        addTrailingSeparator(dir);
        for (const std::string& name : searchNames) {
            DirSearch search;
            DirEntry entry;
            bool ok = true;
            for (int rc = os().findFirst(joinPath(dir, name), fileSearchAttributes(), search, entry);
                 rc == 0 && ok; rc = os().findNext(search, entry))
                ok = addFound(joinPath(dir, entry.name));
            os().findClose(search);
            if (!ok)
                return false;
        }
    }
    return true;
}

}  // namespace

int addSearchName(const std::string& name)
{
    if (!name.empty())
        searchNames.push_back(name);
    return 1;
}

void freeRequestNames(bool both)
{
    std::vector<std::string>().swap(requestNames);
    if (both)
        std::vector<std::string>().swap(searchNames);
}

int saveRequestNames()
{
    freeRequestNames(true);
    for (unsigned i = 0; i < runOptions.fileSpecCount; ++i) {
        // As everywhere in SEND, a slash separates folders too, so that the
        // folder of a request plays no part however it is written.
        std::string spec = runOptions.fileSpecs[i];
        replaceChar(spec, '/', '\\');
        std::string name;
        splitPath(spec, nullptr, &name);
        requestNames.push_back(name);
    }
    releaseFileSpecs();
    return 1;
}

int scanRequestables()
{
    TextReader reader(512);

    std::string aliasFile = chooseFile(config.requestAliasPath(), config.secureRequestAliasPath());
    if (aliasFile.empty()) {
        for (const std::string& name : requestNames)
            addSearchName(name);
        freeRequestNames(false);
    } else {
        if (!openListFile(reader, aliasFile)) {
            report('?', 1, "%s: Unable to process file", aliasFile.c_str());
            freeRequestNames(false);
            return 0;
        }
        report(0, 1, "Scanning '%s' for files", aliasFile.c_str());
        if (!aliasPass(reader)) {
            report('?', 1, "%s: Unable to process file", aliasFile.c_str());
            freeRequestNames(false);
            return 0;
        }
        for (const std::string& name : requestNames)
            addSearchName(name);
        freeRequestNames(false);
        reader.close();
        if (searchNames.empty())
            return 1;
    }

    std::string listFile = chooseFile(config.requestListPath(), config.secureRequestListPath());
    if (listFile.empty()) {
        freeRequestNames(true);
        return 1;
    }
    if (!openListFile(reader, listFile)) {
        report('?', 1, "%s: Unable to process file", listFile.c_str());
        freeRequestNames(true);
        return 0;
    }
    report(0, 1, "Scanning '%s' for files", listFile.c_str());
    bool ok = directoryPass(reader);
    if (!ok)
        report('?', 1, "%s: Unable to process file", listFile.c_str());
    reader.close();
    freeRequestNames(true);
    return ok ? 1 : 0;
}
