// The names of a folder, looked up without regard to ASCII case.
#include "platform/folded_names.h"

#include "platform/host_path.h"

namespace {

// FNV-1a over the folded bytes, then mixed so that the low bits used for the
// index depend on every byte.
uint64_t foldedHash(std::string_view name)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(foldAscii(c));
        h *= 0x100000001b3ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h;
}

// Compares a stored, NUL-ended name with `name`, with letters folded or not.
bool storedEquals(const char* stored, std::string_view name, bool fold)
{
    for (char c : name) {
        if (*stored == '\0')
            return false;
        if (fold ? foldAscii(*stored) != foldAscii(c) : *stored != c)
            return false;
        ++stored;
    }
    return *stored == '\0';
}

// The table size for `count` names: a power of two that leaves room to grow
// before the table is half full.
size_t tableSizeFor(size_t count)
{
    size_t size = 16;
    while (size < count * 4)
        size *= 2;
    return size;
}

}  // namespace

const char* FoldedNameSet::nameAt(uint32_t slot) const
{
    return names.data() + (slot - SLOT_FIRST_NAME);
}

size_t FoldedNameSet::probe(std::string_view name, uint64_t hash, bool& exact) const
{
    const size_t mask = slots.size() - 1;
    size_t free = slots.size();
    // The table is never more than half full, so every probe sequence ends
    // at an empty slot.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint32_t slot = slots[i];
        if (slot == SLOT_EMPTY) {
            exact = false;
            return free < slots.size() ? free : i;
        }
        if (slot == SLOT_REMOVED) {
            if (free == slots.size())
                free = i;
        } else if (storedEquals(nameAt(slot), name, false)) {
            exact = true;
            return i;
        }
    }
}

void FoldedNameSet::rebuild(size_t capacity)
{
    std::string oldNames;
    oldNames.swap(names);
    std::vector<uint32_t> oldSlots(capacity, SLOT_EMPTY);
    oldSlots.swap(slots);
    names.reserve(oldNames.size() - garbage);
    live = 0;
    removed = 0;
    garbage = 0;
    const size_t mask = slots.size() - 1;
    for (uint32_t slot : oldSlots) {
        if (slot < SLOT_FIRST_NAME)
            continue;
        std::string_view name(oldNames.data() + (slot - SLOT_FIRST_NAME));
        size_t i = foldedHash(name) & mask;
        while (slots[i] != SLOT_EMPTY)
            i = (i + 1) & mask;
        slots[i] = static_cast<uint32_t>(names.size()) + SLOT_FIRST_NAME;
        names.append(name);
        names.push_back('\0');
        ++live;
    }
}

bool FoldedNameSet::insert(std::string_view name)
{
    // A host name never holds a NUL; one that did could not be stored.
    if (tooLarge || name.find('\0') != std::string_view::npos)
        return false;
    if ((live + removed + 1) * 2 > slots.size())
        rebuild(tableSizeFor(live + 1));
    bool exact = false;
    size_t i = probe(name, foldedHash(name), exact);
    if (exact)
        return false;
    if (names.size() + name.size() + 1 > UINT32_MAX - SLOT_FIRST_NAME) {
        tooLarge = true;
        return false;
    }
    if (slots[i] == SLOT_REMOVED)
        --removed;
    slots[i] = static_cast<uint32_t>(names.size()) + SLOT_FIRST_NAME;
    names.append(name);
    names.push_back('\0');
    ++live;
    return true;
}

bool FoldedNameSet::erase(std::string_view name)
{
    if (live == 0)
        return false;
    bool exact = false;
    size_t i = probe(name, foldedHash(name), exact);
    if (!exact)
        return false;
    slots[i] = SLOT_REMOVED;
    --live;
    ++removed;
    garbage += name.size() + 1;
    // Removed names are dropped from the buffer once they fill half of it.
    if (garbage > 65536 && garbage * 2 > names.size())
        rebuild(tableSizeFor(live));
    return true;
}

const char* FoldedNameSet::lookup(std::string_view name, bool anyMatch) const
{
    if (live == 0)
        return nullptr;
    const size_t mask = slots.size() - 1;
    // Every spelling of a name has the same folded hash, so all of them lie
    // on the probe sequence that starts there.
    const char* best = nullptr;
    for (size_t i = foldedHash(name) & mask; slots[i] != SLOT_EMPTY; i = (i + 1) & mask) {
        if (slots[i] == SLOT_REMOVED)
            continue;
        const char* stored = nameAt(slots[i]);
        if (!storedEquals(stored, name, true))
            continue;
        if (anyMatch || storedEquals(stored, name, false))
            return stored;
        if (best == nullptr || std::string_view(stored) < std::string_view(best))
            best = stored;
    }
    return best;
}

bool FoldedNameSet::containsFolded(std::string_view name) const
{
    return lookup(name, true) != nullptr;
}

bool FoldedNameSet::containsOtherSpelling(std::string_view name) const
{
    if (live == 0)
        return false;
    const size_t mask = slots.size() - 1;
    for (size_t i = foldedHash(name) & mask; slots[i] != SLOT_EMPTY; i = (i + 1) & mask) {
        if (slots[i] == SLOT_REMOVED)
            continue;
        const char* stored = nameAt(slots[i]);
        if (storedEquals(stored, name, true) && !storedEquals(stored, name, false))
            return true;
    }
    return false;
}

bool FoldedNameSet::findFolded(std::string_view name, std::string& found) const
{
    const char* match = lookup(name, false);
    if (match == nullptr)
        return false;
    found.assign(match);
    return true;
}

void FoldedNameSet::clear()
{
    names.clear();
    slots.clear();
    live = 0;
    removed = 0;
    garbage = 0;
    tooLarge = false;
}
