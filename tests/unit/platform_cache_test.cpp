// Tests of what the real platform keeps for a run: the folded name set, the
// names of the folders it looked names up in and the folder paths it
// resolved. Another program (POSIX calls made here) changes the folders
// between two calls of the platform; every change must be seen at once, with
// and without a watch on the folder. Also the names-only directory search.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/folded_names.h"
#include "platform/host_path.h"
#include "platform/posix_platform.h"
#include "support/host_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// ------------------------------------------------------------ folded name set

TEST(FoldedNameSet, KeepsEverySpellingAndFindsTheExactOrSmallest)
{
    enum class Op { INSERT, ERASE, CONTAINS, FIND };
    struct Case {
        Op op;
        std::string_view name;
        bool result;
        const char* found;  // what FIND gives when it finds something
        size_t size;        // the size of the set afterwards
    };
    const Case cases[] = {
        {Op::CONTAINS, "abc.msg", false, nullptr, 0},
        {Op::FIND, "abc.msg", false, nullptr, 0},
        {Op::ERASE, "abc.msg", false, nullptr, 0},
        {Op::INSERT, "abc.msg", true, nullptr, 1},
        {Op::INSERT, "abc.msg", false, nullptr, 1},
        {Op::CONTAINS, "ABC.MSG", true, nullptr, 1},
        {Op::FIND, "ABC.MSG", true, "abc.msg", 1},
        {Op::INSERT, "ABC.msg", true, nullptr, 2},      // another spelling is another entry
        {Op::INSERT, "Abc.msg", true, nullptr, 3},
        {Op::FIND, "aBC.MSG", true, "ABC.msg", 3},      // the byte-wise smallest
        {Op::FIND, "abc.msg", true, "abc.msg", 3},      // the exact spelling wins
        {Op::FIND, "Abc.msg", true, "Abc.msg", 3},
        {Op::ERASE, "ABC.MSG", false, nullptr, 3},      // erase takes the name as spelled
        {Op::ERASE, "ABC.msg", true, nullptr, 2},
        {Op::FIND, "aBC.MSG", true, "Abc.msg", 2},
        {Op::ERASE, "Abc.msg", true, nullptr, 1},
        {Op::FIND, "aBC.MSG", true, "abc.msg", 1},
        {Op::CONTAINS, "abc.ms", false, nullptr, 1},
        {Op::CONTAINS, "abc.msgx", false, nullptr, 1},
        {Op::ERASE, "abc.msg", true, nullptr, 0},
        {Op::CONTAINS, "ABC.MSG", false, nullptr, 0},
        // Only ASCII letters fold: not the bytes 0x20 apart that are not
        // letters, nor letters beyond ASCII.
        {Op::INSERT, "a@[b]", true, nullptr, 1},
        {Op::CONTAINS, "A@[B]", true, nullptr, 1},
        {Op::CONTAINS, "A`{B}", false, nullptr, 1},
        {Op::INSERT, "caf\xc3\xa9", true, nullptr, 2},
        {Op::FIND, "CAF\xc3\xa9", true, "caf\xc3\xa9", 2},
        {Op::CONTAINS, "CAF\xc3\x89", false, nullptr, 2},
        // A host name never holds a NUL; one that does is refused.
        {Op::INSERT, "a\0b"sv, false, nullptr, 2},
        {Op::CONTAINS, "a\0b"sv, false, nullptr, 2},
        {Op::CONTAINS, "a"sv, false, nullptr, 2},
    };
    FoldedNameSet set;
    for (const Case& c : cases) {
        std::string found = "unchanged";
        bool result = false;
        switch (c.op) {
        case Op::INSERT: result = set.insert(c.name); break;
        case Op::ERASE: result = set.erase(c.name); break;
        case Op::CONTAINS: result = set.containsFolded(c.name); break;
        case Op::FIND: result = set.findFolded(c.name, found); break;
        }
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op) << " on " << c.name);
        EXPECT_EQ(result, c.result);
        if (c.op == Op::FIND) {
            EXPECT_EQ(found, c.found != nullptr ? c.found : "unchanged");
        }
        EXPECT_EQ(set.size(), c.size);
    }
    EXPECT_FALSE(set.overflowed());

    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.containsFolded("a@[b]"));
    EXPECT_TRUE(set.insert("a@[b]"));
    EXPECT_TRUE(set.containsFolded("A@[B]"));
}

// Upper case of the letters whose bit is set in `mask`.
std::string spelled(std::string_view name, unsigned mask)
{
    std::string result(name);
    for (size_t i = 0; i < result.size() && i < 32; ++i) {
        if ((mask >> i & 1) && result[i] >= 'a' && result[i] <= 'z')
            result[i] = static_cast<char>(result[i] - 'a' + 'A');
    }
    return result;
}

