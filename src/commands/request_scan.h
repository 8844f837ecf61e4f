// The requestable-directory search of SEND /ZN and /ZS: requested names are
// looked up in the mailer's request alias file, then in every requestable
// directory, and what is found becomes the file specifications to send.
#pragma once

#include <string>
#include <vector>

#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "textfile/text_reader.h"

class RequestScan {
public:
    // A scan of the normal lists, or with `secure` (/ZS) of the secure ones
    // where they are configured; found files are searched for with
    // `attributes`.
    RequestScan(RunContext& run, bool secure, unsigned attributes);

    // Takes the name part of every file specification into requestNames.
    void saveRequestNames(const std::vector<std::string>& specs);
    // Runs the alias pass and the directory pass; 1 on success, else 0
    // after reporting. What is found is in fileSpecs.
    int scanRequestables();

    // Whether SETUP.WG names the request alias file, and the list of
    // requestable directories, that this scan reads.
    bool hasAliasFile() const;
    bool hasDirectoryList() const;

    std::vector<std::string> requestNames;  // names still to look up as aliases
    std::vector<std::string> searchNames;   // names to look for in the directories
    std::vector<std::string> fileSpecs;     // what was found, at most 200

private:
    std::string chooseFile(const std::string& normal, const std::string& secure) const;
    // Appends a non-empty name to searchNames.
    void addSearchName(const std::string& name);
    // Appends one found path; false after reporting the limit.
    bool addFound(const std::string& path);
    bool aliasPass(TextReader& reader);
    bool directoryPass(TextReader& reader);

    RunContext& run;
    bool secure;
    unsigned attributes;
};
