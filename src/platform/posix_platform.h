// The real platform: Ferrox's services on a POSIX host (Linux). Paths go
// through the drive map of FERROX_DRIVE_A ... FERROX_DRIVE_Z and are found
// without regard to ASCII case.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/host_path.h"
#include "platform/platform.h"

// Base of what a platform keeps for one directory search; each platform
// derives its own state from it.
struct DirSearchState {
    virtual ~DirSearchState() = default;
};

class PosixPlatform : public Platform {
public:
    int openRead(const std::string& path, FileHandle& file) override;
    int createNew(const std::string& path, FileHandle& file) override;
    int openAppend(const std::string& path, FileHandle& file) override;
    int openTruncate(const std::string& path, FileHandle& file) override;
    int read(FileHandle file, void* data, size_t size, size_t& got) override;
    int write(FileHandle file, const void* data, size_t size, size_t& written) override;
    int close(FileHandle file) override;
    int forceDelete(const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;

    int findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                  DirEntry& entry) override;
    int findNext(DirSearch& search, DirEntry& entry) override;
    void findClose(DirSearch& search) override;

    bool getEnv(const std::string& name, std::string& value) override;
    std::string startDirectory() override;
    LocalDateTime localDateTime() override;
    char timeSeparator() override;
    std::string errorText(int code) override;

    void console(const char* text, size_t size) override;
    void flushConsole() override;
    [[noreturn]] void exitProcess(int code) override;

    // The host path that Ferrox's `path` names now: each component as written
    // when it exists, else its case-folded match, else as written. Returns 0
    // or ENOENT (bad form, unmapped drive, no current drive).
    int hostPath(const std::string& path, std::string& host);

private:
    // A Ferrox path placed on the host: the folder it starts from ("" for
    // the host's current directory) and its components as written.
    struct HostLocation {
        std::string base;
        FerroxPath parsed;
    };
    // Where a path leads after case folding. `found` is false when some
    // component exists in no case; the rest then stays as written.
    struct Resolution {
        std::string folder;  // the resolved folder of the last component
        std::string path;
        bool found = false;
    };

    int locate(const std::string& path, HostLocation& location);
    // `checkWhole` false skips the look-up of the whole path as written, for
    // callers whose host call on it has just failed.
    Resolution resolve(const HostLocation& location, bool checkWhole);
    const DriveMap& driveMap();

    // The drive map, kept while the FERROX_DRIVE_x values stay the same.
    std::array<std::optional<std::string>, HP_DRIVE_COUNT> driveValues;
    DriveMap drives;
    bool drivesValid = false;
};
