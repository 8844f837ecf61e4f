// Tests of the platform layer: the pure path rules, the real platform on a
// temporary folder mapped as drives, the whole-file helpers and the fake.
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
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/posix_platform.h"
#include "support/host_fixtures.h"

namespace {

namespace fs = std::filesystem;

using DriveValues = std::array<std::optional<std::string>, HP_DRIVE_COUNT>;

DriveValues driveValues(std::initializer_list<std::pair<char, const char*>> values)
{
    DriveValues result;
    for (const auto& [letter, folder] : values)
        result[letter - 'A'] = folder;
    return result;
}


void writeHost(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

std::string readHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    if (int rc = platform.openRead(path, file); rc != 0)
        return "error " + std::to_string(rc);
    std::string bytes;
    char buffer[256];
    size_t got;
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
        EXPECT_TRUE(found.emplace(entry.name, entry.attributes).second) << entry.name;
        rc = platform.findNext(search, entry);
    }
    EXPECT_EQ(rc, ENOENT);
    platform.findClose(search);
    return found;
}

uint16_t packed(int year, int month, int day)
{
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// ---------------------------------------------------------------- pure rules

TEST(HostPath, DriveMapDefaultsCAndNormalizesFolders)
{
    DriveMap none = makeDriveMap(DriveValues{}, "/home/sysop");
    EXPECT_EQ(none.folder('C'), "/");
    EXPECT_TRUE(none.mapped('c'));
    for (char letter : std::string("ABDEXYZ"))
        EXPECT_FALSE(none.mapped(letter)) << letter;

    DriveMap drives = makeDriveMap(
        driveValues({{'A', "/srv//fido/"}, {'C', "/srv/c"}, {'D', ""}, {'E', "rel/dir"}, {'Z', "/"}}),
        "/home/sysop");
    EXPECT_EQ(drives.folder('a'), "/srv/fido");
    EXPECT_EQ(drives.folder('C'), "/srv/c");
    EXPECT_FALSE(drives.mapped('D'));  // set but empty maps nothing
    EXPECT_EQ(drives.folder('E'), "/home/sysop/rel/dir");
    EXPECT_EQ(drives.folder('Z'), "/");
    EXPECT_FALSE(drives.mapped('1'));

    DriveMap noC = makeDriveMap(driveValues({{'C', ""}}), "/");
    EXPECT_FALSE(noC.mapped('C'));
}

TEST(HostPath, CurrentDriveIsLongestFolderAtComponentBoundary)
{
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

    DriveMap noC = makeDriveMap(driveValues({{'C', "/srv/c"}}), "/");
    EXPECT_EQ(currentDrive(noC, "/home"), 0);
    EXPECT_EQ(currentDrive(noC, "/srv/cc"), 0);
}

TEST(HostPath, StartDirectoryText)
{
    DriveMap standard = makeDriveMap(DriveValues{}, "/");
    EXPECT_EQ(startDirectoryText(standard, "/home/sysop"), "C:\\home\\sysop\\");
    EXPECT_EQ(startDirectoryText(standard, "/"), "C:\\");

    DriveMap fido = makeDriveMap(driveValues({{'C', "/srv/c"}, {'D', "/srv/fido"}}), "/");
    EXPECT_EQ(startDirectoryText(fido, "/srv/fido"), "D:\\");
    EXPECT_EQ(startDirectoryText(fido, "/srv/fido/WG/Out"), "D:\\WG\\Out\\");
    EXPECT_EQ(startDirectoryText(fido, "/srv/c/x"), "C:\\x\\");
    EXPECT_EQ(startDirectoryText(fido, "/home/sysop"), "");
}

TEST(HostPath, EveryPathFormFindsItsHostFolder)
{
    DriveMap drives = makeDriveMap(driveValues({{'C', "/srv/c"}, {'D', "/srv/d"}, {'R', "/"}}), "/");
    const std::string cwd = "/srv/c/work";  // drive C is current
    struct Case {
        const char* path;
        const char* host;
    };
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
        {"..\\x.txt", "../x.txt"},
        {"C:\\..\\etc", "/srv/c/../etc"},          // dots are left to the host
        {"C:\\WG\\", "/srv/c/WG/"},
        {"C:\\", "/srv/c"},
        {"a\\\\b//c", "a/b/c"},
        {"R:\\etc\\passwd", "/etc/passwd"},
        {"R:\\", "/"},
        {"1:x", "1:x"},                            // not a drive letter
    };
    for (const Case& c : cases) {
        std::string host;
        EXPECT_EQ(toHostPath(drives, cwd, c.path, host), 0) << c.path;
        EXPECT_EQ(host, c.host) << c.path;
    }
}

