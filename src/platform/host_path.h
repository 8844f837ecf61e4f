// Pure rules of Ferrox's paths on a POSIX host: the drive map, the forms of a
// Ferrox path, the current drive and start directory, wildcard matching, ASCII
// case folding and the packed date (a folder's names kept for lookups without
// regard to case are in folded_names.h). Nothing here calls the host; the real
// platform hands in the environment values and the current directory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

constexpr int HP_DRIVE_COUNT = 26;

// Host folders of the drive letters A to Z. An empty folder is a drive that
// does not exist. Folders are absolute, without a trailing '/' (except "/").
struct DriveMap {
    std::array<std::string, HP_DRIVE_COUNT> folders;

    // True when `letter` (either case) names a mapped drive.
    bool mapped(char letter) const;
    // The folder of `letter` (either case); empty when it is not mapped.
    std::string_view folder(char letter) const;
};

// Builds the drive map from the values of FERROX_DRIVE_A ... FERROX_DRIVE_Z
// (values[0] is A; nullopt when the variable is not set). C is "/" unless its
// variable is set. An empty value maps nothing; a relative value is taken
// from `hostCwd`. Repeated and trailing '/' are dropped.
DriveMap makeDriveMap(const std::array<std::optional<std::string>, HP_DRIVE_COUNT>& values,
                      std::string_view hostCwd);

// The parts of a Ferrox path as written.
struct FerroxPath {
    char drive = 0;         // 'A' to 'Z', or 0 when the path names no drive
    bool rooted = false;    // a separator follows the drive, or begins the path
    bool trailingSeparator = false;
    std::vector<std::string> components;  // as written; empty ones dropped
};

// Splits `path`; both '\' and '/' separate. ENOENT about `path` for an empty
// path and for one that begins with two separators (a network name).
Result<FerroxPath> parseFerroxPath(std::string_view path);

// True when the host folder a parsed path starts from depends on the host's
// current directory beyond plain relative use (a root-relative path, a drive
// without a separator, or a relative path that climbs with ".."), so the
// caller must hand in the real one.
bool needsHostCwd(const FerroxPath& parsed);

// True when some component of `parsed` is "." or "..".
bool hasDotComponents(const FerroxPath& parsed);

// Resolves "." and ".." by name, as the drive's own system does: "." is
// dropped, ".." drops the component before it, and a ".." that finds none
// stays where it is, at the drive's root. A path relative to the current
// directory may climb `climbable` folders above it (as far as the drive's
// root); those ".." stay in front for the host.
void resolveDotComponents(FerroxPath& parsed, size_t climbable);

// How many folders `hostCwd` lies below the root of the current drive;
// SIZE_MAX when no drive holds it (there is no drive to stay within).
size_t depthBelowDriveRoot(const DriveMap& drives, std::string_view hostCwd);

// hostBaseFolder, and then the "." and ".." components resolved within the
// drive, so that no path leaves the folder its drive is mapped to.
int placeFerroxPath(const DriveMap& drives, std::string_view hostCwd, FerroxPath& parsed,
                    std::string& base);

// The host folder that the components of `parsed` are relative to: a drive's
// folder, or empty for "the host's current directory". Returns 0, or ENOENT
// when the drive is not mapped or the path is root-relative and no drive
// holds the current directory.
int hostBaseFolder(const DriveMap& drives, std::string_view hostCwd, const FerroxPath& parsed,
                   std::string& base);

// Appends one component to a host path; an empty `folder` stands for the host's
// current directory.
std::string joinHostPath(std::string_view folder, std::string_view component);

// The host path of a Ferrox path with its components as written (no case
// folding), "." and ".." resolved within the drive (placeFerroxPath): "." for
// the current directory itself. ENOENT about `path` as parseFerroxPath and
// hostBaseFolder give it.
Result<std::string> toHostPath(const DriveMap& drives, std::string_view hostCwd,
                               std::string_view path);

// The current drive: the mapped drive whose folder is the longest prefix of
// `hostCwd` ending at a component boundary, the earlier letter on a tie; 0
// when no drive holds it.
char currentDrive(const DriveMap& drives, std::string_view hostCwd);

// The start directory in Ferrox's form, "C:\HOME\SYSOP\" with a trailing
// backslash; empty when no mapped drive holds `hostCwd`.
std::string startDirectoryText(const DriveMap& drives, std::string_view hostCwd);

// The Ferrox path of the absolute host path `hostPath`, "C:\\DIR\\NAME", on
// the mapped drive that holds it as currentDrive chooses; empty when no
// drive holds it, or when the path is relative or holds a backslash, which
// a Ferrox path would read as a separator.
std::string ferroxPathOf(const DriveMap& drives, std::string_view hostPath);

// A letter a to z as A to Z; every other byte as it is.
inline char foldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares two names with ASCII letters folded; other bytes must be equal.
bool asciiEqualFold(std::string_view a, std::string_view b);

// True when `text` holds '*' or '?'.
bool hasWildcards(std::string_view text);

// Matches a file name against a pattern without regard to ASCII case.
// '*' matches any run of characters, dots included, and '?' exactly one.
// As on OS/2, a pattern ending in ".*" also matches a name without a dot
// ("*.*" matches every name) and one ending in "." matches a name without one.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// A pattern of wildcardMatch, looked at once, so that the forms searches use
// most ("*", "*.*", "*.MSG", a plain name) cost one comparison a name.
class WildcardPattern {
public:
    explicit WildcardPattern(std::string_view pattern = "*");
    // The same as wildcardMatch(pattern, name).
    bool matches(std::string_view name) const;

private:
    enum class Form { ANY, SUFFIX, EXACT, GENERAL };
    std::string text;  // the suffix for SUFFIX, else the whole pattern
    Form form = Form::ANY;
};

// Packs a date: day in bits 0-4, month in bits 5-8, years since 1980 in bits
// 9-15. A date before 1980 gives 1 January 1980, one after 2107 31 December 2107.
uint16_t packDosDate(int year, int month, int day);

// The time separator that a strftime format places between hours and minutes:
// the first character after the hour conversion; %T and %R count as "%H:%M"
// and %r stands for `ampmFormat`. ':' when the format gives none or the
// character is not ASCII.
char timeSeparatorFromFormat(std::string_view format,
                             std::string_view ampmFormat = "%I:%M:%S %p");
