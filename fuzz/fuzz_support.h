// Shared pieces of the libFuzzer harnesses: a scratch folder per process,
// small host file helpers, the drive variables, and the check that stops the
// fuzzer when a promise of the code under test is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_image.h"
#include "platform/fault_platform.h"
#include "platform/platform.h"

// Ends the run as a crash that libFuzzer records, naming the broken promise.
[[noreturn]] void fuzzFail(const char* what);
// fuzzFail unless `condition` holds.
inline void fuzzCheck(bool condition, const char* what)
{
    if (!condition)
        fuzzFail(what);
}

// True when `text` holds no control character: one printable line.
inline bool printableLine(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// A new empty folder for this process, in /dev/shm when it can be had, else
// under the system's temporary folder; removed with everything in it when the
// process ends normally. `tag` names the harness.
std::string makeScratchFolder(const char* tag);
// Creates or replaces a host file with the given bytes.
void writeHostFile(const std::string& path, const void* data, size_t size);
void writeHostFile(const std::string& path, const std::string& text);
// The whole content of a host file; empty when it cannot be read.
std::string readHostFile(const std::string& path);
// Creates a host folder (and its parents).
void makeHostFolder(const std::string& path);
// The host paths of the files in `folder` whose names end in `suffix`,
// compared without regard to ASCII case.
std::vector<std::string> filesEndingIn(const std::string& folder, const std::string& suffix);
// Removes a host file; a missing one is no error.
void removeHostFile(const std::string& path);

// Unsets FERROX_DRIVE_A ... FERROX_DRIVE_Z, so that only the drives a harness
// maps itself exist (C: is then "/").
void clearDriveVariables();
// Maps drive `letter` to a host folder.
void mapDrive(char letter, const std::string& folder);

// The image of `spec` as loadConfig and checkConfig leave it; fuzzFail when
// the ConfigSpec is refused.
MailerConfig loadedConfig(const ConfigSpec& spec);

// The clock every harness that writes dated text runs on.
LocalDateTime fixedClock();

// The harness's fake platform, on the fixed clock and with its console text
// cleared. It is one platform for many inputs,
// as one fx run is one platform for many script lines, so what it keeps
// about folders must follow the changes the harness makes between inputs as
// another program would. It is made anew every 100000 inputs, which keeps
// its call counters small.
FaultPlatform& beginPlatform();

// Reads the input from the front: bytes, little-endian numbers, the rest.
class InputCursor {
public:
    InputCursor(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t byte();
    uint16_t u16();
    // The unread bytes; the cursor is at the end afterwards.
    std::string rest();
    size_t left() const { return size - pos; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};
