// Tests of the decoder of stored message files behind fxmsg. The messages
// are built byte by byte here, independent of the writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "msg/msg_decode.h"
#include "support/expected_message.h"

namespace msg_decode_test {

// The header fields of a hand-made message; texts are written as given and
// padded with NULs, or cut at their field's size.
struct Header : ExpectedHeader {
    // The date is 19 characters, so one padding NUL still fits in its 20-byte field and no note
    // about a full field arises. The list and full view tests spell this date out in their
    // expected output.
    Header() { date = "05 Mar 94  14:07:09"; }
};

// Gives the 190 header bytes alone, without text or closing NUL, so that a test can cut them short
// or append a text that stays open.
std::string headerBytes(const Header& h)
{
    return expectedHeaderBytes(h, true);
}

// A whole message of `text` with no control lines written apart.
std::string message(const std::string& text, const Header& h = Header{})
{
    // The argument for control lines stays empty: callers put them inside `text`, which lets a
    // test place them before, between or after body lines. The result ends with the closing NUL,
    // so bytes appended to it count as trailing.
    return expectedMessage(h, "", text, true);
}

// For messages that must decode without damage. The checks are EXPECT, so a failure is recorded
// and the caller still gets the message to compare.
DecodedMsg decodeWhole(const std::string& bytes)
{
    DecodedMsg msg;
    Status decoded = decodeMessage(bytes, msg);
    EXPECT_TRUE(decoded.ok());
    EXPECT_EQ("", decoded.item());
    return msg;
}

// The literal is split before FLAGS because a hex escape takes in as many hex digits as follow:
// "\x01FLAGS" would start with the single byte 0x1F and go on with "LAGS". M and P are not hex
// digits, so MSGID and PID need no split.
const std::string POLL_TEXT =
    "\x01MSGID: 2:270/17 00812345\r\x01" "FLAGS DIR\r\x01PID: Ferrox-OS2 3\r";

}  // namespace msg_decode_test

using namespace msg_decode_test;

TEST(MsgDecode, ReadsEveryHeaderFieldLittleEndian)
{
    Header h;
    h.from = "Joe Sender";
    h.to = "Ann Receiver";
    h.subject = "C:\\OUT\\A.ZIP";
    h.date = "01 Jan 00  00:00:00";
    // The two bytes of each number differ, and no two numbers are alike, so swapped bytes or
    // swapped fields show up. 0x0102 is stored as 02 01; read in the wrong order it would come out
    // as 0x0201.
    h.timesRead = 0x0102;
    h.destNode = 0x0304;
    h.origNode = 0x0506;
    h.cost = 0x0708;
    h.origNet = 0x090A;
    h.destNet = 0x0B0C;
    h.fill = std::string("\x01\x02\x03\x04\x05\x06\x07\xFF", 8);
    h.replyTo = 0x0D0E;
    // The top bit is set here and in nextReply: a signed 16-bit field would compare as -32767
    // instead of 0x8001.
    h.attribute = 0x8001;
    h.nextReply = 0xFFFE;
    // With an empty text the file is the header and one NUL, 191 bytes, the smallest whole
    // message.
    DecodedMsg msg = decodeWhole(message("", h));

    EXPECT_TRUE(msg.headerPresent);
    EXPECT_EQ("Joe Sender", msg.fromUserName);
    EXPECT_EQ("Ann Receiver", msg.toUserName);
    EXPECT_EQ("C:\\OUT\\A.ZIP", msg.subject);
    EXPECT_EQ("01 Jan 00  00:00:00", msg.dateTime);
    EXPECT_EQ(0x0102, msg.timesRead);
    EXPECT_EQ(0x0304, msg.destNode);
    EXPECT_EQ(0x0506, msg.origNode);
    EXPECT_EQ(0x0708, msg.cost);
    EXPECT_EQ(0x090A, msg.origNet);
    EXPECT_EQ(0x0B0C, msg.destNet);
    const std::array<uint8_t, 8> fill = {1, 2, 3, 4, 5, 6, 7, 0xFF};
    EXPECT_EQ(fill, msg.fill);
    EXPECT_EQ(0x0D0E, msg.replyTo);
    EXPECT_EQ(0x8001, msg.attribute);
    EXPECT_EQ(0xFFFE, msg.nextReply);
    EXPECT_TRUE(msg.controlLines.empty());
    EXPECT_EQ("", msg.body);
    EXPECT_TRUE(msg.notes.empty());
}

