// Tests of the numbering of the netmail folder: the rules of message file
// names, the patterns searches match, the kept highest number on its own
// (against a model of a folder), and the real platform's answer, which must
// always be that of a search made at that moment, while another process
// changes the folder between two questions and when the kept names cannot
// be trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/msg_names.h"
#include "platform/folded_names.h"
#include "platform/host_path.h"
#include "platform/kept_numbering.h"
#include "platform/posix_platform.h"
#include "support/host_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// ------------------------------------------------------------ the names

TEST(MsgNames, NumbersOfMessageFileNames)
{
    struct Case {
        std::string_view name;
        bool message;     // matches *.MSG
        uint32_t number;  // the digits it starts with
    };
    const Case cases[] = {
        {"1.MSG", true, 1},
        {"12.msg", true, 12},
        {"0041.mSg", true, 41},
        {"7A.MSG", true, 7},
        {"README.MSG", true, 0},
        {".MSG", true, 0},
        {"MSG", false, 0},
        {"5.MSGX", false, 5},
        {"5.MS", false, 5},
        {"5MSG", false, 5},
        {"98.MSG.BAK", false, 98},
        {"98.BAK.MSG", true, 98},
        {"-9.MSG", true, 0},
        {" -9.MSG", true, 0},
        {" +12.MSG", true, 12},
        {"\t\n\v\f\r 7.MSG", true, 7},
        {"++7.MSG", true, 0},
        {"+ 7.MSG", true, 0},
        {".5.MSG", true, 0},  // hidden names count, but hold no number
        {"4294967295.MSG", true, 4294967295u},
        {"4294967296.MSG", true, 0},
        {"99999999999999999999999.MSG", true, 0},
        {"000000000000000000000042.MSG", true, 42},
        {"5.M\xd3G", false, 5},  // only ASCII letters fold
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.name << '"');
        EXPECT_EQ(isMsgFileName(c.name), c.message);
        EXPECT_EQ(msgNameNumber(c.name), c.number);
        EXPECT_EQ(msgFileNumber(c.name), c.message ? c.number : 0u);
        EXPECT_EQ(isMsgFileName(c.name), wildcardMatch("*.MSG", c.name));
    }
}

// ------------------------------------------------------------ the patterns

TEST(WildcardPattern, MatchesAsTheGeneralRuleDoes)
{
    // Short patterns and names of few letters meet every form: the fast ones
    // ("*", "*.*", "*X", plain names) and the general one, trailing dots and
    // dotless names included.
    std::mt19937 random(20250101);
    const std::string_view patternChars = "*?.aAmMsG"sv;
    const std::string_view nameChars = "aAmMsSgG.1"sv;
    auto draw = [&](std::string_view chars, size_t most) {
        std::string text(random() % (most + 1), ' ');
        for (char& c : text)
            c = chars[random() % chars.size()];
        return text;
    };
    const std::string fixed[] = {"*", "*.*", "*.MSG", "*.msg", "*.", "A.", "A.*", "*A", "A",
                                 ".", "", "*.M", "**.MSG", "*?", "?*", "*.*.*"};
    std::vector<std::string> patterns(std::begin(fixed), std::end(fixed));
    for (int i = 0; i < 400; ++i)
        patterns.push_back(draw(patternChars, 6));
    for (const std::string& pattern : patterns) {
        WildcardPattern compiled(pattern);
        for (int i = 0; i < 500; ++i) {
            std::string name = draw(nameChars, 7);
            ASSERT_EQ(compiled.matches(name), wildcardMatch(pattern, name))
                << '"' << pattern << "\" vs \"" << name << '"';
        }
    }
}

// ------------------------------------------------------------ the kept number on its own

// A folder as the numbering sees it, with the reports a watch would give, and
// the answer it must get: the highest number of a name that counts.
class ModelFolder {
public:
    struct Entry {
        NumberedEntry kind = NumberedEntry::COUNTS;
        bool link = false;  // its kind may change without a report
    };

    void make(const std::string& name, NumberedEntry kind, bool link)
    {
        entries[name] = Entry{kind, link};
        names.insert(name);
        kept.nameAdded(name);
    }
    void remove(const std::string& name)
    {
        entries.erase(name);
        names.erase(name);
        kept.nameRemoved(name, true);
    }
    // Another entry under the same name: a rename over it reports the name
    // as made; an exchange reports it as gone while it is there, then as made.
    void replace(const std::string& name, NumberedEntry kind, bool link, bool exchange = true)
    {
        entries[name] = Entry{kind, link};
        if (exchange)
            kept.nameRemoved(name, false);
        kept.nameAdded(name);
    }
    // A link whose target changed: nothing in the folder is reported.
    void retarget(const std::string& name, NumberedEntry kind) { entries[name].kind = kind; }

