// The layering of src/: every folder is a layer, and a file includes only
// files of its own layer or of one below it; no unit (a header and its
// source) includes one that includes it back, directly or through others;
// and only the platform layer includes the headers that reach the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers from the bottom up, as docs/ARCHITECTURE.md describes them.
const std::vector<std::string> LAYERS = {
    "base", "platform", "textfile", "config", "log", "address",
    "msg",  "outbound", "context",  "cmdline",  "commands", "run",
};

// Headers through which a file would reach the host past the platform.
const std::vector<std::string> HOST_HEADERS = {
    "<unistd.h>", "<dirent.h>", "<fcntl.h>", "<sys/", "<filesystem>", "<fstream>", "<csignal>",
    "<signal.h>",
};

struct Include {
    std::string text;  // what stands between the quotes or brackets, with them
    int line;
};

struct SourceFile {
    std::string relative;  // "msg/msg_file.cpp"
    std::vector<Include> includes;
};

std::vector<SourceFile> sourceFiles()
{
    std::vector<SourceFile> files;
    const fs::path src = fs::path(FERROX_SOURCE_DIR) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file())
            continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        SourceFile file;
        file.relative = fs::relative(entry.path(), src).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, 8, "#include") != 0)
                continue;
            size_t open = line.find_first_of("\"<", start + 8);
            if (open == std::string::npos)
                continue;
            size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
            if (close == std::string::npos)
                continue;
            file.includes.push_back({line.substr(open, close - open + 1), number});
        }
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    return files;
}

std::string folderOf(const std::string& relative)
{
    return relative.substr(0, relative.find('/'));
}

int layerOf(const std::string& folder)
{
    auto it = std::find(LAYERS.begin(), LAYERS.end(), folder);
    return it == LAYERS.end() ? -1 : static_cast<int>(it - LAYERS.begin());
}

// "msg/msg_file.cpp" and "msg/msg_file.h" are the unit "msg/msg_file".
std::string unitOf(const std::string& relative)
{
    return relative.substr(0, relative.rfind('.'));
}

}  // namespace

TEST(Layering, EveryFolderIsALayer)
{
    for (const SourceFile& file : sourceFiles())
        EXPECT_NE(-1, layerOf(folderOf(file.relative))) << file.relative;
}

TEST(Layering, IncludesOnlyRunDown)
{
    for (const SourceFile& file : sourceFiles()) {
        int own = layerOf(folderOf(file.relative));
        for (const Include& inc : file.includes) {
            if (inc.text[0] != '"')
                continue;
            std::string target = inc.text.substr(1, inc.text.size() - 2);
            int layer = layerOf(folderOf(target));
            EXPECT_NE(-1, layer) << file.relative << ":" << inc.line << " includes " << target
                                 << ", which is in no layer";
            EXPECT_LE(layer, own) << file.relative << ":" << inc.line << " includes " << target
                                  << " of a higher layer";
        }
    }
}

TEST(Layering, NoUnitIncludesOneThatIncludesItBack)
{
    std::map<std::string, std::set<std::string>> uses;
    for (const SourceFile& file : sourceFiles()) {
        std::string unit = unitOf(file.relative);
        uses[unit];
        for (const Include& inc : file.includes)
            if (inc.text[0] == '"') {
                std::string target = unitOf(inc.text.substr(1, inc.text.size() - 2));
                if (target != unit)
                    uses[unit].insert(target);
            }
    }
    // Depth-first search; a unit met again while it is on the path closes a
    // circle, which is named with the path that leads round it.
    std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        state[unit] = 1;
        path.push_back(unit);
        for (const std::string& next : uses[unit]) {
            if (state[next] == 1) {
                std::string circle;
                auto from = std::find(path.begin(), path.end(), next);
                for (auto it = from; it != path.end(); ++it)
                    circle += *it + " -> ";
                ADD_FAILURE() << "include circle: " << circle << next;
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[unit] = 2;
    };
    for (const auto& [unit, targets] : uses)
        if (state[unit] == 0)
            visit(unit);
}

TEST(Layering, OnlyThePlatformReachesTheHost)
{
    for (const SourceFile& file : sourceFiles()) {
        if (folderOf(file.relative) == "platform")
            continue;
        for (const Include& inc : file.includes)
            for (const std::string& host : HOST_HEADERS)
                EXPECT_NE(0u, inc.text.rfind(host, 0))
                    << file.relative << ":" << inc.line << " includes " << inc.text;
    }
}

TEST(Layering, TheLowerLayersIncludeOnlyWhatTheirTableRowSays)
{
    // textfile, config and log are siblings over the platform; address
    // needs only the configuration (docs/ARCHITECTURE.md).
    const std::map<std::string, std::set<std::string>> allowed = {
        {"base", {}},
        {"platform", {"base"}},
        {"textfile", {"base", "platform"}},
        {"config", {"base", "platform"}},
        {"log", {"base", "platform"}},
        {"address", {"base", "config"}},
        {"msg", {"base", "platform", "config", "log", "address"}},
    };
    for (const SourceFile& file : sourceFiles()) {
        std::string own = folderOf(file.relative);
        auto row = allowed.find(own);
        if (row == allowed.end())
            continue;
        for (const Include& inc : file.includes) {
            if (inc.text[0] != '"')
                continue;
            std::string target = folderOf(inc.text.substr(1, inc.text.size() - 2));
            if (target != own) {
                EXPECT_TRUE(row->second.count(target) != 0)
                    << file.relative << ":" << inc.line << " includes " << inc.text;
            }
        }
    }
}

TEST(Layering, NothingBelowTheCommandsReportsAndOnlyThePlatformReadsTheInterruptNote)
{
    const std::set<std::string> quiet = {"base",    "platform", "textfile", "config",
                                         "address", "msg",      "outbound"};
    const fs::path src = fs::path(FERROX_SOURCE_DIR) / "src";
    for (const SourceFile& file : sourceFiles()) {
        std::string folder = folderOf(file.relative);
        std::ifstream in(src / file.relative);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (quiet.count(folder) != 0) {
                EXPECT_EQ(std::string::npos, line.find("log/reporter.h"))
                    << file.relative << ":" << number << " reaches the reporter";
            }
            if (folder == "platform")
                continue;
            for (const char* call : {"pendingInterrupt(", "noteInterrupt("}) {
                EXPECT_EQ(std::string::npos, line.find(call))
                    << file.relative << ":" << number << " reads the interrupt note";
            }
        }
    }
}
