// TextReader: reads a text file line by line through a buffer of its own,
// drops comments and empty lines, copes with CR LF, LF CR, LF and CR line
// ends, and splits lines held in memory into words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/platform.h"

// Option bits.
constexpr uint16_t TR_DENY_WRITE = 0x0002;  // open denies others write access
constexpr uint16_t TR_COMMENTS = 0x0004;    // commentChar starts a comment to the line end
constexpr uint16_t TR_SKIP_EMPTY = 0x0008;  // readLine passes over empty lines

// Why the last line read lost text that was not blank: it ran past the
// caller's limit, or a NUL byte ended its content.
enum class LineCut { None, TooLong, Nul };

// State bits.
constexpr uint16_t TR_STATE_END = 0x0001;   // end of file or a read failure met
constexpr uint16_t TR_STATE_OPEN = 0x0002;  // the file is open

constexpr uint16_t TR_DEFAULT_BUFFER = 512;

class TextReader {
public:
    // A closed reader without a file name, with TR_COMMENTS and TR_SKIP_EMPTY,
    // one space as separator and a buffer of `bufferSize` bytes (512 when 0
    // is asked for or the block cannot be had). Files are read through `os`.
    explicit TextReader(Platform& os, uint16_t bufferSize = TR_DEFAULT_BUFFER);
    // Closes the file.
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Keeps a copy of the name of the file to read; an empty name leaves the
    // reader without one.
    void setFileName(const std::string& name);
    // Sets the given option bits; no bit is cleared.
    void setOptions(uint16_t bits);
    // The word separators become the first 19 characters of `chars`.
    void setSeparators(const char* chars);

    // Opens the existing file for reading; success when it is open (also
    // when it already was), else the code of the open that failed (EISDIR
    // for a folder, ST_NOT_REGULAR_FILE for a FIFO ..., ENOENT without a file
    // name) about the file name. Reports nothing: the caller names the file
    // in its own words.
    Status open();
    // Puts the next line into `out`, at most `maxLen` characters and a NUL
    // (`out` has room for maxLen + 1). At the end of the file `out` is empty
    // or holds the last line, and atEnd() is true.
    void readLine(uint16_t maxLen, char* out);
    // True once the end of the file or a read failure has been met.
    bool atEnd() const;
    // Whether the line that readLine gave last lost anything but blanks (and
    // a comment) to its limit or to a NUL. Such a line may say something else
    // than its file does: a cut address names another node. A line whose
    // content a NUL ended at its very start comes back empty, with this set.
    LineCut lineCut() const { return cut; }
    // Success when the file was read to its end (or is still being read);
    // else the failure of the read that ended it early, about the file name
    // (EINTR when an interrupt ended a read that waited). A read failure
    // ends the file for readLine as its end does; this tells the two apart.
    Status readStatus() const { return failedRead; }

    // The number of words in `line`.
    uint16_t countWords(const char* line) const;
    // The 1-based position in `line` of the first character of word `n`
    // (counted from 1), or 0 when there is no such word.
    uint16_t wordPosition(uint16_t n, const char* line) const;
    // Word `n` of `line`, cut at `maxLen` characters; nothing when there is
    // no word `n`.
    std::optional<std::string> word(uint16_t n, const char* line, uint16_t maxLen) const;
    // Appends the words of `line` to `words` in one pass over it, at most
    // `maxWords` of them, each cut at `maxLen` characters: what countWords
    // and word give for words 1, 2 ...
    void splitWords(const char* line, uint16_t maxLen, uint16_t maxWords,
                    std::vector<std::string>& words) const;

    // Closes the file if it is open and discards what was buffered, and
    // forgets a read error; the reader can be opened again.
    void close();

    // The reader's record. Callers go through the member functions; the
    // fields stay visible so that a test can set up a case directly.
    Platform& os;
    uint16_t options = TR_COMMENTS | TR_SKIP_EMPTY;
    uint16_t state = 0;
    char lineEnds[5] = {'\r', '\n', '\0', '\0', '\0'};
    uint16_t lineEndCount = 2;
    char commentChar = ';';
    char separators[20] = {' '};
    std::string fileName;  // empty: no file name
    File file;  // open while TR_STATE_OPEN
    std::unique_ptr<unsigned char[]> buffer;
    uint16_t bufferSize = 0;
    uint16_t pos = 0;
    uint16_t filled = 0;

private:
    Status failedRead;
    LineCut cut = LineCut::None;

    // The next character of the file (0 to 255), or -1 once the end is met.
    int next();
    // Steps back over the character that next() has just handed out.
    void pushBack(int c);
    // Drops the rest of the current line and its line end; true when what
    // was dropped before the line end held more than blanks and a comment.
    bool skipLineEnd();
    bool isLineEnd(int c) const;
    // A character that belongs to a word: no separator, control character
    // or comment character.
    bool isWordChar(unsigned char c) const;
    // The index in `line` of the first character of word `n`, or -1 when the
    // line ends first; `count` gets the number of words passed. With `n` 0
    // every word is counted.
    long findWord(uint16_t n, const char* line, uint16_t& count) const;
};