    uint32_t expected() const
    {
        uint32_t highest = 0;
        for (const auto& [name, entry] : entries) {
            if (entry.kind == NumberedEntry::COUNTS)
                highest = std::max(highest, msgFileNumber(name));
        }
        return highest;
    }
    // The highest number of an entry that cannot be examined.
    uint32_t highestUnknown() const
    {
        uint32_t highest = 0;
        for (const auto& [name, entry] : entries) {
            if (entry.kind == NumberedEntry::UNKNOWN)
                highest = std::max(highest, msgFileNumber(name));
        }
        return highest;
    }
    bool ask(uint32_t& highest)
    {
        return kept.highest(
            names,
            [this](const std::string& name) {
                ++examined;
                auto it = entries.find(name);
                return it == entries.end() ? NumberedEntry::ELSEWHERE : it->second.kind;
            },
            highest);
    }

    std::map<std::string, Entry> entries;
    FoldedNameSet names;
    KeptNumbering kept;
    int examined = 0;
};

TEST(KeptNumbering, AgreesWithTheFolderThroughRandomChanges)
{
    std::mt19937 random(20250317);
    ModelFolder folder;
    auto chance = [&](unsigned percent) { return random() % 100 < percent; };
    uint32_t highWater = 60;
    auto drawName = [&] {
        uint32_t number = chance(85) ? 1 + random() % 60 : highWater + random() % 20;
        static const char* const ENDINGS[] = {".MSG", ".msg", ".Msg", ".TXT"};
        static const char* const STARTS[] = {"", "", "", "0", " ", "+", "x"};
        return std::string(STARTS[random() % 7]) + std::to_string(number) + ENDINGS[random() % 4];
    };
    auto drawKind = [&](bool& link) {
        unsigned r = random() % 100;
        link = r >= 70;
        if (r < 55)
            return NumberedEntry::COUNTS;
        if (r < 70)
            return NumberedEntry::FOLDER;
        if (r < 85)
            return NumberedEntry::COUNTS;  // a link to a file
        return NumberedEntry::ELSEWHERE;   // a link to nothing, or to a folder
    };
    auto anyName = [&]() -> std::string {
        if (folder.entries.empty())
            return {};
        auto it = folder.entries.begin();
        std::advance(it, static_cast<long>(random() % folder.entries.size()));
        return it->first;
    };
    auto topName = [&]() -> std::string {
        std::string best;
        uint32_t highest = 0;
        for (const auto& [name, entry] : folder.entries) {
            if (entry.kind == NumberedEntry::COUNTS && msgFileNumber(name) > highest) {
                highest = msgFileNumber(name);
                best = name;
            }
        }
        return best;
    };

    constexpr int STEPS = 20000;
    int fallbacks = 0;
    for (int step = 0; step < STEPS; ++step) {
        unsigned op = random() % 100;
        bool link = false;
        if (op < 35) {
            std::string name = drawName();
            NumberedEntry kind = drawKind(link);
            if (folder.entries.count(name) != 0)
                folder.replace(name, kind, link, chance(50));
            else
                folder.make(name, kind, link);
        } else if (op < 55) {
            if (std::string name = anyName(); !name.empty())
                folder.remove(name);
        } else if (op < 65) {
            // The name the answer rests on goes, or becomes something else.
            if (std::string name = topName(); !name.empty()) {
                if (chance(50))
                    folder.remove(name);
                else
                    folder.replace(name, drawKind(link), link, chance(50));
            }
        } else if (op < 80) {
            // Links elsewhere change without a word.
            for (auto& [name, entry] : folder.entries) {
                if (entry.link && chance(20))
                    folder.retarget(name, chance(50) ? NumberedEntry::COUNTS
                                                     : chance(90) ? NumberedEntry::ELSEWHERE
                                                                  : NumberedEntry::UNKNOWN);
            }
        } else if (op < 83) {
            // More new names above the answer than it keeps track of.
            highWater += 50;
            for (uint32_t i = 0; i < KeptNumbering::CANDIDATES_MAX + 8; ++i) {
                NumberedEntry kind = drawKind(link);
                folder.make(std::to_string(highWater + i) + ".MSG", kind, link);
            }
        } else if (op < 84) {
            folder.kept.reset();
        } else if (op < 86) {
            // Many names go at once, the highest among them.
            std::vector<std::string> high;
            for (const auto& [name, entry] : folder.entries) {
                if (msgFileNumber(name) > 60)
                    high.push_back(name);
            }
            for (const std::string& name : high)
                folder.remove(name);
        }
        if (step % 3 != 0)
            continue;
        uint32_t highest = 12345;
        if (folder.ask(highest)) {
            // An entry that cannot be examined may lie only below the answer.
            ASSERT_EQ(highest, folder.expected()) << "at step " << step;
            ASSERT_LE(folder.highestUnknown(), highest) << "at step " << step;
        } else {
            // Only an entry that cannot be examined, or many names above the
            // answer that do not count, leave it to a search.
            ++fallbacks;
            ASSERT_EQ(highest, 0u);
        }
    }
    // The model's reference of the kept names.
    size_t live = 0;
    folder.names.forEach([&](std::string_view name) {
        ++live;
        EXPECT_EQ(folder.entries.count(std::string(name)), 1u) << name;
    });
    EXPECT_EQ(live, folder.entries.size());
    EXPECT_LT(fallbacks, STEPS / 3 / 4);
}