TEST(MsgDecode, HeaderTextsWithoutNulStopAtTheirFieldsEnd)
{
    // Every text fills its field; the next field starts with other bytes, so
    // a decoder that ran on to a NUL would take them in.
    Header h;
    // The four texts take 36 + 36 + 72 + 20 = 164 bytes; nine 16-bit numbers and the 8 fill bytes
    // make up the other 26 of the 190.
    h.from = std::string(36, 'F');
    h.to = std::string(36, 'T');
    h.subject = std::string(72, 'S');
    h.date = std::string(20, 'D');
    // Puts two 'A' bytes right behind the date. With a zero there, a decoder that overran the date
    // field would stop at once and the test would still pass.
    h.timesRead = 0x4141;
    DecodedMsg msg = decodeWhole(message("", h));

    EXPECT_EQ(std::string(36, 'F'), msg.fromUserName);
    EXPECT_EQ(std::string(36, 'T'), msg.toUserName);
    EXPECT_EQ(std::string(72, 'S'), msg.subject);
    EXPECT_EQ(std::string(20, 'D'), msg.dateTime);
    // The notes are compared as a whole list, so their order, that of the fields in the header, is
    // part of what is checked.
    const std::vector<std::string> notes = {
        "fromUserName fills its 36 bytes without a NUL",
        "toUserName fills its 36 bytes without a NUL",
        "subject fills its 72 bytes without a NUL",
        "dateTime fills its 20 bytes without a NUL",
    };
    EXPECT_EQ(notes, msg.notes);
}

TEST(MsgDecode, HeaderTextEndsAtItsFirstNul)
{
    Header h;
    // The length 15 is needed: built from the literal alone, the string would end at the embedded
    // NUL and the hidden bytes would not reach the header. Leftover bytes behind a NUL bring no
    // note.
    h.from = std::string("Joe\0hidden rest", 15);
    DecodedMsg msg = decodeWhole(message("", h));
    EXPECT_EQ("Joe", msg.fromUserName);
    EXPECT_TRUE(msg.notes.empty());
}

TEST(MsgDecode, ReportsDamageWithItsReason)
{
    const std::string header = headerBytes(Header{});
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        const char* damage;
    };
    // Damage means fewer than 190 bytes, or no NUL from offset 190 on. The NULs that pad the
    // header do not count, as the case of the header alone shows. The closing NUL is added as
    // std::string(1, '\0') because appending the literal "\0" would add nothing.
    const Case cases[] = {
        {"empty file", "", 0, "0 bytes, shorter than the 190-byte header"},
        {"one byte", "x", 0, "1 bytes, shorter than the 190-byte header"},
        {"header less one byte", header.substr(0, 189), 0,
         "189 bytes, shorter than the 190-byte header"},
        {"header alone", header, 0, "no NUL ends the message text"},
        {"text without NUL", header + "\x01PID: X\rHello\r", 0, "no NUL ends the message text"},
        {"header and NUL", header + std::string(1, '\0'), 1, ""},
        {"text and NUL", header + "Hello\r" + std::string(1, '\0'), 1, ""},
    };
    for (const Case& c : cases) {
        DecodedMsg msg;
        // A stale note shows whether the output is cleared, on the damaged inputs as well as the
        // whole ones.
        msg.notes.push_back("left over");
        Status decoded = decodeMessage(c.bytes, msg);
        EXPECT_EQ(c.result, decoded.ok() ? 1 : 0) << c.what;
        EXPECT_EQ(c.result ? 0 : ST_INVALID_DATA, decoded.code()) << c.what;
        EXPECT_EQ(c.damage, decoded.item()) << c.what;
        EXPECT_TRUE(msg.notes.empty()) << c.what;
        EXPECT_EQ(c.bytes.size(), msg.fileSize) << c.what;
        // Depends on the size alone: 190 bytes without a text are damaged, yet their header fields
        // can be used.
        EXPECT_EQ(c.bytes.size() >= 190, msg.headerPresent) << c.what;
    }
}

