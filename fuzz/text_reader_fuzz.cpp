// TextReader over arbitrary file bytes, then the word operations on every
// line it gives and on the raw lines of the file.
//
// Input: an option byte (TR_DENY_WRITE, TR_COMMENTS, TR_SKIP_EMPTY in bits 1
// to 3), a byte choosing the line limit, one choosing the buffer size, one
// choosing the separators and the comment character; the rest is the file.
//
// Checked: every call of readLine makes progress and stays within its limit;
// a line holds no control character, no line end and, with TR_COMMENTS, no
// comment character; with TR_SKIP_EMPTY only the last call gives an empty
// line, besides one whose content a NUL hid (said by lineCut); a line cut at
// the limit is as long as the limit; the lines and what lineCut says of them
// do not depend on the buffer size; a reader closed and
// opened again reads the same lines. The word operations agree with a plain
// word split of the line, copy within their limits and leave the output
// alone when there is no such word.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_support.h"
#include "textfile/text_reader.h"

namespace {

constexpr uint16_t LINE_LIMITS[] = {0, 1, 2, 3, 8, 35, 80, 254, 255, 1023};
constexpr uint16_t BUFFER_SIZES[] = {0, 1, 2, 3, 7, 64, 255, 512, 4096, 65535};
constexpr uint16_t WORD_LIMITS[] = {0, 1, 8, 35, 254};
constexpr size_t RAW_LINE_MAX = 1023;

struct WordSetup {
    const char* separators;
    char comment;
};
const WordSetup WORD_SETUPS[] = {
    {" ", ';'},
    {",", ';'},
    {" ,=\t", '#'},
    {"", ';'},
    // More than 19 characters: only the first 19 are separators.
    {"abcdefghijklmnopqrstuvwxyz", ';'},
};

std::string inputPath;

template <typename T, size_t N>
const T& pick(const T (&table)[N], uint8_t choice)
{
    return table[choice % N];
}

// The reading of the file with one reader setup; `cuts` gets what lineCut
// said after each line.
std::vector<std::string> readAll(TextReader& reader, uint16_t maxLen, size_t fileSize,
                                 std::vector<LineCut>& cuts)
{
    std::vector<std::string> lines;
    cuts.clear();
    std::unique_ptr<char[]> out(new char[maxLen + 1u]);
    // Each call takes at least one byte of the file, and one more call finds
    // the end; anything beyond that is a reader that does not progress.
    for (size_t calls = 0; !reader.atEnd(); ++calls) {
        fuzzCheck(calls <= fileSize + 1, "readLine makes progress");
        reader.readLine(maxLen, out.get());
        lines.emplace_back(out.get());
        cuts.push_back(reader.lineCut());
    }
    // At the end every further call gives an empty line.
    out[0] = 'x';
    reader.readLine(maxLen, out.get());
    fuzzCheck(out[0] == '\0', "readLine after the end gives an empty line");
    return lines;
}

void checkLines(const std::vector<std::string>& lines, const std::vector<LineCut>& cuts,
                const TextReader& reader, uint16_t maxLen)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (cuts[i] == LineCut::TooLong)
            fuzzCheck(lines[i].size() == maxLen, "a line cut at the limit fills it");
        const std::string& line = lines[i];
        fuzzCheck(line.size() <= maxLen, "a line stays within its limit");
        for (unsigned char c : line) {
            fuzzCheck(c >= 0x20, "a line holds no control character");
            fuzzCheck(c != '\r' && c != '\n', "a line holds no line end");
            if (reader.options & TR_COMMENTS)
                fuzzCheck(c != static_cast<unsigned char>(reader.commentChar),
                          "a line holds no comment when comments are removed");
        }
        if ((reader.options & TR_SKIP_EMPTY) && maxLen > 0 && i + 1 < lines.size() &&
            cuts[i] != LineCut::Nul)
            fuzzCheck(!line.empty(), "empty lines are passed over");
    }
}