TEST(KeptNumbering, AnUnchangedFolderCostsOneLookAtOneName)
{
    ModelFolder folder;
    for (int i = 1; i <= 500; ++i)
        folder.make(std::to_string(i) + ".MSG", NumberedEntry::COUNTS, false);
    folder.make("900.MSG", NumberedEntry::FOLDER, false);
    folder.make("950.MSG", NumberedEntry::ELSEWHERE, true);
    uint32_t highest = 0;
    ASSERT_TRUE(folder.ask(highest));
    EXPECT_EQ(highest, 500u);

    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t expected;
        int looks;  // names examined
    };
    const Case cases[] = {
        // The link that leads nowhere is looked at again each time, the
        // folder not; then the name the answer rests on.
        {"nothing changed", [] {}, 500, 2},
        {"a new name above", [&] { folder.make("501.msg", NumberedEntry::COUNTS, false); }, 501, 2},
        {"a lower one", [&] { folder.make("7.MSG", NumberedEntry::COUNTS, false); }, 501, 2},
        {"the link leads to a file", [&] { folder.retarget("950.MSG", NumberedEntry::COUNTS); },
         950, 1},
        // The answer is worked out again: each name from the top down to
        // the first that counts.
        {"its target goes", [&] { folder.retarget("950.MSG", NumberedEntry::ELSEWHERE); }, 501, 4},
        {"the folder is replaced by a file",
         [&] { folder.replace("900.MSG", NumberedEntry::COUNTS, false); }, 900, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        folder.examined = 0;
        ASSERT_TRUE(folder.ask(highest));
        EXPECT_EQ(highest, c.expected);
        EXPECT_EQ(folder.examined, c.looks);
    }
}

TEST(KeptNumbering, NamesLeftOutAboveTheAnswerAreNotForgotten)
{
    ModelFolder folder;
    folder.make("1.MSG", NumberedEntry::COUNTS, false);
    uint32_t highest = 0;
    ASSERT_TRUE(folder.ask(highest));
    ASSERT_EQ(highest, 1u);
    // More names above the answer than it keeps track of: the lowest of them
    // (which count) are left to the kept names, the rest are folders.
    const uint32_t MANY = KeptNumbering::CANDIDATES_MAX + 8;
    for (uint32_t i = 0; i < MANY; ++i)
        folder.make(std::to_string(101 + i) + ".MSG",
                    i < 8 ? NumberedEntry::COUNTS : NumberedEntry::FOLDER, false);
    // One goes, and a name below those left out comes.
    folder.remove(std::to_string(100 + MANY) + ".MSG");
    folder.make("50.MSG", NumberedEntry::COUNTS, false);
    ASSERT_TRUE(folder.ask(highest));
    EXPECT_EQ(highest, 108u);
    folder.remove("108.MSG");
    ASSERT_TRUE(folder.ask(highest));
    EXPECT_EQ(highest, 107u);
}

// ------------------------------------------------------------ the real platform

