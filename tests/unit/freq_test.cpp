// What binkd hands a request processor, as fxfreq reads it: request lines,
// SRIF files, the names it refuses to look up, and alias lines with a
// password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request/request_lists.h"
#include "request/srif.h"

namespace {

// Table-driven checks of five readers: request lines, whole request lists, SRIF texts, requested
// names and alias lines. Most tests hold a table of inputs with the values expected from them, and
// a loop runs one reader over every row and prints the row's input or title when a check fails.
// The inputs are literals in memory and the tests share no state, so they can run in any order. A
// change to a reading rule should show up as a changed or added row.
TEST(RequestLine, ReadsNamePasswordAndUpdateTime)
{
    // A password and its text are separate fields because "A.ZIP !" asks with an empty password,
    // which differs from asking with none. In the same way `unreadable` tells a broken update part
    // from a missing one, as both give UpdateKind::None and a time of 0.
    struct Case {
        const char* line;
        const char* name;
        bool hasPassword;
        const char* password;
        UpdateKind update;
        int64_t since;
        bool unreadable;
    };
    // The sign picks the kind, + for Newer and - for Older, and digits alone may follow it, so
    // "+-5" is unreadable. Eighteen digits are taken and nineteen refused: any 18-digit number
    // fits an int64_t, while some of 19 digits do not.
    const Case cases[] = {
        {"NODELIST.ZIP", "NODELIST.ZIP", false, "", UpdateKind::None, 0, false},
        {"  *.zip\t", "*.zip", false, "", UpdateKind::None, 0, false},
        {"FILE?.TXT !Secret", "FILE?.TXT", true, "Secret", UpdateKind::None, 0, false},
        {"A.ZIP +1700000000", "A.ZIP", false, "", UpdateKind::Newer, 1700000000, false},
        {"A.ZIP -1700000000", "A.ZIP", false, "", UpdateKind::Older, 1700000000, false},
        {"A.ZIP !pw +5", "A.ZIP", true, "pw", UpdateKind::Newer, 5, false},
        // The order of the parts after the name does not matter.
        {"A.ZIP +5 !pw", "A.ZIP", true, "pw", UpdateKind::Newer, 5, false},
        // The first password and the first update part count.
        {"A.ZIP !one !two -1 +2", "A.ZIP", true, "one", UpdateKind::Older, 1, false},
        // "!" alone is a password request with an empty password.
        {"A.ZIP !", "A.ZIP", true, "", UpdateKind::None, 0, false},
        // An update part that is no number is a plain request.
        {"A.ZIP +SOON", "A.ZIP", false, "", UpdateKind::None, 0, true},
        {"A.ZIP +", "A.ZIP", false, "", UpdateKind::None, 0, true},
        {"A.ZIP +12x", "A.ZIP", false, "", UpdateKind::None, 0, true},
        {"A.ZIP +-5", "A.ZIP", false, "", UpdateKind::None, 0, true},
        {"A.ZIP +1234567890123456789", "A.ZIP", false, "", UpdateKind::None, 0, true},
        {"A.ZIP +123456789012345678", "A.ZIP", false, "", UpdateKind::Newer, 123456789012345678,
         false},
        // Other words are passed over.
        {"A.ZIP extra words", "A.ZIP", false, "", UpdateKind::None, 0, false},
    };
    for (const Case& c : cases) {
        std::optional<FileRequest> r = parseRequestLine(c.line);
        // This has to be an ASSERT: the checks below read through `r`, which is undefined for an
        // empty optional.
        ASSERT_TRUE(r.has_value()) << c.line;
        EXPECT_EQ(c.name, r->name) << c.line;
        EXPECT_EQ(c.hasPassword, r->hasPassword) << c.line;
        EXPECT_EQ(c.password, r->password) << c.line;
        EXPECT_EQ(c.update, r->update) << c.line;
        EXPECT_EQ(c.since, r->since) << c.line;
        EXPECT_EQ(c.unreadable, r->updateUnreadable) << c.line;
    }
    // A line of blanks gives no request at all, rather than a request with an empty name.
    for (const char* empty : {"", "   ", "\t \t"})
        EXPECT_FALSE(parseRequestLine(empty).has_value()) << "[" << empty << "]";
}

TEST(RequestLine, AListEndsItsLinesAnyWayAndKeepsAtMostItsLimit)
{
    // CR LF, LF and a lone CR each end a line, so "C\rD" is two requests. The limit of 10 is not
    // reached, and the blank lines are not counted as unread.
    RequestList list = parseRequestList("A\r\nB\n\r\n  \nC\rD", 10);
    std::vector<std::string> names;
    for (const FileRequest& r : list.requests)
        names.push_back(r.name);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), names);
    EXPECT_EQ(0u, list.notRead);

    // With a limit of 2, A and B are kept, while C and D are only counted, which gives a notRead
    // of 2.
    RequestList cut = parseRequestList("A\nB\n\nC\nD\n", 2);
    ASSERT_EQ(2u, cut.requests.size());
    EXPECT_EQ("B", cut.requests[1].name);
    EXPECT_EQ(2u, cut.notRead);  // the empty line is no request
}

