// The log file writer.
#include "log/log_file.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace {

Status writeAll(File& file, const char* data, size_t size, const char* path)
{
    if (Status wrote = file.write(data, size); !wrote.ok())
        return std::move(wrote).about(path);
    return Status::success();
}

}  // namespace

LogFile::LogFile(Platform& platform, uint16_t flagBits, const std::string& logPath,
                 const std::string& programTag)
    : os(platform), clock(platform)
{
    copyField(path, sizeof path, logPath);
    copyField(tag, sizeof tag, programTag);
    flags = flagBits | LF_HEADER_PENDING;
}

LogFile::~LogFile()
{
    close();
}

Status LogFile::open()
{
    if (flags & LF_OPEN)
        return Status::success();
    // Opened for appending: every line lands at the end of the file as one
    // piece, also when other programs append to the same log.
    Result<File> opened = os.openToAppend(path);
    if (!opened.ok())
        return opened.status();
    file = std::move(opened).value();
    flags |= LF_OPEN;
    return Status::success();
}

void LogFile::close()
{
    // Each line reached the file in one write as it was made, so a run that
    // is killed leaves every line it wrote whole; the disk gets them all at
    // once here, not a wait for each line. A sync or close that fails has nobody
    // to tell: the log is never reported on.
    if (flags & LF_OPEN)
        file.sync().ignore();
    file.close().ignore();
    flags &= static_cast<uint16_t>(~LF_OPEN);
}

Status LogFile::writeLine(const char* text, char level)
{
    if (!(flags & LF_OPEN))
        if (Status opened = open(); !opened.ok())
            return opened;
    clock.refresh();
    const char* timeText = clock.makeTimeText();
    char line[LOG_LINE_SIZE + 64];
    if (flags & LF_HEADER_PENDING) {
        char dashes[16];
        size_t dashCount = 2 + std::strlen(timeText);
        std::memset(dashes, '-', dashCount);
        dashes[dashCount] = 0;
        int n = std::snprintf(line, sizeof line, "\r\n%s  %s %02u %s %02u, %s\r\n", dashes,
                              WEEKDAY_NAMES[clock.weekday % 7], clock.day,
                              MONTH_NAMES[(clock.month + 11) % 12], clock.year % 100u, tag);
        if (n < 0)
            return Status(ST_INVALID_DATA, path);
        if (Status header = writeAll(file, line, static_cast<size_t>(n), path); !header.ok())
            return header;
        flags &= static_cast<uint16_t>(~LF_HEADER_PENDING);
    }
    size_t n = 0;
    if (flags & LF_LEVEL) {
        line[n++] = level;
        line[n++] = ' ';
    }
    if (flags & LF_TIME) {
        size_t t = std::strlen(timeText);
        std::memcpy(line + n, timeText, t);
        n += t;
    }
    line[n++] = ' ';
    line[n++] = ' ';
    // A longer text is cut to what the line holds; the caller has cut it
    // already so that the console shows the same text.
    size_t textLength = std::strlen(text);
    if (textLength > LOG_TEXT_MAX)
        textLength = LOG_TEXT_MAX;
    std::memcpy(line + n, text, textLength);
    n += textLength;
    line[n++] = '\r';
    line[n++] = '\n';
    return writeAll(file, line, n, path);
}