TEST(MsgDecode, DamagedMessageStillGivesWhatItHolds)
{
    DecodedMsg msg;
    // Without a closing NUL the text runs to the end of the file; control lines and body are still
    // split, and the status alone reports the damage.
    EXPECT_TRUE(decodeMessage(headerBytes(Header{}) + "\x01MSGID: 2:270/17 1\rHello", msg)
                    .is(ST_INVALID_DATA));
    EXPECT_EQ("SysOp", msg.toUserName);
    ASSERT_EQ(1u, msg.controlLines.size());
    EXPECT_EQ("MSGID", msg.controlLines[0].keyword);
    EXPECT_EQ("Hello", msg.body);
    EXPECT_FALSE(msg.textClosed);
}

TEST(MsgDecode, DecodeResetsTheOutput)
{
    DecodedMsg msg;
    // Fills control lines, flags and body first, so that the empty values below can come only from
    // the reset. The second input is too short for a header, so nothing overwrites the old fields.
    ASSERT_TRUE(decodeMessage(message(POLL_TEXT + "Body\r"), msg).ok());
    ASSERT_FALSE(decodeMessage("short", msg).ok());
    EXPECT_FALSE(msg.headerPresent);
    EXPECT_EQ("", msg.toUserName);
    EXPECT_TRUE(msg.controlLines.empty());
    EXPECT_TRUE(msg.flags.empty());
    EXPECT_EQ("", msg.body);
}

TEST(MsgDecode, SplitsControlLinesFromTheBody)
{
    // Covers keywords with and without a colon, a lone 0x01, a 0x01 inside a line, which stays
    // text, and a control line between body lines.
    const std::string text =
        "\x01MSGID: 2:270/17 00812345\r"
        "\x01INTL 1:105/42 2:270/17\r"
        "\x01REPLY: 1:105/42 abcd\r"
        "\x01Via 2:270/17 @20240305\r"
        "\x01\r"
        "First line\r"
        "second \x01 not a control line\r"
        "\x01SEEN-LATE: after the body\r"
        "last line";
    DecodedMsg msg = decodeWhole(message(text));

    struct Expected {
        const char* raw;
        const char* keyword;
        const char* value;
    };
    // `raw` lacks the leading 0x01 and the CR. The keyword ends at a colon, which is dropped, or
    // at a blank; the value starts behind the blank. The lone 0x01 still makes an entry, with
    // empty parts.
    const Expected expected[] = {
        {"MSGID: 2:270/17 00812345", "MSGID", "2:270/17 00812345"},
        {"INTL 1:105/42 2:270/17", "INTL", "1:105/42 2:270/17"},
        {"REPLY: 1:105/42 abcd", "REPLY", "1:105/42 abcd"},
        {"Via 2:270/17 @20240305", "Via", "2:270/17 @20240305"},
        {"", "", ""},
        {"SEEN-LATE: after the body", "SEEN-LATE", "after the body"},
    };
    // ASSERT, because the loop indexes controlLines by the expected count and would read past the
    // end of a shorter list.
    ASSERT_EQ(std::size(expected), msg.controlLines.size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(expected[i].raw, msg.controlLines[i].raw) << i;
        EXPECT_EQ(expected[i].keyword, msg.controlLines[i].keyword) << i;
        EXPECT_EQ(expected[i].value, msg.controlLines[i].value) << i;
    }
    // The late control line goes together with its CR, so the lines around it close up without an
    // empty line.
    EXPECT_EQ("First line\rsecond \x01 not a control line\rlast line", msg.body);
}

TEST(MsgDecode, LineEndsAreCrOrCrLf)
{
    // A control line after CR LF is still a control line; a lone LF does not
    // end a line, and a control line cut off by the NUL still counts.
    DecodedMsg msg = decodeWhole(message("One\r\n\x01PID: X\r\nTwo\nThree\r\x01TZUTC: 0100"));
    ASSERT_EQ(2u, msg.controlLines.size());
    EXPECT_EQ("PID: X", msg.controlLines[0].raw);
    EXPECT_EQ("TZUTC: 0100", msg.controlLines[1].raw);
    EXPECT_EQ("0100", msg.controlLines[1].value);
    // The LF behind the PID line goes with that line; left in the body, it would give
    // "One\r\n\nTwo". The CR LF after "One" is kept as stored.
    EXPECT_EQ("One\r\nTwo\nThree\r", msg.body);
}

