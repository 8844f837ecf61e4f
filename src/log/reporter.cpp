// Console and log output.
#include "log/reporter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/log_levels.h"
#include "base/product.h"
#include "base/status.h"
#include "base/text.h"

std::string osErrorText(Platform& os, const std::string& name, int code)
{
    return cutText(name + " --> " + os.errorText(code), OS_ERROR_TEXT_MAX);
}

std::string unmappedDriveOf(Platform& os, const std::string& path)
{
    if (path.size() < 2 || path[1] != ':')
        return "";
    return os.missingDriveVariable(path[0]);
}

std::string failureDetail(Platform& os, const std::string& path, int code)
{
    std::string variable = unmappedDriveOf(os, path);
    if (!variable.empty())
        return cutText("    Drive " + path.substr(0, 2) + " has no host folder: set " + variable,
                       OS_ERROR_TEXT_MAX);
    // A path that depends on a current drive where there is none: what
    // would give the current directory one.
    if (!path.empty() && !onSomeDrive(os, path).ok()) {
        if (std::optional<std::string> setting = os.driveSettingForCurrentFolder())
            return cutText("    " + (code != 0 ? os.errorText(code) + ": set " : "Set ") +
                               *setting + ", or start fx in a folder on a drive",
                           OS_ERROR_TEXT_MAX);
    }
    // A relative path is shown from the start directory, so that the host
    // path tells where it was looked for without knowing the current one.
    std::string full = path;
    bool relative = !path.empty() && path[0] != '\\' && path[0] != '/' &&
                    (path.size() < 2 || path[1] != ':');
    if (relative)
        full = os.startDirectory() + path;
    Result<std::string> host = os.hostPathOf(full);
    std::string where = host.ok() ? "host path " + *host : "no host path";
    std::string reason = code != 0 ? os.errorText(code) + ": " : "";
    return cutText("    " + reason + where, OS_ERROR_TEXT_MAX);
}

Reporter::Reporter(Platform& platform) : os(platform) {}

bool logsLevel(uint16_t logLevels, char level)
{
    if (level == 0)
        return false;
    if (logLevels & LOG_ALL_LEVELS)
        return true;
    for (size_t i = 0; i < LOG_LEVEL_BIT_COUNT; ++i)
        if (LOG_LEVEL_BITS[i].level == level)
            return (logLevels & LOG_LEVEL_BITS[i].mask) != 0;
    return false;
}

bool Reporter::levelLogged(char level) const
{
    if (!logEnabled || level == 0 || !theLog)
        return false;
    if (logLevels & LOG_ALL_LEVELS)
        return true;
    return enabledLevels.find(level) != std::string::npos;
}

std::string shownText(std::string_view raw, size_t limit)
{
    static constexpr char HEX[] = "0123456789abcdef";
    // Most texts hold no control character: they are shown as they are.
    auto plain = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte != 0x7F;
    };
    if (raw.size() <= limit && std::all_of(raw.begin(), raw.end(), plain))
        return std::string(raw);
    std::string shown;
    for (char c : raw) {
        auto byte = static_cast<unsigned char>(c);
        std::string piece;
        if (byte == '\r')
            piece = "\\r";
        else if (byte == '\n')
            piece = "\\n";
        else if (byte == '\t')
            piece = "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            piece = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0x0F]};
        else
            piece = std::string(1, c);
        // An escape is shown whole or not at all.
        if (shown.size() + piece.size() > limit)
            break;
        shown += piece;
    }
    return shown;
}

void Reporter::line(char level, bool piece, const char* format, va_list args)
{
    // Formatted at least one character beyond the limit, so that a cut text
    // is cut where the limit says, escapes included.
    char raw[REPORT_TEXT_MAX + 2];
    int n = std::vsnprintf(raw, sizeof raw, format, args);
    if (n < 0)
        raw[0] = 0;
    // Our own texts hold no control characters: any in the text came from
    // outside (a file name, a list line) and could forge a line or drive
    // the terminal, so it is shown escaped.
    std::string shown = shownText(raw, REPORT_TEXT_MAX);
    const char* text = shown.c_str();
    size_t length = shown.size();

    if (levelLogged(level)) {
        // The log takes at most LOG_TEXT_MAX characters a line; the rest of a
        // longer text follows in further lines of the same level.
        size_t done = 0;
        do {
            char part[LOG_TEXT_MAX + 1];
            size_t take = length - done < LOG_TEXT_MAX ? length - done : LOG_TEXT_MAX;
            std::memcpy(part, text + done, take);
            part[take] = 0;
            // A line the log cannot take is lost to the log alone: the
            // console still shows it, and the run goes on.
            theLog->writeLine(part, level).ignore();
            done += take;
        } while (done < length);
    }

    os.console(text, length);
    if (!piece)
        os.console("\n", 1);
}

void Reporter::runEnds(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(RL_ALERT, false, format, args);
    va_end(args);
}

void Reporter::runEndsPiece(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(RL_ALERT, true, format, args);
    va_end(args);
}

void Reporter::warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(RL_ALERT, false, format, args);
    va_end(args);
}

void Reporter::skip(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(RL_SKIP, false, format, args);
    va_end(args);
}

void Reporter::done(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(RL_DONE, false, format, args);
    va_end(args);
}

void Reporter::detail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(RL_DETAIL, false, format, args);
    va_end(args);
}

void Reporter::note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(RL_NOTE, false, format, args);
    va_end(args);
}

void Reporter::say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line(0, false, format, args);
    va_end(args);
}

void Reporter::blankLine()
{
    os.console("\n", 1);
}

void Reporter::openLog(const std::string& path, uint16_t levels)
{
    // A node without a log (binkd's alone, without FERROX_LOG) logs nothing,
    // nor does a dry run.
    if (path.empty() || logNever) {
        closeLog();
        return;
    }
    theLog = std::make_unique<LogFile>(os, LF_TIME | LF_LEVEL, path, PRODUCT_NAME);
    logLevels = levels;
    enabledLevels = enabledLevelsFor(levels);
    logEnabled = true;
}

void Reporter::closeLog()
{
    if (theLog) {
        theLog->close();
        theLog.reset();
    }
    logEnabled = false;
}

void Reporter::disableLog()
{
    logEnabled = false;
}
