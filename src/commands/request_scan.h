// The requestable-directory search of SEND /ZN and /ZS: requested names are
// looked up in the mailer's request alias file, then in every requestable
// directory, and what is found becomes the file specifications to send.
#pragma once

#include <string>
#include <vector>

#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "textfile/text_reader.h"

// The steps of a scan that stopped, as its Status names them.
constexpr int SCAN_STEP_OPEN = STEPS_SCAN + 1;   // a list could not be opened
constexpr int SCAN_STEP_LIMIT = STEPS_SCAN + 2;  // more files were found than a command takes
constexpr int SCAN_STEP_READ = STEPS_SCAN + 3;   // a list could not be read to its end

class RequestScan {
public:
    // A scan of the normal lists, or with `secure` (/ZS) of the secure ones
    // where they are configured; found files are searched for with
    // `attributes`.
    RequestScan(RunContext& run, bool secure, unsigned attributes);
    RequestScan(const RequestScan&) = delete;
    RequestScan& operator=(const RequestScan&) = delete;

    // Takes the name part of every file specification into requestNames.
    void saveRequestNames(const std::vector<std::string>& specs);
    // Runs the alias pass and the directory pass; what is found is in
    // fileSpecs. A folder that cannot be searched is reported and counted as
    // the scan goes on; what stops the scan comes back as a failed step
    // about the list file, for scanStopped to tell.
    Status scanRequestables();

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
    // Appends one found path; ST_LIMIT_REACHED when 200 are held.
    Status addFound(const std::string& path);
    Status aliasPass(TextReader& reader);
    Status directoryPass(TextReader& reader);
    // Opens and reads one of the lists with `pass`.
    Status scanList(TextReader& reader, const std::string& file,
                    Status (RequestScan::*pass)(TextReader&));

    RunContext& run;
    bool secure;
    unsigned attributes;
};

// Tells why the scan stopped, in the system's words.
void scanStopped(RunContext& run, const Status& stop);
