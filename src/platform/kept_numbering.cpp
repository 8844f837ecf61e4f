// The kept highest message number of a folder.
#include "platform/kept_numbering.h"

#include <algorithm>

#include "base/msg_names.h"

// With `known` false, nameAdded and nameRemoved do nothing, and the next call of highest()
// rebuilds from the full set of names.
void KeptNumbering::reset()
{
    known = false;
    top = 0;
    topName.clear();
    above.clear();
    dropped = 0;
}

std::vector<KeptNumbering::Candidate>::iterator KeptNumbering::findCandidate(std::string_view name)
{
    return std::find_if(above.begin(), above.end(),
                        [&](const Candidate& c) { return c.name == name; });
}

void KeptNumbering::addCandidate(uint32_t number, std::string_view name, bool folder)
{
    // upper_bound keeps `above` sorted and puts a name after those with the same number, as 7.MSG
    // and 07.MSG might share one.
    auto at = std::upper_bound(above.begin(), above.end(), number,
                               [](uint32_t n, const Candidate& c) { return n < c.number; });
    above.insert(at, Candidate{number, std::string(name), folder});
    if (above.size() > CANDIDATES_MAX) {
        // The lowest candidate makes room, but its number stays in `dropped`, so settle() knows
        // that a name it cannot see may still count.
        dropped = std::max(dropped, above.front().number);
        above.erase(above.begin());
    }
}

void KeptNumbering::nameAdded(std::string_view name)
{
    uint32_t number = msgFileNumber(name);
    if (!known || number == 0)
        return;
    // A name reported twice must not be listed twice, and the new entry starts without the old
    // one's folder mark.
    if (auto it = findCandidate(name); it != above.end())
        above.erase(it);
    // A number up to `top` cannot change the answer; should the top name go, rebuild() finds this
    // one among the kept names.
    if (number > top)
        addCandidate(number, name, false);
}

void KeptNumbering::nameRemoved(std::string_view name, bool gone)
{
    uint32_t number = msgFileNumber(name);
    if (!known || number == 0)
        return;
    // The name the answer rests on is examined at each question anyway.
    if (auto it = findCandidate(name); it != above.end()) {
        // A name that is there again may be another entry now.
        if (gone)
            above.erase(it);
        else
            it->folder = false;
    }
}

void KeptNumbering::rebuild(const FoldedNameSet& names, bool keepFolders)
{
    std::vector<Candidate> old;
    if (keepFolders)
        old.swap(above);
    above.clear();
    dropped = 0;
    names.forEach([&](std::string_view name) {
        uint32_t number = msgFileNumber(name);
        if (number == 0)
            return;
        // With 32 candidates from 100 up, a name numbered 90 only raises `dropped` to at least 90.
        if (above.size() == CANDIDATES_MAX && number < above.front().number) {
            dropped = std::max(dropped, number);
            return;
        }
        addCandidate(number, name, false);
    });
    for (Candidate& c : above) {
        auto it = std::find_if(old.begin(), old.end(),
                               [&](const Candidate& o) { return o.name == c.name; });
        c.folder = it != old.end() && it->folder;
    }
    // No answer stands after a rebuild, so settle() judges the candidates alone.
    top = 0;
    topName.clear();
    known = true;
}

KeptNumbering::Outcome KeptNumbering::settle(const Examine& examine, uint32_t& highest)
{
    // Walking from the back, the first name that counts is the highest, so lower ones need no
    // examination.
    for (size_t i = above.size(); i-- > 0;) {
        Candidate& c = above[i];
        if (c.folder)
            continue;
        switch (examine(c.name)) {
        case NumberedEntry::UNKNOWN:
            return Outcome::UNKNOWN;
        case NumberedEntry::FOLDER:
            c.folder = true;
            continue;
        // Left unmarked, unlike a folder, because a link's target can change without a report
        // about this name.
        case NumberedEntry::ELSEWHERE:
            continue;
        case NumberedEntry::COUNTS:
            break;
        }
        // A name left out may lie above this one.
        if (c.number < dropped)
            return Outcome::UNSETTLED;
        top = c.number;
        topName = c.name;
        // The answer and all below it go: with i = 2, entries 0 to 2. Those left above it did not
        // count.
        above.erase(above.begin(), above.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        if (dropped <= top)
            dropped = 0;
        highest = top;
        return Outcome::ANSWERED;
    }
    // No candidate counts, but a name left out might, and it may lie above `top`.
    if (dropped != 0)
        return Outcome::UNSETTLED;
    if (topName.empty()) {
        highest = 0;
        return Outcome::ANSWERED;
    }
    // No name above the last answer counts: it holds while its name does.
    switch (examine(topName)) {
    case NumberedEntry::UNKNOWN:
        return Outcome::UNKNOWN;
    case NumberedEntry::COUNTS:
        highest = top;
        return Outcome::ANSWERED;
    case NumberedEntry::FOLDER:
    case NumberedEntry::ELSEWHERE:
        break;
    }
    // Names below `top` are not tracked, so the next lower answer takes a rebuild.
    return Outcome::UNSETTLED;
}

bool KeptNumbering::highest(const FoldedNameSet& names, const Examine& examine,
                            uint32_t& highest)
{
    highest = 0;
    bool fresh = !known;
    if (fresh)
        rebuild(names, false);
    for (;;) {
        Outcome outcome = settle(examine, highest);
        if (outcome == Outcome::ANSWERED)
            return true;
        // After a fresh rebuild, UNSETTLED would only repeat, so the loop ends after two passes at
        // most.
        if (outcome == Outcome::UNKNOWN || fresh) {
            reset();
            highest = 0;
            return false;
        }
        rebuild(names, true);
        fresh = true;
    }
}