TEST(Srif, ReadsTheKeysAProcessorNeedsAndPassesOverTheRest)
{
    // `sysop` stands last and has a default, so that rows without a Sysop line can leave it out.
    struct Case {
        const char* name;
        std::string text;
        const char* requestList;
        const char* responseList;
        bool protectedSession;
        std::vector<std::string> akas;
        const char* sysop = "";
    };
    // AKA is the key that may repeat, and each one is collected in file order; for RequestList and
    // RemoteStatus the first line wins. So UNPROTECTED followed by PROTECTED stays unprotected.
    // The status must match as a whole word, and a Sysop value keeps its inner blank, as in "x y".
    const Case cases[] = {
        {"as binkd writes it",
         "Sysop sysop\nAKA 2:5020/1@fidonet\nAKA 3:633/1@fidonet\nBaud 115200\nTime -1\n"
         "RequestList /in/139c0001.req\nResponseList /outb/139c0001.rsp\n"
         "RemoteStatus PROTECTED\nSystemStatus LISTED\nCallerID 127.0.0.1\nSessionType OTHER\n",
         "/in/139c0001.req", "/outb/139c0001.rsp", true,
         {"2:5020/1@fidonet", "3:633/1@fidonet"}, "sysop"},
        {"keys without regard to case, CR LF, blanks around the value",
         "requestlist\t /in/a.req  \r\nRESPONSELIST /out/a.rsp\r\nremotestatus protected\r\n"
         "aka 2:5020/1\r\n",
         "/in/a.req", "/out/a.rsp", true, {"2:5020/1"}},
        {"an unprotected session", "RemoteStatus UNPROTECTED\n", "", "", false, {}},
        {"a status of another word is no protection", "RemoteStatus PROTECTEDX\n", "", "",
         false, {}},
        {"the first of a key given twice counts",
         "RequestList /a.req\nRequestList /b.req\nRemoteStatus UNPROTECTED\n"
         "RemoteStatus PROTECTED\n",
         "/a.req", "", false, {}},
        {"missing keys stay empty, a key without a value gives nothing",
         "Sysop x y\nRequestList\nResponseList   \nAKA\n", "", "", false, {}, "x y"},
        {"other mailers' keys are passed over",
         "Password secret\nOurAKA 2:5020/2\nTRANX 12345678\nRequestList /r\n", "/r", "", false,
         {}},
        {"the last line needs no line end", "ResponseList /out/x.rsp", "", "/out/x.rsp", false,
         {}},
        {"an empty file", "", "", "", false, {}},
    };
    for (const Case& c : cases) {
        SrifFile srif = parseSrif(c.text);
        EXPECT_EQ(c.requestList, srif.requestList) << c.name;
        EXPECT_EQ(c.responseList, srif.responseList) << c.name;
        EXPECT_EQ(c.protectedSession, srif.protectedSession) << c.name;
        EXPECT_EQ(c.akas, srif.akas) << c.name;
        EXPECT_EQ(c.sysop, srif.sysop) << c.name;
    }
}

TEST(RequestName, ANameThatCouldLeaveTheDirectoriesIsRefused)
{
    struct Case {
        const char* name;
        NameRefusal refusal;
    };
    // Some names break several rules, and the rows fix which refusal is reported. "C:\WG\SETUP.WG"
    // is a Drive and "..\SETUP.WG" a ParentFolder, though both also have a folder part. Slash and
    // backslash both count as separators, and two dots refuse a name even in the middle, as in
    // "A..B".
    const Case cases[] = {
        {"NODELIST.ZIP", NameRefusal::None},
        {"*.*", NameRefusal::None},
        {"a?c", NameRefusal::None},
        {".hidden", NameRefusal::None},  // looked up; a search never finds it
        {"NAME.", NameRefusal::None},
        {"/etc/passwd", NameRefusal::AbsolutePath},
        {"\\WG\\SETUP.WG", NameRefusal::AbsolutePath},
        {"C:SETUP.WG", NameRefusal::Drive},
        {"C:\\WG\\SETUP.WG", NameRefusal::Drive},
        {"..", NameRefusal::ParentFolder},
        {"..\\SETUP.WG", NameRefusal::ParentFolder},
        {"A..B", NameRefusal::ParentFolder},
        {".", NameRefusal::FolderPart},
        {"SUB/FILE.ZIP", NameRefusal::FolderPart},
        {"SUB\\FILE.ZIP", NameRefusal::FolderPart},
        {"FILE\x01.ZIP", NameRefusal::ControlCharacter},
        {"FILE\x7f", NameRefusal::ControlCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.refusal, refusalOf(c.name)) << c.name;
    // The length of 7 keeps the text after the NUL; a plain C string, as the table holds, would
    // end at "A". The name also contains ".." and slashes, so this row shows that the control
    // character is reported ahead of them.
    EXPECT_EQ(NameRefusal::ControlCharacter, refusalOf(std::string("A\0/../B", 7)));
}

TEST(AliasLine, APasswordIsALastWordAfterTheAlias)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> specs;
        const char* password;
    };
    // An empty `password` here means that the alias has none. That is why a lone "!" stays among
    // the specifications, unlike in a request line, where it asks with an empty password.
    const Case cases[] = {
        {{"NODELIST", "C:\\ND\\NODELIST.*", "C:\\ND\\README.TXT"},
         {"C:\\ND\\NODELIST.*", "C:\\ND\\README.TXT"}, ""},
        {{"SECRET", "C:\\S\\S.ZIP", "!pw"}, {"C:\\S\\S.ZIP"}, "pw"},
        {{"SECRET", "!pw"}, {}, "pw"},
        // "!" alone is no password, and one that is not last is a specification.
        {{"ODD", "C:\\A", "!"}, {"C:\\A", "!"}, ""},
        {{"ODD", "!x", "C:\\A"}, {"!x", "C:\\A"}, ""},
        {{"NOTHING"}, {}, ""},
    };
    for (const Case& c : cases) {
        AliasLine line = aliasLineOf(c.words);
        // The first word is read without a check, so every row needs at least one.
        EXPECT_EQ(c.words[0], line.name);
        EXPECT_EQ(c.specs, line.specs) << c.words[0];
        EXPECT_EQ(c.password, line.password) << c.words[0];
    }
}

}  // namespace