TEST(HostPath, PathsThatNameNothingGiveEnoent)
{
    DriveMap drives = makeDriveMap(driveValues({{'C', "/srv/c"}}), "/");
    struct Case {
        const char* path;
        const char* cwd;
    };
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
        std::string host = "untouched";
        EXPECT_EQ(toHostPath(drives, c.cwd, c.path, host), ENOENT) << c.path;
    }
    std::string host;
    EXPECT_EQ(toHostPath(drives, "/home/sysop", "C:X", host), 0);
    EXPECT_EQ(host, "/srv/c/X");
    EXPECT_EQ(toHostPath(drives, "/home/sysop", "X", host), 0);
    EXPECT_EQ(host, "X");
}

TEST(HostPath, PacksDatesFrom1980)
{
    struct Case {
        int year, month, day;
        uint16_t expected;
    };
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
    EXPECT_EQ(packed(2024, 3, 5), (44 << 9) | (3 << 5) | 5);
}

TEST(HostPath, TimeSeparatorFromFormat)
{
    struct Case {
        const char* format;
        const char* ampm;
        char separator;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// ------------------------------------------------------------ real platform

// A temporary folder mapped as drive C and made the current directory; every
// other FERROX_DRIVE_x is unset for the test and restored afterwards.
class PosixPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            drives.emplace_back(std::string("FERROX_DRIVE_") + letter, nullptr);
        driveC().set(root.path.c_str());
        char buffer[PATH_MAX];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        oldCwd = buffer;
        ASSERT_EQ(chdir(root.path.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(oldCwd.c_str()), 0); }

    ScopedEnv& drive(char letter) { return drives[letter - 'A']; }
    ScopedEnv& driveC() { return drive('C'); }

    TempFolder root;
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
    ASSERT_EQ(chdir((root / "work").c_str()), 0);

    struct Case {
        const char* path;
        const char* bytes;
    };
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
    ASSERT_EQ(platform.hostPath("C:\\wg\\NEW\\Name.Msg", host), 0);
    EXPECT_EQ(host, root / "WG/NEW/Name.Msg");
}

TEST_F(PosixPlatformTest, CreateNewRefusesANameTakenInAnyCase)
{
    fs::create_directories(root / "wg/netmail");
    FileHandle file;
    ASSERT_EQ(platform.createNew("C:\\WG\\NETMAIL\\New.Msg", file), 0);
    size_t written;
    EXPECT_EQ(platform.write(file, "hello", 5, written), 0);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(platform.close(file), 0);
    EXPECT_EQ(namesIn(root / "wg/netmail"), std::set<std::string>{"New.Msg"});
    EXPECT_EQ(readHost(root / "wg/netmail/New.Msg"), "hello");

    for (const char* taken : {"C:\\WG\\NETMAIL\\New.Msg", "C:\\wg\\netmail\\NEW.MSG", "wg/netmail/new.msg"}) {
        EXPECT_EQ(platform.createNew(taken, file), EEXIST) << taken;
        EXPECT_EQ(file, NO_FILE);
    }
    EXPECT_EQ(readHost(root / "wg/netmail/New.Msg"), "hello");
    EXPECT_EQ(platform.createNew("C:\\NOFOLDER\\1.MSG", file), ENOENT);
    EXPECT_EQ(platform.createNew("Q:\\1.MSG", file), ENOENT);
}

TEST_F(PosixPlatformTest, AppendTruncateDeleteAndRenameUseTheExistingCase)
{
    writeHost(root / "LOG.TXT", "a");
    FileHandle file;
    size_t written;
    ASSERT_EQ(platform.openAppend("log.txt", file), 0);
    EXPECT_EQ(platform.write(file, "b", 1, written), 0);
    platform.close(file);
    EXPECT_EQ(readHost(root / "LOG.TXT"), "ab");

    ASSERT_EQ(platform.openTruncate("Log.Txt", file), 0);
    platform.close(file);
    EXPECT_EQ(readHost(root / "LOG.TXT"), "");

    ASSERT_EQ(platform.openTruncate("Sema.Flg", file), 0);
    platform.close(file);
    ASSERT_EQ(platform.openAppend("New.Log", file), 0);
    platform.close(file);
    EXPECT_EQ(namesIn(root.path), (std::set<std::string>{"LOG.TXT", "New.Log", "Sema.Flg"}));

    EXPECT_EQ(platform.forceDelete("sema.flg"), 0);
    EXPECT_EQ(platform.forceDelete("sema.flg"), ENOENT);

    writeHost(root / "b.txt", "old target");
    EXPECT_EQ(platform.rename("log.txt", "B.TXT"), 0);      // replaces b.txt
    EXPECT_EQ(namesIn(root.path), (std::set<std::string>{"b.txt", "New.Log"}));
    EXPECT_EQ(platform.rename("B.txt", "B.TXT"), 0);        // only the case changes
    EXPECT_EQ(namesIn(root.path), (std::set<std::string>{"B.TXT", "New.Log"}));
    EXPECT_EQ(platform.rename("missing", "other"), ENOENT);
}

TEST_F(PosixPlatformTest, DescriptorsAreCloseOnExecAndTheLogWritesThrough)
{
    writeHost(root / "IN.TXT", "x");
    using Open = int (PosixPlatform::*)(const std::string&, FileHandle&);
    struct Case {
        Open open;
        const char* path;
        int accessMode;
        int flags;
    };
    const Case cases[] = {
        {&PosixPlatform::openRead, "in.txt", O_RDONLY, 0},
        {&PosixPlatform::createNew, "NEW.MSG", O_RDWR, 0},
        {&PosixPlatform::openAppend, "FX.LOG", O_WRONLY, O_APPEND | O_DSYNC},
        {&PosixPlatform::openTruncate, "SEMA.FLG", O_RDWR, 0},
    };
    for (const Case& c : cases) {
        FileHandle file;
        ASSERT_EQ((platform.*c.open)(c.path, file), 0) << c.path;
        EXPECT_NE(fcntl(file, F_GETFD) & FD_CLOEXEC, 0) << c.path;
        int flags = fcntl(file, F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, c.accessMode) << c.path;
        EXPECT_EQ(flags & (O_APPEND | O_DSYNC), c.flags) << c.path;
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
    EXPECT_EQ(platform.startDirectory(), "D:\\Out\\");

    ASSERT_EQ(chdir(other.path.c_str()), 0);
    EXPECT_EQ(platform.startDirectory(), "");
    EXPECT_EQ(readThrough(platform, "\\X"), "error 2");  // no current drive

    driveC().set(nullptr);
    drive('D').set(nullptr);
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
    for (const char* pattern : {"C:\\NOPE\\*", "FILE\\*", "EMPTY\\*", "Q:\\*", "\\\\srv\\x\\*", "C:"}) {
        DirSearch search;
        DirEntry entry;
        EXPECT_EQ(platform.findFirst(pattern, PF_ATTR_DIRECTORY, search, entry), ENOENT) << pattern;
        EXPECT_EQ(platform.findNext(search, entry), ENOENT) << pattern;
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
        local.tm_hour = 12;
        local.tm_isdst = -1;
        struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

        DirSearch search;
        DirEntry entry;
        ASSERT_EQ(platform.findFirst("dated", 0, search, entry), 0);
        EXPECT_EQ(entry.name, "DATED");
        EXPECT_EQ(entry.writeDate, c.writeDate) << c.year;
        platform.findClose(search);
    }
}

TEST_F(PosixPlatformTest, EnvironmentClockLocaleAndErrorTexts)
{
    std::string value = "untouched";
    {
        ScopedEnv empty("FERROX_TEST_EMPTY", "");
        EXPECT_TRUE(platform.getEnv("FERROX_TEST_EMPTY", value));
        EXPECT_EQ(value, "");
    }
    EXPECT_FALSE(platform.getEnv("FERROX_TEST_EMPTY", value));

    EXPECT_EQ(platform.errorText(ENOENT), std::strerror(ENOENT));
    EXPECT_EQ(platform.errorText(EEXIST), std::strerror(EEXIST));

    {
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

// ---------------------------------------------------------- host file helpers

TEST(PlatformHostFile, WritesAtomicallyAndReadsBack)
{
    TempFolder folder("platform");
    const std::string file = folder / "setup.wg";
    bool exists = true;
    EXPECT_EQ(hostFileExists(file, exists), 0);
    EXPECT_FALSE(exists);
    std::string bytes = "stale";
    EXPECT_EQ(readHostFile(file, bytes), ENOENT);

    const std::string binary("one\0two\r\n\xFF", 10);
    ASSERT_EQ(writeHostFileAtomic(file, binary), 0);
    ASSERT_EQ(readHostFile(file, bytes), 0);
    EXPECT_EQ(bytes, binary);
    EXPECT_EQ(hostFileExists(file, exists), 0);
    EXPECT_TRUE(exists);

    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(writeHostFileAtomic(file, "second"), 0);
    ASSERT_EQ(readHostFile(file, bytes), 0);
    EXPECT_EQ(bytes, "second");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string big(200000, 'x');
    ASSERT_EQ(writeHostFileAtomic(file, big), 0);
    ASSERT_EQ(readHostFile(file, bytes), 0);
    EXPECT_EQ(bytes, big);

    std::vector<std::string> names;
    ASSERT_EQ(listHostDir(folder.path, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"setup.wg"});  // no temporary left
}

TEST(PlatformHostFile, FailuresLeaveNothingBehind)
{
    TempFolder folder("platform");
    EXPECT_EQ(writeHostFileAtomic(folder / "missing/x", "x"), ENOENT);
    fs::create_directories(folder / "target");
    EXPECT_NE(writeHostFileAtomic(folder / "target", "x"), 0);  // a folder is not replaced
    std::vector<std::string> names{"stale"};
    ASSERT_EQ(listHostDir(folder.path, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"target"});
    EXPECT_EQ(listHostDir(folder / "missing", names), ENOENT);
    EXPECT_TRUE(names.empty());
    bool exists = true;
    writeHost(folder / "file", "x");
    EXPECT_EQ(hostFileExists(folder / "file/below", exists), 0);
    EXPECT_FALSE(exists);
}

TEST(PlatformHostFile, ListsNamesSorted)
{
    TempFolder folder("platform");
    for (const char* name : {"b", "B", "a.txt", ".hidden"})
        writeHost(folder / name, "");
    fs::create_directories(folder / "sub");
    std::vector<std::string> names;
    ASSERT_EQ(listHostDir(folder.path, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B", "a.txt", "b", "sub"}));
}

TEST(PlatformHostFile, ReadsAPrefixOfRegularFilesOnly)
{
    TempFolder folder;
    writeHost(folder / "ten", "0123456789");
    struct Case {
        size_t limit;
        const char* bytes;
    };
    for (const Case& c : {Case{0, ""}, Case{4, "0123"}, Case{10, "0123456789"},
                          Case{99, "0123456789"}}) {
        std::string bytes = "stale";
        uint64_t size = 0;
        EXPECT_EQ(readHostFilePrefix(folder / "ten", c.limit, bytes, size), 0);
        EXPECT_EQ(bytes, c.bytes) << c.limit;
        EXPECT_EQ(size, 10u);
    }
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder / "zero").c_str()), 0);
    fs::create_directories(folder / "dir");
    std::string bytes;
    uint64_t size = 0;
    EXPECT_EQ(readHostFilePrefix(folder / "fifo", 10, bytes, size), HF_NOT_REGULAR);
    EXPECT_EQ(readHostFilePrefix(folder / "zero", 10, bytes, size), HF_NOT_REGULAR);
    EXPECT_EQ(readHostFile(folder / "zero", bytes), HF_NOT_REGULAR);
    EXPECT_EQ(readHostFilePrefix(folder / "dir", 10, bytes, size), EISDIR);
    EXPECT_EQ(readHostFilePrefix(folder / "none", 10, bytes, size), ENOENT);
    EXPECT_EQ(hostErrorText(HF_NOT_REGULAR), "not a regular file");
    EXPECT_EQ(hostErrorText(ENOENT), std::strerror(ENOENT));
}

TEST(PlatformHostFile, RewritesThePrefixUnderALockAndKeepsTheRest)
{
    TempFolder folder;
    const std::string file = folder / "setup.wg";
    writeHost(file, "head" + std::string(200000, 't'));
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    ASSERT_EQ(symlink("setup.wg", (folder / "link").c_str()), 0);

    uint64_t seenSize = 0;
    int rc = rewriteHostFileLocked(folder / "link", 4, [&](std::string& prefix, uint64_t size) {
        seenSize = size;
        EXPECT_EQ(prefix, "head");
        prefix = "HEAD";
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(seenSize, 200004u);
    EXPECT_EQ(readHost(file), "HEAD" + std::string(200000, 't'));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // A change that refuses ends the rewrite with its own code, file untouched.
    rc = rewriteHostFileLocked(file, 4, [](std::string& prefix, uint64_t) {
        prefix = "LOST";
        return -77;
    });
    EXPECT_EQ(rc, -77);
    EXPECT_EQ(readHost(file).substr(0, 4), "HEAD");
    // A shorter file hands over what it has.
    writeHost(folder / "short", "ab");
    rc = rewriteHostFileLocked(folder / "short", 4, [](std::string& prefix, uint64_t size) {
        EXPECT_EQ(prefix, "ab");
        EXPECT_EQ(size, 2u);
        prefix = "abcd";
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readHost(folder / "short"), "abcd");
    EXPECT_EQ(rewriteHostFileLocked(folder / "none", 4, [](std::string&, uint64_t) { return 0; }),
              ENOENT);
    std::vector<std::string> names;
    ASSERT_EQ(listHostDir(folder.path, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"link", "setup.wg", "short"}));
}

TEST(PlatformHostFile, MakesFoldersAndTellsKindAndAccess)
{
    TempFolder folder;
    EXPECT_EQ(makeHostFolders(folder / "a/b/c/"), 0);
    HostFileInfo info;
    ASSERT_EQ(hostFileInfo(folder / "a/b/c", info), 0);
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(info.directory);
    EXPECT_EQ(makeHostFolders(folder / "a/b/c"), 0) << "an existing folder is fine";
    writeHost(folder / "file", "xyz");
    EXPECT_EQ(makeHostFolders(folder / "file"), ENOTDIR);
    EXPECT_EQ(makeHostFolders(folder / "file/sub"), ENOTDIR);
    ASSERT_EQ(hostFileInfo(folder / "file", info), 0);
    EXPECT_TRUE(info.regular);
    EXPECT_EQ(info.size, 3u);
    ASSERT_EQ(hostFileInfo(folder / "none", info), 0);
    EXPECT_FALSE(info.exists);
    EXPECT_EQ(hostWriteAccess(folder / "file"), 0);
    EXPECT_EQ(hostReadAccess(folder / "file"), 0);
    EXPECT_EQ(hostWriteAccess(folder / "none"), ENOENT);
    EXPECT_EQ(hostFolderOf("/x/y"), "/x");
    EXPECT_EQ(hostFolderOf("/x"), "/");
    EXPECT_EQ(hostFolderOf("x"), ".");
}

// --------------------------------------------------------------------- fake

class FakePlatformTest : public PosixPlatformTest {
protected:
    FakePlatform fake;
};

TEST_F(FakePlatformTest, FailsTheNthCallOfAKindOnly)
{
    writeHost(root / "IN.TXT", "in");
    fake.failCall(FakeCall::OPEN_READ, 2, EACCES);
    EXPECT_EQ(readThrough(fake, "in.txt"), "in");
    EXPECT_EQ(readThrough(fake, "in.txt"), "error " + std::to_string(EACCES));
    EXPECT_EQ(readThrough(fake, "in.txt"), "in");
    EXPECT_EQ(fake.calls(FakeCall::OPEN_READ), 3);
    EXPECT_EQ(fake.calls(FakeCall::CLOSE), 2);

    FileHandle file;
    fake.failCall(FakeCall::CREATE_NEW, 1, ENOSPC);
    EXPECT_EQ(fake.createNew("NEW.MSG", file), ENOSPC);
    EXPECT_EQ(file, NO_FILE);
    EXPECT_FALSE(fs::exists(root / "NEW.MSG"));
    EXPECT_EQ(fake.createNew("NEW.MSG", file), 0);
    fake.close(file);

    std::string value;
    ScopedEnv set("FERROX_TEST_VALUE", "v");
    fake.failCall(FakeCall::GET_ENV, 1, ENOENT);
    EXPECT_FALSE(fake.getEnv("FERROX_TEST_VALUE", value));
    EXPECT_TRUE(fake.getEnv("FERROX_TEST_VALUE", value));
    EXPECT_EQ(value, "v");

    fake.failCall(FakeCall::RENAME, 1, EXDEV);
    fake.failCall(FakeCall::FORCE_DELETE, 1, EBUSY);
    EXPECT_EQ(fake.rename("NEW.MSG", "OLD.MSG"), EXDEV);
    EXPECT_EQ(fake.forceDelete("NEW.MSG"), EBUSY);
    EXPECT_EQ(fake.forceDelete("NEW.MSG"), 0);
}

TEST_F(FakePlatformTest, WritesFailOrComeShort)
{
    FileHandle file;
    ASSERT_EQ(fake.openAppend("FX.LOG", file), 0);
    fake.failCall(FakeCall::WRITE, 2, ENOSPC);
    fake.shortWrite(3);
    size_t written = 99;
    EXPECT_EQ(fake.write(file, "first ", 6, written), 0);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(fake.write(file, "lost ", 5, written), ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(fake.write(file, "halved", 6, written), 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(fake.write(file, "!", 1, written), 0);
    EXPECT_EQ(written, 1u);
    fake.close(file);
    EXPECT_EQ(readHost(root / "FX.LOG"), "first hal!");

    ASSERT_EQ(fake.openAppend("FX.LOG", file), 0);
    fake.failFrom(FakeCall::WRITE, 2, ENOSPC);
    EXPECT_EQ(fake.write(file, "a", 1, written), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fake.write(file, "b", 1, written), ENOSPC);
    fake.clearFailures();
    EXPECT_EQ(fake.write(file, "c", 1, written), 0);
    fake.close(file);
    EXPECT_EQ(readHost(root / "FX.LOG"), "first hal!ac");
}

TEST_F(FakePlatformTest, FailedCloseStillReleasesTheDescriptor)
{
    FileHandle file;
    ASSERT_EQ(fake.openTruncate("SEMA", file), 0);
    fake.failCall(FakeCall::CLOSE, 1, EIO);
    EXPECT_EQ(fake.close(file), EIO);
    EXPECT_EQ(fcntl(file, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(FakePlatformTest, SearchesGoThroughAndCanFail)
{
    for (const char* name : {"1.MSG", "2.MSG", "3.MSG"})
        writeHost(root / name, "x");
    EXPECT_EQ(searchAll(fake, "*.msg", 0).size(), 3u);

    DirSearch search;
    DirEntry entry;
    fake.failCall(FakeCall::FIND_NEXT, 2, EIO);
    ASSERT_EQ(fake.findFirst("*.MSG", 0, search, entry), 0);
    EXPECT_EQ(fake.findNext(search, entry), 0);
    EXPECT_EQ(fake.findNext(search, entry), EIO);
    EXPECT_EQ(fake.findNext(search, entry), 0);  // the failed call consumed no entry
    EXPECT_EQ(fake.findNext(search, entry), ENOENT);
    fake.findClose(search);

    fake.failCall(FakeCall::FIND_FIRST, 1, EACCES);
    EXPECT_EQ(fake.findFirst("*.MSG", 0, search, entry), EACCES);
    EXPECT_EQ(fake.findNext(search, entry), ENOENT);
}

TEST_F(FakePlatformTest, FixesClockSeparatorAndKeepsTheConsole)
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
    fake.console("tw\0o", 4);
    fake.flushConsole();
    EXPECT_EQ(fake.consoleText(), std::string("one\r\ntw\0o", 9));
    fake.clearConsole();
    EXPECT_EQ(fake.consoleText(), "");

    try {
        fake.exitProcess(3);
        ADD_FAILURE() << "exitProcess returned";
    } catch (const FakeExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    EXPECT_EQ(fake.calls(FakeCall::EXIT_PROCESS), 1);
}

}  // namespace
