// Small fixtures of the tests that work on the real host: environment
// variables set for a test and put back afterwards, a fresh folder under /tmp
// that is removed with everything in it, whole host files and the names in a
// host folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Environment variables set for a test and put back when it ends.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() { restore(); }

    // Sets `name` to `value`, or unsets it for nullopt.
    void set(const std::string& name, const std::optional<std::string>& value)
    {
        bool known = false;
        for (const auto& entry : saved)
            known = known || entry.first == name;
        if (!known) {
            const char* old = std::getenv(name.c_str());
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        apply(name, value);
    }

    // Puts back every variable set so far.
    void restore()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            apply(it->first, it->second);
        saved.clear();
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// One environment variable set (nullptr: unset) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value) : name(name) { set(value); }
    void set(const char* value)
    {
        guard.set(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

private:
    std::string name;
    EnvGuard guard;
};

// A fresh folder under /tmp, removed with everything in it. Its path is
// resolved, since drive folders are compared with the current directory,
// which the host reports without links.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "test")
    {
        std::string pattern = "/tmp/ferrox-" + tag + "-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        if (made)
            path = std::filesystem::canonical(made).string();
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        if (path.empty())
            return;
        std::error_code ignored;
        // A test may have taken the owner's rights away.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& relative) const { return path + "/" + relative; }

    std::string path;
};

// Makes the host file `path` (and the folders it lies in) hold `bytes` and
// nothing else; a failed test when it cannot be written.
inline void writeHost(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// The bytes of the host file `path`; empty when it cannot be read.
inline std::string readHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the host folder `dir`, sorted; none when there is no such folder.
inline std::vector<std::string> folderNames(const std::string& dir)
{
    std::vector<std::string> names;
    if (std::filesystem::exists(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
