// TextReader: buffered line reading with comment and line-end handling, and
// the word operations on a line in memory.
#include "textfile/text_reader.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr unsigned char TAB = 0x09;
constexpr size_t MAX_SEPARATORS = sizeof(TextReader::separators) - 1;

}  // namespace

TextReader::TextReader(Platform& platform, uint16_t size) : os(platform)
{
    if (size != 0) {
        buffer.reset(new (std::nothrow) unsigned char[size]);
        bufferSize = size;
    }
    if (!buffer) {
        buffer.reset(new (std::nothrow) unsigned char[TR_DEFAULT_BUFFER]);
        bufferSize = TR_DEFAULT_BUFFER;
    }
    // Without even the fallback block the reader cannot open anything.
    if (!buffer)
        bufferSize = 0;
}

TextReader::~TextReader()
{
    close();
}

void TextReader::setFileName(const std::string& name)
{
    fileName = name;
}

void TextReader::setOptions(uint16_t bits)
{
    options |= bits;
}

void TextReader::setSeparators(const char* chars)
{
    size_t n = 0;
    if (chars != nullptr)
        while (n < MAX_SEPARATORS && chars[n] != '\0') {
            separators[n] = chars[n];
            ++n;
        }
    std::memset(separators + n, 0, sizeof separators - n);
}

Status TextReader::open()
{
    if (state & TR_STATE_OPEN)
        return Status::success();
    if (fileName.empty())
        return Status(ENOENT);
    if (!buffer)
        return Status(ENOMEM, fileName);
    // The host has no share modes that bind other programs, so TR_DENY_WRITE
    // asks the platform for nothing more than a plain read-only open.
    // A name the host would find in a current directory that lies on no
    // drive is no file of the node's.
    if (Status reachable = onSomeDrive(os, fileName); !reachable.ok())
        return reachable;
    Result<File> opened = os.openToRead(fileName);
    if (!opened.ok())
        return opened.status();
    failedRead = Status::success();
    file = std::move(opened).value();
    state = TR_STATE_OPEN;
    pos = 0;
    filled = 0;
    return Status::success();
}

void TextReader::close()
{
    // Nothing was written: a failed close loses nothing.
    file.close().ignore();
    state = 0;
    pos = 0;
    filled = 0;
    failedRead = Status::success();
}

bool TextReader::atEnd() const
{
    return (state & TR_STATE_END) != 0;
}

int TextReader::next()
{
    if (state & TR_STATE_END)
        return -1;
    if (filled == 0 || pos >= filled) {
        size_t got = 0;
        // A reader that is not open finds the end at once; a read failure
        // counts as the end of the file, and its code is kept.
        Status read;
        if (state & TR_STATE_OPEN)
            read = file.read(buffer.get(), bufferSize, got);
        if (!read.ok())
            failedRead = Status(read.is(ST_INTERRUPTED) ? EINTR : read.code(), fileName);
        if (!(state & TR_STATE_OPEN) || !read.ok() || got == 0) {
            state |= TR_STATE_END;
            pos = 0;
            filled = 0;
            return -1;
        }
        filled = static_cast<uint16_t>(got < bufferSize ? got : bufferSize);
        pos = 0;
    }
    return buffer[pos++];
}

void TextReader::pushBack(int c)
{
    // The character was just handed out, so pos is past it even right after
    // a refill; the slot it came from takes it back.
    assert(pos > 0 && c >= 0);
    buffer[--pos] = static_cast<unsigned char>(c);
}

bool TextReader::isLineEnd(int c) const
{
    // Only the first lineEndCount characters count, so a NUL never does.
    assert(lineEndCount < sizeof lineEnds);
    return c >= 0 && std::memchr(lineEnds, c, lineEndCount) != nullptr;
}