TEST(MsgDecode, CollectsTheWordsOfEveryFlagsLine)
{
    // Runs of blanks and tabs separate the words, a FLAGS line without words adds nothing, and the
    // words of several lines join in file order.
    DecodedMsg msg = decodeWhole(message("\x01" "FLAGS  IMM\tCFM  \r\x01" "FLAGS\r\x01" "FLAGS DIR\r"));
    const std::vector<std::string> words = {"IMM", "CFM", "DIR"};
    EXPECT_EQ(words, msg.flags);
}

TEST(MsgDecode, DerivesOriginAndDestination)
{
    struct Case {
        const char* what;
        std::string text;
        const char* origin;
        const char* destination;
        std::vector<std::string> notes;
    };
    // The header gives 270/17 -> 270/5 in every case.
    const Case cases[] = {
        {"MSGID gives the origin's zone only", "\x01MSGID: 2:270/17 00812345\r", "2:270/17",
         "270/5", {}},
        {"no MSGID, no INTL", "", "270/17", "270/5", {}},
        {"MSGID without an address", "\x01MSGID: <abc@host> 1234\r", "270/17", "270/5", {}},
        {"MSGID with point and domain", "\x01MSGID: 3:1/2.9@fidonet 1234\r", "3:270/17",
         "270/5", {}},
        {"INTL gives zones, nets and nodes", "\x01INTL 1:105/42 2:280/3\r", "2:280/3", "1:105/42",
         {}},
        {"INTL wins over MSGID", "\x01MSGID: 4:1/1 1\r\x01INTL 1:105/42 2:270/17\r", "2:270/17",
         "1:105/42", {}},
        {"points from FMPT and TOPT", "\x01INTL 1:105/42 2:270/17\r\x01" "FMPT 9\r\x01TOPT 3\r",
         "2:270/17.9", "1:105/42.3", {}},
        {"points without INTL", "\x01TOPT 65535\r\x01" "FMPT 1\r", "270/17.1", "270/5.65535", {}},
        {"first INTL counts", "\x01INTL 1:1/1 2:2/2\r\x01INTL 3:3/3 4:4/4\r", "2:2/2", "1:1/1",
         {}},
        {"INTL with points passed over", "\x01INTL 1:105/42.7 2:270/17.8\r", "2:270/17",
         "1:105/42", {}},
        {"INTL number too large", "\x01MSGID: 2:270/17 1\r\x01INTL 65536:1/1 2:270/17\r",
         "2:270/17", "270/5", {"INTL line not understood"}},
        {"INTL with one address", "\x01INTL 1:105/42\r", "270/17", "270/5",
         {"INTL line not understood"}},
        {"INTL with junk behind", "\x01INTL 1:105/42 2:270/17 x\r", "270/17", "270/5",
         {"INTL line not understood"}},
        {"bad points", "\x01" "FMPT nine\r\x01TOPT 3x\r", "270/17", "270/5",
         {"FMPT line not understood", "TOPT line not understood"}},
        {"keywords are case-sensitive", "\x01intl 1:105/42 2:270/17\r", "270/17", "270/5", {}},
    };
    for (const Case& c : cases) {
        DecodedMsg msg = decodeWhole(message(c.text));
        // An unknown zone or a missing point is left out of the text, hence "270/5" beside
        // "2:270/17.9".
        EXPECT_EQ(c.origin, msgAddressText(msg.origin)) << c.what;
        EXPECT_EQ(c.destination, msgAddressText(msg.destination)) << c.what;
        // An empty list matters too: a MSGID without an address is passed over silently, while a
        // bad INTL, FMPT or TOPT line leaves a note.
        EXPECT_EQ(c.notes, msg.notes) << c.what;
    }
}

TEST(MsgDecode, CountsBytesAfterTheClosingNul)
{
    // Bytes behind the NUL bring a note but are no damage: decodeWhole expects success here.
    DecodedMsg msg = decodeWhole(message("Hi") + "junk");
    EXPECT_EQ("Hi", msg.body);
    EXPECT_EQ(4u, msg.trailingBytes);
    EXPECT_EQ(std::vector<std::string>{"4 bytes follow the closing NUL"}, msg.notes);
}

