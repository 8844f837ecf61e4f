// The console and the log of one command line. Each kind of line has an
// operation of its own: the line is printed on the console and, when its
// level is enabled and the log is open, appended to the log.
#pragma once

#include <cstdarg>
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

// The level characters the log shows for each kind of line. The end of a
// run and a warning share the alert level.
constexpr char RL_ALERT = '!';
constexpr char RL_SKIP = '?';
constexpr char RL_DONE = '+';
constexpr char RL_DETAIL = '-';
constexpr char RL_NOTE = ' ';

class Reporter {
public:
    // Prints through `os`; no log is open.
    explicit Reporter(Platform& os);
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // Each writes one line, formatted as printf does, and its line end.
    // The run ends here, and the line says why (level '!').
    void runEnds(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A piece of a long line that ends the run, printed without a line end
    // and logged as a line of its own, so that no piece cuts off the next;
    // the line's last piece goes through runEnds.
    void runEndsPiece(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A warning: the run goes on, but something it does may not come about
    // as the user means it (level '!').
    void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An item is skipped or a command stopped (level '?').
    void skip(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An action was done (level '+').
    void done(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A detail of an action (level '-').
    void detail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A note (level ' ').
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A line for the console only, never logged: what a command is doing,
    // the banner, the version, a help screen.
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An empty line on the console, never logged.
    void blankLine();

    // Makes the log of one command line on `path`, logging the levels that
    // `logLevels` enables; the file itself is opened by its first line. An
    // empty path is no log.
    void openLog(const std::string& path, uint16_t logLevels);
    // Closes and discards the log; may be called when none is open.
    void closeLog();
    // Turns logging off until the next openLog (/NL), from this report on.
    void disableLog();
    // Opens no log for the rest of the run (a dry run): its lines go to the
    // console alone.
    void neverLog() { logNever = true; }

    Platform& os;
    std::unique_ptr<LogFile> theLog;
    bool logEnabled = false;
    std::string enabledLevels;

private:
    // Formats the text, cuts and escapes it, logs it when `level` is logged
    // (0: never) and prints it, with its line end unless `piece`.
    void line(char level, bool piece, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));
    bool levelLogged(char level) const;

    uint16_t logLevels = 0;
    bool logNever = false;
};

// `raw` as reports show it, at most `limit` characters: control characters
// escaped as \r, \n, \t or \xHH; an escape is never cut in two.
std::string shownText(std::string_view raw, size_t limit);
// True when a log made with `logLevels` takes lines of `level`; never for 0.
bool logsLevel(uint16_t logLevels, char level);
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
