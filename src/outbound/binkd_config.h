// What fx reads of a binkd node's configuration: its domains (outbound
// folders and default zones), its own addresses, its sysop's name, its
// inbound, the nodes it calls and the age at which a busy flag is stale. Lines are read as binkd
// reads them; every keyword not among those read is passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/net_address.h"
#include "base/status.h"
#include "outbound/binkd_passwords.h"
#include "platform/outbound_files.h"

// A domain with an outbound of its own: `path` as binkd uses it (backslashes
// made '/', no closing '/'), the default zone's folder. A domain that binkd
// accepts but fx cannot write into (a DOS path, a folder that is not there)
// is kept with the reason: it is in the way only of mail that would go there.
struct BinkdDomain {
    std::string name;
    std::string path;
    uint32_t defaultZone = 0;
    int unusable = 0;   // why fx cannot write into it (BC_ below), or 0
    std::string place = {};  // "FILE: line N" of its line
};

// An address with the domain it belongs to: a domain of `domains` (aliases
// resolved), or a name binkd knows no domain of, as written.
struct BinkdAddress {
    NetAddress address;
    std::string domain;
};

// A node binkd knows: from a `node` line, or from the file its `passwords`
// keyword names, with the passwords of the link when binkd has any. A
// password on a node line wins over the file's.
struct BinkdNode : BinkdAddress {
    LinkPasswords passwords;
    bool passwordsFromNodeLine = false;
    // The folders of the node's outbound and inbound file boxes that its
    // node lines give, as written; empty when none.
    std::string outbox = {};
    std::string inbox = {};
};

struct BinkdConfig {
    std::vector<BinkdDomain> domains;  // in the order of their lines
    // Other names of domains: {alias, domain}.
    std::vector<std::pair<std::string, std::string>> aliases;
    std::vector<BinkdAddress> addresses;  // the node's own, in order
    std::string addressFile;              // the file of the first address line
    std::string sysop;                    // the sysop line's name, empty when none
    std::string sysopFile;                // the file of the sysop line
    std::string inbound;                  // empty when not given
    std::vector<BinkdNode> nodes;         // one for each node binkd knows
    bool defnode = false;                 // a `defnode` line: binkd calls any node
    int64_t killOldBsy = 0;               // seconds; 0: busy flags never grow stale
    std::vector<std::string> files;       // the files read, the first one first

    // The domain called `name` or one of its aliases (ASCII case ignored);
    // nullptr when there is none.
    const BinkdDomain* findDomain(const std::string& name) const;
    // True when binkd sends a node's files: a `node` line for `address` in
    // `domain`, or a `defnode` line.
    bool sendsTo(const NetAddress& address, const std::string& domain) const;
    // The node binkd knows as `address` in `domain` (aliases resolved), or
    // nullptr.
    const BinkdNode* findNode(const NetAddress& address, const std::string& domain) const;
};

