// The requestable-directory search of SEND /ZN and /ZS: requested names are
// looked up in the mailer's request alias file, then in every requestable
// directory (request/request_lists.h), and what is found becomes the file
// specifications to send.
#pragma once

#include <string>
#include <vector>

#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "request/request_lists.h"

class RequestScan : private RequestLookupSink {
public:
    // A scan of the normal lists, or with `secure` (/ZS) of the secure ones
    // where they are configured; found files are searched for with
    // `attributes`.
    RequestScan(RunContext& run, bool secure, unsigned attributes);
    RequestScan(const RequestScan&) = delete;
    RequestScan& operator=(const RequestScan&) = delete;

    // Takes the name part of every file specification as a requested name.
    void saveRequestNames(const std::vector<std::string>& specs);
    // Runs the look-up; what is found is in fileSpecs. A folder that cannot
    // be searched is reported and counted as the scan goes on; what stops
    // the scan comes back as a failed step about the list file
    // (LOOKUP_STEP_STOPPED when more files were found than a command
    // takes), for scanStopped to tell.
    Status scanRequestables();

    // Whether SETUP.WG names the request alias file, and the list of
    // requestable directories, that this scan reads.
    bool hasAliasFile() const { return !files.aliasFile.empty(); }
    bool hasDirectoryList() const { return !files.directoryList.empty(); }

    std::vector<std::string> requestNames;  // the names to look up
    std::vector<std::string> fileSpecs;     // what was found, at most 200

private:
    void scanning(const std::string& file) override;
    // The alias's specifications, as they stand; its password is fxfreq's.
    Status aliasFound(size_t index, const AliasLine& line) override;
    Status fileFound(size_t index, const std::string& dir, const DirEntry& entry) override;
    void unsearchable(const Status& failure) override;
    // Appends one found path; ST_LIMIT_REACHED when 200 are held.
    Status addFound(const std::string& path);

    RunContext& run;
    RequestListFiles files;
    unsigned attributes;
};

// Tells why the scan stopped, in the system's words.
void scanStopped(RunContext& run, const Status& stop);
