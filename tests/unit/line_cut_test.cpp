// Tests of how TextReader tells a line that lost text to the line limit or to
// a NUL from one that lost only blanks or a comment.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "support/host_fixtures.h"
#include "textfile/text_reader.h"

namespace {

using namespace std::string_literals;

// The checks below compare these words, so a failure prints "too long" against "none" instead of
// bare enum values.
const char* cutName(LineCut cut)
{
    switch (cut) {
    case LineCut::None:
        return "none";
    case LineCut::TooLong:
        return "too long";
    case LineCut::Nul:
        return "NUL";
    }
    return "?";
}

TEST(LineCut, OnlyTextBeyondBlanksAndCommentsCounts)
{
    EnvGuard env;
    env.set("FERROX_DRIVE_C", std::nullopt);
    TempFolder folder("linecut");
    PosixPlatform os;
    struct Case {
        const char* what;
        // Inputs with a NUL use the s suffix: built from a plain literal, "ab\0cd\nef\n" would end
        // at the NUL and hold only "ab".
        std::string bytes;
        std::vector<std::string> lines;   // what readLine gives, with limit 10
        std::vector<LineCut> cuts;        // lineCut() after each line
    };
    using C = LineCut;
    // With limit 10, "0123456789X" loses the X and counts as too long, while the same digits
    // followed by blanks or " ; note" lose nothing that counts. The \x1a literal is split in two
    // because "cd" would otherwise be read as further hex digits.
    const Case cases[] = {
        {"fits", "0123456789\nab\n", {"0123456789", "ab"}, {C::None, C::None}},
        {"cut in a word", "0123456789X\nab\n", {"0123456789", "ab"}, {C::TooLong, C::None}},
        {"cut in blanks", "0123456789 \t \nab\n", {"0123456789", "ab"}, {C::None, C::None}},
        {"cut in a comment", "0123456789 ; note\nab\n", {"0123456789", "ab"}, {C::None, C::None}},
        {"cut, then a comment after text", "0123456789 x ; note\n", {"0123456789"}, {C::TooLong}},
        {"cut at the end of the file", "0123456789X", {"0123456789"}, {C::TooLong}},
        {"NUL before text", "ab\0cd\nef\n"s, {"ab", "ef"}, {C::Nul, C::None}},
        {"NUL before blanks", "ab\0  \nef\n"s, {"ab", "ef"}, {C::None, C::None}},
        {"NUL before a comment", "ab\0 ;cd\nef\n"s, {"ab", "ef"}, {C::None, C::None}},
        {"NUL at the line start", "\0cd\nef\n"s, {"", "ef"}, {C::Nul, C::None}},
        {"NUL at the end of a line", "ab\0\nef\n"s, {"ab", "ef"}, {C::None, C::None}},
        {"other control bytes are no cut", "ab\x1a" "cd\nef\n", {"ab", "ef"}, {C::None, C::None}},
        {"high bytes are text", "0123456789\xe9\n", {"0123456789"}, {C::TooLong}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder.path + "/" + std::to_string(++n) + ".txt";
        // The unnamed stream is destroyed at the end of this statement, so the bytes are in the
        // file before the reader opens it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        TextReader reader(os);
        reader.setFileName(path);
        reader.setOptions(TR_COMMENTS | TR_SKIP_EMPTY);
        ASSERT_EQ(1, reader.open());
        std::vector<std::string> lines;
        std::vector<LineCut> cuts;
        // Room for ten characters and the closing NUL.
        char out[11];
        for (int i = 0; i < 10 && !reader.atEnd(); ++i) {
            reader.readLine(10, out);
            // An empty, uncut result at the end is not recorded as a line; an empty line that lost
            // text still is.
            if (out[0] == '\0' && reader.atEnd() && reader.lineCut() == LineCut::None)
                break;
            lines.push_back(out);
            cuts.push_back(reader.lineCut());
        }
        EXPECT_EQ(c.lines, lines);
        // This has to be fatal, since the loop below indexes c.cuts by the size of cuts.
        ASSERT_EQ(c.cuts.size(), cuts.size());
        for (size_t i = 0; i < cuts.size(); ++i)
            EXPECT_STREQ(cutName(c.cuts[i]), cutName(cuts[i])) << "line " << i + 1;
    }
}

}  // namespace
