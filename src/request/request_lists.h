// The request alias file and the list of requestable directories that
// SETUP.WG names for normal and for secure requests, and the look-up of
// requested names in them: first in the alias file, then in every listed
// directory. SEND /ZN and /ZS and the request processor fxfreq find their
// files by this one look-up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/status.h"
#include "config/config.h"
#include "platform/platform.h"

// The steps of a look-up that stopped, as its Status names them; the item is
// the list file.
constexpr int LOOKUP_STEP_OPEN = STEPS_LOOKUP + 1;     // the list could not be opened
constexpr int LOOKUP_STEP_STOPPED = STEPS_LOOKUP + 2;  // the sink stopped it, with its code
constexpr int LOOKUP_STEP_READ = STEPS_LOOKUP + 3;     // the list could not be read to its end

// The two files a look-up reads; an empty path is a file not used.
struct RequestListFiles {
    std::string aliasFile;
    std::string directoryList;
};

// The files of normal requests, or with `secure` those of secure ones, each
// secure file falling back to the normal one when SETUP.WG names none.
RequestListFiles requestListFiles(const MailerConfig& config, bool secure);

// One line of the request alias file: the alias, the file specifications it
// sends, and the password a request must give for it. The password is a
// last word after the alias that begins with '!' and has more after it
// ("NAME SPEC !SECRET"); SEND passes it over, fxfreq asks for it.
struct AliasLine {
    std::string name;
    std::vector<std::string> specs;
    std::string password;  // without its '!'; empty for none
};

// The alias line of `words`, the words of one line of the alias file.
AliasLine aliasLineOf(const std::vector<std::string>& words);

// What a look-up finds, handed out as it finds it: the aliases in the order
// of the alias file's lines, then, directory by directory in the list's
// order, for each name still to look for in order, the files in the order
// the directory search gives them.
class RequestLookupSink {
public:
    virtual ~RequestLookupSink() = default;
    // The list `file` is open and about to be read.
    virtual void scanning(const std::string& file) = 0;
    // The alias line `line` resolves the name `index`; that name is not
    // looked for in the directories. A failure stops the look-up.
    virtual Status aliasFound(size_t index, const AliasLine& line) = 0;
    // The directory `dir` (with its closing backslash) holds `entry` for the
    // name `index`. A failure stops the look-up.
    virtual Status fileFound(size_t index, const std::string& dir, const DirEntry& entry) = 0;
    // The directory of a pattern could not be searched: the search's
    // failure, about the pattern. The look-up goes on.
    virtual void unsearchable(const Status& failure) = 0;
};

// Looks each of `names` up: in the alias file (an alias matches a name
// without regard to ASCII case, never as a pattern), then each name that no
// alias resolved in every listed directory (the name may hold wildcards;
// the directory search takes `attributes`). An empty name matches nothing.
// When every name was an alias the directory list is not read. A list that
// cannot be opened or read, or a sink that refuses a find, stops the
// look-up with the step and the list's path; what was handed out stays.
Status lookUpRequests(Platform& os, const RequestListFiles& files,
                      const std::vector<std::string>& names, unsigned attributes,
                      RequestLookupSink& sink);
