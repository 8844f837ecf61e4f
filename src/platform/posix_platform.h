// The real platform: Ferrox's services on a POSIX host (Linux). Paths go
// through the drive map of FERROX_DRIVE_A ... FERROX_DRIVE_Z and are found
// without regard to ASCII case. To keep that from costing a directory read
// per message, the platform keeps for the run the names of the folders it
// searched for a case-folded name and the folders it resolved; the host
// reports every change of those folders (inotify), so files that other
// programs make or remove are seen at once. The same names answer the
// highest message number of a folder after its first search. Where the host cannot report
// every change (a network share, no watches left), each look-up reads the
// folder. A kept folder holds a watch but no descriptor, so that any number
// of folders can be kept within the process's descriptor limit.
//
// A new message file is made whole before it gets its name (see createNew in
// platform.h), in the best of three ways that the folder's file system allows:
// an unnamed file (O_TMPFILE) linked to its name when complete; else a file
// under a hidden temporary name in the same folder, linked to its name; else,
// where the file system has no links (vfat), the file made under its name
// with O_EXCL, as the system Ferrox was made for did.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host_path.h"
#include "platform/kept_numbering.h"
#include "platform/platform.h"

struct PosixDirSearch;

// The ways of making a new file whole before it gets its name, the best first.
enum class NewFileMethod {
    Unnamed,     // O_TMPFILE in the folder, linkat to the name
    HiddenName,  // a hidden temporary name in the folder, link to the name
    Exclusive,   // O_EXCL under the name itself
};

class PosixPlatform : public Platform {
public:
    PosixPlatform() = default;
    ~PosixPlatform() override;
    PosixPlatform(const PosixPlatform&) = delete;
    PosixPlatform& operator=(const PosixPlatform&) = delete;

    int openRead(const std::string& path, FileHandle& file) override;
    int createNew(const std::string& path, FileHandle& file) override;
    int publishNew(FileHandle file, const std::string& path) override;
    int discardNew(FileHandle file) override;
    int openAppend(const std::string& path, FileHandle& file) override;
    int openTruncate(const std::string& path, FileHandle& file) override;
    int openLocked(const std::string& path, FileHandle& file) override;
    int seekTo(FileHandle file, uint64_t offset) override;
    int read(FileHandle file, void* data, size_t size, size_t& got) override;
    int write(FileHandle file, const void* data, size_t size, size_t& written) override;
    bool sameFile(FileHandle a, FileHandle b) override;
    int close(FileHandle file) override;

    int findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                  DirEntry& entry) override;
    int findNext(DirSearch& search, DirEntry& entry) override;
    void findClose(DirSearch& search) override;
    // From the kept names of a watched folder, where they can tell; else,
    // and for the first question about a folder, by a search (which keeps
    // the folder's names for the next one).
    int highestMsgNumber(const std::string& folder, uint32_t& highest) override;

    bool getEnv(const std::string& name, std::string& value) override;
    std::string startDirectory() override;
    LocalDateTime localDateTime() override;
    char timeSeparator() override;
    std::string errorText(int code) override;
    int hostPath(const std::string& path, std::string& host) override;

    void console(const char* text, size_t size) override;
    void flushConsole() override;
    int consoleError() override;
    [[noreturn]] void exitProcess(int code) override;

    // New files are made with `best` at most, for tests of the ways that
    // file systems without unnamed files or without links take.
    void limitNewFileMethod(NewFileMethod best);
    // The way the pending new file `file` was made; false when it is not
    // pending.
    bool newFileMethod(FileHandle file, NewFileMethod& method) const;
    // From now on the platform acts as on a host that reports no changes of
    // folders (no inotify): nothing is kept, every look-up reads the folder.
    // For tests of that way.
    void withoutChangeReports();
    // How many times the platform has begun to read the entries of a folder
    // (a search, or names looked up in it), for tests of what it keeps.
    uint64_t folderReads() const { return foldersRead; }


