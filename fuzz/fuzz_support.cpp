// Shared pieces of the libFuzzer harnesses.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <unistd.h>

#include "config/config.h"

namespace {

// Built on first use. makeScratchFolder calls this before it registers the exit handler, so the
// vector is destroyed only after removeScratchFolders has run.
std::vector<std::string>& scratchFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

void removeScratchFolders()
{
    for (const std::string& folder : scratchFolders()) {
        // The error code overload keeps a failed removal from throwing during exit, and the loop
        // goes on to the next folder.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

bool endsWithFold(const std::string& name, const std::string& suffix)
{
    if (name.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        // Lines the suffix up with the end of the name: for "FX.LOG" and ".log" the first index is
        // 6 - 4 = 2, the dot.
        char a = name[name.size() - suffix.size() + i];
        char b = suffix[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace

void fuzzFail(const char* what)
{
    std::fprintf(stderr, "\nfuzz check failed: %s\n", what);
    std::fflush(stderr);
    // abort runs no atexit handlers, so the scratch folders stay on disk after a failed check.
    std::abort();
}

std::string makeScratchFolder(const char* tag)
{
    std::string base = "/dev/shm";
    if (access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/fxfuzz-" + tag + "-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable copy with its own NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        fuzzFail("cannot make the scratch folder");
    std::string folder = buffer.data();
    // Registers the handler once, with the first folder; later folders only join the list it
    // walks.
    if (scratchFolders().empty())
        std::atexit(removeScratchFolders);
    scratchFolders().push_back(folder);
    return folder;
}

void writeHostFile(const std::string& path, const void* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        fuzzFail("cannot create a scratch file");
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        fuzzFail("cannot write a scratch file");
    // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
    // close.
    if (std::fclose(file) != 0)
        fuzzFail("cannot close a scratch file");
}

void writeHostFile(const std::string& path, const std::string& text)
{
    writeHostFile(path, text.data(), text.size());
}

std::string readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void makeHostFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
        fuzzFail("cannot make a scratch folder");
}

std::vector<std::string> filesEndingIn(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that cannot be opened gives an empty result, and the order of the entries is
    // unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (endsWithFold(name, suffix))
            found.push_back(entry.path().string());
    }
    return found;
}

void removeHostFile(const std::string& path)
{
    std::remove(path.c_str());
}

void clearDriveVariables()
{
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string("FERROX_DRIVE_") + letter;
        unsetenv(name.c_str());
    }
}

void mapDrive(char letter, const std::string& folder)
{
    std::string name = std::string("FERROX_DRIVE_") + letter;
    setenv(name.c_str(), folder.c_str(), 1);
}

MailerConfig loadedConfig(const ConfigSpec& spec)
{
    MailerConfig image;
    if (SpecCheck made = makeImage(spec, image); !made.ok()) {
        std::fprintf(stderr, "%s refused\n", made.refusal().field->name);
        fuzzFail("the harness's configuration is refused");
    }
    MailerConfig config = loadedImage(image);
    if (!checkConfig(config).ok())
        fuzzFail("the harness's configuration fails its check");
    return config;
}

LocalDateTime fixedClock()
{
    return LocalDateTime{2024, 3, 5, 14, 7, 9};
}

FaultPlatform& beginPlatform()
{
    static std::unique_ptr<FaultPlatform> platform;
    static unsigned inputs = 0;
    // The count rises only once a platform exists, so calls 1, 100001 and 200001 make a new one.
    // That destroys the old platform, so a caller must not keep the reference from one input to
    // the next.
    if (!platform || ++inputs % 100000 == 0) {
        platform = std::make_unique<FaultPlatform>();
        platform->setClock(fixedClock());
    }
    platform->clearConsole();
    return *platform;
}

uint8_t InputCursor::byte()
{
    // Past the end this gives 0 and does not move, so loops must test left() to stop.
    return pos < size ? data[pos++] : 0;
}

uint16_t InputCursor::u16()
{
    // Separate statements fix the order of the two reads: bytes 34 12 (hex) give 0x1234. With one
    // byte left, the high half is 0.
    uint16_t low = byte();
    uint16_t high = byte();
    return static_cast<uint16_t>(low | (high << 8));
}

std::string InputCursor::rest()
{
    std::string text(reinterpret_cast<const char*>(data) + pos, size - pos);
    pos = size;
    return text;
}
