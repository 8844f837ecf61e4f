// The one output operation: every message is printed on the console and,
// when its level is enabled and the log is open, appended to the log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/log_levels.h"

#include "log/log_file.h"
#include "platform/platform.h"

// The text of a report holds at most 383 characters; a longer one is cut
// there. A log line has room for 273, so a longer text goes to the log as
// several consecutive lines: the console and the log show the same text.
constexpr size_t REPORT_TEXT_MAX = 383;
// A text that names a file and what went wrong with it is cut to the same.
constexpr size_t OS_ERROR_TEXT_MAX = 383;

// Levels: '!' ends the run, '?' skips an item or stops a command, '+' action
// done, '-' detail, ' ' note, 0 console only.
class Reporter {
public:
    // Prints through `os`; no log is open.
    explicit Reporter(Platform& os);
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void report(char level, int newlines, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Makes the log of one command line on `path`, logging the levels that
    // `logLevels` enables; the file itself is opened by its first line.
    void openLog(const std::string& path, uint16_t logLevels);
    // Closes and discards the log; may be called when none is open.
    void closeLog();
    // Turns logging off until the next openLog (/NL), from this report on.
    void disableLog();

    Platform& os;
    std::unique_ptr<LogFile> theLog;
    bool logEnabled = false;
    std::string enabledLevels;

private:
    bool levelLogged(char level) const;

    uint16_t logLevels = 0;
};

// `raw` as reports show it, at most `limit` characters: control characters
// escaped as \r, \n, \t or \xHH; an escape is never cut in two.
std::string shownText(std::string_view raw, size_t limit);
// "name --> system text" for a result code, at most 383 characters.
std::string osErrorText(Platform& os, const std::string& name, int code);
// The line under the report of a file that could not be used, which says
// where it was looked for: "    system text: host path" (without the text
// when `code` is 0), or for a drive letter without a mapping the variable
// that would map it.
std::string failureDetail(Platform& os, const std::string& path, int code);
// The variable that maps the drive `path` names when that drive has no
// mapping, else empty.
std::string unmappedDriveOf(Platform& os, const std::string& path);
