// The names the POSIX platform keeps of folders whose changes the host
// reports (inotify), and the folder paths it resolved once: looking a name
// up in any case then costs no directory read and still sees what other
// programs create. Where the host cannot report every change (a network
// share, no watches left), nothing is kept and each look-up reads the folder.
// A kept folder holds a watch but no descriptor, so that any number of
// folders can be kept within the process's descriptor limit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/folded_names.h"
#include "platform/host_path.h"
#include "platform/kept_numbering.h"
#include "platform/posix_calls.h"

// A folder whose changes the host reports: its names, once read, are kept
// current from the reports. `keys` are the folded names that kept
// resolutions depend on.
struct WatchedFolder {
    FolderId id;
    // The host path that led to the folder when the watch was set. A folder
    // that is moved or removed ends its watch, so while the watch lasts the
    // path leads there; each use still checks the identity.
    std::string path;
    FoldedNameSet names;
    bool namesValid = false;
    KeptNumbering numbering;  // follows `names` while they are valid
    uint64_t changes = 0;     // reports of changed names applied so far
    std::set<std::string> keys;
};

// A folder path resolved once: valid while the path still leads to the same
// folder and no watched folder on the way changed a name it used.
struct PlacedFolder {
    std::string path;
    FolderId id;
};

// The names a search takes as it reads a watched folder whose names are not
// yet kept; read to the end, they become the kept names, which saves reading
// the folder again for the first look-up.
struct NameCapture {
    std::unique_ptr<FoldedNameSet> names;
    int watch = -1;
    uint64_t changes = 0;  // the watch's change count when reading began
};

class FolderWatches {
public:
    FolderWatches() = default;
    ~FolderWatches();
    FolderWatches(const FolderWatches&) = delete;
    FolderWatches& operator=(const FolderWatches&) = delete;

    // Applies the changes the host has reported since the last call.
    void syncWatches();
    // The watch of the folder `id` that `folder` leads to, set up when there
    // is none; -1 when the host cannot watch it.
    int watchFor(const std::string& folder, const FolderId& id);
    // The watched folder with its names read; nullptr when not available.
    WatchedFolder* namesFor(const std::string& folder, const FolderId& id);
    // The watched folder `id` when its names are kept; nullptr otherwise.
    WatchedFolder* keptNames(const FolderId& id);
    // Looks `name` up in `folder` without regard to case: the exact entry, else
    // the smallest folded match. `trackedWatch` gets the folder's watch when
    // the answer came from its kept names, else -1.
    bool lookupFolded(const std::string& folder, const std::string& name, std::string& found,
                      int& trackedWatch);

    // The resolution kept under `key`, or nullptr.
    const PlacedFolder* placedFolder(const std::string& key) const;
    void forgetPlacedFolder(const std::string& key);
    // Keeps the resolution `place` under `key` while the folded names
    // `dependencies` (by watch) stay unchanged; nothing when a watch is gone.
    void keepPlacedFolder(const std::string& key, const PlacedFolder& place,
                          const std::vector<std::pair<int, std::string>>& dependencies);

    // Lets a search of `folder`, open as `dirFd`, take the folder's names as
    // it reads them into `capture`.
    void beginCapture(int dirFd, const std::string& folder, NameCapture& capture);
    // Keeps the captured names once the search has read every entry (`ended`).
    void endCapture(NameCapture& capture, bool ended);

    // From now on the host reports no changes of folders: nothing is kept.
    void withoutChangeReports();
    // Counts a read of a folder's entries, for tests of what is kept.
    void countFolderRead() { ++foldersRead; }
    uint64_t folderReads() const { return foldersRead; }

private:
    bool notifyReady();
    // Drops the kept names of `folder`: they are read again when needed.
    static void forgetNames(WatchedFolder& folder);
    void applyEvent(int watch, uint32_t mask, const char* name);
    void forgetPlacedFolders();
    void dropWatch(std::unordered_map<int, WatchedFolder>::iterator it);

    int notifyFd = -1;
    bool notifyUnavailable = false;
    std::unordered_map<int, WatchedFolder> watched;  // by watch descriptor
    std::map<FolderId, int> watchOf;
    std::unordered_map<std::string, PlacedFolder> placed;  // by base and components
    uint64_t foldersRead = 0;
};