// The highest message number of the host folder `folder` as it is now, read
// here with the rules of the numbering: names that match *.MSG, entries that
// are no folders once links are followed, links that lead nowhere left out.
uint32_t referenceHighest(const std::string& folder)
{
    uint32_t highest = 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        uint32_t number = name == "." || name == ".." ? 0 : msgFileNumber(name);
        struct stat st;
        if (number > highest && stat((folder + "/" + name).c_str(), &st) == 0 &&
            !S_ISDIR(st.st_mode))
            highest = number;
    }
    closedir(dir);
    return highest;
}

void touch(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ::close(fd);
}

// Drive C is a temporary folder and the current directory; drive D is its
// folder "d", which holds the netmail folder NM.
class NumberingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::create_directories(root / "d/NM"));
        char buffer[PATH_MAX];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        oldCwd = buffer;
        ASSERT_EQ(chdir(root.path.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(oldCwd.c_str()), 0); }

    // The platform's answer for D:\NM\, which must be that of a search made
    // now by a platform that keeps nothing yet, and that of the folder read
    // here.
    void expectAgreement(PosixPlatform& kept, const std::string& what)
    {
        uint32_t answer = 12345;
        int rc = kept.highestMsgNumber("D:\\NM\\", answer);
        PosixPlatform fresh;
        uint32_t searched = 54321;
        int freshRc = fresh.highestMsgNumber("D:\\NM", searched);
        EXPECT_EQ(rc, 0) << what;
        EXPECT_EQ(freshRc, 0) << what;
        EXPECT_EQ(answer, searched) << what;
        EXPECT_EQ(answer, referenceHighest(nm)) << what;
    }

    // In a folder that nothing changes, the names kept by the question before
    // answer: a question reads nothing, however busy the machine is.
    void expectNoReadWhenQuiet(PosixPlatform& kept, const std::string& what)
    {
        uint64_t before = kept.folderReads();
        expectAgreement(kept, what + ", asked again");
        EXPECT_EQ(kept.folderReads(), before) << what;
    }

    // Has the platform watch more folders than it watches at once (128), so
    // that every folder it meets afterwards is one it cannot watch.
    void useUpWatches(PosixPlatform& p)
    {
        for (int i = 0; i < 160; ++i) {
            const std::string name = "F" + std::to_string(i);
            ASSERT_TRUE(fs::create_directories(root / ("SPARE/" + name)));
            std::string host;
            EXPECT_EQ(p.hostPath("C:\\SPARE\\" + name + "\\X", host), 0);
        }
    }

    TempFolder root;
    ScopedEnv driveC{"FERROX_DRIVE_C", root.path.c_str()};
    ScopedEnv driveD{"FERROX_DRIVE_D", (root / "d").c_str()};
    std::string nm = root / "d/NM";
    std::string oldCwd;
    PosixPlatform platform;
};

