// Tests of TextReader: line reading from real files in a temporary folder
// through the real platform, and the word operations on lines in memory.
#include "textfile/text_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "support/host_fixtures.h"

namespace {

// One result of readLine: the text and whether the end had been met.
struct Line {
    std::string text;
    bool end;
    // Lets EXPECT_EQ compare whole vectors of lines, text and end flag together.
    bool operator==(const Line&) const = default;
};

// GoogleTest prints lines through this operator when a comparison fails. It finds it by argument
// type, so it must stay in the same namespace as Line.
std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << '"' << line.text << '"' << (line.end ? " (end)" : "");
}

// Reads lines the way the callers do, until atEnd() is true. The bound only
// keeps a broken reader from looping for ever.
std::vector<Line> readAll(TextReader& reader, uint16_t maxLen = 254)
{
    std::vector<Line> lines;
    // One place more than maxLen for the closing NUL. The unsigned 1u keeps the sum in unsigned
    // arithmetic.
    std::vector<char> out(maxLen + 1u);
    for (int i = 0; i < 10000; ++i) {
        reader.readLine(maxLen, out.data());
        // The line is stored before the end is tested, because the last line and the end arrive in
        // the same call. Testing first would lose "last" in "first\r\nlast".
        lines.push_back({out.data(), reader.atEnd()});
        if (reader.atEnd())
            break;
    }
    return lines;
}

// Drops the end flags for tests that compare only the text.
std::vector<std::string> texts(const std::vector<Line>& lines)
{
    std::vector<std::string> result;
    for (const Line& line : lines)
        result.push_back(line.text);
    return result;
}

// Files are written into a fresh folder under /tmp and opened by their host
// path, which is a root-relative path on drive C: with the default mapping.
class TextReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes any drive C: mapping from the environment, so that the paths below resolve
        // through the default one.
        env.set("FERROX_DRIVE_C", std::nullopt);
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/fxreader.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        folder = name;
    }

    void TearDown() override
    {
        // With an error code argument remove_all reports a failure here instead of throwing out of
        // the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        std::string path = folder + "/" + name;
        // Binary mode keeps the line ends and control characters exactly as the test gives them.
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(file.good()) << path;
        return path;
    }

    // Opens a reader on a file holding `bytes`.
    void openOn(TextReader& reader, const std::string& bytes)
    {
        // The counter gives every file a name of its own, so a test may open many in the same
        // folder.
        reader.setFileName(writeFile("text" + std::to_string(++files) + ".txt", bytes));
        // A failed ASSERT leaves only this helper; the calling test goes on with a reader that is
        // not open.
        ASSERT_TRUE(reader.open().ok());
    }

    // Reads `bytes` through a new reader and returns the texts alone. The default maxLen of 254
    // cuts longer lines, so tests of the cut pass their own limit or expect 254 characters.
    std::vector<std::string> linesOf(const std::string& bytes, uint16_t options,
                                     uint16_t bufferSize = 512, uint16_t maxLen = 254)
    {
        TextReader reader(os, bufferSize);
        reader.options = options;
        openOn(reader, bytes);
        return texts(readAll(reader, maxLen));
    }

    std::string folder;
    int files = 0;
    PosixPlatform os;
    EnvGuard env;
};

// With TR_SKIP_EMPTY empty lines vanish. Tests that must see them pass TR_COMMENTS alone.
constexpr uint16_t DEFAULTS = TR_COMMENTS | TR_SKIP_EMPTY;

// Even an empty file gives one line, so a caller that loops until atEnd() must expect an empty
// text with it.
TEST_F(TextReaderTest, EmptyFileGivesAnEmptyLineAtTheEnd)
{
    TextReader reader(os);
    openOn(reader, "");
    EXPECT_EQ((std::vector<Line>{{"", true}}), readAll(reader));
}

TEST_F(TextReaderTest, LastLineWithoutLineEndComesWithTheEnd)
{
    TextReader reader(os);
    openOn(reader, "first\r\nlast");
    EXPECT_EQ((std::vector<Line>{{"first", false}, {"last", true}}), readAll(reader));
}

