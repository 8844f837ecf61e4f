// What fx reads of a binkd node's configuration: its domains (outbound
// folders and default zones), its own addresses, its inbound, the nodes it
// calls and the age at which a busy flag is stale. Lines are read as binkd
// reads them; every keyword not named here is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/net_address.h"
#include "base/status.h"
#include "platform/outbound_files.h"

// A domain with an outbound of its own: `path` as binkd uses it (backslashes
// made '/', no closing '/'), the default zone's folder.
struct BinkdDomain {
    std::string name;
    std::string path;
    uint32_t defaultZone = 0;
};

// An address with the domain it belongs to: a domain of `domains` (aliases
// resolved), or a name binkd knows no domain of, as written.
struct BinkdAddress {
    NetAddress address;
    std::string domain;
};

struct BinkdConfig {
    std::vector<BinkdDomain> domains;  // in the order of their lines
    // Other names of domains: {alias, domain}.
    std::vector<std::pair<std::string, std::string>> aliases;
    std::vector<BinkdAddress> addresses;  // the node's own, in order
    std::string inbound;                  // empty when not given
    std::vector<BinkdAddress> nodes;      // the `node` lines' addresses
    bool defnode = false;                 // a `defnode` line: binkd calls any node
    int64_t killOldBsy = 0;               // seconds; 0: busy flags never grow stale
    std::vector<std::string> files;       // the files read, the first one first

    // The domain called `name` or one of its aliases (ASCII case ignored);
    // nullptr when there is none.
    const BinkdDomain* findDomain(const std::string& name) const;
    // True when binkd sends a node's files: a `node` line for `address` in
    // `domain`, or a `defnode` line.
    bool sendsTo(const NetAddress& address, const std::string& domain) const;
};

// Reads the configuration file `path` and the files it includes. A file that
// cannot be read fails with the host's code and its path as the item (the
// including file and line are added for an include); a line that cannot be
// used fails with ST_INVALID_DATA and "FILE: line N: reason".
Result<BinkdConfig> readBinkdConfig(HostFiles& files, const std::string& path);

// The same for configuration text given by the caller, read as the file
// `name`; includes are read through `files`.
Result<BinkdConfig> parseBinkdConfig(HostFiles& files, const std::string& name,
                                     const std::string& text);

// The words of one configuration line as binkd splits them: blanks and tabs
// between words, '#' at the start of a word begins a comment, '"' quotes
// blanks and '#' within a word (an unclosed quote runs to the end of the
// line), and '\' begins an escape as in C: \\, \", \t, \n, \r, \a, \b,
// \f, \v, \xHH, \NNN (octal), and any other character stands for itself.
// An escape that gives NUL ends the word there; a NUL byte ends the line.
std::vector<std::string> splitBinkdWords(const std::string& line);

// A time interval as binkd writes it: digits with an optional suffix w, d,
// h, m or s (none: seconds), repeated ("1d12h"). False when it is none.
bool readBinkdInterval(const std::string& text, int64_t& seconds);