std::string upper(std::string_view name)
{
    std::string result(name);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

TEST(FoldedNameSet, AgreesWithAReferenceThroughRandomChanges)
{
    // Stems with several spellings each; the long ones fill the name buffer
    // fast, so that the names removed are dropped from it along the way, and
    // phases of mostly inserting and mostly removing make the table grow and
    // shrink.
    constexpr int STEMS = 300;
    std::vector<std::string> stems;
    for (int i = 0; i < STEMS; ++i) {
        std::string stem = "note" + std::to_string(i) + ".msg";
        if (i % 2 == 1)
            stem += std::string(240, 'x');
        stems.push_back(stem);
    }
    std::mt19937 random(20240305);
    FoldedNameSet set;
    std::set<std::string> reference;
    std::map<std::string, std::set<std::string>> byFolded;

    auto checkAll = [&] {
        ASSERT_EQ(set.size(), reference.size());
        for (const std::string& stem : stems) {
            // Now one of the spellings kept, now any other.
            const unsigned mask = random() % 2 ? random() % 4 * 0x5 : static_cast<unsigned>(random());
            const std::string query = spelled(stem, mask);
            auto it = byFolded.find(upper(stem));
            const bool any = it != byFolded.end() && !it->second.empty();
            ASSERT_EQ(set.containsFolded(query), any) << query;
            std::string found;
            ASSERT_EQ(set.findFolded(query, found), any) << query;
            if (any) {
                ASSERT_EQ(found, it->second.count(query) ? query : *it->second.begin()) << query;
            }
        }
    };
    for (int step = 0; step < 24000; ++step) {
        const bool inserting = (step / 3000) % 2 == 0;
        const std::string& stem = stems[random() % STEMS];
        // Four spellings of each stem ("note", "NoTe", "nOtE", "NOTE"): few
        // enough that they meet often.
        const std::string name = spelled(stem, random() % 4 * 0x5);
        if (random() % 10 < (inserting ? 8u : 2u)) {
            const bool added = reference.insert(name).second;
            ASSERT_EQ(set.insert(name), added) << "insert " << name << " at " << step;
            byFolded[upper(name)].insert(name);
        } else {
            const bool removed = reference.erase(name) == 1;
            ASSERT_EQ(set.erase(name), removed) << "erase " << name << " at " << step;
            byFolded[upper(name)].erase(name);
        }
        if (step % 1000 == 999) {
            SCOPED_TRACE(testing::Message() << "after step " << step);
            checkAll();
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_FALSE(set.overflowed());
}

// ------------------------------------------------------------ the real platform


bool isRegularFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void touch(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ::close(fd);
}

// What another program does to the folders between two calls of the platform.
enum class Change { NONE, FILE, FOLDER, LINK, REMOVE, REMOVE_TREE, RENAME, EXCHANGE };

// Makes `change` on `host` (relative to `root`); `other` is the new name of a
// rename or an exchange (relative to `root`) or the text of a link.
void makeChange(const std::string& root, Change change, const char* host, const char* other)
{
    if (change == Change::NONE)
        return;
    const std::string path = root + "/" + host;
    const std::string to = other != nullptr ? root + "/" + other : std::string();
    switch (change) {
    case Change::NONE:
        break;
    case Change::FILE:
        fs::create_directories(fs::path(path).parent_path());
        touch(path);
        break;
    case Change::FOLDER:
        ASSERT_TRUE(fs::create_directories(path)) << path;
        break;
    case Change::LINK:
        ASSERT_EQ(symlink(other, path.c_str()), 0) << path;
        break;
    case Change::REMOVE:
        ASSERT_EQ(std::remove(path.c_str()), 0) << path;
        break;
    case Change::REMOVE_TREE:
        ASSERT_GT(fs::remove_all(path), 0u) << path;
        break;
    case Change::RENAME:
        ASSERT_EQ(::rename(path.c_str(), to.c_str()), 0) << path << " to " << to;
        break;
    case Change::EXCHANGE:
        ASSERT_EQ(renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE), 0)
            << path << " with " << to << ": " << std::strerror(errno);
        break;
    }
}

// Makes an empty new file under `path` as messages are made: begun, then
// named; the first code that is not 0 (EEXIST when the name is taken).
int createNamed(Platform& platform, const std::string& path)
{
    FileHandle file;
    if (int rc = platform.createNew(path, file); rc != 0)
        return rc;
    int rc = platform.publishNew(file, path);
    if (rc == EEXIST)
        platform.discardNew(file);
    return rc;
}

// One change by another program, then one Ferrox path given to the platform:
// createNew must give `created` (unless NOT_TRIED), and the path must lead
// afterwards to `resolved` (relative to the root). A file that createNew
// makes lands at `resolved`.
constexpr int NOT_TRIED = -1;
struct Step {
    Change change;
    const char* host;
    const char* other;
    const char* path;  // nullptr: only the change
    const char* resolved;
    int created;
};

// Drive C is a temporary folder and the current directory; drive D is its
// folder "d", where the steps work. Both variables are put back afterwards.
class PlatformCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::create_directories(root / "d"));
        char buffer[PATH_MAX];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        oldCwd = buffer;
        ASSERT_EQ(chdir(root.path.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(oldCwd.c_str()), 0); }

    // The host path that the platform gives for `path`, made absolute.
    std::string resolved(const std::string& path)
    {
        std::string host;
        EXPECT_EQ(platform.hostPath(path, host), 0) << path;
        return !host.empty() && host.front() == '/' ? host : root / host;
    }

    int create(const std::string& path) { return createNamed(platform, path); }

    // Plays the steps in order; a change that fails ends the play.
    void play(std::span<const Step> steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i + 1 << " "
                                            << (step.path != nullptr ? step.path : "(change only)"));
            makeChange(root.path, step.change, step.host, step.other);
            if (HasFatalFailure())
                return;
            if (step.path == nullptr)
                continue;
            if (step.created != NOT_TRIED) {
                int rc = create(step.path);
                EXPECT_EQ(rc, step.created) << std::strerror(rc);
                if (rc == 0) {
                    EXPECT_TRUE(isRegularFile(root / step.resolved)) << step.resolved;
                }
            }
            EXPECT_EQ(resolved(step.path), root / step.resolved);
        }
    }

    // Has the platform watch more folders than it watches at once (128), so
    // that every folder it meets afterwards is one it cannot watch and reads
    // on each look-up.
    void useUpWatches()
    {
        for (int i = 0; i < 160; ++i) {
            const std::string name = "F" + std::to_string(i);
            ASSERT_TRUE(fs::create_directories(root / ("SPARE/" + name)));
            EXPECT_EQ(resolved("C:\\SPARE\\" + name + "\\X"), root / ("SPARE/" + name + "/X"));
        }
    }

    // Empties the root but for the folders that hold the watches and makes
    // the folder of drive D again.
    void resetFolders()
    {
        for (const auto& entry : fs::directory_iterator(root.path)) {
            if (entry.path().filename() != "SPARE")
                fs::remove_all(entry.path());
        }
        ASSERT_TRUE(fs::create_directories(root / "d"));
    }

    TempFolder root;
    ScopedEnv driveC{"FERROX_DRIVE_C", root.path.c_str()};
    ScopedEnv driveD{"FERROX_DRIVE_D", (root / "d").c_str()};
    std::string oldCwd;
    PosixPlatform platform;
};