TEST_F(TextReaderTest, LineEndForms)
{
    struct Case {
        const char* name;
        std::string bytes;
        uint16_t options;
        std::vector<std::string> lines;
    };
    // Two different line end characters make one line end, in either order, while the same one
    // twice makes two. So "a\r\rb" has an empty line between a and b, but "a\r\nb" has none. A
    // control character between CR and LF does not split the pair. The literal before "b" is
    // closed early because \x03b would be read as a single hex escape.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", DEFAULTS, {"a", "b"}},
        {"LF CR", "a\n\rb\n\r", DEFAULTS, {"a", "b"}},
        {"lone LF", "a\nb\n", DEFAULTS, {"a", "b"}},
        {"lone CR", "a\rb\r", DEFAULTS, {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd\n\re", TR_COMMENTS, {"a", "b", "c", "d", "e"}},
        {"CR CR skipped", "a\r\rb", DEFAULTS, {"a", "b"}},
        {"CR CR kept", "a\r\rb", TR_COMMENTS, {"a", "", "b"}},
        {"LF LF kept", "a\n\nb", TR_COMMENTS, {"a", "", "b"}},
        {"CR LF CR LF kept", "a\r\n\r\nb", TR_COMMENTS, {"a", "", "b"}},
        {"LF CR LF CR kept", "a\n\r\n\rb", TR_COMMENTS, {"a", "", "b"}},
        {"controls around a line end", "a\x01\r\x02\n\x03" "b", TR_COMMENTS, {"a", "b"}},
        {"TAB starts the next line", "a\r\n\tb", DEFAULTS, {"a", " b"}},
        {"leading line ends skipped", "\r\n\r\n\na", DEFAULTS, {"a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, linesOf(c.bytes, c.options)) << c.name;
}

TEST_F(TextReaderTest, TabBecomesSpace)
{
    // Each TAB becomes exactly one space and is not expanded to a column, so the space and TAB
    // before c give two spaces.
    EXPECT_EQ((std::vector<std::string>{"a b  c"}), linesOf("a\tb \tc\r\n", DEFAULTS));
}

TEST_F(TextReaderTest, EightBitCharactersAreText)
{
    // Bytes from 0x80 up are negative where char is signed. They must not be taken for control
    // characters, which would drop the rest of the line.
    EXPECT_EQ((std::vector<std::string>{"M\x81ller \xe1\xff"}),
              linesOf("M\x81ller \xe1\xff\r\n", DEFAULTS));
}

TEST_F(TextReaderTest, CommentsAreRemovedAndSpacesKept)
{
    // The space before the comment stays. The line that is only a comment becomes empty and is
    // skipped, but the line of three spaces is not empty and is kept.
    EXPECT_EQ((std::vector<std::string>{"FILE.TXT ", "   ", "last"}),
              linesOf("FILE.TXT ;the remark\r\n;a whole comment line\r\n   \r\nlast", DEFAULTS));
}

TEST_F(TextReaderTest, WithoutCommentsTheCommentCharIsText)
{
    EXPECT_EQ((std::vector<std::string>{"a ;b", ";c"}), linesOf("a ;b\r\n;c\r\n", TR_SKIP_EMPTY));
}

TEST_F(TextReaderTest, OverlongLineIsCutAndNeverOverrunsOut)
{
    const uint16_t maxLen = 254;
    TextReader reader(os);
    openOn(reader, std::string(300, 'x') + "\r\nnext\r\n");
    // The buffer has 254 places for text, one for the NUL and 16 filled with # as a guard, which
    // must be unchanged after the read.
    std::vector<char> out(maxLen + 1 + 16, '#');

    reader.readLine(maxLen, out.data());
    EXPECT_EQ(std::string(254, 'x'), out.data());
    EXPECT_EQ(std::string(16, '#'), std::string(out.end() - 16, out.end()));
    EXPECT_FALSE(reader.atEnd());

    // The other 46 x characters are thrown away and do not come back as a line of their own.
    reader.readLine(maxLen, out.data());
    EXPECT_STREQ("next", out.data());
}

TEST_F(TextReaderTest, LineOfExactlyMaxLenLeavesNoEmptyLine)
{
    // The limit of 3 is reached right before the CR LF. The reader must still consume that line
    // end, or the next call would return an empty line before "d".
    EXPECT_EQ((std::vector<std::string>{"abc", "d"}),
              linesOf("abc\r\nd", TR_COMMENTS, 512, 3));
}

TEST_F(TextReaderTest, ControlCharacterDropsTheRestOfTheLine)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The strings with a NUL need an explicit length, 9 and 7 bytes, since the constructor would
    // otherwise stop at the NUL. Ctrl-Z is treated like the others: it ends the line and not the
    // file, so "ef" is still read.
    const Case cases[] = {
        {"form feed", std::string("ab\x0c" "cd\r\nef")},
        {"Ctrl-Z", std::string("ab\x1a" "cd\r\nef")},
        {"NUL", std::string("ab\0cd\r\nef", 9)},
        {"NUL before the line end", std::string("ab\0\r\nef", 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ((std::vector<std::string>{"ab", "ef"}), linesOf(c.bytes, TR_COMMENTS)) << c.name;
}

TEST_F(TextReaderTest, CtrlZAtTheEndGivesNoLine)
{
    TextReader reader(os);
    openOn(reader, "a\r\nb\r\n\x1a");
    // The end already comes with "b", because nothing but a control character follows its line
    // end. A caller does not get an extra empty line.
    EXPECT_EQ((std::vector<Line>{{"a", false}, {"b", true}}), readAll(reader));
}

// Small buffers put every split of a line and its line end across a refill,
// including a character pushed back at the start of a fresh block.
TEST_F(TextReaderTest, SameLinesWithAnyBufferSize)
{
    const std::string bytes =
        "ab\r\n" + std::string(300, 'x') + "\r\ncd\n\ref;comment\r\n\r\n\tg\r\r" +
        std::string(40, 'y') + "\n";
    // The 300 x characters are cut to 254, the comment after "ef" is removed, the TAB before g
    // becomes a space, and the empty lines are skipped.
    const std::vector<std::string> expected = {
        "ab", std::string(254, 'x'), "cd", "ef", " g", std::string(40, 'y')};
    // A buffer of 1 forces a refill at every character, while 512 holds the whole text in one
    // block.
    for (uint16_t size : {1, 2, 3, 5, 16, 512})
        EXPECT_EQ(expected, linesOf(bytes, DEFAULTS, size)) << "buffer of " << size;
}

TEST_F(TextReaderTest, LineEndPairSplitAcrossRefill)
{
    // With a 16-byte buffer, prefixes of 13 to 17 characters put the CR, the
    // LF or the next line's first character at the block boundary.
    for (const char* lineEnd : {"\r\n", "\n\r"}) {
        // At 14 the pair fills the end of the first block and "next" starts the second; at 15 the
        // pair itself is split; at 16 it starts the second block.
        for (size_t prefix = 13; prefix <= 17; ++prefix) {
            const std::string first(prefix, 'x');
            EXPECT_EQ((std::vector<std::string>{first, "next"}),
                      linesOf(first + lineEnd + "next" + lineEnd, TR_COMMENTS, 16))
                << "prefix " << prefix;
        }
    }
}

TEST_F(TextReaderTest, BufferSizeZeroTakesTheDefault)
{
    TextReader reader(os, 0);
    // Zero is replaced when the reader is built, so no read is ever made with an empty buffer.
    EXPECT_EQ(512, reader.bufferSize);
    openOn(reader, "a\r\nb");
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), texts(readAll(reader)));
}

TEST_F(TextReaderTest, OpenNeedsAnExistingNamedFile)
{
    TextReader reader(os);
    EXPECT_FALSE(reader.open().ok());
    reader.setFileName(folder + "/missing.txt");
    EXPECT_FALSE(reader.open().ok());
    reader.setFileName(writeFile("present.txt", "x"));
    // An empty name replaces the earlier one, so open fails instead of falling back on
    // present.txt.
    reader.setFileName("");
    EXPECT_FALSE(reader.open().ok());
}

TEST_F(TextReaderTest, FailedOpenKeepsItsReason)
{
    // Only a regular file is read; anything else is refused at once, without
    // waiting for a writer.
    std::filesystem::create_directory(folder + "/folder");
    // A plain open of a FIFO for reading would wait until something opens it for writing, and the
    // test would hang.
    ASSERT_EQ(0, mkfifo((folder + "/fifo").c_str(), 0600));
    struct Case {
        std::string name;
        int error;
    };
    // An error of 0 marks the file that must open. Building the table also writes present.txt,
    // which the second part below opens again.
    const Case cases[] = {
        {folder + "/missing.txt", ENOENT},
        {folder + "/folder", EISDIR},
        {folder + "/fifo", ST_NOT_REGULAR_FILE},
        {writeFile("present.txt", "x"), 0},
    };
    for (const Case& c : cases) {
        TextReader reader(os);
        reader.setFileName(c.name);
        Status opened = reader.open();
        EXPECT_EQ(c.error == 0, opened.ok()) << c.name;
        EXPECT_EQ(c.error, opened.code()) << c.name;
        // A failure names the file as it was given to setFileName; a success names nothing.
        EXPECT_EQ(c.error == 0 ? "" : c.name, opened.item()) << c.name;
    }
    TextReader reader(os);
    // After a refused file the same reader can be given another name and opened.
    reader.setFileName(folder + "/fifo");
    EXPECT_EQ(ST_NOT_REGULAR_FILE, reader.open().code());
    reader.setFileName(folder + "/present.txt");
    EXPECT_TRUE(reader.open().ok());
}

TEST_F(TextReaderTest, ClosedReaderFindsTheEndAtOnce)
{
    TextReader reader(os);
    // Without an open file the reader reports the end on the first call, so a loop until atEnd()
    // still stops.
    EXPECT_EQ((std::vector<Line>{{"", true}}), readAll(reader));

    openOn(reader, "a\r\n");  // opening forgets that end
    EXPECT_EQ((std::vector<Line>{{"a", true}}), readAll(reader));
}

TEST_F(TextReaderTest, ReopenAfterCloseStartsAgain)
{
    TextReader reader(os);
    openOn(reader, "one\r\ntwo\r\n");
    EXPECT_TRUE(reader.open().ok());  // already open

    char out[255];
    reader.readLine(254, out);
    EXPECT_STREQ("one", out);
    reader.close();
    // close also clears the end flag. The second close below shows it, as that one comes after the
    // reader had met the end.
    EXPECT_FALSE(reader.atEnd());
    EXPECT_FALSE(reader.file.isOpen());

    ASSERT_TRUE(reader.open().ok());
    // Only "one" was read before the close, yet reading starts at "one" again, so nothing buffered
    // from the first opening is left.
    EXPECT_EQ((std::vector<Line>{{"one", false}, {"two", true}}), readAll(reader));
    reader.close();
    EXPECT_FALSE(reader.atEnd());

    ASSERT_TRUE(reader.open().ok());
    EXPECT_EQ((std::vector<Line>{{"one", false}, {"two", true}}), readAll(reader));
}

TEST_F(TextReaderTest, ReadFailureEndsTheFileWhereItGot)
{
    FaultPlatform fake;
    {
        // The first 16-byte block ends inside the second line.
        TextReader reader(fake, 16);
        openOn(reader, "first line\r\nsecond line\r\nthird\r\n");
        fake.failCall(FaultCall::READ, 2, EIO);
        // "first line" and its CR LF take 12 of the 16 bytes, which leaves "seco" in the first
        // block. The second read fails, so that part is returned as the last line.
        EXPECT_EQ((std::vector<Line>{{"first line", false}, {"seco", true}}), readAll(reader));
        // The caller can tell the failure from the end of the file.
        EXPECT_TRUE(reader.readStatus().is(EIO));

        // Once at the end the reader asks the file for nothing more.
        char out[255] = "x";
        // The buffer starts with "x", so the empty text proves that readLine writes to it even
        // after the end.
        reader.readLine(254, out);
        EXPECT_STREQ("", out);
        EXPECT_TRUE(reader.atEnd());
        EXPECT_TRUE(reader.readStatus().is(EIO));
        // Closed and opened again, it starts without the failure.
        reader.close();
        EXPECT_TRUE(reader.readStatus().ok());
        ASSERT_TRUE(reader.open().ok());
        // The failure was set for one call only, so this pass gets all three lines.
        EXPECT_EQ(3u, readAll(reader).size());
        EXPECT_TRUE(reader.readStatus().ok());
    }
    {
        // Read to its end: no failure.
        TextReader reader(fake, 16);
        openOn(reader, "one\r\ntwo");
        EXPECT_EQ((std::vector<Line>{{"one", false}, {"two", true}}), readAll(reader));
        EXPECT_TRUE(reader.readStatus().ok());
    }
}

TEST(TextReaderWords, CountWords)
{
    PosixPlatform os;
    struct Case {
        const char* line;
        uint16_t words;
    };
    // Spaces, TAB and control characters all separate words, and a run of them counts once. The
    // comment character ends the counting, so "a b;c d" has 2 words and ";a b" has none.
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {"one", 1},
        {"  ab   cd  ", 2},
        {"a\tb\x01" "c", 3},
        {"a b;c d", 2},
        {";a b", 0},
        {"\x8e\x84 \xe1", 2},
    };
    TextReader reader(os);
    reader.options = 0;  // ';' ends the words even when comments stay in lines
    for (const Case& c : cases)
        EXPECT_EQ(c.words, reader.countWords(c.line)) << '"' << c.line << '"';
}

TEST(TextReaderWords, WordPosition)
{
    PosixPlatform os;
    struct Case {
        const char* line;
        uint16_t n;
        uint16_t position;
    };
    // Positions count from 1, so that 0 can mean there is no such word. In "ab  cd" the second
    // word starts at 5; word 0, word 3 and a word behind the comment character all give 0.
    const Case cases[] = {
        {"ab  cd", 1, 1}, {"ab  cd", 2, 5}, {"ab  cd", 3, 0}, {"ab  cd", 0, 0},
        {"  ab", 1, 3},   {"ab ;cd", 2, 0}, {"", 1, 0},
    };
    TextReader reader(os);
    for (const Case& c : cases)
        EXPECT_EQ(c.position, reader.wordPosition(c.n, c.line)) << '"' << c.line << "\" " << c.n;
}

TEST(TextReaderWords, Word)
{
    PosixPlatform os;
    TextReader reader(os);
    // A missing word gives no value. A word that exists but is cut to length 0 gives an empty
    // string, as the last check shows.
    EXPECT_EQ(std::nullopt, reader.word(3, "one two", 10));
    EXPECT_EQ("abc", reader.word(1, "abcdef", 3));
    EXPECT_EQ("cd", reader.word(2, "ab  cd;x", 10));
    EXPECT_EQ("\x8e\x84", reader.word(1, "\x8e\x84\x01z", 10));
    EXPECT_EQ("", reader.word(1, "abc", 0));
}

TEST(TextReaderWords, CommaSeparatorsMakeSpaceAWordCharacter)
{
    PosixPlatform os;
    TextReader reader(os);
    // The new set replaces the space, which then belongs to the words. The second word therefore
    // keeps its leading space, and a caller that wants the bare address must strip it.
    reader.setSeparators(",");
    const char* line = "John Smith, 2:280/1";

    EXPECT_EQ(2, reader.countWords(line));
    EXPECT_EQ("John Smith", reader.word(1, line, 31));
    EXPECT_EQ(" 2:280/1", reader.word(2, line, 31));
}

// splitWords gives in one pass what countWords and word give word by
// word: random lines of words, separators, control and comment characters,
// with the default separator and with others, and every cut and count.
TEST(TextReaderWords, SplitWordsGivesEveryWordInOnePass)
{
    PosixPlatform os;
    // The fixed seed gives the same lines in every run, so a failure can be repeated.
    std::mt19937 random(1703);
    const std::string alphabet = std::string("ab ,;\t\x01\x8e") + '\x7f';
    for (int round = 0; round < 3000; ++round) {
        // A new reader each round keeps separators and comment character from carrying over. In
        // round 7 both changes apply, and the comma is then separator and comment character at
        // once.
        TextReader reader(os);
        if (round % 3 == 1)
            reader.setSeparators(", ");
        if (round % 5 == 2)
            reader.commentChar = ',';
        std::string text(random() % 80, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        // Limits from 0 to 5 reach both the empty cut and words left whole; word counts from 0 to
        // 29 stop some lines early.
        const uint16_t maxLen = static_cast<uint16_t>(random() % 6);
        const uint16_t maxWords = static_cast<uint16_t>(random() % 30);
        std::vector<std::string> words;
        reader.splitWords(text.c_str(), maxLen, maxWords, words);

        std::vector<std::string> expected;
        uint16_t count = reader.countWords(text.c_str());
        for (uint16_t n = 1; n <= count && n <= maxWords; ++n) {
            std::optional<std::string> word = reader.word(n, text.c_str(), maxLen);
            // Every number up to the count must give a word. ASSERT stops here, since reading an
            // empty optional on the next line is undefined.
            ASSERT_TRUE(word);
            expected.push_back(*word);
        }
        ASSERT_EQ(words, expected) << '"' << text << "\" cut at " << maxLen << ", " << maxWords
                                   << " words";
    }
}

TEST(TextReaderWords, SeparatorsKeepTheFirst19Characters)
{
    PosixPlatform os;
    TextReader reader(os);
    // Of these 25 letters only a to s are kept, and the default space is replaced as well.
    reader.setSeparators("abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(0, reader.countWords("s"));    // the 19th character separates
    EXPECT_EQ(1, reader.countWords("t"));    // the 20th is dropped
    EXPECT_EQ(1, reader.countWords("z z"));  // the space is no longer one
}

}  // namespace
