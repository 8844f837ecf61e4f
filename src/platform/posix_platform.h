// The real platform: Ferrox's services on a POSIX host (Linux). Its rooms,
// each in a class of its own: the drive map and paths (PosixPaths), the kept
// names and watches of folders (FolderWatches), the new message files and
// the folder they are made in (NewFiles), the console (PosixConsole), and
// the clock and locale (PosixClock). This class holds them together behind
// the Platform interface, with the opening, reading and searching of files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/folder_watches.h"
#include "platform/new_files.h"
#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_paths.h"

struct PosixDirSearch;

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
    // fdatasync: the data and what it takes to read them back.
    int sync(FileHandle file) override;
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
    // The signal the process's handler noted (platform/interrupts.h).
    int interruptSignal() override;
    std::string missingDriveVariable(char letter) override;
    std::optional<std::string> driveSettingForCurrentFolder() override;
    std::optional<std::string> ferroxPathOfHost(const std::string& hostPath) override;
    int hostPath(const std::string& path, std::string& host) override;

    void console(const char* text, size_t size) override;
    void flushConsole() override;
    int consoleError() override;
    void recordsApart() override;
    void record(const char* text, size_t size) override;
    [[noreturn]] void exitProcess(int code) override;
    HostFiles& hostFiles() override { return hostSide; }

    // New files are made with `best` at most, for tests of the ways that
    // file systems without unnamed files or without links take.
    void limitNewFileMethod(NewFileMethod best);
    // The way the pending new file `file` was made; false when it is not
    // pending.
    bool newFileMethod(FileHandle file, NewFileMethod& method) const;
    // Runs `hook` each time a new file's name was found free and is about to
    // be made, for tests of another program that takes it in between.
    void beforeNaming(std::function<void()> hook) { newFiles.beforeNaming(std::move(hook)); }
    // From now on the platform acts as on a host that reports no changes of
    // folders (no inotify): nothing is kept, every look-up reads the folder.
    // For tests of that way.
    void withoutChangeReports();
    // How many times the platform has begun to read the entries of a folder
    // (a search, or names looked up in it), for tests of what it keeps.
    uint64_t folderReads() const { return watches.folderReads(); }


private:
    // Opens the search of `pattern` into `state`; ENOENT for a missing
    // folder, any other code when it cannot be read.
    int openSearch(const std::string& pattern, unsigned attributes, PosixDirSearch& state);
    // The numbering of the folder of the search `pattern` by a search, as
    // highestMsgNumber describes it.
    int searchHighest(const std::string& pattern, uint32_t& highest);

    // Declared in the order they depend on each other: the paths use the
    // watches, the new files both.
    FolderWatches watches;
    PosixPaths paths{watches};
    NewFiles newFiles{paths, watches};
    PosixConsole consoleOut;
    PosixConsole recordsOut;
    PosixClock clock;
    PosixHostFiles hostSide;
};