TEST_F(NumberingTest, WhatCountsAsANumberedMessage)
{
    enum class Kind { FILE, FOLDER, LINK, FIFO, SOCKET };
    struct Made {
        const char* name;
        Kind kind;
        const char* target = nullptr;  // of a link, relative to NM
    };
    struct Case {
        std::vector<Made> made;
        uint32_t expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{{"1.MSG", Kind::FILE}, {"7.MSG", Kind::FILE}, {"README.MSG", Kind::FILE}}, 7},
        {{{"3.MSG", Kind::FILE}, {"12.msg", Kind::FILE}}, 12},
        {{{"0041.MSG", Kind::FILE}, {"7A.MSG", Kind::FILE}}, 41},
        {{{"2.MSG", Kind::FILE}, {"99.TXT", Kind::FILE}, {"98.MSG.BAK", Kind::FILE}}, 2},
        {{{"2.MSG", Kind::FILE}, {"90.MSG", Kind::FOLDER}}, 2},
        {{{"2.MSG", Kind::FILE}, {"-9.MSG", Kind::FILE}, {" -9.MSG", Kind::FILE}}, 2},
        {{{"2.MSG", Kind::FILE}, {" +12.MSG", Kind::FILE}}, 12},
        {{{"2.MSG", Kind::FILE}, {"99999999999.MSG", Kind::FILE}}, 2},
        {{{"4294967295.MSG", Kind::FILE}}, 4294967295u},
        {{{"2.MSG", Kind::FILE}, {".9.MSG", Kind::FILE}}, 2},
        // Hidden and system entries count: a FIFO, a socket.
        {{{"2.MSG", Kind::FILE}, {"9.MSG", Kind::FIFO}}, 9},
        {{{"2.MSG", Kind::FILE}, {"8.MSG", Kind::SOCKET}}, 8},
        // A link counts as what it leads to.
        {{{"2.MSG", Kind::FILE}, {"9.MSG", Kind::LINK, "2.MSG"}}, 9},
        {{{"2.MSG", Kind::FILE}, {"9.MSG", Kind::LINK, "NOWHERE"}}, 2},
        {{{"2.MSG", Kind::FILE}, {"5.MSG", Kind::FOLDER}, {"9.MSG", Kind::LINK, "5.MSG"}}, 2},
        {{{"2.MSG", Kind::FILE}, {"9.MSG", Kind::LINK, "9.MSG"}}, 2},
        {{{"2.MSG", Kind::FILE}, {"9.MSG", Kind::LINK, "../NM"}}, 2},
    };
    int made = 0;
    for (const Case& c : cases) {
        std::string what;
        for (const Made& m : c.made)
            what += std::string(" '") + m.name + "'";
        SCOPED_TRACE(what);
        fs::remove_all(nm);
        ASSERT_TRUE(fs::create_directories(nm));
        // This platform keeps the names before the entries are made: its
        // answer comes from the reports of them.
        PosixPlatform watching;
        uint32_t highest = 1;
        ASSERT_EQ(watching.highestMsgNumber("D:\\NM\\", highest), 0);
        EXPECT_EQ(highest, 0u);
        for (const Made& m : c.made) {
            const std::string path = nm + "/" + m.name;
            switch (m.kind) {
            case Kind::FILE:
                touch(path);
                break;
            case Kind::FOLDER:
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
                break;
            case Kind::LINK:
                ASSERT_EQ(::symlink(m.target, path.c_str()), 0);
                break;
            case Kind::FIFO:
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                break;
            case Kind::SOCKET: {
                int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                ASSERT_GE(s, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const std::string relative = "d/NM/" + std::string(m.name);
                std::strncpy(address.sun_path, relative.c_str(), sizeof address.sun_path - 1);
                EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ::close(s);
                break;
            }
            }
            ++made;
        }
        EXPECT_EQ(watching.highestMsgNumber("D:\\NM\\", highest), 0);
        EXPECT_EQ(highest, c.expected);
        expectAgreement(platform, "a platform that meets the folder for the first time");
        EXPECT_EQ(referenceHighest(nm), c.expected);
    }
    EXPECT_GT(made, 0);
}