// Names that another program makes, removes, renames and exchanges in a
// folder whose names the platform keeps.
const Step NAMES_OF_OTHER_PROGRAMS[] = {
    {Change::FOLDER, "d/WG/NETMAIL", nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/WG/NETMAIL/1.MSG", 0},
    // Names in another case that appeared after the names were kept.
    {Change::FILE, "d/WG/NETMAIL/2.msg", nullptr, "D:\\WG\\NETMAIL\\2.MSG", "d/WG/NETMAIL/2.msg", EEXIST},
    {Change::FILE, "d/WG/NETMAIL/3.Msg", nullptr, "d\\wg\\netmail\\3.MSG", "d/WG/NETMAIL/3.Msg", EEXIST},
    {Change::FILE, "d/WG/NETMAIL/4.mSG", nullptr, "\\D\\WG\\NETMAIL\\4.MSG", "d/WG/NETMAIL/4.mSG", EEXIST},
    // A removed name is free again.
    {Change::REMOVE, "d/WG/NETMAIL/2.msg", nullptr, "D:\\WG\\NETMAIL\\2.MSG", "d/WG/NETMAIL/2.MSG", 0},
    {Change::REMOVE, "d/WG/NETMAIL/3.Msg", nullptr, "d\\wg\\netmail\\3.MSG", "d/WG/NETMAIL/3.MSG", 0},
    // Of two spellings, the one left keeps the name taken.
    {Change::FILE, "d/WG/NETMAIL/5.msg", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FILE, "d/WG/NETMAIL/5.Msg", nullptr, "D:\\WG\\NETMAIL\\5.MSG", "d/WG/NETMAIL/5.Msg", EEXIST},
    {Change::REMOVE, "d/WG/NETMAIL/5.Msg", nullptr, "D:\\WG\\NETMAIL\\5.MSG", "d/WG/NETMAIL/5.msg", EEXIST},
    // Renamed: the old name is free, the new one taken.
    {Change::RENAME, "d/WG/NETMAIL/5.msg", "d/WG/NETMAIL/6.mSg", "D:\\WG\\NETMAIL\\5.MSG", "d/WG/NETMAIL/5.MSG", 0},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\6.MSG", "d/WG/NETMAIL/6.mSg", EEXIST},
    // Moved in from a folder the platform never looked at, and out to it.
    {Change::FILE, "d/IN/7.msg", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::RENAME, "d/IN/7.msg", "d/WG/NETMAIL/7.msg", "D:\\WG\\NETMAIL\\7.MSG", "d/WG/NETMAIL/7.msg", EEXIST},
    {Change::RENAME, "d/WG/NETMAIL/6.mSg", "d/IN/6.mSg", "D:\\WG\\NETMAIL\\6.MSG", "d/WG/NETMAIL/6.MSG", 0},
    // An exchange reports both names as gone and made again: both stay.
    {Change::FILE, "d/WG/NETMAIL/8.msg", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FILE, "d/WG/NETMAIL/9.msg", nullptr, "D:\\WG\\NETMAIL\\9.MSG", "d/WG/NETMAIL/9.msg", EEXIST},
    {Change::EXCHANGE, "d/WG/NETMAIL/8.msg", "d/WG/NETMAIL/9.msg", "D:\\WG\\NETMAIL\\8.MSG", "d/WG/NETMAIL/8.msg", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\9.MSG", "d/WG/NETMAIL/9.msg", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\IN\\6.MSG", "d/IN/6.mSg", EEXIST},
    {Change::EXCHANGE, "d/WG/NETMAIL/9.msg", "d/IN/6.mSg", "D:\\WG\\NETMAIL\\9.MSG", "d/WG/NETMAIL/9.msg", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\IN\\6.MSG", "d/IN/6.mSg", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\IN\\9.MSG", "d/IN/9.MSG", 0},
    // Two names swapped with three renames between two calls.
    {Change::FILE, "d/WG/NETMAIL/10.a", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FILE, "d/WG/NETMAIL/10.b", nullptr, "D:\\WG\\NETMAIL\\10.B", "d/WG/NETMAIL/10.b", EEXIST},
    {Change::RENAME, "d/WG/NETMAIL/10.a", "d/WG/NETMAIL/swap", nullptr, nullptr, NOT_TRIED},
    {Change::RENAME, "d/WG/NETMAIL/10.b", "d/WG/NETMAIL/10.a", nullptr, nullptr, NOT_TRIED},
    {Change::RENAME, "d/WG/NETMAIL/swap", "d/WG/NETMAIL/10.b", "D:\\WG\\NETMAIL\\SWAP", "d/WG/NETMAIL/SWAP", 0},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\10.A", "d/WG/NETMAIL/10.a", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\10.B", "d/WG/NETMAIL/10.b", EEXIST},
    // A folder, a link and a link to nothing take a name as a file does.
    {Change::FOLDER, "d/WG/NETMAIL/11.msg", nullptr, "D:\\WG\\NETMAIL\\11.MSG", "d/WG/NETMAIL/11.msg", EEXIST},
    {Change::LINK, "d/WG/NETMAIL/12.msg", "1.MSG", "D:\\WG\\NETMAIL\\12.MSG", "d/WG/NETMAIL/12.msg", EEXIST},
    {Change::LINK, "d/WG/NETMAIL/13.msg", "nowhere", "D:\\WG\\NETMAIL\\13.MSG", "d/WG/NETMAIL/13.msg", EEXIST},
    // Made and removed again between two calls; removed and made again in
    // another case.
    {Change::FILE, "d/WG/NETMAIL/14.msg", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::REMOVE, "d/WG/NETMAIL/14.msg", nullptr, "D:\\WG\\NETMAIL\\14.MSG", "d/WG/NETMAIL/14.MSG", 0},
    {Change::REMOVE, "d/WG/NETMAIL/1.MSG", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FILE, "d/WG/NETMAIL/1.msg", nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/WG/NETMAIL/1.msg", EEXIST},
    // The platform's own files are taken too.
    {Change::NONE, nullptr, nullptr, "d\\WG\\NETMAIL\\14.msg", "d/WG/NETMAIL/14.MSG", EEXIST},
};

// A smaller spelling, then the exact one, appearing beside the one in use is
// the one resolved from then on, for files and for folders on the way; when
// it goes, the next one is used again.
const Step SPELLINGS_THAT_APPEAR[] = {
    {Change::FILE, "d/wg/netmail/abc.msg", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/wg/netmail/abc.msg", EEXIST},
    {Change::FILE, "d/wg/netmail/abC.msg", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/wg/netmail/abC.msg", EEXIST},
    {Change::FILE, "d/wg/netmail/ABC.MSG", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/wg/netmail/ABC.MSG", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\wg\\netmail\\abc.msg", "d/wg/netmail/abc.msg", EEXIST},
    {Change::REMOVE, "d/wg/netmail/ABC.MSG", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/wg/netmail/abC.msg", EEXIST},
    {Change::FOLDER, "d/Wg/netmail", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/Wg/netmail/ABC.MSG", 0},
    {Change::FOLDER, "d/Wg/NetMail", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/Wg/NetMail/ABC.MSG", 0},
    {Change::NONE, nullptr, nullptr, "\\d\\WG\\NETMAIL\\ABC.MSG", "d/Wg/NetMail/ABC.MSG", EEXIST},
    {Change::FOLDER, "d/WG/NETMAIL", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/WG/NETMAIL/ABC.MSG", 0},
    {Change::REMOVE_TREE, "d/WG", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/Wg/NetMail/ABC.MSG", EEXIST},
    {Change::REMOVE_TREE, "d/Wg/NetMail", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/Wg/netmail/ABC.MSG", EEXIST},
    {Change::REMOVE_TREE, "d/Wg", nullptr, "D:\\WG\\NETMAIL\\ABC.MSG", "d/wg/netmail/abC.msg", EEXIST},
    {Change::REMOVE, "d/wg/netmail/abC.msg", nullptr, "d\\WG\\NETMAIL\\ABC.MSG", "d/wg/netmail/abc.msg", EEXIST},
};

// Folders on the way replaced, renamed away, turned into a file, and the
// drive's own folder renamed away and back.
const Step FOLDERS_REPLACED[] = {
    {Change::FOLDER, "d/wg/netmail", nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/wg/netmail/1.MSG", 0},
    // A new folder of the same name: only its names count.
    {Change::REMOVE_TREE, "d/wg/netmail", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FOLDER, "d/wg/netmail", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FILE, "d/wg/netmail/2.msg", nullptr, "D:\\WG\\NETMAIL\\2.MSG", "d/wg/netmail/2.msg", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/wg/netmail/1.MSG", 0},
    // Renamed away, another spelling made in its place.
    {Change::RENAME, "d/wg", "d/gone", nullptr, nullptr, NOT_TRIED},
    {Change::FOLDER, "d/WG/NetMail", nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/WG/NetMail/1.MSG", 0},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\2.MSG", "d/WG/NetMail/2.MSG", NOT_TRIED},
    // A file in the folder's place, then nothing, then a folder again.
    {Change::REMOVE_TREE, "d/WG", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FILE, "d/wg", nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/wg/NETMAIL/1.MSG", ENOTDIR},
    {Change::REMOVE, "d/wg", nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/WG/NETMAIL/1.MSG", ENOENT},
    {Change::FOLDER, "d/Wg/netmail", nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/Wg/netmail/1.MSG", 0},
    // A new tree where the drive's folder was.
    {Change::RENAME, "d", "old", nullptr, nullptr, NOT_TRIED},
    {Change::FOLDER, "d/wg/netmail", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::FILE, "d/wg/netmail/7.msg", nullptr, "D:\\WG\\NETMAIL\\7.MSG", "d/wg/netmail/7.msg", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/wg/netmail/1.MSG", 0},
    // What changed in the old tree while it was away is seen when it is back.
    {Change::FILE, "old/Wg/netmail/8.msg", nullptr, nullptr, nullptr, NOT_TRIED},
    {Change::RENAME, "d", "new", nullptr, nullptr, NOT_TRIED},
    {Change::RENAME, "old", "d", "D:\\WG\\NETMAIL\\8.MSG", "d/Wg/netmail/8.msg", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\1.MSG", "d/Wg/netmail/1.MSG", EEXIST},
    {Change::NONE, nullptr, nullptr, "D:\\WG\\NETMAIL\\7.MSG", "d/Wg/netmail/7.MSG", 0},
};

TEST_F(PlatformCacheTest, NamesOfOtherProgramsAreSeenAtOnce)
{
    play(NAMES_OF_OTHER_PROGRAMS);
}

TEST_F(PlatformCacheTest, ASmallerOrExactSpellingThatAppearsIsResolved)
{
    play(SPELLINGS_THAT_APPEAR);
}

TEST_F(PlatformCacheTest, FoldersReplacedOrRenamedAwayAreFollowed)
{
    play(FOLDERS_REPLACED);
}

// An ancestor of the drive's folder, which the platform never watches, renamed
// away and a new tree made in its place: the kept resolution of a folded path
// leads to the old folder no more.
TEST_F(PlatformCacheTest, ANewTreeUnderARenamedAncestorIsUsed)
{
    ScopedEnv driveE("FERROX_DRIVE_E", (root / "x/e").c_str());
    const Step steps[] = {
        {Change::FOLDER, "x/e/wg/netmail", nullptr, "E:\\WG\\NETMAIL\\1.MSG", "x/e/wg/netmail/1.MSG", 0},
        {Change::RENAME, "x", "old", nullptr, nullptr, NOT_TRIED},
        {Change::FOLDER, "x/e/wg/netmail", nullptr, nullptr, nullptr, NOT_TRIED},
        {Change::FILE, "x/e/wg/netmail/7.msg", nullptr, "E:\\WG\\NETMAIL\\7.MSG", "x/e/wg/netmail/7.msg", EEXIST},
        {Change::NONE, nullptr, nullptr, "E:\\WG\\NETMAIL\\1.MSG", "x/e/wg/netmail/1.MSG", 0},
        {Change::RENAME, "x", "new", nullptr, nullptr, NOT_TRIED},
        {Change::RENAME, "old", "x", "E:\\WG\\NETMAIL\\7.MSG", "x/e/wg/netmail/7.MSG", 0},
        {Change::NONE, nullptr, nullptr, "E:\\WG\\NETMAIL\\1.MSG", "x/e/wg/netmail/1.MSG", EEXIST},
    };
    play(steps);
}

// A new file is named in the folder that its path leads to when it is named,
// whatever folder it was begun in: the folder replaced or removed while the
// file is written, or moved away with the name taken in the new one.
TEST_F(PlatformCacheTest, AFileBegunBeforeItsFolderIsReplacedIsNamedWhereThePathLeads)
{
    const std::string nm = root / "d/NM";
    struct Case {
        const char* what;
        std::function<void()> change;
        int named;
        const char* lands;  // where the named file is, relative to the root
    };
    const Case cases[] = {
        {"nothing changed", [] {}, 0, "d/NM/5.MSG"},
        {"moved away, another folder in its place",
         [&] {
             ASSERT_EQ(::rename(nm.c_str(), (root / "d/OLD").c_str()), 0);
             ASSERT_TRUE(fs::create_directories(nm));
         },
         0, "d/NM/5.MSG"},
        {"moved away, the name taken in another case in the new folder",
         [&] {
             ASSERT_EQ(::rename(nm.c_str(), (root / "d/OLD").c_str()), 0);
             ASSERT_TRUE(fs::create_directories(nm));
             touch(nm + "/5.msg");
         },
         EEXIST, nullptr},
        {"removed", [&] { fs::remove_all(nm); }, ENOENT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "d");
        ASSERT_TRUE(fs::create_directories(nm));
        // The folder's names and its descriptor are kept from a first message.
        EXPECT_EQ(create("D:\\NM\\1.MSG"), 0);
        FileHandle file;
        ASSERT_EQ(platform.createNew("D:\\NM\\5.MSG", file), 0);
        size_t written = 0;
        ASSERT_EQ(platform.write(file, "whole", 5, written), 0);
        c.change();
        int rc = platform.publishNew(file, "D:\\NM\\5.MSG");
        EXPECT_EQ(rc, c.named) << std::strerror(rc);
        if (rc == EEXIST)
            platform.discardNew(file);
        if (c.lands != nullptr) {
            std::ifstream in(root / c.lands);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "whole");
        }
        EXPECT_FALSE(fs::exists(root / "d/OLD/5.MSG"));
    }
}

// A search that reads a folder to the end leaves its names kept: all of them,
// not only those that matched, and later changes still count.
TEST_F(PlatformCacheTest, NamesReadByASearchAreKept)
{
    fs::create_directories(root / "d/n");
    for (const char* name : {"1.MSG", "2.msg", "README.TXT"})
        touch(root / (std::string("d/n/") + name));
    // As the message numbering searches: names only, no folders.
    const unsigned numbering = PF_ATTR_READONLY | PF_ATTR_HIDDEN | PF_ATTR_SYSTEM |
                               PF_ATTR_ARCHIVED | PF_SEARCH_NAMES_ONLY;
    std::set<std::string> found;
    DirSearch search;
    DirEntry entry;
    for (int rc = platform.findFirst("d:\\N\\*.MSG", numbering, search, entry); rc == 0;
         rc = platform.findNext(search, entry))
        found.insert(entry.name);
    platform.findClose(search);
    EXPECT_EQ(found, (std::set<std::string>{"1.MSG", "2.msg"}));

    const Step steps[] = {
        {Change::NONE, nullptr, nullptr, "D:\\N\\readme.txt", "d/n/README.TXT", EEXIST},
        {Change::NONE, nullptr, nullptr, "D:\\N\\2.MSG", "d/n/2.msg", EEXIST},
        {Change::NONE, nullptr, nullptr, "D:\\N\\3.msg", "d/n/3.msg", 0},
        {Change::FILE, "d/n/4.msg", nullptr, "D:\\N\\4.MSG", "d/n/4.msg", EEXIST},
        {Change::REMOVE, "d/n/1.MSG", nullptr, "D:\\N\\1.msg", "d/n/1.msg", 0},
    };
    play(steps);

    // A search that finds nothing has read the whole folder as well.
    fs::create_directories(root / "d/z");
    touch(root / "d/z/a.txt");
    EXPECT_EQ(platform.findFirst("D:\\Z\\*.ZIP", 0, search, entry), ENOENT);
    EXPECT_EQ(create("D:\\Z\\A.TXT"), EEXIST);
}

// Reports applied while a search reads never reach what the search collects:
// the names it read must then not be kept, or a name removed meanwhile would
// stay taken.
TEST_F(PlatformCacheTest, ASearchThatMissedAChangeKeepsNoNames)
{
    const std::set<std::string> made = {"1.MSG", "2.MSG", "3.MSG"};
    for (const char* folder : {"d/m", "d/o", "d/p"}) {
        fs::create_directories(root / folder);
        for (const std::string& name : made)
            touch(root / (folder + ("/" + name)));
    }
    DirSearch search;
    DirEntry entry;
    int rc = platform.findFirst("D:\\M\\*", 0, search, entry);
    ASSERT_EQ(rc, 0);
    const std::string first = entry.name;
    ASSERT_EQ(std::remove((root / ("d/m/" + first)).c_str()), 0);
    touch(root / "d/m/late.msg");
    EXPECT_EQ(create("D:\\O\\OTHER"), 0);  // applies the reports mid-search
    std::set<std::string> rest;
    for (; rc == 0; rc = platform.findNext(search, entry))
        rest.insert(entry.name);
    EXPECT_EQ(rc, ENOENT);
    platform.findClose(search);
    for (const std::string& name : made)
        EXPECT_EQ(rest.count(name), 1u) << name;

    EXPECT_EQ(create("D:\\M\\" + first), 0);
    EXPECT_EQ(create("D:\\M\\LATE.MSG"), EEXIST);
    EXPECT_EQ(create("D:\\O\\other"), EEXIST);

    // A search given up before the end has not read every name: it keeps
    // none of them.
    ASSERT_EQ(platform.findFirst("D:\\P\\*", 0, search, entry), 0);
    platform.findClose(search);
    touch(root / "d/p/later.msg");
    for (const char* name : {"1.msg", "2.msg", "3.msg", "LATER.MSG"})
        EXPECT_EQ(create(std::string("D:\\P\\") + name), EEXIST) << name;
}

// The host's queue of reports is limited (max_queued_events); once it
// overflows, reports are lost and every kept name and resolution must be
// read again.
TEST_F(PlatformCacheTest, LostReportsMakeEverythingBeReadAgain)
{
    long queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 100000)
        GTEST_SKIP() << "the report queue holds " << queued << " reports";
    fs::create_directories(root / "d/n");
    fs::create_directories(root / "d/m");
    EXPECT_EQ(create("D:\\N\\GONE.MSG"), 0);
    EXPECT_EQ(create("D:\\N\\FLIP"), 0);
    EXPECT_EQ(create("D:\\M\\1.MSG"), 0);
    // Each rename makes two reports: the queue fills before the name settles.
    const std::string flip = root / "d/n/FLIP";
    const std::string flop = root / "d/n/flop";
    for (long i = 0; i < queued / 4 + 32; ++i) {
        ASSERT_EQ(::rename(flip.c_str(), flop.c_str()), 0);
        ASSERT_EQ(::rename(flop.c_str(), flip.c_str()), 0);
    }
    ASSERT_EQ(::rename(flip.c_str(), flop.c_str()), 0);
    ASSERT_EQ(std::remove((root / "d/n/GONE.MSG").c_str()), 0);
    touch(root / "d/n/late.msg");
    ASSERT_TRUE(fs::create_directories(root / "d/M"));

    EXPECT_EQ(create("D:\\N\\GONE.MSG"), 0);
    EXPECT_EQ(create("D:\\N\\LATE.MSG"), EEXIST);
    EXPECT_EQ(create("D:\\N\\FLOP"), EEXIST);
    EXPECT_EQ(create("D:\\N\\FLIP"), 0);
    EXPECT_EQ(create("D:\\M\\1.MSG"), 0);
    EXPECT_TRUE(isRegularFile(root / "d/M/1.MSG"));
}

// Where `written` (a host path relative to `root`) leads when every folder on
// the way is read now: a component as written when it exists, else the
// byte-wise smallest entry equal to it but for the case of ASCII letters,
// else as written, and the rest as written after it.
std::string leadsTo(const std::string& root, const std::string& written)
{
    auto sameButForCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
            char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
            if (x != y)
                return false;
        }
        return true;
    };
    std::string path = root;
    bool found = true;
    size_t at = 0;
    while (at <= written.size()) {
        size_t end = written.find('/', at);
        if (end == std::string::npos)
            end = written.size();
        const std::string component = written.substr(at, end - at);
        at = end + 1;
        const std::string asWritten = path + "/" + component;
        struct stat st;
        if (!found || lstat(asWritten.c_str(), &st) == 0) {
            path = asWritten;
            continue;
        }
        std::string best;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string_view name(e->d_name);
                if (name != "." && name != ".." && sameButForCase(name, component) &&
                    (best.empty() || name < best))
                    best = name;
            }
            closedir(dir);
        }
        found = !best.empty();
        path = found ? path + "/" + best : asWritten;
    }
    return path;
}

// Random changes among a few spellings of the same names, each followed now
// and then by a look-up that must agree with reading every folder on the way.
void changeAtRandomAndCompare(const std::string& root, PosixPlatform& platform, unsigned seed,
                              int steps)
{
    const char* folders[] = {"d/wg", "d/WG", "d/Wg", "d/wg/netmail", "d/wg/NETMAIL", "d/WG/NETMAIL",
                             "d/WG/NetMail", "d/Wg/netmail", "d"};
    const char* names[] = {"1.msg", "1.MSG", "1.Msg", "a", "A", "netmail", "NETMAIL"};
    struct Query {
        const char* path;
        const char* host;  // the same path as a host path relative to the root
    };
    const Query queries[] = {
        {"D:\\WG\\NETMAIL\\1.MSG", "d/WG/NETMAIL/1.MSG"},
        {"D:\\wg\\netmail\\1.msg", "d/wg/netmail/1.msg"},
        {"D:\\Wg\\NetMail\\a", "d/Wg/NetMail/a"},
        {"D:\\WG\\A", "d/WG/A"},
        {"D:\\WG\\NETMAIL", "d/WG/NETMAIL"},
        {"D:\\WG\\NETMAIL\\NETMAIL\\1.MSG", "d/WG/NETMAIL/NETMAIL/1.MSG"},
        {"\\d\\wg\\NETMAIL\\A", "d/wg/NETMAIL/A"},
        {"d\\wg\\netmail\\1.Msg", "d/wg/netmail/1.Msg"},
    };
    std::mt19937 random(seed);
    auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
    auto entryPath = [&] { return root + "/" + pick(folders) + "/" + pick(names); };
    for (int step = 0; step < steps; ++step) {
        std::error_code ignored;
        switch (random() % 12) {
        case 0:
        case 1:
        case 2: {
            int fd = ::open(entryPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            break;
        }
        case 3:
        case 4:
            std::remove(entryPath().c_str());
            break;
        case 5:
            fs::create_directories(root + "/" + pick(folders), ignored);
            break;
        case 6:
            if (random() % 3 == 0)
                fs::remove_all(root + "/" + pick(folders), ignored);
            break;
        case 7: {
            const std::string from = random() % 2 ? entryPath() : root + "/" + pick(folders);
            ::rename(from.c_str(), entryPath().c_str());
            break;
        }
        case 8: {
            const std::string a = random() % 2 ? entryPath() : root + "/" + pick(folders);
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, entryPath().c_str(), RENAME_EXCHANGE);
            break;
        }
        default: {
            const Query& q = pick(queries);
            SCOPED_TRACE(testing::Message() << "step " << step << " " << q.path);
            const std::string expected = leadsTo(root, q.host);
            std::string host;
            ASSERT_EQ(platform.hostPath(q.path, host), 0);
            if (host.front() != '/')
                host = root + "/" + host;
            ASSERT_EQ(host, expected);
            if (random() % 2 == 0)
                break;
            struct stat st;
            const bool taken = lstat(expected.c_str(), &st) == 0;
            const bool folderThere = isFolder(fs::path(expected).parent_path().string());
            int rc = createNamed(platform, q.path);
            if (taken) {
                ASSERT_EQ(rc, EEXIST);
            } else if (folderThere) {
                ASSERT_EQ(rc, 0);
                ASSERT_TRUE(isRegularFile(expected));
            } else {
                ASSERT_TRUE(rc == ENOENT || rc == ENOTDIR) << std::strerror(rc);
            }
            break;
        }
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST_F(PlatformCacheTest, RandomChangesAgreeWithReadingTheFolders)
{
    changeAtRandomAndCompare(root.path, platform, 7, 3000);
}

// Folders the platform cannot watch are read on each look-up; every change
// must be seen all the same. (The host refusing watches altogether cannot be
// brought about from here; a folder past the platform's limit of watches takes
// the same way.)
TEST_F(PlatformCacheTest, FoldersWithoutAWatchAreReadOnEachLookUp)
{
    useUpWatches();
    for (std::span<const Step> steps : {std::span<const Step>(NAMES_OF_OTHER_PROGRAMS),
                                        std::span<const Step>(SPELLINGS_THAT_APPEAR),
                                        std::span<const Step>(FOLDERS_REPLACED)}) {
        resetFolders();
        play(steps);
    }
    resetFolders();
    changeAtRandomAndCompare(root.path, platform, 11, 1500);
}

// ------------------------------------------------------------ names-only search

uint16_t packed(int year, int month, int day)
{
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// One entry of every kind in d/dir, all last written on 5 March 2024.
class NamesOnlySearchTest : public PlatformCacheTest {
protected:
    void SetUp() override
    {
        PlatformCacheTest::SetUp();
        const std::string dir = root / "d/dir";
        fs::create_directories(dir + "/SUB");
        fs::create_directories(dir + "/.git");
        fs::create_directories(dir + "/7.MSG");
        for (const char* name : {"A.MSG", "RO.TXT", ".hidden"})
            touch(dir + "/" + name);
        ASSERT_EQ(chmod((dir + "/RO.TXT").c_str(), 0444), 0);
        ASSERT_EQ(mkfifo((dir + "/FIFO").c_str(), 0644), 0);
        ASSERT_EQ(symlink("A.MSG", (dir + "/LINK").c_str()), 0);
        ASSERT_EQ(symlink("RO.TXT", (dir + "/ROLINK").c_str()), 0);
        ASSERT_EQ(symlink("SUB", (dir + "/DIRLINK").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", (dir + "/DANGLE").c_str()), 0);
        struct tm local = {};
        local.tm_year = 2024 - 1900;
        local.tm_mon = 3 - 1;
        local.tm_mday = 5;
        local.tm_hour = 12;
        local.tm_isdst = -1;
        const struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
        for (const char* name : {"SUB", ".git", "7.MSG", "A.MSG", "RO.TXT", ".hidden", "FIFO"})
            ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0), 0) << name;
        // A file system that does not tell the kind of an entry in the folder
        // has every entry looked at.
        DIR* folder = opendir(dir.c_str());
        ASSERT_NE(folder, nullptr);
        bool kindsKnown = true;
        while (dirent* e = readdir(folder))
            kindsKnown = kindsKnown && e->d_type != DT_UNKNOWN;
        closedir(folder);
        if (!kindsKnown)
            GTEST_SKIP() << "the file system of /tmp gives no kinds of entries";
    }

    struct Found {
        unsigned attributes;
        uint16_t writeDate;
        bool operator==(const Found&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Found& found)
        {
            return out << "attributes " << found.attributes << " date " << found.writeDate;
        }
    };
    std::map<std::string, Found> search(const std::string& pattern, unsigned attributes)
    {
        std::map<std::string, Found> found;
        DirSearch search;
        DirEntry entry;
        int rc = platform.findFirst(pattern, attributes, search, entry);
        for (; rc == 0; rc = platform.findNext(search, entry))
            EXPECT_TRUE(found.emplace(entry.name, Found{entry.attributes, entry.writeDate}).second)
                << entry.name;
        EXPECT_EQ(rc, ENOENT);
        platform.findClose(search);
        return found;
    }
    std::set<std::string> names(const std::string& pattern, unsigned attributes)
    {
        std::set<std::string> result;
        for (const auto& [name, found] : search(pattern, attributes))
            result.insert(name);
        return result;
    }

    static constexpr unsigned EVERY = PF_ATTR_HIDDEN | PF_ATTR_SYSTEM | PF_ATTR_DIRECTORY;
};

// Regular files and folders, which the folder itself tells apart, come
// without a look at the entry: no write date and no read-only bit. Every
// other kind is looked at as in a normal search.
TEST_F(NamesOnlySearchTest, OnlyFilesAndFoldersGoWithoutALook)
{
    const uint16_t dated = packed(2024, 3, 5);
    constexpr unsigned ARCH = PF_ATTR_ARCHIVED;
    struct Case {
        const char* name;
        unsigned attributes;  // as a normal search gives them
        bool lookedAt;        // a names-only search still looks at it
    };
    const Case cases[] = {
        {"A.MSG", ARCH, false},
        {"RO.TXT", ARCH | PF_ATTR_READONLY, false},
        {".hidden", ARCH | PF_ATTR_HIDDEN, false},
        {"SUB", ARCH | PF_ATTR_DIRECTORY, false},
        {".git", ARCH | PF_ATTR_DIRECTORY | PF_ATTR_HIDDEN, false},
        {"7.MSG", ARCH | PF_ATTR_DIRECTORY, false},
        {"FIFO", ARCH | PF_ATTR_SYSTEM, true},
        {"LINK", ARCH, true},
        {"ROLINK", ARCH | PF_ATTR_READONLY, true},
        {"DIRLINK", ARCH | PF_ATTR_DIRECTORY, true},
    };
    std::map<std::string, Found> normal;
    std::map<std::string, Found> namesOnly;
    for (const Case& c : cases) {
        normal[c.name] = Found{c.attributes, dated};
        namesOnly[c.name] = c.lookedAt ? Found{c.attributes, dated}
                                       : Found{c.attributes & ~PF_ATTR_READONLY, 0};
    }
    // The link to nothing is in neither: it cannot be looked at.
    EXPECT_EQ(search("D:\\DIR\\*", EVERY), normal);
    EXPECT_EQ(search("D:\\DIR\\*", EVERY | PF_SEARCH_NAMES_ONLY), namesOnly);
}

TEST_F(NamesOnlySearchTest, FindsWhatANormalSearchFinds)
{
    const std::set<std::string> files = {"A.MSG", "RO.TXT", "LINK", "ROLINK"};
    auto with = [&](std::initializer_list<const char*> more) {
        std::set<std::string> result = files;
        result.insert(more.begin(), more.end());
        return result;
    };
    struct Case {
        const char* pattern;
        unsigned attributes;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"D:\\DIR\\*", 0, files},
        {"D:\\DIR\\*", PF_ATTR_READONLY | PF_ATTR_ARCHIVED, files},
        {"D:\\DIR\\*", PF_ATTR_HIDDEN, with({".hidden"})},
        {"D:\\DIR\\*", PF_ATTR_SYSTEM, with({"FIFO"})},
        {"D:\\DIR\\*", PF_ATTR_DIRECTORY, with({"SUB", "7.MSG", "DIRLINK"})},
        {"D:\\DIR\\*", PF_ATTR_DIRECTORY | PF_ATTR_HIDDEN,
         with({".hidden", "SUB", ".git", "7.MSG", "DIRLINK"})},
        {"D:\\DIR\\*", EVERY, with({".hidden", "FIFO", "SUB", ".git", "7.MSG", "DIRLINK"})},
        // The message numbering: no folder counts.
        {"D:\\DIR\\*.MSG", PF_ATTR_READONLY | PF_ATTR_HIDDEN | PF_ATTR_SYSTEM | PF_ATTR_ARCHIVED,
         {"A.MSG"}},
        {"D:\\DIR\\*.msg", PF_ATTR_DIRECTORY, {"A.MSG", "7.MSG"}},
        {"d\\DIR\\r*", 0, {"RO.TXT", "ROLINK"}},
        {"D:\\DIR\\.*", PF_ATTR_HIDDEN | PF_ATTR_DIRECTORY, {".hidden", ".git"}},
        {"D:\\DIR\\DANGLE", EVERY, {}},
        {"D:\\DIR\\fifo", 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(c.pattern, c.attributes), c.names)
            << c.pattern << " attributes " << c.attributes;
        EXPECT_EQ(names(c.pattern, c.attributes | PF_SEARCH_NAMES_ONLY), c.names)
            << c.pattern << " names only, attributes " << c.attributes;
    }
}

}  // namespace