// The words of `line` as a plain split: runs of characters that are no
// separator, no control character and no comment character, up to the first
// comment character.
std::vector<std::pair<size_t, std::string>> splitWords(const TextReader& reader, const char* line)
{
    std::vector<std::pair<size_t, std::string>> words;
    const auto comment = static_cast<unsigned char>(reader.commentChar);
    auto isWordChar = [&](unsigned char c) {
        if (c < 0x20 || c == comment)
            return false;
        for (size_t i = 0; i < sizeof reader.separators && reader.separators[i]; ++i)
            if (static_cast<unsigned char>(reader.separators[i]) == c)
                return false;
        return true;
    };
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    while (p[i] != '\0' && p[i] != comment) {
        if (!isWordChar(p[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (isWordChar(p[i]))
            ++i;
        words.emplace_back(start, std::string(line + start, i - start));
    }
    return words;
}

void checkWords(const TextReader& reader, const std::string& text)
{
    // The line in a block of its own size, so that a read past its NUL shows.
    std::unique_ptr<char[]> line(new char[text.size() + 1]);
    std::memcpy(line.get(), text.c_str(), text.size() + 1);
    auto words = splitWords(reader, line.get());
    uint16_t count = reader.countWords(line.get());
    fuzzCheck(count == words.size(), "countWords counts the words");
    fuzzCheck(reader.wordPosition(0, line.get()) == 0, "there is no word 0");
    for (uint16_t n = 0; n <= count + 1; ++n) {
        bool exists = n >= 1 && n <= count;
        uint16_t position = reader.wordPosition(n, line.get());
        if (!exists) {
            fuzzCheck(position == 0, "wordPosition is 0 beyond the last word");
        } else {
            fuzzCheck(position == words[n - 1].first + 1, "wordPosition finds the word");
        }
        for (uint16_t limit : WORD_LIMITS) {
            std::optional<std::string> got = reader.word(n, line.get(), limit);
            if (!exists) {
                fuzzCheck(!got, "word finds nothing beyond the last word");
                continue;
            }
            fuzzCheck(got.has_value(), "word finds an existing word");
            std::string expected = words[n - 1].second.substr(0, limit);
            fuzzCheck(got && *got == expected, "word gives the word, cut at its limit");
        }
    }
    for (uint16_t limit : WORD_LIMITS) {
        for (uint16_t most : {uint16_t(0), uint16_t(1), uint16_t(127), count}) {
            std::vector<std::string> split;
            reader.splitWords(line.get(), limit, most, split);
            bool same = split.size() == std::min<size_t>(most, words.size());
            for (size_t i = 0; same && i < split.size(); ++i)
                same = split[i] == words[i].second.substr(0, limit);
            fuzzCheck(same, "splitWords gives the words, cut at the limit, up to the count");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // C: is "/", so the host path of the input file is a path of drive C.
    clearDriveVariables();
    inputPath = makeScratchFolder("text_reader") + "/input.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputCursor in(data, size);
    auto options = static_cast<uint16_t>(in.byte() & (TR_DENY_WRITE | TR_COMMENTS | TR_SKIP_EMPTY));
    uint16_t maxLen = pick(LINE_LIMITS, in.byte());
    uint16_t bufferSize = pick(BUFFER_SIZES, in.byte());
    const WordSetup& words = pick(WORD_SETUPS, in.byte());
    std::string file = in.rest();
    writeHostFile(inputPath, file);

    auto setUp = [&](TextReader& reader) {
        reader.options = options;
        reader.commentChar = words.comment;
        reader.setSeparators(words.separators);
        reader.setFileName("C:" + inputPath);
        fuzzCheck(reader.open().ok(), "the reader opens the file");
    };

    Platform& os = beginPlatform();
    TextReader reader(os, bufferSize);
    fuzzCheck(reader.bufferSize == (bufferSize == 0 ? TR_DEFAULT_BUFFER : bufferSize),
              "the reader has the buffer it was given");
    setUp(reader);
    std::vector<LineCut> cuts;
    std::vector<std::string> lines = readAll(reader, maxLen, file.size(), cuts);
    checkLines(lines, cuts, reader, maxLen);

    // The same file through a buffer that holds it all.
    TextReader whole(os, 65535);
    setUp(whole);
    std::vector<LineCut> wholeCuts;
    fuzzCheck(readAll(whole, maxLen, file.size(), wholeCuts) == lines,
              "the lines do not depend on the buffer");
    fuzzCheck(wholeCuts == cuts, "the cuts do not depend on the buffer");

    // Opened again, the reader starts from the beginning.
    reader.close();
    fuzzCheck(!reader.atEnd(), "a closed reader is not at the end");
    fuzzCheck(reader.open().ok(), "the reader opens again");
    std::vector<LineCut> againCuts;
    fuzzCheck(readAll(reader, maxLen, file.size(), againCuts) == lines,
              "a reopened reader reads the same lines");

    for (const std::string& line : lines)
        checkWords(reader, line);
    // The raw lines of the file, control characters and all, each cut to the
    // longest line limit (the word operations run over a line per word).
    size_t start = 0;
    while (start <= file.size()) {
        size_t end = file.find_first_of(std::string("\n\0", 2), start);
        if (end == std::string::npos)
            end = file.size();
        checkWords(reader, file.substr(start, std::min<size_t>(end - start, RAW_LINE_MAX)));
        start = end + 1;
    }
    return 0;
}