TEST_F(NumberingTest, FirstQuestionReadsTheFolderLaterOnesDoNot)
{
    for (int i = 1; i <= 50; ++i)
        touch(nm + "/" + std::to_string(i) + ".MSG");
    uint64_t before = platform.folderReads();
    expectAgreement(platform, "first");
    EXPECT_GT(platform.folderReads(), before);
    expectNoReadWhenQuiet(platform, "first");
    // Messages of its own and of others, the highest removed, a folder and
    // a link where numbers would follow: all answered from the kept names.
    FileHandle file;
    ASSERT_EQ(platform.createNew("D:\\NM\\51.MSG", file), 0);
    ASSERT_EQ(platform.publishNew(file, "D:\\NM\\51.MSG"), 0);
    expectAgreement(platform, "own message");
    touch(nm + "/60.msg");
    expectAgreement(platform, "another's message");
    ASSERT_EQ(::unlink((nm + "/60.msg").c_str()), 0);
    ASSERT_EQ(::unlink((nm + "/51.MSG").c_str()), 0);
    expectAgreement(platform, "the highest two removed");
    ASSERT_EQ(::mkdir((nm + "/70.MSG").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("NOWHERE", (nm + "/80.MSG").c_str()), 0);
    expectAgreement(platform, "a folder and a link to nothing above");
    touch(nm + "/NOWHERE");
    expectAgreement(platform, "the link leads somewhere now");
    expectNoReadWhenQuiet(platform, "the link leads somewhere now");
}

TEST_F(NumberingTest, AgreesWithASearchWhileAnotherProcessChangesTheFolder)
{
    ASSERT_TRUE(fs::create_directories(root / "d/OUT"));
    int order[2];
    int done[2];
    ASSERT_EQ(::pipe2(order, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const std::string out = root / "d/OUT";
    constexpr int STEPS = 1500;

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: one to four changes for each byte it is sent,
        // then one byte back. Only POSIX calls; a change that the folder
        // refuses (a name taken, a folder not empty) is simply not made.
        ::close(order[1]);
        ::close(done[0]);
        std::mt19937 random(20250402);
        auto chance = [&](unsigned percent) { return random() % 100 < percent; };
        uint32_t highWater = 40;
        auto path = [&](const std::string& name) { return nm + "/" + name; };
        auto drawName = [&] {
            static const char* const ENDINGS[] = {".MSG", ".MSG", ".msg", ".Msg", ".mSg", ".TXT"};
            uint32_t number = chance(85) ? 1 + random() % 40 : highWater + random() % 10;
            std::string start = chance(10) ? (chance(50) ? " " : "+") : "";
            return start + std::to_string(number) + ENDINGS[random() % 6];
        };
        auto entries = [&](const std::string& folder) {
            std::vector<std::string> names;
            if (DIR* dir = opendir(folder.c_str())) {
                while (dirent* e = readdir(dir)) {
                    std::string name = e->d_name;
                    if (name != "." && name != "..")
                        names.push_back(name);
                }
                closedir(dir);
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        auto anyOf = [&](const std::vector<std::string>& names) {
            return names.empty() ? std::string() : names[random() % names.size()];
        };
        auto topName = [&] {
            std::string best;
            uint32_t highest = 0;
            for (const std::string& name : entries(nm)) {
                struct stat st;
                uint32_t number = msgFileNumber(name);
                if (number > highest && ::stat(path(name).c_str(), &st) == 0 &&
                    !S_ISDIR(st.st_mode)) {
                    highest = number;
                    best = name;
                }
            }
            return best;
        };
        // What a refused change returns is of no interest.
        auto attempt = [](int) {};
        auto removeEntry = [&](const std::string& name) {
            if (::unlink(path(name).c_str()) != 0)
                ::rmdir(path(name).c_str());
        };
        char byte;
        while (::read(order[0], &byte, 1) == 1) {
            for (unsigned changes = 1 + random() % 4; changes > 0; --changes) {
                const std::string name = drawName();
                const std::string other = anyOf(entries(nm));
                unsigned op = random() % 100;
                if (op < 22) {
                    int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (fd >= 0)
                        ::close(fd);
                } else if (op < 34) {
                    if (!other.empty())
                        removeEntry(other);
                } else if (op < 42) {
                    // The name the numbering rests on goes.
                    if (std::string top = topName(); !top.empty())
                        removeEntry(top);
                } else if (op < 50) {
                    if (!other.empty())
                        ::rename(path(other).c_str(), path(name).c_str());
                } else if (op < 55) {
                    const std::string second = anyOf(entries(nm));
                    if (!other.empty() && !second.empty())
                        ::renameat2(AT_FDCWD, path(other).c_str(), AT_FDCWD,
                                    path(second).c_str(), RENAME_EXCHANGE);
                } else if (op < 62) {
                    ::mkdir(path(name).c_str(), 0755);
                } else if (op < 67) {
                    if (!other.empty())
                        attempt(::link(path(other).c_str(), path(name).c_str()));
                } else if (op < 75) {
                    // A link to a name of the folder, to one outside it that
                    // may come and go, to the folder itself, or to itself.
                    std::string target = chance(40) ? other
                                         : chance(70) ? "../OUT/T" + std::to_string(random() % 6)
                                         : chance(50) ? "../NM"
                                                      : name;
                    attempt(::symlink(target.c_str(), path(name).c_str()));
                } else if (op < 85) {
                    // Outside the folder: the targets of its links.
                    const std::string target = out + "/T" + std::to_string(random() % 6);
                    if (::unlink(target.c_str()) != 0 && chance(60)) {
                        if (chance(70)) {
                            int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                            if (fd >= 0)
                                ::close(fd);
                        } else {
                            ::mkdir(target.c_str(), 0755);
                        }
                    } else {
                        ::rmdir(target.c_str());
                    }
                } else if (op < 92) {
                    // Moved in from outside, or out to it.
                    if (chance(50)) {
                        const std::string from = anyOf(entries(out));
                        if (!from.empty() && from[0] != 'T')
                            ::rename((out + "/" + from).c_str(), path(name).c_str());
                    } else if (!other.empty()) {
                        ::rename(path(other).c_str(), (out + "/M" + other).c_str());
                    }
                } else if (op < 94) {
                    // More new names above the top than the numbering keeps
                    // track of at once, some of them folders.
                    highWater += 60;
                    for (uint32_t i = 0; i < KeptNumbering::CANDIDATES_MAX + 10; ++i) {
                        const std::string high = path(std::to_string(highWater + i) + ".MSG");
                        if (chance(30)) {
                            ::mkdir(high.c_str(), 0755);
                        } else {
                            int fd = ::open(high.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                            if (fd >= 0)
                                ::close(fd);
                        }
                    }
                } else {
                    // Empties what grew: many names go at once.
                    for (const std::string& entry : entries(nm)) {
                        if (msgFileNumber(entry) > 40)
                            removeEntry(entry);
                    }
                }
            }
            if (::write(done[1], &byte, 1) != 1)
                break;
        }
        ::_exit(0);
    }
    ::close(order[0]);
    ::close(done[1]);

    std::mt19937 random(7);
    int own = 0;
    for (int step = 0; step < STEPS; ++step) {
        char byte = 's';
        ASSERT_EQ(::write(order[1], &byte, 1), 1);
        pollfd ready{done[0], POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 30000), 1) << "the other process did not answer";
        ASSERT_EQ(::read(done[0], &byte, 1), 1);
        expectAgreement(platform, "after step " + std::to_string(step));
        if (HasFailure())
            break;
        // Now and then a message of its own, as fx writes them.
        if (random() % 4 == 0) {
            uint32_t highest = 0;
            ASSERT_EQ(platform.highestMsgNumber("D:\\NM\\", highest), 0);
            const std::string path = "D:\\NM\\" + std::to_string(highest + 1) + ".MSG";
            FileHandle file;
            if (platform.createNew(path, file) == 0) {
                if (platform.publishNew(file, path) == 0)
                    ++own;
                else
                    platform.discardNew(file);
            }
        }
    }
    ::close(order[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(done[0]);
    EXPECT_GT(own, STEPS / 8);
    // The kept names did the work: the folder was read again only where the
    // kept answer could not tell.
    EXPECT_LT(platform.folderReads(), static_cast<uint64_t>(STEPS / 4));
}

// Where the kept names cannot be trusted, the answer is a search's. Each
// case changes the folder in its own way between questions.
TEST_F(NumberingTest, LostReportsLeaveTheAnswerToASearch)
{
    long queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 100000)
        GTEST_SKIP() << "the report queue holds " << queued << " reports";
    for (const char* name : {"3.MSG", "9.MSG", "FLIP"})
        touch(nm + "/" + name);
    expectAgreement(platform, "first");
    const std::string flip = nm + "/FLIP";
    const std::string flop = nm + "/flop";
    auto overflow = [&] {
        for (long i = 0; i < queued / 4 + 32; ++i) {
            ASSERT_EQ(::rename(flip.c_str(), flop.c_str()), 0);
            ASSERT_EQ(::rename(flop.c_str(), flip.c_str()), 0);
        }
    };
    overflow();
    // Lost among the lost reports.
    ASSERT_EQ(::unlink((nm + "/9.MSG").c_str()), 0);
    touch(nm + "/5.msg");
    uint64_t before = platform.folderReads();
    expectAgreement(platform, "after the queue overflowed");
    EXPECT_GT(platform.folderReads(), before);
    expectNoReadWhenQuiet(platform, "after the queue overflowed");
    touch(nm + "/6.MSG");
    expectAgreement(platform, "kept again");
    expectNoReadWhenQuiet(platform, "kept again");

    // Lost again; this time a new file reads the names first, and a higher
    // name came while the one the answer rested on stayed.
    overflow();
    touch(nm + "/20.msg");
    ASSERT_EQ(::unlink((nm + "/3.MSG").c_str()), 0);
    FileHandle file;
    ASSERT_EQ(platform.createNew("D:\\NM\\OTHER.TXT", file), 0);
    ASSERT_EQ(platform.publishNew(file, "D:\\NM\\OTHER.TXT"), 0);
    expectAgreement(platform, "after names read again for a new file");
}

TEST_F(NumberingTest, AFolderMovedAwayOrReplacedIsNotAnsweredFor)
{
    touch(nm + "/4.MSG");
    expectAgreement(platform, "first");
    // Moved away: its watch ends; a new folder takes its path.
    ASSERT_EQ(::rename(nm.c_str(), (root / "d/OLD").c_str()), 0);
    ASSERT_TRUE(fs::create_directories(nm));
    touch(nm + "/2.MSG");
    expectAgreement(platform, "a new folder under the path");
    touch(root / "d/OLD/90.MSG");
    expectAgreement(platform, "the old folder grows elsewhere");
    // The old one back under the path, while the new one goes.
    ASSERT_EQ(::rename(nm.c_str(), (root / "d/NEW").c_str()), 0);
    ASSERT_EQ(::rename((root / "d/OLD").c_str(), nm.c_str()), 0);
    expectAgreement(platform, "the old folder back");
    // A folder of the drive on the way renamed: no report reaches the
    // netmail folder's watch, only its path leads elsewhere.
    ASSERT_EQ(::rename((root / "d").c_str(), (root / "e").c_str()), 0);
    ASSERT_TRUE(fs::create_directories(nm));
    touch(nm + "/1.MSG");
    expectAgreement(platform, "a new tree under the drive's folder");
    fs::remove_all(root / "d");
    uint32_t highest = 7;
    EXPECT_EQ(platform.highestMsgNumber("D:\\NM\\", highest), ENOENT);
    EXPECT_EQ(highest, 0u);
    ASSERT_EQ(::rename((root / "e").c_str(), (root / "d").c_str()), 0);
    expectAgreement(platform, "the first tree back");
}

TEST_F(NumberingTest, WithoutReportsOrWatchesEveryQuestionSearches)
{
    PosixPlatform noReports;
    noReports.withoutChangeReports();
    PosixPlatform noWatches;
    useUpWatches(noWatches);
    for (PosixPlatform* p : {&noReports, &noWatches}) {
        fs::remove_all(nm);
        ASSERT_TRUE(fs::create_directories(nm));
        touch(nm + "/12.MSG");
        uint64_t before = p->folderReads();
        expectAgreement(*p, "first");
        touch(nm + "/13.msg");
        expectAgreement(*p, "a file made");
        ASSERT_EQ(::unlink((nm + "/13.msg").c_str()), 0);
        ASSERT_EQ(::mkdir((nm + "/14.MSG").c_str(), 0755), 0);
        expectAgreement(*p, "the highest gone, a folder made");
        // Nothing is kept: every question read the folder.
        EXPECT_GE(p->folderReads(), before + 3);
    }
}

// A name that cannot be examined (a link into a folder without search
// permission) counts by its name, from the kept names as in a search, and
// the search goes on past it.
TEST_F(NumberingTest, ANameThatCannotBeExaminedCountsByItsName)
{
    ASSERT_TRUE(fs::create_directories(root / "d/LOCKED"));
    touch(root / "d/LOCKED/X");
    for (const char* name : {"2.MSG", "5.MSG"})
        touch(nm + "/" + name);
    ASSERT_EQ(::chmod((root / "d/LOCKED").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(nm.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(root.path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((root / "d").c_str(), 0755), 0);
    const bool privileged = ::geteuid() == 0;

    // The questions are asked by a process without root's rights: as root,
    // permissions would stop nothing.
    int answers[2];
    ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(answers[0]);
        if (privileged && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        PosixPlatform kept;
        uint32_t results[6] = {};
        results[0] = static_cast<uint32_t>(kept.highestMsgNumber("D:\\NM\\", results[1]));
        if (::symlink("../LOCKED/X", (nm + "/9.MSG").c_str()) != 0)
            ::_exit(4);
        results[2] = static_cast<uint32_t>(kept.highestMsgNumber("D:\\NM\\", results[3]));
        PosixPlatform fresh;
        results[4] = static_cast<uint32_t>(fresh.highestMsgNumber("D:\\NM\\", results[5]));
        if (::write(answers[1], results, sizeof results) != static_cast<ssize_t>(sizeof results))
            ::_exit(5);
        ::_exit(0);
    }
    ::close(answers[1]);
    uint32_t results[6] = {};
    ssize_t got = ::read(answers[0], results, sizeof results);
    ::close(answers[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof results));
    EXPECT_EQ(results[0], 0u);
    EXPECT_EQ(results[1], 5u);
    EXPECT_EQ(results[2], 0u);
    EXPECT_EQ(results[3], 9u);
    EXPECT_EQ(results[4], 0u);
    EXPECT_EQ(results[5], 9u);
}

}  // namespace
