// FoldedNameSet: the names of one folder, kept so that a name can be looked
// up without regard to ASCII case. Pure: nothing here calls the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The entries of one folder, kept so that a name can be looked up without
// regard to ASCII case and without reading the folder again. Names are held in
// one buffer with an open-addressing index over the hash of their folded form,
// about 20 bytes a name; every spelling is kept, so removing one of two names
// that differ only in case leaves the other.
class FoldedNameSet {
public:
    // Adds `name` as spelled; false when it was already there.
    bool insert(std::string_view name);
    // Removes `name` as spelled; false when it was not there.
    bool erase(std::string_view name);
    // True when some entry equals `name` with ASCII letters folded.
    bool containsFolded(std::string_view name) const;
    // True when some entry equals `name` with ASCII letters folded but is
    // spelled otherwise.
    bool containsOtherSpelling(std::string_view name) const;
    // The entry spelled exactly as `name` when there is one, else the
    // byte-wise smallest entry equal to it with letters folded; false when
    // there is none.
    bool findFolded(std::string_view name, std::string& found) const;
    // True when a name did not fit (more than 4 GiB of names): the set no
    // longer holds every entry and must not be used.
    bool overflowed() const { return tooLarge; }
    size_t size() const { return live; }
    void clear();
    // Calls `visit` with every name of the set, in no particular order.
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        for (uint32_t slot : slots) {
            if (slot >= SLOT_FIRST_NAME)
                visit(std::string_view(nameAt(slot)));
        }
    }

private:
    static constexpr uint32_t SLOT_EMPTY = 0;
    static constexpr uint32_t SLOT_REMOVED = 1;
    static constexpr uint32_t SLOT_FIRST_NAME = 2;  // a name's offset in `names` + 2

    // Index of the slot that holds `name` exactly, or of the free slot where
    // it would go (the first removed slot on its probe sequence, else the
    // empty one that ends it); `exact` tells which.
    size_t probe(std::string_view name, uint64_t hash, bool& exact) const;
    const char* nameAt(uint32_t slot) const;
    // The stored name for `name`: with `anyMatch` the first folded match,
    // else the exact spelling or the smallest folded match; nullptr if none.
    const char* lookup(std::string_view name, bool anyMatch) const;
    void rebuild(size_t capacity);

    std::string names;            // each name followed by a NUL
    std::vector<uint32_t> slots;  // a power of two in size, at most half in use
    size_t live = 0;
    size_t removed = 0;
    size_t garbage = 0;           // bytes of removed names still in `names`
    bool tooLarge = false;
};
