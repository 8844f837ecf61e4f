// Tests of the platform layer: the pure path rules, the real platform on a
// temporary folder mapped as drives, the whole-file helpers and the fault platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <atomic>
#include <csignal>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/host_path.h"
#include "platform/interrupts.h"
#include "platform/posix_platform.h"
#include "support/host_fixtures.h"
#include "support/new_file_methods.h"

namespace {

namespace fs = std::filesystem;

using DriveValues = std::array<std::optional<std::string>, HP_DRIVE_COUNT>;

// Builds the table that makeDriveMap takes, indexed by the letter's distance from 'A', so 'C'
// fills slot 2. Letters must be capitals, since nothing folds them here. A letter left out stays
// nullopt, meaning not set, while "" means set but empty; the drive map tells these two apart.
DriveValues driveValues(std::initializer_list<std::pair<char, const char*>> values)
{
    DriveValues result;
    for (const auto& [letter, folder] : values)
        result[letter - 'A'] = folder;
    return result;
}


// Gives the bare names as a set, so that a test can compare folder contents without caring about
// directory order. Names with a leading dot are included, which is how a hidden temporary name
// shows up. A missing folder makes directory_iterator throw.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Reads a whole file through the platform; the error code when it fails.
std::string readThrough(Platform& platform, const std::string& path)
{
    FileHandle file;
    // The failure is turned into text so that a table of cases can hold contents and errors in one
    // column: a missing file, for example, reads as "error 2", ENOENT on Linux.
    if (int rc = platform.openRead(path, file); rc != 0)
        return "error " + std::to_string(rc);
    std::string bytes;
    char buffer[256];
    size_t got;
    // Reads in pieces of at most 256 bytes, so a 600-byte file comes as several reads that are
    // joined here. A count of 0 with code 0 is the end of the file; a nonzero code ends the loop
    // too, and what was read up to then is returned.
    while (platform.read(file, buffer, sizeof buffer, got) == 0 && got > 0)
        bytes.append(buffer, got);
    platform.close(file);
    return bytes;
}

// Everything a search finds, by name, with the attributes of each entry.
std::map<std::string, unsigned> searchAll(Platform& platform, const std::string& pattern,
                                          unsigned attributes)
{
    std::map<std::string, unsigned> found;
    DirSearch search;
    DirEntry entry;
    int rc = platform.findFirst(pattern, attributes, search, entry);
    while (rc == 0) {
        // emplace refuses a name that is already in the map, so an entry reported twice by one
        // search fails the calling test.
        EXPECT_TRUE(found.emplace(entry.name, entry.attributes).second) << entry.name;
        rc = platform.findNext(search, entry);
    }
    // ENOENT is the normal end of a search, and also what findFirst gives when nothing matches.
    // Another code here means that the search broke off, and the test fails even if the names
    // found so far look right.
    EXPECT_EQ(rc, ENOENT);
    platform.findClose(search);
    return found;
}

// Packs a date by hand, so that the tests have a value to hold against packDosDate: years since
// 1980 from bit 9 up, the month in bits 5 to 8, the day in bits 0 to 4. 5 March 2024 is 44 * 512 +
// 3 * 32 + 5 = 22629. It does not clamp, so callers pass a year from 1980 to 2107.
uint16_t packed(int year, int month, int day)
{
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// ---------------------------------------------------------------- pure rules

TEST(HostPath, DriveMapDefaultsCAndNormalizesFolders)
{
    // With no variable set at all, C still exists and stands for the host's root; no other letter
    // gets a default.
    DriveMap none = makeDriveMap(DriveValues{}, "/home/sysop");
    EXPECT_EQ(none.folder('C'), "/");
    EXPECT_TRUE(none.mapped('c'));
    for (char letter : std::string("ABDEXYZ"))
        EXPECT_FALSE(none.mapped(letter)) << letter;

    // Each value tries one normalization: doubled and trailing slashes go, a relative folder is
    // joined to the second argument, and a lone "/" keeps its slash.
    DriveMap drives = makeDriveMap(
        driveValues({{'A', "/srv//fido/"}, {'C', "/srv/c"}, {'D', ""}, {'E', "rel/dir"}, {'Z', "/"}}),
        "/home/sysop");
    EXPECT_EQ(drives.folder('a'), "/srv/fido");
    EXPECT_EQ(drives.folder('C'), "/srv/c");
    EXPECT_FALSE(drives.mapped('D'));  // set but empty maps nothing
    EXPECT_EQ(drives.folder('E'), "/home/sysop/rel/dir");
    EXPECT_EQ(drives.folder('Z'), "/");
    // A character that is no letter must be answered with false rather than used as an index.
    EXPECT_FALSE(drives.mapped('1'));

    // An empty value for C switches the default off. Only a C that is not set at all falls back to
    // "/".
    DriveMap noC = makeDriveMap(driveValues({{'C', ""}}), "/");
    EXPECT_FALSE(noC.mapped('C'));
}

TEST(HostPath, CurrentDriveIsLongestFolderAtComponentBoundary)
{
    // D and E share one folder to force a tie, F shares only leading text with them, and G lies
    // inside them. C is not given, so it maps "/" and catches the paths that the others do not
    // hold.
    DriveMap drives = makeDriveMap(
        driveValues({{'D', "/srv/fido"}, {'E', "/srv/fido"}, {'F', "/srv/fidonet"}, {'G', "/srv/fido/WG"}}),
        "/");
    struct Case {
        const char* cwd;
        char drive;
    };
    const Case cases[] = {
        {"/srv/fido", 'D'},          // D and E tie: the earlier letter
        {"/srv/fido/OUT", 'D'},
        {"/srv/fidonet", 'F'},       // not under /srv/fido
        {"/srv/fidonet/x", 'F'},
        {"/srv/fido/WG", 'G'},       // longer beats earlier
        {"/srv/fido/WGX", 'D'},
        {"/home/sysop", 'C'},
        {"/", 'C'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currentDrive(drives, c.cwd), c.drive) << c.cwd;

    // With C mapped to a folder of its own, no drive covers "/", and a path outside answers 0
    // instead of a letter. "/srv/cc" begins with the text "/srv/c" but is a sibling folder, so it
    // counts as outside.
    DriveMap noC = makeDriveMap(driveValues({{'C', "/srv/c"}}), "/");
    EXPECT_EQ(currentDrive(noC, "/home"), 0);
    EXPECT_EQ(currentDrive(noC, "/srv/cc"), 0);
}

TEST(HostPath, StartDirectoryText)
{
    // C is "/" here, so the whole host path appears after the colon. The text ends in exactly one
    // backslash, also at the root, which lets a caller append a name directly.
    DriveMap standard = makeDriveMap(DriveValues{}, "/");
    EXPECT_EQ(startDirectoryText(standard, "/home/sysop"), "C:\\home\\sysop\\");
    EXPECT_EQ(startDirectoryText(standard, "/"), "C:\\");

    // The folder of the matching drive is cut off and the rest keeps its case: "/srv/fido/WG/Out"
    // loses "/srv/fido" and becomes "D:\WG\Out\". A folder on no drive gives an empty text.
    DriveMap fido = makeDriveMap(driveValues({{'C', "/srv/c"}, {'D', "/srv/fido"}}), "/");
    EXPECT_EQ(startDirectoryText(fido, "/srv/fido"), "D:\\");
    EXPECT_EQ(startDirectoryText(fido, "/srv/fido/WG/Out"), "D:\\WG\\Out\\");
    EXPECT_EQ(startDirectoryText(fido, "/srv/c/x"), "C:\\x\\");
    EXPECT_EQ(startDirectoryText(fido, "/home/sysop"), "");
}

TEST(HostPath, AHostPathOnADriveHasAFerroxPath)
{
    // This is the way back from toHostPath for absolute paths, without the closing backslash that
    // startDirectoryText adds.
    DriveMap fido = makeDriveMap(driveValues({{'C', "/srv/c"}, {'D', "/srv/fido"}}), "/");
    struct Case {
        const char* host;
        const char* ferrox;
    };
    // An empty result means that the path cannot be expressed. That includes a host name with a
    // backslash in it: written as a drive path, the backslash would be read as a separator and
    // name something else.
    const Case cases[] = {
        {"/srv/fido/WG/fxfreq.log", "D:\\WG\\fxfreq.log"},
        {"/srv/fido/alias.txt", "D:\\alias.txt"},
        {"/srv/c/x/y", "C:\\x\\y"},
        {"/srv/fidonet/a", ""},  // on no drive
        {"/home/sysop/a", ""},
        {"relative/a", ""},
        {"/srv/fido/back\\slash", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ferrox, ferroxPathOf(fido, c.host)) << c.host;
    // Where the drive's folder is "/" itself, the slash that ends the folder and the one that
    // starts the rest are the same, so "/top" must give one backslash and not lose or double it.
    DriveMap standard = makeDriveMap(DriveValues{}, "/");
    EXPECT_EQ("C:\\etc\\ferrox\\dirs.txt", ferroxPathOf(standard, "/etc/ferrox/dirs.txt"));
    EXPECT_EQ("C:\\top", ferroxPathOf(standard, "/top"));
}

TEST(HostPath, EveryPathFormFindsItsHostFolder)
{
    // R maps "/", the one folder that already ends in a slash: "R:\etc\passwd" must become
    // "/etc/passwd" and not "//etc/passwd".
    DriveMap drives = makeDriveMap(driveValues({{'C', "/srv/c"}, {'D', "/srv/d"}, {'R', "/"}}), "/");
    const std::string cwd = "/srv/c/work";  // drive C is current
    struct Case {
        const char* path;
        const char* host;
    };
    // Two kinds of answer occur. A path from a root, or on a drive that is not current, becomes an
    // absolute host path. A path relative to the current drive stays relative, so that the host
    // resolves it from its own current directory: "C:NAMES.WG" gives just "NAMES.WG". Case is
    // passed through unchanged, and a trailing separator survives except at a drive's root.
    const Case cases[] = {
        {"C:\\WG\\NETMAIL\\1.MSG", "/srv/c/WG/NETMAIL/1.MSG"},
        {"c:/wg/netmail/1.msg", "/srv/c/wg/netmail/1.msg"},
        {"C:\\WG/MIXED\\x", "/srv/c/WG/MIXED/x"},
        {"D:\\FILES.LST", "/srv/d/FILES.LST"},
        {"D:FILES.LST", "/srv/d/FILES.LST"},       // other drive: from its root
        {"D:SUB\\FILES.LST", "/srv/d/SUB/FILES.LST"},
        {"C:NAMES.WG", "NAMES.WG"},                // current drive: from the current directory
        {"C:", "."},
        {"D:", "/srv/d"},
        {"\\OUT\\A.ZIP", "/srv/c/OUT/A.ZIP"},      // root of the current drive
        {"/OUT/A.ZIP", "/srv/c/OUT/A.ZIP"},
        {"out/a.zip", "out/a.zip"},
        {"out\\a.zip", "out/a.zip"},
        {"..\\x.txt", "../x.txt"},                // the current directory's parent

        {"C:\\WG\\", "/srv/c/WG/"},
        {"C:\\", "/srv/c"},
        {"a\\\\b//c", "a/b/c"},
        {"R:\\etc\\passwd", "/etc/passwd"},
        {"R:\\", "/"},
        {"1:x", "1:x"},                            // not a drive letter
    };
    for (const Case& c : cases) {
        Result<std::string> host = toHostPath(drives, cwd, c.path);
        // This has to be an ASSERT, because the next line takes the string out of the result, and
        // there is one only on success.
        ASSERT_TRUE(host.ok()) << c.path;
        EXPECT_EQ(*host, c.host) << c.path;
    }
}

TEST(HostPath, DotsAreResolvedWithinTheDrive)
{
    // ".." at a drive's root stays at the root, as on the mailer's own
    // system, whatever form the path has.
    DriveMap drives = makeDriveMap(driveValues({{'C', "/srv/c"}, {'D', "/srv/d"}, {'R', "/"}}), "/");
    // The current directory is part of each case, since how many ".." a relative path may use
    // depends on how deep that directory lies below its drive's root.
    struct Case {
        const char* cwd;
        const char* path;
        const char* host;
    };
    // For a relative path the depth is counted while the parts are walked. From "/srv/c/work", one
    // folder below the root, "a\..\..\..\b" goes to depth 2, back to 1, then to 0, and the third
    // ".." has no effect; what is left is one step up and then b, so "../b".
    const Case cases[] = {
        {"/srv/c/work", "C:\\..\\etc", "/srv/c/etc"},
        {"/srv/c/work", "C:\\..\\..\\etc\\hostname", "/srv/c/etc/hostname"},
        {"/srv/c/work", "c:/../../../etc/passwd", "/srv/c/etc/passwd"},
        {"/srv/c/work", "\\..\\OUT\\A.ZIP", "/srv/c/OUT/A.ZIP"},
        {"/srv/c/work", "C:\\WG\\NETMAIL\\..\\..\\..\\WG\\SETUP.WG", "/srv/c/WG/SETUP.WG"},
        {"/srv/c/work", "C:\\WG\\.\\NETMAIL\\..\\SETUP.WG", "/srv/c/WG/SETUP.WG"},
        {"/srv/c/work", "C:\\WG\\..", "/srv/c"},
        {"/srv/c/work", "C:\\WG\\..\\", "/srv/c"},
        {"/srv/c/work", "C:\\.\\.", "/srv/c"},
        {"/srv/c/work", "D:..\\x", "/srv/d/x"},             // another drive: from its root
        {"/srv/c/work", "D:\\SUB\\..\\..\\x", "/srv/d/x"},
        {"/srv/c/work", "R:\\..\\etc", "/etc"},
        // Relative to the current directory, one folder below the root of C:
        {"/srv/c/work", "..\\x.txt", "../x.txt"},
        {"/srv/c/work", "..\\..\\x.txt", "../x.txt"},
        {"/srv/c/work", "C:..\\..\\..\\x", "../x"},
        {"/srv/c/work", "a\\..\\..\\..\\b", "../b"},
        {"/srv/c/work", "work\\..\\..", ".."},
        {"/srv/c/work", "sub\\..\\x", "x"},
        {"/srv/c/work", ".", "."},
        {"/srv/c/work/a/b", "..\\..\\..\\..\\x", "../../../x"},
        {"/srv/c", "..\\x", "x"},                      // at the root already
        {"/srv/c", "C:..", "."},
        // R: is "/", so it holds /home/sysop, two folders below its root.
        {"/home/sysop", "..\\..\\..\\x", "../../x"},
        {"/home/sysop", "C:\\..\\x", "/srv/c/x"},
    };
    for (const Case& c : cases) {
        Result<std::string> host = toHostPath(drives, c.cwd, c.path);
        ASSERT_TRUE(host.ok()) << c.path;
        EXPECT_EQ(*host, c.host) << c.path << " from " << c.cwd;
    }
    // A current directory that no drive holds has no drive to stay in.
    DriveMap noRoot = makeDriveMap(driveValues({{'C', "/srv/c"}}), "/");
    EXPECT_EQ(toHostPath(noRoot, "/home/sysop", "..\\..\\..\\x").valueOr("failed"),
              "../../../x");
    // The path names its drive, so its root is known even though the current directory lies on no
    // drive, and the ".." is held there.
    EXPECT_EQ(toHostPath(noRoot, "/home/sysop", "C:\\..\\x").valueOr("failed"), "/srv/c/x");
}

TEST(HostPath, PathsThatNameNothingGiveEnoent)
{
    // Only C is mapped, and not to "/", so "/home/sysop" lies on no drive. The last case needs
    // that.
    DriveMap drives = makeDriveMap(driveValues({{'C', "/srv/c"}}), "/");
    struct Case {
        const char* path;
        const char* cwd;
    };
    // Two leading separators, in either style or mixed, form a network name, which maps to no host
    // path. A single one needs a current drive for its root, and fails without one.
    const Case cases[] = {
        {"", "/srv/c"},
        {"\\\\SERVER\\SHARE\\X", "/srv/c"},
        {"//server/x", "/srv/c"},
        {"\\/x", "/srv/c"},
        {"E:\\X", "/srv/c"},       // unmapped drive
        {"e:x", "/srv/c"},
        {"\\X", "/home/sysop"},    // root-relative with no current drive
    };
    for (const Case& c : cases) {
        Result<std::string> host = toHostPath(drives, c.cwd, c.path);
        EXPECT_TRUE(host.status().is(ENOENT)) << c.path;
        // The status carries the path as the caller wrote it, for use in a message.
        EXPECT_EQ(host.status().item(), c.path);
    }
    // Having no current drive hurts only paths that depend on one. "C:X" starts from the root of
    // C, since C is not current, and a plain "X" is left to the host's current directory.
    EXPECT_EQ(toHostPath(drives, "/home/sysop", "C:X").valueOr("failed"), "/srv/c/X");
    EXPECT_EQ(toHostPath(drives, "/home/sysop", "X").valueOr("failed"), "X");
}

TEST(HostPath, PacksDatesFrom1980)
{
    struct Case {
        int year, month, day;
        uint16_t expected;
    };
    // Dates outside the range are clamped, not wrapped. A year before 1980 gives 1 January 1980,
    // which is (1 << 5) | 1 = 0x0021, whatever its month and day. The year field has seven bits,
    // so 1980 + 127 = 2107 is the last year, and a later one gives 31 December 2107.
    const Case cases[] = {
        {1980, 1, 1, 0x0021},
        {1979, 12, 31, 0x0021},
        {1970, 1, 1, 0x0021},
        {1900, 6, 15, 0x0021},
        {2024, 3, 5, packed(2024, 3, 5)},
        {1993, 6, 15, packed(1993, 6, 15)},
        {2107, 12, 31, packed(2107, 12, 31)},
        {2150, 1, 1, packed(2107, 12, 31)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packDosDate(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
    // Checks the helper itself against numbers worked out by hand, as the table above leans on it:
    // 2024 - 1980 = 44.
    EXPECT_EQ(packed(2024, 3, 5), (44 << 9) | (3 << 5) | 5);
}

TEST(HostPath, TimeSeparatorFromFormat)
{
    struct Case {
        const char* format;
        const char* ampm;
        char separator;
    };
    // The separator is the character right after the hour conversion, with flags and modifiers as
    // in "%-H" and "%OH" allowed: "%-H h %M" gives a space, not 'h'. A colon is the fallback when
    // the format ends there, when another conversion follows at once, or when there is no hour.
    // "%r" is looked up in the second text, and a second text that is again "%r" must end in the
    // fallback, not in a loop.
    const Case cases[] = {
        {"%H:%M:%S", "", ':'},
        {"%H.%M.%S", "", '.'},
        {"%T", "", ':'},
        {"%R", "", ':'},
        {"%r", "%I:%M:%S %p", ':'},
        {"%r", "%I.%M.%S %p", '.'},
        {"%r", "%r", ':'},
        {"%OH:%OM:%OS", "", ':'},
        {"%-H h %M", "", ' '},
        {"%kh%M", "", 'h'},
        {"%p %l-%M", "", '-'},
        {"%Y %H,%M", "", ','},
        {"%H%M%S", "", ':'},
        {"%H\xE6\x99\x82%M", "", ':'},  // a separator beyond ASCII
        {"%H", "", ':'},
        {"", "", ':'},
        {"%", "", ':'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeSeparatorFromFormat(c.format, c.ampm), c.separator) << c.format;
}

TEST(WildcardMatch, FollowsOs2Rules)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A closing ".*" also fits a name without a dot, so "*.*" takes README, while "*." takes only
    // names without one. Brackets have no special meaning. The long run of a's has no b at its
    // end, so the match fails only after the stars have been tried; a matcher that retries each
    // combination of stars would take extremely long over it.
    const Case cases[] = {
        {"*.MSG", "1.msg", true},
        {"*.MSG", "1.MSG", true},
        {"*.MSG", "1.txt", false},
        {"*.MSG", "1.MSG.BAK", false},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".profile", true},
        {"*", "README", true},
        {"*", "a.b", true},
        {"*.", "README", true},
        {"*.", "a.b", false},
        {"README.", "readme", true},
        {"README.", "readme.txt", false},
        {"FOO.*", "foo", true},
        {"FOO.*", "foo.bar", true},
        {"FOO.*", "foobar", false},
        {"*.*.*", "abc", true},
        {"A?C", "abc", true},
        {"A?C", "ac", false},
        {"A?C", "abbc", false},
        {"??", "a.", true},
        {"?", "", false},
        {"*X*Y*", "aXbYc", true},
        {"*X*Y*", "aYbXc", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"NODELIST.*", "NODELIST.123", true},
        {"nodelist.???", "NODELIST.A12", true},
        {"\xC4*", "\xC4x", true},
        {"\xC4*", "\xE4x", false},  // only ASCII letters fold
        {"[a]", "a", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
        // The same rules are reachable through a function and through a prepared pattern object.
        // Running both over one table keeps them from drifting apart.
        EXPECT_EQ(WildcardPattern(c.pattern).matches(c.name), c.match)
            << c.pattern << " vs " << c.name;
    }
}

// ------------------------------------------------------------ real platform

// A temporary folder mapped as drive C and made the current directory; every
// other FERROX_DRIVE_x is unset for the test and restored afterwards.
class PosixPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Letters are added in order from A, which is what lets drive() find its entry by letter -
        // 'A'. The null value unsets the variable, so a mapping in the developer's own environment
        // cannot change a result.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            drives.emplace_back(std::string("FERROX_DRIVE_") + letter, nullptr);
        driveC().set(root.path.c_str());
        char buffer[PATH_MAX];
        // The old directory is noted before the chdir below; afterwards there would be no way to
        // tell where to go back to.
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        oldCwd = buffer;
        ASSERT_EQ(chdir(root.path.c_str()), 0);
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time root goes away.
    void TearDown() override { EXPECT_EQ(chdir(oldCwd.c_str()), 0); }

    // Takes a capital letter only; the index is not checked. The reference stays good for the
    // whole test, as nothing is added to the deque after SetUp.
    ScopedEnv& drive(char letter) { return drives[letter - 'A']; }
    ScopedEnv& driveC() { return drive('C'); }

    TempFolder root;
    // A deque builds its elements in place and does not move them when it grows, so ScopedEnv need
    // not be copyable or movable. Declared after root, it is destroyed before it: the variables
    // are put back while the folder they name still exists.
    std::deque<ScopedEnv> drives;
    std::string oldCwd;
    PosixPlatform platform;
};

TEST_F(PosixPlatformTest, EveryPathFormReachesItsFile)
{
    TempFolder other;
    drive('D').set(other.path.c_str());
    writeHost(root / "TOP.TXT", "C root");
    writeHost(root / "work/TOP.TXT", "C work");
    writeHost(other / "TOP.TXT", "D root");
    writeHost(other / "sub/TOP.TXT", "D sub");
    // From a folder below the root of C, "TOP.TXT" and "\TOP.TXT" mean different files. In the
    // root itself the two would be the same, and a mix-up would go unseen.
    ASSERT_EQ(chdir((root / "work").c_str()), 0);

    struct Case {
        const char* path;
        const char* bytes;
    };
    // Each file holds the name of its own place, so the bytes that come back tell which of the
    // four was opened.
    const Case cases[] = {
        {"C:\\TOP.TXT", "C root"},
        {"C:/work/TOP.TXT", "C work"},
        {"C:TOP.TXT", "C work"},
        {"TOP.TXT", "C work"},
        {"\\TOP.TXT", "C root"},
        {"..\\TOP.TXT", "C root"},
        {"C:\\work\\..\\TOP.TXT", "C root"},
        {"D:TOP.TXT", "D root"},
        {"D:\\sub\\TOP.TXT", "D sub"},
        {"d:sub/top.txt", "D sub"},
        {"\\\\server\\TOP.TXT", "error 2"},
        {"Q:\\TOP.TXT", "error 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readThrough(platform, c.path), c.bytes) << c.path;
}

TEST_F(PosixPlatformTest, NamesAreFoundInAnyCaseAndTheSmallestWins)
{
    // The names below differ in case alone, so this test needs a temporary folder on a file system
    // that keeps such names apart.
    writeHost(root / "WG/NetMail/Note.TXT", "note");
    writeHost(root / "abc.txt", "lower");
    writeHost(root / "ABC.txt", "upper");
    writeHost(root / "Abc.txt", "mixed");
    writeHost(root / "Data/x", "Data");
    writeHost(root / "DATA/x", "DATA");

    struct Case {
        const char* path;
        const char* bytes;
    };
    // Each part of a path is looked up by itself: an exact name wins, and otherwise the smallest
    // in byte order, where capitals come before small letters. So "aBC.TXT" finds "ABC.txt" ahead
    // of "Abc.txt" and "abc.txt", and "data" finds "DATA" ahead of "Data".
    const Case cases[] = {
        {"C:\\wg\\netmail\\note.txt", "note"},
        {"wg/NETMAIL/NOTE.txt", "note"},
        {"aBC.TXT", "upper"},   // "ABC.txt" is the smallest of the three
        {"abc.txt", "lower"},   // an exact name is used as written
        {"Abc.txt", "mixed"},
        {"data\\X", "DATA"},
        {"Data\\X", "Data"},
        {"C:\\WG\\NETMAIL\\NONE.TXT", "error 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readThrough(platform, c.path), c.bytes) << c.path;

    std::string host;
    ASSERT_EQ(platform.hostPath("C:\\wg\\netmail\\note.txt", host), 0);
    EXPECT_EQ(host, root / "WG/NetMail/Note.TXT");
    // Parts that exist are returned as the disk spells them. From the first part that does not
    // exist, here "NEW", the rest is kept as written, so that a new file gets the name it was
    // asked for.
    ASSERT_EQ(platform.hostPath("C:\\wg\\NEW\\Name.Msg", host), 0);
    EXPECT_EQ(host, root / "WG/NEW/Name.Msg");
}

// True when the host makes unnamed files in `folder`.
bool hostMakesUnnamedFiles(const std::string& folder)
{
    // O_TMPFILE takes a folder, not a file name, and fails where the kernel or file system lacks
    // it. The file it opens has no name, so closing it leaves nothing behind.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Makes a whole new file through the platform: the first code that is not 0.
int createWhole(Platform& platform, const std::string& path, const std::string& bytes)
{
    FileHandle file;
    if (int rc = platform.createNew(path, file); rc != 0)
        return rc;
    size_t written;
    if (int rc = platform.write(file, bytes.data(), bytes.size(), written); rc != 0) {
        // The handle lives only in this function, so a file whose write failed has to be dropped
        // here; nobody else could do it afterwards.
        platform.discardNew(file);
        return rc;
    }
    return platform.publishNew(file, path);
}

TEST_F(PosixPlatformTest, NewFileGetsItsNameOnlyWhenPublished)
{
    fs::create_directories(root / "wg/netmail");
    for (NewFileMethod method : NEW_FILE_METHODS) {
        SCOPED_TRACE(newFileMethodName(method));
        fs::remove_all(root / "wg/netmail");
        fs::create_directories(root / "wg/netmail");
        // The limit makes the platform use this method even where it would have picked another, so
        // that all of them are tried on one host.
        platform.limitNewFileMethod(method);
        FileHandle file;
        ASSERT_EQ(platform.createNew("C:\\WG\\NETMAIL\\New.Msg", file), 0);
        NewFileMethod used;
        // Answers true only while the file is pending, and the tests use it as the probe for that
        // state. After a publish or a drop the same call gives false.
        ASSERT_TRUE(platform.newFileMethod(file, used));
        EXPECT_EQ(used, method);
        size_t written;
        EXPECT_EQ(platform.write(file, "hello", 5, written), 0);
        EXPECT_EQ(written, 5u);
        // Until it is published, the file has no name that a mailer takes.
        std::set<std::string> during = namesIn(root / "wg/netmail");
        // What others can see in the folder before publishing depends on the method: nothing, one
        // name with a leading dot, or the final name itself.
        switch (method) {
        case NewFileMethod::Unnamed:
            EXPECT_TRUE(during.empty());
            break;
        case NewFileMethod::HiddenName:
            ASSERT_EQ(during.size(), 1u);
            EXPECT_EQ(during.begin()->front(), '.');
            // The leading dot alone is not enough, since "*.*" also matches names that start with
            // one. A search for messages must pass over the half-written file because its name
            // does not end in .MSG.
            EXPECT_FALSE(wildcardMatch("*.MSG", *during.begin())) << *during.begin();
            break;
        case NewFileMethod::Exclusive:
            EXPECT_EQ(during, std::set<std::string>{"New.Msg"});
            break;
        }
        EXPECT_EQ(platform.publishNew(file, "C:\\WG\\NETMAIL\\New.Msg"), 0);
        EXPECT_FALSE(platform.newFileMethod(file, used));
        // After publishing, the three methods can no longer be told apart: one file under the
        // wanted name, in the wanted case, with no temporary name left beside it.
        EXPECT_EQ(namesIn(root / "wg/netmail"), std::set<std::string>{"New.Msg"});
        EXPECT_EQ(readHost(root / "wg/netmail/New.Msg"), "hello");
    }
}

TEST_F(PosixPlatformTest, NewFileRefusesANameTakenInAnyCase)
{
    for (NewFileMethod method : NEW_FILE_METHODS) {
        SCOPED_TRACE(newFileMethodName(method));
        fs::remove_all(root / "wg/netmail");
        fs::create_directories(root / "wg/netmail");
        platform.limitNewFileMethod(method);
        ASSERT_EQ(createWhole(platform, "C:\\WG\\NETMAIL\\New.Msg", "hello"), 0);
        // The same name as it is on disk, in another case with an absolute path, and in small
        // letters relative to the current directory. All three must meet the file made above.
        for (const char* taken :
             {"C:\\WG\\NETMAIL\\New.Msg", "C:\\wg\\netmail\\NEW.MSG", "wg/netmail/new.msg"}) {
            SCOPED_TRACE(taken);
            FileHandle file;
            int rc = platform.createNew(taken, file);
            if (method == NewFileMethod::Exclusive) {
                // Made under its name, the file meets the taken name at once.
                EXPECT_EQ(rc, EEXIST);
                EXPECT_EQ(file, NO_FILE);
                continue;
            }
            ASSERT_EQ(rc, 0);
            size_t written;
            EXPECT_EQ(platform.write(file, "other", 5, written), 0);
            // A taken name leaves the file pending, for another name.
            EXPECT_EQ(platform.publishNew(file, taken), EEXIST);
            NewFileMethod used;
            EXPECT_TRUE(platform.newFileMethod(file, used));
            // The pending file keeps its bytes after EEXIST, so a second publish under a free name
            // is enough. Nothing is written again, and "other" is still there below.
            EXPECT_EQ(platform.publishNew(file, "C:\\WG\\NETMAIL\\Next.Msg"), 0);
            EXPECT_EQ(readHost(root / "wg/netmail/Next.Msg"), "other");
            // Frees Next.Msg for the next spelling in the loop, which publishes under the same
            // name.
            fs::remove(root / "wg/netmail/Next.Msg");
        }
        EXPECT_EQ(namesIn(root / "wg/netmail"), std::set<std::string>{"New.Msg"});
        EXPECT_EQ(readHost(root / "wg/netmail/New.Msg"), "hello");
        FileHandle file;
        // A missing folder and an unmapped drive give the same code, and the check after them
        // shows that the platform does not make the folder by itself.
        EXPECT_EQ(platform.createNew("C:\\NOFOLDER\\1.MSG", file), ENOENT);
        EXPECT_EQ(platform.createNew("Q:\\1.MSG", file), ENOENT);
        EXPECT_TRUE(namesIn(root.path).count("NOFOLDER") == 0);
    }
}

TEST_F(PosixPlatformTest, DroppedOrFailedNewFileLeavesNothingAndTouchesNoOtherFile)
{
    for (NewFileMethod method : NEW_FILE_METHODS) {
        SCOPED_TRACE(newFileMethodName(method));
        fs::remove_all(root / "N");
        fs::remove_all(root / "MOVED");
        fs::create_directories(root / "N");
        fs::create_directories(root / "MOVED");
        platform.limitNewFileMethod(method);

        // Dropped after another program moved away what the file was made
        // under and put a file of its own there: that file stays.
        FileHandle file;
        ASSERT_EQ(platform.createNew("C:\\N\\5.MSG", file), 0);
        size_t written;
        EXPECT_EQ(platform.write(file, "half", 4, written), 0);
        // Holds what the pending file is visible as: nothing for an unnamed file, one name for the
        // other two methods. The loops over it below therefore do nothing in the unnamed case.
        std::set<std::string> made = namesIn(root / "N");
        for (const std::string& name : made) {
            fs::rename(root / ("N/" + name), root / ("MOVED/" + name));
            writeHost(root / ("N/" + name), "another program's");
        }
        // Dropping has to find out whether the name still belongs to the file it made. Deleting by
        // name alone would remove the file that was put there in the meantime.
        EXPECT_EQ(platform.discardNew(file), 0);
        NewFileMethod used;
        EXPECT_FALSE(platform.newFileMethod(file, used));
        EXPECT_EQ(namesIn(root / "N"), made);
        for (const std::string& name : made)
            EXPECT_EQ(readHost(root / ("N/" + name)), "another program's");
        for (const std::string& name : made)
            fs::remove(root / ("N/" + name));
        // The file that was moved away stays where it was put; the platform does not search for it
        // under a new place.
        EXPECT_EQ(namesIn(root / "MOVED"), made);
        fs::remove_all(root / "MOVED");

        // Dropped in place, and closed instead of published: nothing is left.
        for (bool byClose : {false, true}) {
            ASSERT_EQ(platform.createNew("C:\\N\\6.MSG", file), 0);
            EXPECT_EQ(platform.write(file, "half", 4, written), 0);
            // A plain close of a pending file counts as a drop. A caller that bails out and merely
            // closes its handle thus leaves no half-written message.
            EXPECT_EQ(byClose ? platform.close(file) : platform.discardNew(file), 0);
            EXPECT_TRUE(namesIn(root / "N").empty()) << byClose;
        }

        // A name that cannot be made: the file is gone and no longer pending.
        ASSERT_EQ(platform.createNew("C:\\N\\7.MSG", file), 0);
        EXPECT_EQ(platform.write(file, "whole", 5, written), 0);
        // Any failure but EEXIST ends the pending state. Only a nonzero code is asked for, as the
        // methods need not fail for the same reason.
        EXPECT_NE(platform.publishNew(file, "C:\\NOPE\\7.MSG"), 0);
        EXPECT_FALSE(platform.newFileMethod(file, used));
        EXPECT_TRUE(namesIn(root / "N").empty());
        // The failed publish has already released the file, so a caller that drops it once more
        // gets EBADF and does no harm.
        EXPECT_EQ(platform.discardNew(file), EBADF);
    }
}

TEST_F(PosixPlatformTest, NewFileTakesTheBestWayTheFolderAllows)
{
    fs::create_directories(root / "N");
    FileHandle file;
    // Each test has a fresh platform, so no limit is set yet and the choice of method is the
    // platform's own.
    ASSERT_EQ(platform.createNew("C:\\N\\1.MSG", file), 0);
    NewFileMethod used;
    ASSERT_TRUE(platform.newFileMethod(file, used));
    // Where the host makes unnamed files, the new file is one; else it has a
    // hidden name first (the folder takes links) or its own (it does not).
    if (hostMakesUnnamedFiles(root / "N"))
        EXPECT_EQ(used, NewFileMethod::Unnamed);
    else
        EXPECT_NE(used, NewFileMethod::Unnamed);
    EXPECT_EQ(platform.discardNew(file), 0);
    EXPECT_TRUE(namesIn(root / "N").empty());
    // A limit to the hidden name finds out that the folder takes links.
    platform.limitNewFileMethod(NewFileMethod::HiddenName);
    ASSERT_EQ(platform.createNew("C:\\N\\1.MSG", file), 0);
    ASSERT_TRUE(platform.newFileMethod(file, used));
    EXPECT_EQ(used, NewFileMethod::HiddenName);
    EXPECT_EQ(platform.publishNew(file, "C:\\N\\1.MSG"), 0);
    EXPECT_EQ(namesIn(root / "N"), std::set<std::string>{"1.MSG"});
    // A file made under its own name is published under that name only.
    platform.limitNewFileMethod(NewFileMethod::Exclusive);
    ASSERT_EQ(platform.createNew("C:\\N\\2.MSG", file), 0);
    // The file already bears the name 2.MSG, so 3.MSG is refused with EINVAL. That is a failure
    // other than EEXIST, so the file is dropped, and the listing below shows neither name.
    EXPECT_EQ(platform.publishNew(file, "C:\\N\\3.MSG"), EINVAL);
    EXPECT_EQ(namesIn(root / "N"), std::set<std::string>{"1.MSG"});
}

TEST_F(PosixPlatformTest, AppendTruncateDeleteAndRenameUseTheExistingCase)
{
    writeHost(root / "LOG.TXT", "a");
    FileHandle file;
    size_t written;
    // The small-letter name must open LOG.TXT. A lookup by exact name would make a second file,
    // which the listing at the end of the test would show.
    ASSERT_EQ(platform.openAppend("log.txt", file), 0);
    EXPECT_EQ(platform.write(file, "b", 1, written), 0);
    platform.close(file);
    EXPECT_EQ(readHost(root / "LOG.TXT"), "ab");

    ASSERT_EQ(platform.openTruncate("Log.Txt", file), 0);
    platform.close(file);
    EXPECT_EQ(readHost(root / "LOG.TXT"), "");

    // Nothing matches these two names, so they are created in the case given here.
    ASSERT_EQ(platform.openTruncate("Sema.Flg", file), 0);
    platform.close(file);
    ASSERT_EQ(platform.openAppend("New.Log", file), 0);
    platform.close(file);
    // The extra parentheses around the set keep the commas of its list from being taken as
    // separate macro arguments.
    EXPECT_EQ(namesIn(root.path), (std::set<std::string>{"LOG.TXT", "New.Log", "Sema.Flg"}));
}

TEST_F(PosixPlatformTest, DescriptorsAreCloseOnExecAndTheLogWaitsForNoWrite)
{
    writeHost(root / "IN.TXT", "x");
    using Open = int (PosixPlatform::*)(const std::string&, FileHandle&);
    struct Case {
        Open open;
        const char* path;
        int accessMode;
        int flags;
    };
    // accessMode is the expected O_ACCMODE part of the descriptor's flags, and flags the expected
    // O_APPEND and O_DSYNC bits. Naming O_DSYNC in the check below and in no row here is what
    // proves that no open asks for synchronous writes.
    const Case cases[] = {
        {&PosixPlatform::openRead, "in.txt", O_RDONLY, 0},
        {&PosixPlatform::createNew, "NEW.MSG", O_RDWR, 0},
        // The log's lines go to the disk when it is synced, not one by one.
        {&PosixPlatform::openAppend, "FX.LOG", O_WRONLY, O_APPEND},
        {&PosixPlatform::openTruncate, "SEMA.FLG", O_RDWR, 0},
    };
    for (const Case& c : cases) {
        FileHandle file;
        ASSERT_EQ((platform.*c.open)(c.path, file), 0) << c.path;
        // Without close-on-exec, a program started by the process would inherit the open file.
        EXPECT_NE(fcntl(file, F_GETFD) & FD_CLOEXEC, 0) << c.path;
        int flags = fcntl(file, F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, c.accessMode) << c.path;
        EXPECT_EQ(flags & (O_APPEND | O_DSYNC), c.flags) << c.path;
        // Opened without waiting, but a regular file is then read and
        // written as usual.
        EXPECT_EQ(flags & O_NONBLOCK, 0) << c.path;
        if (c.open == &PosixPlatform::openAppend) {
            // Written through the raw descriptor, so that the sync has data to bring to the disk.
            ASSERT_EQ(1, ::write(file, "x", 1));
            EXPECT_EQ(0, platform.sync(file));
        }
        // The file from createNew was never published, so this close drops it.
        platform.close(file);
    }
}

TEST_F(PosixPlatformTest, DriveMappingChangesAreSeen)
{
    TempFolder first;
    TempFolder second;
    writeHost(first / "F.TXT", "first");
    writeHost(second / "F.TXT", "second");
    EXPECT_EQ(readThrough(platform, "D:\\F.TXT"), "error 2");
    // One platform object is used from start to end, so a drive map read once and kept would fail
    // here. The variables have to be looked at again for each path.
    drive('D').set(first.path.c_str());
    EXPECT_EQ(readThrough(platform, "D:\\F.TXT"), "first");
    drive('D').set(second.path.c_str());
    EXPECT_EQ(readThrough(platform, "d:\\f.txt"), "second");
    drive('D').set("");
    EXPECT_EQ(readThrough(platform, "D:\\F.TXT"), "error 2");
}

TEST_F(PosixPlatformTest, StartDirectory)
{
    fs::create_directories(root / "Work/Out");
    ASSERT_EQ(chdir((root / "Work/Out").c_str()), 0);
    EXPECT_EQ(platform.startDirectory(), "C:\\Work\\Out\\");

    TempFolder other;
    drive('D').set((root / "Work").c_str());
    // The current directory now lies on both drives. D wins because its folder is the longer of
    // the two, and only the part below it is shown.
    EXPECT_EQ(platform.startDirectory(), "D:\\Out\\");

    // The second temporary folder lies outside both C and D, so there is no drive to name it by.
    ASSERT_EQ(chdir(other.path.c_str()), 0);
    EXPECT_EQ(platform.startDirectory(), "");
    EXPECT_EQ(readThrough(platform, "\\X"), "error 2");  // no current drive

    driveC().set(nullptr);
    drive('D').set(nullptr);
    // With C unset again, its default "/" covers the whole host. The expected text is the full
    // path with its slashes turned: "/tmp/ab" would give "C:\tmp\ab\".
    std::string expected = "C:" + other.path + "/";
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(platform.startDirectory(), expected);
}

TEST_F(PosixPlatformTest, SearchReportsAttributesAndFiltersOnThem)
{
    const std::string dir = root / "dir";
    writeHost(dir + "/A.MSG", "a");
    writeHost(dir + "/RO.TXT", "r");
    ASSERT_EQ(chmod((dir + "/RO.TXT").c_str(), 0444), 0);
    writeHost(dir + "/.hidden", "h");
    ASSERT_EQ(mkfifo((dir + "/FIFO").c_str(), 0644), 0);
    fs::create_directories(dir + "/SUB");
    fs::create_directories(dir + "/.git");
    ASSERT_EQ(symlink("A.MSG", (dir + "/LINK").c_str()), 0);
    ASSERT_EQ(symlink("SUB", (dir + "/DIRLINK").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir + "/DANGLE").c_str()), 0);

    constexpr unsigned ARCH = PF_ATTR_ARCHIVED;
    // DANGLE is left out on purpose: a link to nothing is not reported. The other links are
    // described by what they point to, so DIRLINK counts as a folder and LINK as a plain file. "."
    // and ".." do not appear either.
    const std::map<std::string, unsigned> every = {
        {"A.MSG", ARCH},
        {"RO.TXT", ARCH | PF_ATTR_READONLY},
        {".hidden", ARCH | PF_ATTR_HIDDEN},
        {"FIFO", ARCH | PF_ATTR_SYSTEM},
        {"SUB", ARCH | PF_ATTR_DIRECTORY},
        {".git", ARCH | PF_ATTR_DIRECTORY | PF_ATTR_HIDDEN},
        {"LINK", ARCH},
        {"DIRLINK", ARCH | PF_ATTR_DIRECTORY},
    };
    const unsigned all = PF_ATTR_HIDDEN | PF_ATTR_SYSTEM | PF_ATTR_DIRECTORY;
    EXPECT_EQ(searchAll(platform, "C:\\DIR\\*", all), every);

    struct Case {
        unsigned attributes;
        std::set<std::string> names;
    };
    // The hidden, system and directory bits widen the search: an entry is reported when the
    // request includes each of these three that it has. So .git, both hidden and a folder, appears
    // only when both bits are given. The read-only and archived bits do not filter, as the second
    // case shows.
    const Case cases[] = {
        {0, {"A.MSG", "RO.TXT", "LINK"}},
        {PF_ATTR_READONLY | PF_ATTR_ARCHIVED, {"A.MSG", "RO.TXT", "LINK"}},
        {PF_ATTR_HIDDEN, {"A.MSG", "RO.TXT", "LINK", ".hidden"}},
        {PF_ATTR_SYSTEM, {"A.MSG", "RO.TXT", "LINK", "FIFO"}},
        {PF_ATTR_DIRECTORY, {"A.MSG", "RO.TXT", "LINK", "SUB", "DIRLINK"}},
        {PF_ATTR_DIRECTORY | PF_ATTR_HIDDEN, {"A.MSG", "RO.TXT", "LINK", "SUB", "DIRLINK", ".hidden", ".git"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> names;
        for (const auto& [name, attributes] : searchAll(platform, "dir/*.*", c.attributes))
            names.insert(name);
        EXPECT_EQ(names, c.names) << "attributes " << c.attributes;
    }
}

TEST_F(PosixPlatformTest, SearchMatchesWithoutRegardToCase)
{
    for (const char* name : {"1.MSG", "2.msg", "3.Msg", "README", "notes.txt", "A.B.MSG"})
        writeHost(root / (std::string("NetMail/") + name), "x");
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    };
    // "?.msg" leaves out A.B.MSG because '?' stands for one character, while "*.MSG" takes it.
    // "*." finds README alone, the one name without a dot. A path that ends in a separator has an
    // empty name pattern, which fits no entry.
    const Case cases[] = {
        {"C:\\NETMAIL\\*.MSG", {"1.MSG", "2.msg", "3.Msg", "A.B.MSG"}},
        {"netmail/?.msg", {"1.MSG", "2.msg", "3.Msg"}},
        {"NetMail\\*.", {"README"}},
        {"NETMAIL\\readme.*", {"README"}},
        {"netmail\\NOTES.TXT", {"notes.txt"}},
        {"netmail\\*.zip", {}},
        {"netmail\\", {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> names;
        for (const auto& [name, attributes] : searchAll(platform, c.pattern, 0))
            names.insert(name);
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

TEST_F(PosixPlatformTest, SearchOfAMissingFolderFindsNothing)
{
    writeHost(root / "FILE", "x");
    fs::create_directories(root / "EMPTY");
    // FILE and EMPTY both lie in the current directory, so "C:" gives ENOENT because it has no
    // name part to match, not because its folder is empty.
    for (const char* pattern : {"C:\\NOPE\\*", "EMPTY\\*", "Q:\\*", "\\\\srv\\x\\*", "C:"}) {
        DirSearch search;
        DirEntry entry;
        EXPECT_EQ(platform.findFirst(pattern, PF_ATTR_DIRECTORY, search, entry), ENOENT) << pattern;
        // After a findFirst that failed, the search must still take findNext and findClose, so
        // that a caller can use one clean-up path for both outcomes.
        EXPECT_EQ(platform.findNext(search, entry), ENOENT) << pattern;
        platform.findClose(search);
    }
}

TEST_F(PosixPlatformTest, SearchThatCannotReadItsFolderGivesTheReason)
{
    // Not "no files": the caller is told why the folder holds none.
    writeHost(root / "FILE", "x");
    DirSearch search;
    DirEntry entry;
    EXPECT_EQ(platform.findFirst("FILE\\*", PF_ATTR_DIRECTORY, search, entry), ENOTDIR);
    EXPECT_EQ(platform.findFirst("C:\\FILE\\*.ZIP", 0, search, entry), ENOTDIR);
    // The same search object went through two failed calls and is closed once; a new findFirst may
    // reuse it without a close in between.
    platform.findClose(search);
    // Permission bits do not stop root.
    if (geteuid() != 0) {
        fs::create_directories(root / "LOCKED");
        writeHost(root / "LOCKED/A.ZIP", "a");
        // Mode 0 takes away the right to list the folder. The 0444 further down allows listing but
        // not reaching the entries, since that needs the execute bit.
        ASSERT_EQ(chmod((root / "LOCKED").c_str(), 0), 0);
        EXPECT_EQ(platform.findFirst("C:\\LOCKED\\*.ZIP", 0, search, entry), EACCES);
        // Names can be read, but not one entry examined.
        ASSERT_EQ(chmod((root / "LOCKED").c_str(), 0444), 0);
        EXPECT_EQ(platform.findFirst("C:\\LOCKED\\*.ZIP", 0, search, entry), EACCES);
        // Gives the permissions back, as otherwise the temporary folder could not be emptied when
        // the test ends.
        ASSERT_EQ(chmod((root / "LOCKED").c_str(), 0755), 0);
        platform.findClose(search);
    }
}

TEST_F(PosixPlatformTest, SearchDatesTheLastWriteInLocalTime)
{
    struct Case {
        int year, month, day;
        uint16_t writeDate;
    };
    const Case cases[] = {
        {2024, 3, 5, packed(2024, 3, 5)},
        {1999, 12, 31, packed(1999, 12, 31)},
        {1980, 1, 1, packed(1980, 1, 1)},
        {1975, 7, 4, packed(1980, 1, 1)},
    };
    for (const Case& c : cases) {
        const std::string file = root / "DATED";
        writeHost(file, "x");
        struct tm local = {};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        // Noon keeps the date clear of a shift by an hour, and -1 for tm_isdst lets mktime find
        // out whether summer time applied on that day.
        local.tm_hour = 12;
        local.tm_isdst = -1;
        // The first entry is the access time and the second the write time; both are set to the
        // same moment.
        struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

        DirSearch search;
        DirEntry entry;
        ASSERT_EQ(platform.findFirst("dated", 0, search, entry), 0);
        EXPECT_EQ(entry.name, "DATED");
        // The year 1975 is a valid file time but lies before the first packable date, so it is
        // expected as 1 January 1980.
        EXPECT_EQ(entry.writeDate, c.writeDate) << c.year;
        platform.findClose(search);
    }
}

TEST_F(PosixPlatformTest, EnvironmentClockLocaleAndErrorTexts)
{
    std::string value = "untouched";
    {
        ScopedEnv empty("FERROX_TEST_EMPTY", "");
        // A variable that is set but empty counts as present and overwrites the old value with an
        // empty one. Once the block has ended and the variable is gone, the same call answers
        // false.
        EXPECT_TRUE(platform.getEnv("FERROX_TEST_EMPTY", value));
        EXPECT_EQ(value, "");
    }
    EXPECT_FALSE(platform.getEnv("FERROX_TEST_EMPTY", value));

    EXPECT_EQ(platform.errorText(ENOENT), std::strerror(ENOENT));
    EXPECT_EQ(platform.errorText(EEXIST), std::strerror(EEXIST));

    {
        // LC_ALL overrides LC_TIME, so it has to be unset for the two values below to have any
        // effect.
        ScopedEnv all("LC_ALL", nullptr);
        ScopedEnv lcTime("LC_TIME", "C");
        EXPECT_EQ(platform.timeSeparator(), ':');
        lcTime.set("xx_NOWHERE.UTF-8");  // not installed: the fallback
        EXPECT_EQ(platform.timeSeparator(), ':');
    }

    // Read the clock between two equal readings of the host's, so that the
    // comparison is exact whatever the machine's speed.
    for (;;) {
        time_t before = std::time(nullptr);
        LocalDateTime now = platform.localDateTime();
        // If the second changed during the reading, now may belong to either one, so the round is
        // thrown away and done again.
        if (std::time(nullptr) != before)
            continue;
        struct tm local;
        ASSERT_NE(localtime_r(&before, &local), nullptr);
        EXPECT_EQ(now.year, local.tm_year + 1900);
        EXPECT_EQ(now.month, local.tm_mon + 1);
        EXPECT_EQ(now.day, local.tm_mday);
        EXPECT_EQ(now.hour, local.tm_hour);
        EXPECT_EQ(now.minute, local.tm_min);
        EXPECT_EQ(now.second, local.tm_sec);
        break;
    }
}

TEST_F(PosixPlatformTest, OnlyRegularFilesAreReadLoggedOrTouched)
{
    fs::create_directories(root / "DIR");
    ASSERT_EQ(mkfifo((root / "FIFO").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root / "HELD").c_str(), 0600), 0);
    // A writer (and reader) that keeps the FIFO open and writes nothing.
    int held = open((root / "HELD").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Without this descriptor HELD would behave just like FIFO, and the cases that need an open
    // other end would test nothing new.
    ASSERT_GE(held, 0);
    drive('R').set("/dev");
    using Open = int (PosixPlatform::*)(const std::string&, FileHandle&);
    struct Case {
        const char* what;
        Open open;
        const char* path;
        int error;
    };
    // The codes follow from where the refusal happens. Opening a FIFO for writing without waiting
    // fails with ENXIO when nobody reads it. In the other FIFO and device cases the open itself
    // can succeed, and it is the file's type that is refused.
    const Case cases[] = {
        {"read a folder", &PosixPlatform::openRead, "DIR", EISDIR},
        {"read a FIFO without a writer", &PosixPlatform::openRead, "FIFO", ST_NOT_REGULAR_FILE},
        {"read a FIFO with a writer", &PosixPlatform::openRead, "held", ST_NOT_REGULAR_FILE},
        {"read a device", &PosixPlatform::openRead, "R:\\null", ST_NOT_REGULAR_FILE},
        {"log to a folder", &PosixPlatform::openAppend, "DIR", EISDIR},
        {"log to a FIFO without a reader", &PosixPlatform::openAppend, "FIFO", ENXIO},
        {"log to a FIFO with a reader", &PosixPlatform::openAppend, "HELD", ST_NOT_REGULAR_FILE},
        {"log to a device", &PosixPlatform::openAppend, "R:\\null", ST_NOT_REGULAR_FILE},
        {"touch a folder", &PosixPlatform::openTruncate, "DIR", EISDIR},
        {"touch a FIFO", &PosixPlatform::openTruncate, "FIFO", ST_NOT_REGULAR_FILE},
        {"touch a device", &PosixPlatform::openTruncate, "R:\\null", ST_NOT_REGULAR_FILE},
    };
    for (const Case& c : cases) {
        // Starts from a value that is not NO_FILE, so that the check below proves the failed open
        // resets the handle.
        FileHandle file = 99;
        EXPECT_EQ((platform.*c.open)(c.path, file), c.error) << c.what;
        EXPECT_EQ(file, NO_FILE) << c.what;
    }
    close(held);
    // This code belongs to the platform and not to the host's errno values, so its text does not
    // come from strerror; the errno next to it still does.
    EXPECT_EQ(platform.errorText(ST_NOT_REGULAR_FILE), "Not a regular file");
    EXPECT_EQ(platform.errorText(EISDIR), std::strerror(EISDIR));
}

TEST_F(PosixPlatformTest, SemaphoreIsNeverTouchedThroughALinkAndGetsANewTime)
{
    writeHost(root / "PRECIOUS.DAT", "keep");
    ASSERT_EQ(symlink("PRECIOUS.DAT", (root / "LINKED.NOW").c_str()), 0);
    // An open that follows links and creates missing files would make NOTHERE.DAT through this
    // one.
    ASSERT_EQ(symlink("NOTHERE.DAT", (root / "DANGLING.NOW").c_str()), 0);
    FileHandle file;
    // The second spelling has to be matched by case first, so it shows that a link found through
    // the folder listing is refused as well. ELOOP is also what open gives for a link under
    // O_NOFOLLOW.
    for (const char* link : {"LINKED.NOW", "linked.now", "DANGLING.NOW"}) {
        EXPECT_EQ(platform.openTruncate(link, file), ELOOP) << link;
        EXPECT_EQ(file, NO_FILE) << link;
    }
    EXPECT_EQ(readHost(root / "PRECIOUS.DAT"), "keep");
    EXPECT_FALSE(fs::exists(root / "NOTHERE.DAT"));

    // An existing file, empty or not, is emptied and gets the time of now.
    for (const char* contents : {"", "old"}) {
        // An empty file has nothing to cut off, so its size does not change. The time must still
        // move, since for a semaphore file the time is what shows that it was touched again.
        writeHost(root / "SEMA.NOW", contents);
        struct timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 1 January 2001
        ASSERT_EQ(utimensat(AT_FDCWD, (root / "SEMA.NOW").c_str(), old, 0), 0);
        const time_t before = time(nullptr);
        ASSERT_EQ(platform.openTruncate("SEMA.NOW", file), 0);
        platform.close(file);
        struct stat st;
        ASSERT_EQ(stat((root / "SEMA.NOW").c_str(), &st), 0);
        // One second of slack, because the file system may take its times from a coarser clock
        // that lags slightly behind time().
        EXPECT_GE(st.st_mtime, before - 1) << '"' << contents << '"';
        EXPECT_EQ(st.st_size, 0) << '"' << contents << '"';
    }
}

// Signal dispositions of the process, put back at the end of a test that
// installs fx's handlers.
class ScopedSignals {
public:
    // A null new action makes sigaction only report the present one. The object must exist before
    // the test installs its handlers, or it would save those instead.
    ScopedSignals()
    {
        for (size_t i = 0; i < SIGNALS.size(); ++i)
            sigaction(SIGNALS[i], nullptr, &saved[i]);
    }
    ~ScopedSignals()
    {
        for (size_t i = 0; i < SIGNALS.size(); ++i)
            sigaction(SIGNALS[i], &saved[i], nullptr);
        // An interrupt noted during the test would otherwise stay pending and end the waits of
        // tests that run later.
        noteInterrupt(0);
    }

private:
    // saved runs parallel to this list and has its length written out, so a signal added here
    // needs the 7 changed in both places. SIGUSR1 is in the list for the handler that the test
    // itself installs.
    static constexpr std::array<int, 7> SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGXCPU,
                                                   SIGPIPE, SIGXFSZ, SIGUSR1};
    std::array<struct sigaction, 7> saved{};
};

// The empty handler matters: an ignored signal does not disturb a blocking call, while one that is
// caught without SA_RESTART makes the call return EINTR.
extern "C" void ignoreSignal(int) {}

// Sends `signal` to `thread` every few milliseconds until `stop`; after two
// seconds it runs `release` once, so that a call that wrongly goes on
// waiting still ends and fails its test instead of hanging it.
class Pester {
public:
    // The thread to disturb is named, because a signal sent to the process as a whole could be
    // delivered to the worker or to another thread, and the waiting call would not notice it.
    Pester(pthread_t thread, int signal, std::function<void()> release)
        : worker([this, thread, signal, release] {
              auto start = std::chrono::steady_clock::now();
              bool released = false;
              // One signal would not do: it could arrive just before the call begins to wait and
              // be used up. Sent every 5 milliseconds, some are sure to fall into the wait.
              while (!stop) {
                  pthread_kill(thread, signal);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  if (!released && std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) {
                      release();
                      released = true;
                  }
              }
          })
    {
    }
    ~Pester()
    {
        // The flag has to be set before the join, or the worker would never leave its loop. Ending
        // the object's scope is thus what stops the signals.
        stop = true;
        worker.join();
    }

private:
    // Declared before worker, and so initialized before the thread starts, which reads it at once.
    std::atomic<bool> stop{false};
    std::thread worker;
};

TEST(PosixPlatformInterrupts, AWaitEndsOnANotedInterruptAndGoesOnAfterAnyOtherSignal)
{
    // Made before catchInterrupts, so that it saves the dispositions the process had before this
    // test.
    ScopedSignals signals;
    catchInterrupts();
    // A signal that fx does not catch, also without restarting calls.
    struct sigaction other = {};
    // sa_flags stays 0 from the initializer, so SA_RESTART is off and a blocked read really comes
    // back with EINTR on this signal. The platform then has to start it again by itself.
    other.sa_handler = ignoreSignal;
    sigemptyset(&other.sa_mask);
    sigaction(SIGUSR1, &other, nullptr);
    noteInterrupt(0);
    PosixPlatform platform;
    char byte = 0;
    size_t done = 0;

    int data[2];
    ASSERT_EQ(pipe2(data, O_CLOEXEC), 0);
    {
        // Interrupted again and again by another signal, the read waits on,
        // and gets the byte that comes in the end.
        std::atomic<bool> written{false};
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Set before the write, so it is certainly true once the byte can be read. A read that
            // came back too early would find it false.
            written = true;
            EXPECT_EQ(write(data[1], "x", 1), 1);
        });
        // The release does nothing here, because the writer ends the wait in any case.
        Pester pester(pthread_self(), SIGUSR1, [] {});
        EXPECT_EQ(platform.read(data[0], &byte, 1, done), 0);
        EXPECT_EQ(done, 1u);
        EXPECT_TRUE(written);
        writer.join();
    }
    {
        // An interrupt ends the read with EINTR.
        Pester pester(pthread_self(), SIGHUP, [&] { EXPECT_EQ(write(data[1], "y", 1), 1); });
        // If the interrupt were ignored, the release would put a byte into the pipe after two
        // seconds, and the read would return 0 instead of EINTR.
        EXPECT_EQ(platform.read(data[0], &byte, 1, done), EINTR);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(pendingInterrupt(), SIGHUP);
    }
    // Clears SIGHUP, so that the write below cannot end because of the earlier interrupt.
    noteInterrupt(0);
    {
        // So does it end a write that waits for a full pipe to take more.
        int flags = fcntl(data[1], F_GETFL);
        // Without blocking, the loop below can fill the pipe until write fails. The old flags are
        // then put back, since the platform's write is meant to wait.
        ASSERT_EQ(fcntl(data[1], F_SETFL, flags | O_NONBLOCK), 0);
        char block[4096] = {};
        while (write(data[1], block, sizeof block) > 0) {
        }
        ASSERT_EQ(fcntl(data[1], F_SETFL, flags), 0);
        // The release reads a block out of the pipe, which makes room, so a write that went on
        // waiting would finish and fail the check.
        Pester pester(pthread_self(), SIGTERM,
                      [&] { EXPECT_GT(read(data[0], block, sizeof block), 0); });
        EXPECT_EQ(platform.write(data[1], "z", 1, done), EINTR);
        EXPECT_EQ(pendingInterrupt(), SIGTERM);
    }
    close(data[0]);
    close(data[1]);
    // A file-size limit comes back from write instead of ending the process.
    struct sigaction xfsz;
    sigaction(SIGXFSZ, nullptr, &xfsz);
    EXPECT_EQ(xfsz.sa_handler, SIG_IGN);
    struct sigaction xcpu;
    sigaction(SIGXCPU, nullptr, &xcpu);
    // Without SA_RESTART, reaching the CPU limit ends a waiting call with EINTR just as the other
    // interrupts do; a handler other than the default keeps the signal from killing the process.
    EXPECT_EQ(xcpu.sa_flags & SA_RESTART, 0);
    EXPECT_NE(xcpu.sa_handler, SIG_DFL);
}

// Runs `body` in a child process whose standard output is `out`: what it
// returns becomes the child's exit code. -1 when the child had to be killed
// after 30 seconds (it hung), -2 when it died otherwise.
int inChildWithConsole(int out, const std::function<int()>& body)
{
    // Text still in the stdio buffer would be copied into the child by the fork, so it is written
    // out first.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (dup2(out, 1) < 0)
            _exit(100);
        // _exit leaves without running the test program's exit handlers or flushing its buffers a
        // second time. The exit status holds eight bits, enough for the small errno values that
        // the bodies return.
        _exit(body());
    }
    // Asks about once a millisecond without blocking, up to 30000 times, so that a child that
    // hangs can be given up. A plain waitpid would hang along with it.
    for (int waited = 0; waited < 30000; ++waited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie until the tests end.
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(PosixPlatformConsole, OutputThatCannotBeWrittenIsDroppedAndTellsWhy)
{
    // Each child writes more than one buffer of console text and exits with
    // the code consoleError gives.
    auto writeLots = [] {
        // By default SIGPIPE kills a process that writes to a pipe without a reader; the child
        // would then count as -2 and not report EPIPE.
        signal(SIGPIPE, SIG_IGN);
        PosixPlatform platform;
        const std::string line(99, 'x');
        // 300 lines of 99 characters and a line end make 30000 bytes.
        for (int i = 0; i < 300; ++i) {
            platform.console(line.data(), line.size());
            platform.console("\n", 1);
        }
        // The last part may still be buffered, so the error is asked for only after the flush.
        platform.flushConsole();
        return platform.consoleError();
    };
    TempFolder folder;
    int file = open((folder / "console.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    EXPECT_EQ(inChildWithConsole(file, writeLots), 0);
    close(file);
    EXPECT_EQ(readHost(folder / "console.txt"),
              [] {
                  std::string all;
                  for (int i = 0; i < 300; ++i)
                      all += std::string(99, 'x') + "\n";
                  return all;
              }());

    // Each write to this device fails with ENOSPC, which stands in for a full disk. On a host
    // without it the part is skipped.
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        EXPECT_EQ(inChildWithConsole(full, writeLots), ENOSPC);
        close(full);
    }

    int gone[2];
    ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
    // Closes the only read end before the child starts, so that its writes find no reader.
    close(gone[0]);
    EXPECT_EQ(inChildWithConsole(gone[1], writeLots), EPIPE);
    close(gone[1]);
}

TEST(PosixPlatformConsole, AfterAnInterruptTheConsoleNeverWaits)
{
    // Nobody reads the pipe: the console takes what fits and gives up the
    // rest instead of waiting for a reader that may never come.
    int stuck[2];
    ASSERT_EQ(pipe2(stuck, O_CLOEXEC), 0);
    fcntl(stuck[1], F_SETPIPE_SZ, 4096);
    // The kernel may round the wanted size up or refuse it, so the limit for the check below is
    // read back.
    const int capacity = fcntl(stuck[1], F_GETPIPE_SZ);
    int rc = inChildWithConsole(stuck[1], [] {
        // Noted in the child only. The parent's own pending interrupt is not changed, as the two
        // no longer share memory after the fork.
        noteInterrupt(SIGTERM);
        PosixPlatform platform;
        const std::string text(40000, 'x');
        platform.console(text.data(), text.size());
        platform.flushConsole();
        // Later text is dropped at once as well.
        platform.console(text.data(), text.size());
        platform.flushConsole();
        return platform.consoleError();
    });
    // A console that kept waiting would hang the child, and this would then be -1 after 30
    // seconds.
    EXPECT_EQ(rc, EINTR);
    int queued = 0;
    // Counts the bytes that lie unread in the pipe. Both ends are still open here, so the child
    // could not have failed with EPIPE, and what it wrote is still there.
    ASSERT_EQ(ioctl(stuck[0], FIONREAD, &queued), 0);
    EXPECT_GT(queued, 0);
    EXPECT_LE(queued, capacity);
    close(stuck[0]);
    close(stuck[1]);
}

// --------------------------------------------------------------------- fake

class FaultPlatformTest : public PosixPlatformTest {
protected:
    // Passes calls on to a real platform of its own, which real() returns, so files are truly made
    // in the fixture's folder. That platform is not the inherited one: what is pending in one is
    // unknown to the other.
    FaultPlatform fake;
};

TEST_F(FaultPlatformTest, FailsTheNthCallOfAKindOnly)
{
    writeHost(root / "IN.TXT", "in");
    // The number counts from this call on, so 2 lets the next open pass and fails the one after
    // it. Later opens pass again.
    fake.failCall(FaultCall::OPEN_READ, 2, EACCES);
    EXPECT_EQ(readThrough(fake, "in.txt"), "in");
    EXPECT_EQ(readThrough(fake, "in.txt"), "error " + std::to_string(EACCES));
    EXPECT_EQ(readThrough(fake, "in.txt"), "in");
    EXPECT_EQ(fake.calls(FaultCall::OPEN_READ), 3);
    // Three opens but two closes: the failed open left no handle to close. The open counter
    // includes the failed call.
    EXPECT_EQ(fake.calls(FaultCall::CLOSE), 2);

    FileHandle file;
    fake.failCall(FaultCall::CREATE_NEW, 1, ENOSPC);
    EXPECT_EQ(fake.createNew("NEW.MSG", file), ENOSPC);
    EXPECT_EQ(file, NO_FILE);
    EXPECT_FALSE(fs::exists(root / "NEW.MSG"));
    EXPECT_EQ(fake.createNew("NEW.MSG", file), 0);
    EXPECT_EQ(fake.publishNew(file, "NEW.MSG"), 0);

    std::string value;
    ScopedEnv set("FERROX_TEST_VALUE", "v");
    fake.failCall(FaultCall::GET_ENV, 1, ENOENT);
    // getEnv has no error code to return, so the injected failure shows as a variable that is not
    // set.
    EXPECT_FALSE(fake.getEnv("FERROX_TEST_VALUE", value));
    EXPECT_TRUE(fake.getEnv("FERROX_TEST_VALUE", value));
    EXPECT_EQ(value, "v");
}

TEST_F(FaultPlatformTest, NamingANewFileFailsAsTheContractSays)
{
    FileHandle file;
    size_t written;
    // A taken name: the file stays pending and takes another name.
    ASSERT_EQ(fake.createNew("1.MSG", file), 0);
    EXPECT_EQ(fake.write(file, "one", 3, written), 0);
    fake.failCall(FaultCall::PUBLISH_NEW, 1, EEXIST);
    // The name is in fact free; the error comes from the fake alone. The real platform must not
    // have published the file, or the second try below could not succeed.
    EXPECT_EQ(fake.publishNew(file, "1.MSG"), EEXIST);
    NewFileMethod method;
    EXPECT_TRUE(fake.real().newFileMethod(file, method));
    EXPECT_EQ(fake.publishNew(file, "2.MSG"), 0);
    EXPECT_EQ(readHost(root / "2.MSG"), "one");
    // Any other failure drops the file.
    ASSERT_EQ(fake.createNew("3.MSG", file), 0);
    EXPECT_EQ(fake.write(file, "three", 5, written), 0);
    fake.failCall(FaultCall::PUBLISH_NEW, 1, EIO);
    // Returning the code is not enough here: the fake must also drop the real file, as a true
    // failure would, or it would stay pending.
    EXPECT_EQ(fake.publishNew(file, "3.MSG"), EIO);
    EXPECT_FALSE(fake.real().newFileMethod(file, method));
    // A failed drop still drops.
    ASSERT_EQ(fake.createNew("4.MSG", file), 0);
    fake.failCall(FaultCall::DISCARD_NEW, 1, EIO);
    EXPECT_EQ(fake.discardNew(file), EIO);
    EXPECT_FALSE(fake.real().newFileMethod(file, method));
    EXPECT_EQ(namesIn(root.path), std::set<std::string>{"2.MSG"});
    // Three files were made and three publishes tried, one of them a retry. The drop that came
    // with the failed publish does not count as a DISCARD_NEW; only the call made by the test
    // does.
    EXPECT_EQ(fake.calls(FaultCall::CREATE_NEW), 3);
    EXPECT_EQ(fake.calls(FaultCall::PUBLISH_NEW), 3);
    EXPECT_EQ(fake.calls(FaultCall::DISCARD_NEW), 1);
}

TEST_F(FaultPlatformTest, WritesFailOrComeShort)
{
    FileHandle file;
    ASSERT_EQ(fake.openAppend("FX.LOG", file), 0);
    // Both are set up at once and count the same writes: the second fails, and the third takes
    // only part of its bytes.
    fake.failCall(FaultCall::WRITE, 2, ENOSPC);
    fake.shortWrite(3);
    // Starts at a value no write here gives, so the 0 after the failed write shows that the count
    // is set on failure too.
    size_t written = 99;
    EXPECT_EQ(fake.write(file, "first ", 6, written), 0);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(fake.write(file, "lost ", 5, written), ENOSPC);
    EXPECT_EQ(written, 0u);
    // A short write returns 0 like a full one. Only the count, 3 of 6 bytes, tells a caller that
    // the rest is missing.
    EXPECT_EQ(fake.write(file, "halved", 6, written), 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(fake.write(file, "!", 1, written), 0);
    EXPECT_EQ(written, 1u);
    fake.close(file);
    // The first write in full, nothing of the second, "hal" from the third, then the mark.
    EXPECT_EQ(readHost(root / "FX.LOG"), "first hal!");

    ASSERT_EQ(fake.openAppend("FX.LOG", file), 0);
    // Unlike failCall, this goes on failing from the given call until clearFailures. The count
    // starts anew here, although the log was already written to above.
    fake.failFrom(FaultCall::WRITE, 2, ENOSPC);
    EXPECT_EQ(fake.write(file, "a", 1, written), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fake.write(file, "b", 1, written), ENOSPC);
    fake.clearFailures();
    EXPECT_EQ(fake.write(file, "c", 1, written), 0);
    fake.close(file);
    EXPECT_EQ(readHost(root / "FX.LOG"), "first hal!ac");
}

TEST_F(FaultPlatformTest, FailedCloseStillReleasesTheDescriptor)
{
    FileHandle file;
    ASSERT_EQ(fake.openTruncate("SEMA", file), 0);
    fake.failCall(FaultCall::CLOSE, 1, EIO);
    // The error is reported, but the descriptor is gone all the same, so a caller must not try to
    // close it again.
    EXPECT_EQ(fake.close(file), EIO);
    EXPECT_EQ(fcntl(file, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(FaultPlatformTest, SearchesGoThroughAndCanFail)
{
    for (const char* name : {"1.MSG", "2.MSG", "3.MSG"})
        writeHost(root / name, "x");
    EXPECT_EQ(searchAll(fake, "*.msg", 0).size(), 3u);

    DirSearch search;
    DirEntry entry;
    // The search above already called findNext; these calls do not count, as the number starts
    // here.
    fake.failCall(FaultCall::FIND_NEXT, 2, EIO);
    ASSERT_EQ(fake.findFirst("*.MSG", 0, search, entry), 0);
    EXPECT_EQ(fake.findNext(search, entry), 0);
    EXPECT_EQ(fake.findNext(search, entry), EIO);
    EXPECT_EQ(fake.findNext(search, entry), 0);  // the failed call consumed no entry
    EXPECT_EQ(fake.findNext(search, entry), ENOENT);
    fake.findClose(search);

    fake.failCall(FaultCall::FIND_FIRST, 1, EACCES);
    EXPECT_EQ(fake.findFirst("*.MSG", 0, search, entry), EACCES);
    // The files are there, but a search whose start failed has nothing to go on with, so the next
    // step reports the end and not an entry.
    EXPECT_EQ(fake.findNext(search, entry), ENOENT);
}

TEST_F(FaultPlatformTest, FixesClockSeparatorAndKeepsTheConsole)
{
    LocalDateTime fixed;
    fixed.year = 2024;
    fixed.month = 3;
    fixed.day = 5;
    fixed.hour = 14;
    fixed.minute = 3;
    fixed.second = 27;
    fake.setClock(fixed);
    fake.setTimeSeparator('.');
    fake.setStartDirectory("C:\\FIDO\\");
    LocalDateTime now = fake.localDateTime();
    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.month, 3);
    EXPECT_EQ(now.day, 5);
    EXPECT_EQ(now.hour, 14);
    EXPECT_EQ(now.minute, 3);
    EXPECT_EQ(now.second, 27);
    EXPECT_EQ(fake.timeSeparator(), '.');
    EXPECT_EQ(fake.startDirectory(), "C:\\FIDO\\");
    EXPECT_EQ(fake.errorText(ENOENT), std::strerror(ENOENT));

    fake.console("one\r\n", 5);
    // The text holds a zero byte, so its length has to be passed: 4 here and 5 before make the 9
    // bytes expected below.
    fake.console("tw\0o", 4);
    fake.flushConsole();
    EXPECT_EQ(fake.consoleText(), std::string("one\r\ntw\0o", 9));
    fake.clearConsole();
    EXPECT_EQ(fake.consoleText(), "");
    EXPECT_EQ(fake.consoleError(), 0);
    // From here on text is dropped and the code is kept for consoleError, much as the real console
    // does when it cannot write.
    fake.failConsole(EPIPE);
    fake.console("lost", 4);
    EXPECT_EQ(fake.consoleText(), "");
    EXPECT_EQ(fake.consoleError(), EPIPE);
    // Lifts the console's failure along with those set for calls, and the stored code goes back to
    // 0.
    fake.clearFailures();
    fake.console("back", 4);
    EXPECT_EQ(fake.consoleText(), "back");
    EXPECT_EQ(fake.consoleError(), 0);

    try {
        // Throws instead of ending the process, so that the tests go on and can read the exit
        // code. Code after this call must not run, and the next line fails the test if it does.
        fake.exitProcess(3);
        ADD_FAILURE() << "exitProcess returned";
    } catch (const FakeExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    // The call is counted although it left by an exception, so the fake counts it before throwing.
    EXPECT_EQ(fake.calls(FaultCall::EXIT_PROCESS), 1);
}

}  // namespace