TEST(MsgDecode, NamesAttributeBits)
{
    struct Case {
        uint16_t attribute;
        const char* names;
    };
    // Names come in order from the lowest bit up, with one blank between them. 0x8803 is 0x0001 +
    // 0x0002 + 0x0800 + 0x8000, which gives "Pvt Cra Req URq".
    const Case cases[] = {
        {0x0000, ""},
        {0x0001, "Pvt"},
        {0x0002, "Cra"},
        {0x0004, "Rcv"},
        {0x0008, "Snt"},
        {0x0010, "File"},
        {0x0020, "Trs"},
        {0x0040, "Orp"},
        {0x0080, "K/S"},
        {0x0100, "Loc"},
        {0x0200, "Hld"},
        {0x0400, "Rsv"},
        {0x0800, "Req"},
        {0x1000, "RRq"},
        {0x2000, "Rrc"},
        {0x4000, "Aud"},
        {0x8000, "URq"},
        {0x0181, "Pvt K/S Loc"},
        {0x8803, "Pvt Cra Req URq"},
        {0xFFFF, "Pvt Cra Rcv Snt File Trs Orp K/S Loc Hld Rsv Req RRq Rrc Aud URq"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, attributeNames(c.attribute)) << std::hex << c.attribute;
}

TEST(MsgDecode, MakesControlBytesVisible)
{
    struct Case {
        std::string text;
        const char* shown;
    };
    // A control byte becomes '^' and the character whose code differs in bit 0x40: 0x01 gives ^A,
    // 0x1B gives ^[ and 0x7F gives ^?. Bytes from 0x80 up pass unchanged. Tab, CR and LF are
    // changed here too, so a caller that wants line breaks must split the text first.
    const Case cases[] = {
        {"plain", "plain"},
        {"\x01PID", "^APID"},
        {"a\rb\nc\td", "a^Mb^Jc^Id"},
        {"\x1b[31m", "^[[31m"},
        {std::string("\x1f\x7f", 2), "^_^?"},
        {"\x80\xff", "\x80\xff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, visibleText(c.text)) << c.shown;
}

TEST(MsgDecode, FormatsListLines)
{
    Header h;
    h.subject = "C:\\OUT\\A.ZIP";
    // 0x0191 is 0x0001 + 0x0010 + 0x0080 + 0x0100, shown as "Pvt File K/S Loc"; DIR behind them
    // comes from the FLAGS line of the text.
    h.attribute = 0x0191;
    DecodedMsg msg = decodeWhole(message(POLL_TEXT, h));
    EXPECT_EQ("7  Pvt File K/S Loc DIR  Ferrox 3.00 (OS/2) -> SysOp  2:270/17 -> 270/5  "
              "\"C:\\OUT\\A.ZIP\"  05 Mar 94  14:07:09",
              formatListLine("7", msg, ""));

    Header bare;
    // With no attribute bits and no FLAGS words the column shows "-", so it is not left empty.
    bare.attribute = 0;
    // Escape and bell bytes in a name could drive the terminal; the list line must show them as ^[
    // and ^G.
    bare.from = "Evil\x1b]0;title\x07";
    DecodedMsg plain = decodeWhole(message("", bare));
    EXPECT_EQ("12  -  Evil^[]0;title^G -> SysOp  270/17 -> 270/5  \"\"  05 Mar 94  14:07:09",
              formatListLine("12", plain, ""));

    // A damage text replaces the whole description: `msg` still holds a good message, but none of
    // its fields appear.
    EXPECT_EQ("3  damaged: no NUL ends the message text",
              formatListLine("3", msg, "no NUL ends the message text"));
}

TEST(MsgDecode, FormatsTheFullView)
{
    Header h;
    h.destNet = 105;
    h.destNode = 42;
    // The body is 24 bytes as stored: 7 up to the first LF, 11 for "world", ESC, "!", tab and
    // "end", 2 CRs and 4 for "last". The view counts these bytes, then prints CR LF and a bare CR
    // as one newline each and keeps the tab.
    const std::string text = POLL_TEXT + "\x01INTL 1:105/42 2:270/17\r\x01TOPT 3\r" +
                             "Hello\r\nworld\x1b!\tend\r\rlast";
    DecodedMsg msg = decodeWhole(message(text, h));
    EXPECT_EQ("fromUserName  Ferrox 3.00 (OS/2)\n"
              "toUserName    SysOp\n"
              "subject\n"
              "dateTime      05 Mar 94  14:07:09\n"
              "timesRead     0\n"
              "destNode      42\n"
              "origNode      17\n"
              "cost          0\n"
              "origNet       270\n"
              "destNet       105\n"
              "fill          00 00 00 00 00 00 00 00\n"
              "replyTo       0\n"
              "attribute     0x0181 Pvt K/S Loc\n"
              "nextReply     0\n"
              "origin        2:270/17\n"
              "destination   1:105/42.3\n"
              "control lines 5\n"
              "  ^AMSGID: 2:270/17 00812345\n"
              "  ^AFLAGS DIR\n"
              "  ^APID: Ferrox-OS2 3\n"
              "  ^AINTL 1:105/42 2:270/17\n"
              "  ^ATOPT 3\n"
              "FLAGS         DIR\n"
              "text          24 bytes\n"
              "Hello\n"
              "world^[!\tend\n"
              "\n"
              "last\n",
              formatShowView(msg, ""));
}

TEST(MsgDecode, FullViewOfDamagedMessages)
{
    DecodedMsg msg;
    // The text is held by value because the Status is a temporary that ends with this statement.
    std::string damage = decodeMessage("tiny", msg).item();
    EXPECT_EQ("damaged: 4 bytes, shorter than the 190-byte header\n", formatShowView(msg, damage));

    Header h;
    h.to = std::string(36, 'T');
    // Damaged but with a full header: the view opens with the damage line and then goes on with
    // fields, notes and text. The note on the header precedes the one on the control line.
    damage = decodeMessage(headerBytes(h) + "\x01" "FMPT x\rcut", msg).item();
    std::string view = formatShowView(msg, damage);
    EXPECT_EQ(0u, view.find("damaged: no NUL ends the message text\nfromUserName  ")) << view;
    EXPECT_NE(std::string::npos, view.find("\nnote          toUserName fills its 36 bytes without "
                                           "a NUL\nnote          FMPT line not understood\n"))
        << view;
    EXPECT_NE(std::string::npos, view.find("\ntext          3 bytes\ncut\n")) << view;
}

TEST(MsgDecode, SurvivesArbitraryBytes)
{
    // Pseudo-random files of many sizes, rich in the bytes the decoder looks
    // for. Whatever they hold, the verdict follows the two rules of damage and
    // the views carry no raw control byte that could drive a terminal.
    const char alphabet[] = {'\0', '\x01', '\r', '\n', '\x1b', ':', '/', ' ', '1', '9',
                             'I', 'N', 'T', 'L', 'F', 'M', 'P', 'O', '\x7f', '\xff'};
    // A fixed seed makes each run use the same files, so a reported round can be repeated. The
    // unsigned arithmetic wraps without undefined behaviour.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 400; ++round) {
        // Sizes run from 0 to 399, so files on both sides of the 190-byte limit occur.
        size_t size = next() % 400;
        std::string bytes;
        for (size_t i = 0; i < size; ++i) {
            unsigned r = next();
            // The lowest bit picks between the alphabet and a byte of any value; the higher bits
            // then choose the character.
            bytes += (r & 1) ? alphabet[(r >> 1) % sizeof alphabet] : static_cast<char>(r >> 3);
        }
        // Random bytes would hardly spell an INTL line, so every fourth round plants its start at
        // the head of the text if there is a whole header. At exactly 190 bytes substr gives an
        // empty string, which is valid.
        if (round % 4 == 0 && bytes.size() >= 190)
            bytes.replace(190, std::string::npos, "\x01INTL " + bytes.substr(190));

        DecodedMsg msg;
        Status decoded = decodeMessage(bytes, msg);
        int whole = decoded.ok() ? 1 : 0;
        const std::string& damage = decoded.item();
        // Works out the verdict from the bytes alone, apart from the decoder. NULs before offset
        // 190 belong to the header and close nothing.
        bool closed = bytes.size() >= 190 && bytes.find('\0', 190) != std::string::npos;
        EXPECT_EQ(closed ? 1 : 0, whole) << "round " << round;
        EXPECT_EQ(closed, damage.empty()) << "round " << round;

        std::string views = formatListLine("1", msg, damage) + formatShowView(msg, damage);
        for (char c : views) {
            // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
            // fail the test against 0x20.
            unsigned char b = static_cast<unsigned char>(c);
            bool allowed = c == '\n' || c == '\t' || (b >= 0x20 && b != 0x7F);
            // ASSERT stops at the first bad byte instead of reporting each one in a long view.
            ASSERT_TRUE(allowed) << "round " << round << " byte " << int(b);
        }
    }
}
