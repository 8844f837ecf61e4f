// Message text from text files.
#include "msg/msg_text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>


namespace {

// The bytes that are copied as they stand: 0x20 to 0xFF and TAB, with the
// soft carriage return 0x8D only in the second table.
struct PlainByteTables {
    bool withoutSoftCr[256] = {};
    bool withSoftCr[256] = {};
    constexpr PlainByteTables()
    {
        for (int c = 0; c < 256; ++c) {
            withSoftCr[c] = c >= 0x20 || c == '\t';
            withoutSoftCr[c] = withSoftCr[c] && c != 0x8D;
        }
    }
};

constexpr PlainByteTables plainBytes;

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// True when some byte of `word` lies below `limit` (at most 0x80).
constexpr bool hasByteBelow(uint64_t word, uint64_t limit)
{
    return ((word - EVERY_BYTE * limit) & ~word & HIGH_BITS) != 0;
}

// True when none of the eight bytes of `word` needs a look of its own: no
// control byte, and no 0x8D unless soft carriage returns are kept.
constexpr bool allPlain(uint64_t word, bool keepSoftCr)
{
    return !hasByteBelow(word, 0x20) && (keepSoftCr || !hasByteBelow(word ^ (EVERY_BYTE * 0x8D), 1));
}

}  // namespace

size_t convertTextBlock(char* block, size_t size, bool keepSoftCr, bool& lastWasCr)
{
    const bool* plain = keepSoftCr ? plainBytes.withSoftCr : plainBytes.withoutSoftCr;
    size_t kept = 0;
    size_t i = 0;
    while (i < size) {
        // Plain text moves eight bytes at a time, then byte by byte. What is
        // kept never runs ahead of what is read, so a word is read before
        // anything is written over it.
        if (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, block + i, 8);
            if (allPlain(word, keepSoftCr)) {
                std::memcpy(block + kept, &word, 8);
                kept += 8;
                i += 8;
                lastWasCr = false;
                continue;
            }
        }
        unsigned char c = static_cast<unsigned char>(block[i++]);
        if (plain[c]) {
            block[kept++] = static_cast<char>(c);
            lastWasCr = false;
            continue;
        }
        if (c == 0) {
            // A NUL ends the text of its block; the next block follows the
            // block's last byte in the file.
            lastWasCr = block[size - 1] == '\r';
            break;
        }
        bool wasCr = lastWasCr;
        lastWasCr = false;
        if (c == '\r') {
            block[kept++] = '\r';
            lastWasCr = true;
        } else if (c == '\n') {
            // Text files here mostly end their lines with LF alone: such a
            // LF ends the line as a CR; the LF of a CR LF pair is dropped.
            // The byte in the file is still a LF, so a LF behind it (an
            // empty line) is not taken for the second half of a CR LF.
            if (!wasCr)
                block[kept++] = '\r';
        } else if (c == 0x01) {
            block[kept++] = '@';
        }
        // Every other control byte, and 0x8D without NOISCR, is dropped.
    }
    return kept;
}

namespace {

// Reads the open text file `text` (`textFile`) to its end, block by block,
// and hands the bytes that each block keeps as message text to `take`. An
// interrupt is asked for before each block. Success at the end of the file;
// else ST_INTERRUPTED, the failed step about `textFile`, or what `take`
// returned.
Status copyTextBlocks(Platform& os, File& text, const std::string& textFile, bool keepSoftCr,
                      const std::function<Status(const char* bytes, size_t size)>& take)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[MSG_TEXT_BLOCK]);
    if (!buffer)
        return Status(ENOMEM, textFile, MSG_STEP_TEXT_MEMORY);
    bool lastWasCr = false;
    for (;;) {
        // An interrupt stops a long copy; the caller drops the message.
        if (os.interrupted())
            return Status(ST_INTERRUPTED);
        size_t got = 0;
        // One byte short of the buffer, so that a NUL always fits behind.
        // A read that an interrupt ended is no read error.
        if (Status read = text.read(buffer.get(), MSG_TEXT_BLOCK - 1, got); !read.ok())
            return read.is(ST_INTERRUPTED) ? read
                                           : Status(read.code(), textFile, MSG_STEP_TEXT_READ);
        if (got == 0)
            return Status::success();
        buffer[got] = 0;
        size_t kept = convertTextBlock(buffer.get(), got, keepSoftCr, lastWasCr);
        if (kept == 0)
            continue;
        if (Status taken = take(buffer.get(), kept); !taken.ok())
            return taken;
    }
}

// Opens the text file `textFile`. A name the host would find in a current
// directory that lies on no drive is no file of the node's.
Result<File> openText(Platform& os, const std::string& textFile)
{
    if (Status reachable = onSomeDrive(os, textFile); !reachable.ok())
        return Status(reachable.code(), textFile, MSG_STEP_TEXT_OPEN);
    Result<File> opened = os.openToRead(textFile);
    if (!opened.ok())
        return Status(opened.code(), textFile, MSG_STEP_TEXT_OPEN);
    return opened;
}

}  // namespace

Status appendMsgText(Platform& os, FileBase& msg, const std::string& textFile,
                     const std::string& msgPath, bool keepSoftCr)
{
    Result<File> opened = openText(os, textFile);
    if (!opened.ok())
        return opened.status();
    File& text = *opened;
    // Where a new message is made under its name, a text file that names it
    // would be copied into itself until the disk is full.
    if (text.sameFile(msg))
        return Status(ST_SAME_FILE, textFile, MSG_STEP_TEXT_SAME, msgPath);
    return copyTextBlocks(os, text, textFile, keepSoftCr, [&](const char* bytes, size_t size) {
        Status wrote = msg.write(bytes, size);
        if (wrote.ok() || wrote.is(ST_INTERRUPTED))
            return wrote;
        return Status(wrote.code(), msgPath, MSG_STEP_TEXT_WRITE);
    });
}

Result<std::string> readMsgText(Platform& os, const std::string& textFile, bool keepSoftCr)
{
    Result<File> opened = openText(os, textFile);
    if (!opened.ok())
        return opened.status();
    std::string text;
    Status copied =
        copyTextBlocks(os, *opened, textFile, keepSoftCr, [&text](const char* bytes, size_t size) {
            text.append(bytes, size);
            return Status::success();
        });
    if (!copied.ok())
        return copied;
    return text;
}