bool TextReader::skipLineEnd()
{
    char consumed[sizeof lineEnds] = {};
    uint16_t count = 0;
    bool lost = false;
    bool inComment = false;
    for (;;) {
        int c = next();
        if (c < 0)
            return lost;
        if (c == TAB)
            c = ' ';
        if (count == 0 && !inComment) {
            if ((options & TR_COMMENTS) && c == static_cast<unsigned char>(commentChar))
                inComment = true;
            else if (c > ' ')
                lost = true;
        }
        if (isLineEnd(c)) {
            // A second CR or LF is not part of this line end: it begins an
            // empty line.
            ++count;
            if (count > lineEndCount || std::memchr(consumed, c, count - 1) != nullptr) {
                pushBack(c);
                return lost;
            }
            consumed[count - 1] = static_cast<char>(c);
            continue;
        }
        if (c >= 0x20 && count > 0) {
            pushBack(c);
            return lost;
        }
        // The rest of the line, and control characters around the line end.
    }
}

void TextReader::readLine(uint16_t maxLen, char* out)
{
    uint16_t n = 0;
    cut = LineCut::None;
    for (;;) {
        int c = next();
        if (c < 0)
            break;
        if (c == TAB)
            c = ' ';
        const bool lineEnd = isLineEnd(c);
        const bool comment =
            (options & TR_COMMENTS) && c == static_cast<unsigned char>(commentChar);
        if (lineEnd || comment || c < 0x20) {
            // A line end goes back so that skipLineEnd consumes it as part of
            // the pair; a comment or a stray control character drops the rest.
            if (lineEnd)
                pushBack(c);
            // A NUL is no way to end a line: what it hides is kept apart from
            // a plain empty line or a comment.
            if (skipLineEnd() && c == 0) {
                cut = LineCut::Nul;
                break;
            }
            if (n > 0 || !(options & TR_SKIP_EMPTY))
                break;
            continue;
        }
        if (n < maxLen)
            out[n++] = static_cast<char>(c);
        if (n >= maxLen) {
            // The rest of an over-long line is dropped.
            if (skipLineEnd())
                cut = LineCut::TooLong;
            break;
        }
    }
    out[n] = '\0';
}

bool TextReader::isWordChar(unsigned char c) const
{
    if (c < 0x20 || c == static_cast<unsigned char>(commentChar))
        return false;
    return std::strchr(separators, c) == nullptr;
}

long TextReader::findWord(uint16_t n, const char* line, uint16_t& count) const
{
    const auto comment = static_cast<unsigned char>(commentChar);
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    size_t i = 0;
    count = 0;
    for (;;) {
        while (p[i] != '\0' && p[i] != comment && !isWordChar(p[i]))
            ++i;
        // The first comment character ends the line for the word operations,
        // whether comments are removed from lines or not.
        if (p[i] == '\0' || p[i] == comment)
            return -1;
        ++count;
        if (count == n)
            return static_cast<long>(i);
        while (isWordChar(p[i]))
            ++i;
    }
}

uint16_t TextReader::countWords(const char* line) const
{
    uint16_t count = 0;
    findWord(0, line, count);
    return count;
}

uint16_t TextReader::wordPosition(uint16_t n, const char* line) const
{
    if (n == 0)
        return 0;
    uint16_t count = 0;
    long at = findWord(n, line, count);
    return at < 0 ? 0 : static_cast<uint16_t>(at + 1);
}

void TextReader::splitWords(const char* line, uint16_t maxLen, uint16_t maxWords,
                            std::vector<std::string>& words) const
{
    const auto comment = static_cast<unsigned char>(commentChar);
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    for (uint16_t count = 0; count < maxWords; ++count) {
        while (*p != '\0' && *p != comment && !isWordChar(*p))
            ++p;
        // The first comment character ends the line, as for findWord.
        if (*p == '\0' || *p == comment)
            return;
        const auto* start = p;
        while (isWordChar(*p))
            ++p;
        size_t length = static_cast<size_t>(p - start);
        words.emplace_back(reinterpret_cast<const char*>(start), length < maxLen ? length : maxLen);
    }
}

std::optional<std::string> TextReader::word(uint16_t n, const char* line, uint16_t maxLen) const
{
    uint16_t at = wordPosition(n, line);
    if (at == 0)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(line) + at - 1;
    uint16_t len = 0;
    while (len < maxLen && isWordChar(p[len]))
        ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}