private:
    // A Ferrox path placed on the host: the folder it starts from ("" for
    // the host's current directory) and its components as written.
    struct HostLocation {
        std::string base;
        FerroxPath parsed;
    };

    // A folder as the host knows it, whatever path leads there.
    struct FolderId {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const FolderId&) const = default;
        bool operator<(const FolderId& other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    // Where a path leads after case folding. `found` is false when some
    // component exists in no case; the rest then stays as written.
    struct Resolution {
        std::string folder;  // the resolved folder of the last component
        std::string path;
        bool found = false;
        bool folderIdentified = false;  // `folderId` is that folder's
        FolderId folderId;
    };
    // A folder whose changes the host reports (inotify): its names, once
    // read, are kept current from the reports, so that looking a name up in
    // any case costs no directory read and still sees what other programs
    // create. `keys` are the folded names that kept resolutions depend on.
    struct WatchedFolder {
        FolderId id;
        // The host path that led to the folder when the watch was set. A
        // folder that is moved or removed ends its watch, so while the watch
        // lasts the path leads there; each use still checks the identity.
        std::string path;
        FoldedNameSet names;
        bool namesValid = false;
        KeptNumbering numbering;  // follows `names` while they are valid
        uint64_t changes = 0;  // reports of changed names applied so far
        std::set<std::string> keys;
    };
    // A folder path resolved once: valid while the path still leads to the
    // same folder and no watched folder on the way changed a name it used.
    struct PlacedFolder {
        std::string path;
        FolderId id;
    };
    // Where the first components of a path lead.
    struct FolderPlace {
        std::string path;        // "" for the host's current directory
        bool found = true;       // every component exists in some case
        bool identified = false; // `id` holds the folder (a directory)
        FolderId id;
    };

    int locate(const std::string& path, HostLocation& location);
    // Where the whole path leads now; the kept names and folder resolutions
    // answer where they can, after the reported changes are applied.
    Resolution resolve(const HostLocation& location);
    // Where the first `count` components lead. The resolution is kept for
    // later calls unless it is relative to the host's current directory or
    // depends on a folder that cannot be watched.
    // With `unchecked`, a kept resolution is taken without looking whether
    // the path still leads there (for a file whose folder matters only for
    // the file system it is on).
    FolderPlace placeFolder(const HostLocation& location, size_t count, bool unchecked = false);
    // Looks `name` up in `folder` without regard to case: the exact entry, else
    // the smallest folded match. `trackedWatch` gets the folder's watch when
    // the answer came from its kept names, else -1.
    bool lookupFolded(const std::string& folder, const std::string& name, std::string& found,
                      int& trackedWatch);

    bool notifyReady();
    // Drops the kept names of `folder`: they are read again when needed.
    static void forgetNames(WatchedFolder& folder);
    // The numbering of the folder of the search `pattern` by a search, as
    // highestMsgNumber describes it.
    int searchHighest(const std::string& pattern, uint32_t& highest);
    // Opens the search of `pattern` into `state`; ENOENT for a missing
    // folder, any other code when it cannot be read.
    int openSearch(const std::string& pattern, unsigned attributes, PosixDirSearch& state);
    // Applies the changes the host has reported since the last call.
    void syncWatches();
    void applyEvent(int watch, uint32_t mask, const char* name);
    void forgetPlacedFolders();
    void dropWatch(std::unordered_map<int, WatchedFolder>::iterator it);
    // The watch of the folder `id` that `folder` leads to, set up when there
    // is none; -1 when the host cannot watch it.
    int watchFor(const std::string& folder, const FolderId& id);
    // The watched folder with its names read; nullptr when not available.
    WatchedFolder* namesFor(const std::string& folder, const FolderId& id);
    // Lets a search of `folder` take the folder's names as it reads them,
    // and keeps them once it has read every entry.
    void beginCapture(PosixDirSearch& search, const std::string& folder);
    void endCapture(PosixDirSearch& search);
    const DriveMap& driveMap();

    // A new file between createNew and publishNew or discardNew.
    struct PendingFile {
        FileHandle file = NO_FILE;
        NewFileMethod method = NewFileMethod::Unnamed;
        std::string path;       // the Ferrox path createNew was given
        HostLocation location;  // where that path was placed
        std::string hostName;   // the host path made: temporary or final name
        FolderId identity;      // device and inode of the file made, to remove only it
        bool closed = false;    // HiddenName: closed before its link
    };
    std::vector<PendingFile>::iterator findPending(FileHandle file);
    // Makes the pending file for `location` the way `method` says; EOPNOTSUPP
    // when the folder's file system cannot do it that way.
    int beginNew(const HostLocation& location, const FolderPlace& folder, NewFileMethod method,
                 PendingFile& made);
    // A descriptor (O_PATH) of the folder `id` that `folder` leads to, kept
    // for the folder that was numbered or got a new file last; -1 when it
    // cannot be had. New files are made and named through it, so that no
    // path is followed for them but the one that checks where it leads.
    int newFileFolderFd(const std::string& folder, const FolderId& id);
    void forgetNewFileFolder();
    // Removes `hostPath` only while it still names the file `identity`; 0
    // also when it names another file or nothing.
    static int removeIfSame(const std::string& hostPath, const FolderId& identity);
    // Writes out the buffered console text; with an interrupt noted, only as
    // much as the console takes without waiting.
    void writeConsole();

    // The drive map, kept while the FERROX_DRIVE_x values stay the same.
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> driveValues;
    DriveMap drives;
    bool drivesValid = false;

    int notifyFd = -1;
    bool notifyUnavailable = false;
    std::unordered_map<int, WatchedFolder> watched;  // by watch descriptor
    std::map<FolderId, int> watchOf;
    std::unordered_map<std::string, PlacedFolder> placed;  // by base and components

    std::vector<PendingFile> pending;
    int newFolderFd = -1;
    FolderId newFolderId;
    NewFileMethod bestNewFileMethod = NewFileMethod::Unnamed;
    std::map<FolderId, NewFileMethod> newFileMethods;  // learned for each folder
    bool linkThroughProc = false;  // linkat with AT_EMPTY_PATH was refused
    unsigned temporaryCounter = 0;
    uint64_t foldersRead = 0;

    // The last reading of the clock, for its second.
    std::optional<time_t> clockSecond;
    LocalDateTime clockReading;
    // The time separator, for the values of LC_ALL, LC_TIME, LANG and
    // LOCPATH.
    bool separatorKnown = false;
    std::array<std::optional<std::string>, 4> separatorLocale;
    char separatorValue = ':';

    std::string consoleBuffer;
    int consoleFailure = 0;
    int consoleTerminal = -1;  // unknown until the first output
};
