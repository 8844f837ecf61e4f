// The highest message number of a folder whose names the platform keeps:
// the number of the highest name that counts (see Platform::highestMsgNumber),
// kept from one question to the next. Made and moved-in names raise it;
// when the name it rests on goes, it is worked out again from the kept
// names. Names above it that do not count (folders, links that lead nowhere)
// are remembered, so that they cost no look at the folder each time. Pure:
// what an entry is now comes from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folded_names.h"
#include "platform/host_path.h"

// What an entry of the folder is to the numbering, as the host shows it now.
enum class NumberedEntry {
    COUNTS,     // a file, a link to one, a FIFO, device or socket
    FOLDER,     // a folder, not a link to one: it stays one until its name is reported
    ELSEWHERE,  // not there, or a link that leads nowhere or to a folder
    UNKNOWN,    // it cannot be examined: only a search can tell what it does
};

class KeptNumbering {
public:
    // Tells what the entry `name` of the folder is now.
    using Examine = std::function<NumberedEntry(const std::string& name)>;

    // Forgets everything; the next answer is worked out from all the names.
    void reset();
    // The folder's name `name` was made or moved in.
    void nameAdded(std::string_view name);
    // The folder's name `name` was removed or moved away; `gone` is false
    // when the name is there again (as another entry, maybe).
    void nameRemoved(std::string_view name, bool gone);
    // The highest number among `names`, the folder's kept names, as a search
    // of the folder would find it now; each name it rests on is examined.
    // False when the names cannot tell (an entry could not be examined, or
    // more names than it keeps at the top do not count): the folder must
    // then be searched, and the next question starts afresh.
    bool highest(const FoldedNameSet& names, const Examine& examine, uint32_t& highest);

    // Names above the answer that it keeps track of; past this many, the
    // lowest of them are left to the kept names.
    static constexpr size_t CANDIDATES_MAX = 32;

private:
    struct Candidate {
        uint32_t number = 0;
        std::string name;
        bool folder = false;  // examined: a folder, which does not count
    };

    // Fills the candidates with the highest names of `names` afresh; folders
    // already found keep their mark when `keepFolders`.
    void rebuild(const FoldedNameSet& names, bool keepFolders);
    void addCandidate(uint32_t number, std::string_view name, bool folder);
    std::vector<Candidate>::iterator findCandidate(std::string_view name);

    enum class Outcome { ANSWERED, UNSETTLED, UNKNOWN };
    // Looks at the candidates from the highest down, then at the name the
    // answer rests on.
    Outcome settle(const Examine& examine, uint32_t& highest);

    bool known = false;     // the candidates follow every reported change
    uint32_t top = 0;       // the last answer
    std::string topName;    // a name with that number that counted; empty for 0
    std::vector<Candidate> above;  // by number, the lowest first
    uint32_t dropped = 0;   // the highest number of a name left out of `above`
};
