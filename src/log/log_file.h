// The mailer's log file: appended lines "L HH:MM:SS  text" ended by CR LF,
// under a dashed header line that each log object writes before its first
// line. The file is opened by the first line, takes each line in one write
// and goes to the disk when it is closed.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "clock/clock.h"
#include "platform/platform.h"

constexpr uint16_t LF_TIME = 0x0002;
constexpr uint16_t LF_LEVEL = 0x0004;
constexpr uint16_t LF_HEADER_PENDING = 0x4000;
constexpr uint16_t LF_OPEN = 0x8000;

// A log line is built in 288 bytes: 12 characters before the text, CR LF and
// NUL after it, so the text itself has room for 273 characters.
constexpr size_t LOG_LINE_SIZE = 288;
constexpr size_t LOG_TEXT_MAX = 273;

class LogFile {
public:
    // A closed log on `path` (cut to 249 characters) whose header names
    // `tag`; it writes through `os`.
    LogFile(Platform& os, uint16_t flags, const std::string& path, const std::string& tag);
    // Closes the file as close does.
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file for appending unless it is open; the code of an open
    // that failed, about the log's path.
    Status open();
    // Puts the lines written on the disk and closes the file; the header
    // stays pending if it was never written.
    void close();
    // Writes one line (and the header before the first one), opening the
    // file first; success when every byte was written.
    Status writeLine(const char* text, char level);

    Platform& os;
    File file;  // open from the first line until close
    char path[250] = {};
    char tag[50] = {};
    CountryClock clock;
    uint16_t flags = 0;
};
