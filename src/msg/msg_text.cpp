// Message text from text files.
#include "msg/msg_text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/interrupts.h"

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

int appendMsgText(Platform& os, Reporter& out, FileHandle msg, const std::string& textFile,
                  const std::string& msgPath, bool keepSoftCr)
{
    FileHandle text = NO_FILE;
    if (int rc = os.openRead(textFile, text); rc != 0) {
        out.report('?', 1, "%s", osErrorText(os, textFile, rc).c_str());
        out.report('?', 1, "%s", failureDetail(os, textFile, 0).c_str());
        return 0;
    }
    // Where a new message is made under its name, a text file that names it
    // would be copied into itself until the disk is full.
    if (os.sameFile(text, msg)) {
        os.close(text);
        out.report('?', 1, "%s: Unable to process file", textFile.c_str());
        out.report('?', 1, "    It is the message being written: %s", msgPath.c_str());
        return 0;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[MSG_TEXT_BLOCK]);
    if (!buffer) {
        os.close(text);
        out.report('?', 1, "%s: %s", textFile.c_str(), "Insufficient memory");
        return 0;
    }
    bool lastWasCr = false;
    int result = 1;
    for (;;) {
        // An interrupt stops a long copy; the caller deletes the message.
        if (pendingInterrupt() != 0) {
            result = 0;
            break;
        }
        size_t got = 0;
        // One byte short of the buffer, so that a NUL always fits behind.
        // A read that an interrupt ended is no read error.
        if (int rc = os.read(text, buffer.get(), MSG_TEXT_BLOCK - 1, got); rc != 0) {
            if (rc != EINTR || pendingInterrupt() == 0) {
                out.report('?', 1, "%s: Read error", textFile.c_str());
                out.report('?', 1, "%s", failureDetail(os, textFile, rc).c_str());
            }
            result = 0;
            break;
        }
        if (got == 0)
            break;
        buffer[got] = 0;
        size_t kept = convertTextBlock(buffer.get(), got, keepSoftCr, lastWasCr);
        size_t written = 0;
        int rc = kept > 0 ? os.write(msg, buffer.get(), kept, written) : 0;
        if (rc != 0 || written != kept) {
            if (rc != EINTR || pendingInterrupt() == 0)
                out.report('?', 1, "%s: Unable to process file", msgPath.c_str());
            result = 0;
            break;
        }
    }
    os.close(text);
    return result;
}