// Why a line of binkd's configuration cannot be used: the step of a failure
// of readBinkdConfig, in a family of its own, whose detail is the word it
// concerns where it names one.
constexpr int BC_STEPS = STEPS_BINKD_CONFIG;
constexpr int BC_DOMAIN_ARGUMENTS = BC_STEPS + 1;       // a domain line without 3 or 4 arguments
constexpr int BC_INVALID_ZONE = BC_STEPS + 2;           // the word: a default zone
constexpr int BC_DUPLICATE_DOMAIN = BC_STEPS + 3;       // the word: a domain's name
constexpr int BC_UNDEFINED_DOMAIN = BC_STEPS + 4;       // the word: an alias's target
constexpr int BC_PATH_NOT_PLAIN = BC_STEPS + 5;         // a path with '\' or a control character
constexpr int BC_EMPTY_PATH = BC_STEPS + 6;             // an empty outbound path
constexpr int BC_NO_DOMAIN_YET = BC_STEPS + 7;          // an address before any domain line
constexpr int BC_INVALID_ADDRESS = BC_STEPS + 8;        // the word: an address
constexpr int BC_NOT_FULL_ADDRESS = BC_STEPS + 9;       // the word: an own address without its zone
constexpr int BC_MISSING_NODE_ADDRESS = BC_STEPS + 10;  // a node line without an address
constexpr int BC_ONE_ARGUMENT = BC_STEPS + 11;          // a one-argument keyword with more or none
constexpr int BC_NOT_AN_INTERVAL = BC_STEPS + 12;       // the word: kill-old-bsy's interval
constexpr int BC_INCLUDES_TOO_DEEP = BC_STEPS + 13;     // the word: the include's path
// What binkd itself refuses, so that it would not start with the file.
constexpr int BC_UNKNOWN_KEYWORD = BC_STEPS + 14;      // the word: a keyword binkd does not have
constexpr int BC_TWO_ARGUMENTS = BC_STEPS + 15;        // a two-argument keyword with more or fewer
constexpr int BC_NO_ARGUMENTS = BC_STEPS + 16;         // the word: a keyword of none given some
constexpr int BC_ADDRESS_SYNTAX = BC_STEPS + 17;       // the word: an address binkd cannot parse
constexpr int BC_INCORRECT_VALUE = BC_STEPS + 18;      // the word: kill-old-bsy of 0 or below
constexpr int BC_PATH_EXTENSION = BC_STEPS + 19;       // an outbound whose last name has a dot
constexpr int BC_NO_ADDRESS = BC_STEPS + 20;           // about the file: no address line at all
constexpr int BC_INCLUDE_LOOP = BC_STEPS + 21;         // the word: a file that includes itself
// What binkd takes but fx cannot use.
constexpr int BC_RELATIVE_PATH = BC_STEPS + 22;        // the word: an outbound path not from the root
constexpr int BC_TOO_MANY_INCLUDES = BC_STEPS + 23;    // the word: the include past the limit
// What binkd refuses in a node or defnode line.
constexpr int BC_UNKNOWN_OPTION = BC_STEPS + 25;       // the word: an option binkd does not have
constexpr int BC_OPTION_WITHOUT_VALUE = BC_STEPS + 26;  // the word: the option (lower case)
constexpr int BC_TOO_MANY_FIELDS = BC_STEPS + 27;      // more than six fields
constexpr int BC_EMPTY_PASSWORD = BC_STEPS + 28;       // a password field given as ""
constexpr int BC_INCORRECT_FLAVOUR = BC_STEPS + 29;    // the word: the flavour
// A node's file box that is no folder, judged once the whole configuration
// is read (about its last line): the word is the box's path, then a NUL and
// the link's address as binkd names it (2:5020/9@fidonet, 0:0/0@defnode).
constexpr int BC_NO_OUTBOX = BC_STEPS + 30;
constexpr int BC_NO_INBOX = BC_STEPS + 31;

// binkd reads includes 8 deep at most.
constexpr int BC_MAX_INCLUDE_DEPTH = 8;
// fx reads at most this many included files in all: a few files that include
// each other many times over would take binkd hours to read, and fx never
// ends such a reading.
constexpr int BC_MAX_INCLUDES = 256;
// Why fx cannot write into a domain's outbound that binkd accepts (a
// domain's `unusable`): its path has a backslash or a control character
// (BC_PATH_NOT_PLAIN, above: a DOS path), or it is no folder of this host.
constexpr int BC_NO_FOLDER = BC_STEPS + 24;

// Reads the configuration file `path` and the files it includes, and the
// passwords file its `passwords` keyword names (the last one named). A file
// that cannot be read fails with the host's code and its path as the item
// (for an include, "FILE: line N: include PATH", the including file and line
// first; "FILE: line N: passwords PATH" for a passwords file);
// a line that cannot be used fails with ST_INVALID_DATA about "FILE: line N",
// with its reason (BC_ above) as the step; a file without any address line
// fails with BC_NO_ADDRESS about the file; a node's file box given in full
// that is no folder fails with BC_NO_OUTBOX or BC_NO_INBOX about the last
// line of `path` (a relative box, which binkd reads from the folder it is
// started in, is not judged). Reports nothing.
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
std::vector<std::string> splitBinkdWords(std::string_view line);

// A time interval as binkd writes it, in seconds: digits with an optional
// suffix w, d, h, m or s (none: seconds), repeated ("1d12h"); nothing when
// `text` is none.
std::optional<int64_t> readBinkdInterval(const std::string& text);
// `seconds` as binkd writes an interval, largest units first ("1h30m",
// "2s"; "0s" for none).
std::string formatBinkdInterval(int64_t seconds);
