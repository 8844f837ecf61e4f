// The binkd outbound's parts: the configuration reader, the outbound's names,
// packet bytes and the adding of messages to a packet, flow and request
// lines, and the busy-flag rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/address_text.h"
#include "base/bytes.h"
#include "base/msg_bits.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/line_file.h"
#include "outbound/outbound.h"
#include "outbound/packet.h"
#include "outbound/packet_format.h"
#include "platform/fault_platform.h"
#include "run/binkd_failure.h"
#include "support/fault_host_files.h"
#include "support/host_fixtures.h"
#include "support/outbound_fixtures.h"

namespace {

// Turns bytes into lower-case hex so that a failed comparison of packet bytes prints readably. The
// loop variable is unsigned char because a plain char may be signed: 0x9c would then be negative
// and index in front of the digits. Here 0x9c gives c >> 4 = 9 and c & 15 = 12, so "9c".
std::string hexBytes(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---------------------------------------------------------------- config

TEST(BinkdWords, SplitAsBinkdDoes)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // A # opens a comment where a word would begin; inside a word (/o#ut), right after a closing
    // quote ("my sys"#x) or behind a backslash it is an ordinary character. Quotes may start in
    // mid-word: /a"b c"d is the one word "/ab cd". An empty pair of quotes still makes a word, and
    // an unclosed quote runs to the end of the line. In the last case \x has no hex digits after
    // it: the rest of that word is dropped, but the next word is still read.
    const Case cases[] = {
        {"address 2:5020/1 # a comment", {"address", "2:5020/1"}},
        {"# the whole line", {}},
        {"   \t# after blanks", {}},
        {"", {}},
        {"\tdomain\tfidonet  /x 2", {"domain", "fidonet", "/x", "2"}},
        {"sysname \"my sys\"#x", {"sysname", "my sys#x"}},
        {"domain other /o#ut 3", {"domain", "other", "/o#ut", "3"}},
        {"p /a\"b c\"d", {"p", "/ab cd"}},
        {"path \"/a\\\\b\\\"c\"", {"path", "/a\\b\"c"}},
        {"name a\\ b \\#x", {"name", "a b", "#x"}},
        {"x \"\"", {"x", ""}},
        {"sysop \"unclosed # to the end", {"sysop", "unclosed # to the end"}},
        {"e \\t\\x41\\101\\c", {"e", "\tAAc"}},
        {"cut /o\\x/rest next", {"cut", "/o", "next"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.words, splitBinkdWords(c.line)) << c.line;
    // A NUL ends the line. The length of 18 is given because a std::string made from the bare
    // literal would stop at the NUL by itself, and the case would prove nothing; with it the
    // string holds "/x" and "mor" beyond the NUL, which must not become words.
    EXPECT_EQ((std::vector<std::string>{"inbound", "/in"}),
              splitBinkdWords(std::string("inbound /in\0/x more", 18)));
}

// An interval is a sum of numbers with unit letters in either case, a bare number being seconds:
// 1h30m is 3600 + 1800 = 5400 and 1d12h is 86400 + 43200 = 129600. An unknown letter, a letter
// without a number and an empty text give no value instead of 0, so the caller can tell an error
// from a zero interval.
TEST(BinkdInterval, ReadsSuffixes)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
    };
    // The last case comes to about 1.2e17 seconds, which int64_t could still hold, and is refused
    // all the same.
    const Case cases[] = {
        {"10", true, 10},       {"12h", true, 43200},   {"1h30m", true, 5400},
        {"1d12h", true, 129600}, {"2w", true, 1209600}, {"5s", true, 5},
        {"1x", false, 0},       {"", false, 0},         {"h", false, 0},
        {"1H", true, 3600},
        {"99999999999w99999999999w", false, 0},
    };
    for (const Case& c : cases) {
        std::optional<int64_t> seconds = readBinkdInterval(c.text);
        EXPECT_EQ(c.ok, seconds.has_value()) << c.text;
        if (c.ok) {
            // value_or keeps the check from reading an empty optional when the parse failed
            // against expectation; the EXPECT above reports that but does not stop the test.
            EXPECT_EQ(c.seconds, seconds.value_or(-1)) << c.text;
        }
    }
}

// Reads one configuration held in memory that mixes the keywords whose values end up in
// BinkdConfig with lines that are merely accepted, such as exec and Sysname. The first line ends
// in CR LF and DOMAIN is in capitals, so line ends and the case of keywords are covered on the
// way.
TEST(BinkdConfigReader, ReadsTheKeywordsItNeeds)
{
    PosixHostFiles files;
    const std::string text =
        "# a node's set-up\r\n"
        "sysop \"Anna Sysop\"\n"
        "DOMAIN fidonet /var/spool/ftn/outb/ 2\n"
        "domain other \"/o/with blank/\" 3 root.example\n"
        "domain fido alias-for fidonet\n"
        "address 2:5020/1@fidonet 2:5020/1.5 3:633/1 2:5020/9@fido\n"
        "inbound /var/spool/ftn/in   # received files\n"
        "kill-old-bsy 12h\n"
        "node 2:5020/2@fidonet 127.0.0.1:24554 secret\n"
        "node 5020/3 - -\n"
        "node 3:633/7 host\n"
        "node 2:5020/4.1@fido -\n"
        "node 2:5020/8@nowhere -\n"
        "exec \"freq *S\" *.req\n"
        "Sysname \"any words\"\n";
    Result<BinkdConfig> read = parseBinkdConfig(files, "binkd.conf", text);
    ASSERT_TRUE(read.ok()) << read.status().item();
    const BinkdConfig& c = *read;
    // Three domain lines give two domains: an alias is not an entry of its own but another name by
    // which findDomain reaches the real one. The paths have lost their trailing slash, so a zone
    // suffix or a file name can be put straight after them.
    ASSERT_EQ(2u, c.domains.size());
    EXPECT_EQ("fidonet", c.domains[0].name);
    EXPECT_EQ("/var/spool/ftn/outb", c.domains[0].path);
    EXPECT_EQ(2u, c.domains[0].defaultZone);
    EXPECT_EQ("other", c.domains[1].name);
    EXPECT_EQ("/o/with blank", c.domains[1].path);
    EXPECT_EQ(3u, c.domains[1].defaultZone);
    ASSERT_NE(nullptr, c.findDomain("FIDO"));
    EXPECT_EQ("fidonet", c.findDomain("FIDO")->name);
    EXPECT_EQ(nullptr, c.findDomain("nowhere"));

    // An address without a domain takes the domain whose default zone is its own, so 3:633/1 falls
    // to "other". One written with an alias is stored under the real name, so later comparisons
    // need not know about aliases.
    ASSERT_EQ(4u, c.addresses.size());
    EXPECT_EQ(5u, c.addresses[1].address.point);
    EXPECT_EQ("fidonet", c.addresses[1].domain);
    EXPECT_EQ("other", c.addresses[2].domain);  // by the zone
    EXPECT_EQ("fidonet", c.addresses[3].domain);  // through the alias
    EXPECT_EQ("binkd.conf", c.addressFile);
    EXPECT_EQ("Anna Sysop", c.sysop);
    EXPECT_EQ("binkd.conf", c.sysopFile);
    EXPECT_EQ("/var/spool/ftn/in", c.inbound);
    EXPECT_EQ(43200, c.killOldBsy);
    EXPECT_FALSE(c.defnode);

    // The order is that of the lines. Node 5020/3 has no zone and takes zone 2 from 2:5020/1, the
    // first address, which therefore has to stand before it in the file.
    ASSERT_EQ(5u, c.nodes.size());
    EXPECT_EQ("nowhere", c.nodes[4].domain);  // binkd keeps a domain it does not know
    // The node line for 2:5020/8 names the domain "nowhere", so it does not make the same address
    // in fidonet a link.
    EXPECT_FALSE(c.sendsTo(addr(2, 5020, 8), "fidonet"));
    EXPECT_EQ(2u, c.nodes[1].address.zone);  // zone from the first address
    EXPECT_EQ(5020u, c.nodes[1].address.net);
    EXPECT_EQ(3u, c.nodes[1].address.node);
    EXPECT_EQ("other", c.nodes[2].domain);
    EXPECT_TRUE(c.sendsTo(addr(2, 5020, 2), "fidonet"));
    // sendsTo takes an alias for the domain as well. It matches the point exactly: the node line
    // is for 2:5020/4.1, so the next check, for 2:5020/4 itself, finds no link.
    EXPECT_TRUE(c.sendsTo(addr(2, 5020, 4, 1), "fido"));
    EXPECT_FALSE(c.sendsTo(addr(2, 5020, 4), "fidonet"));
    EXPECT_FALSE(c.sendsTo(addr(2, 5020, 2), "other"));
    EXPECT_EQ(std::vector<std::string>{"binkd.conf"}, c.files);

    // A short form in a node line is completed from the first address.
    Result<BinkdConfig> shortForms =
        parseBinkdConfig(files, "b", "domain f /o 2\naddress 2:5020/1\nnode .5 -\nnode 17 -\n");
    ASSERT_TRUE(shortForms.ok());
    ASSERT_EQ(2u, shortForms->nodes.size());
    EXPECT_TRUE(shortForms->nodes[0].address == addr(2, 5020, 1, 5));
    EXPECT_TRUE(shortForms->nodes[1].address == addr(2, 5020, 17));

    // With a defnode line a system without a node line of its own counts as a link: 2:1/1 is named
    // nowhere in this text, yet sendsTo accepts it.
    Result<BinkdConfig> withDefnode =
        parseBinkdConfig(files, "b", "domain fidonet /o 2\naddress 2:1/9\ndefnode -nr *\n");
    ASSERT_TRUE(withDefnode.ok());
    EXPECT_TRUE(withDefnode->sendsTo(addr(2, 1, 1), "fidonet"));
}

// Each text has one fault that stops the parse, and the whole message is compared, not just its
// code. The wording is therefore part of what is fixed here: a changed message in the reader needs
// the same change in this table.
TEST(BinkdConfigReader, NamesTheFileLineAndReasonOfABadLine)
{
    PosixHostFiles files;
    struct Case {
        const char* text;
        const char* item;
    };
    // Lines before the faulty one set up what it needs, such as a domain before an address, since
    // otherwise an earlier check would answer first. The line number counts from 1 and includes
    // empty lines. Where a keyword or an option is quoted in a message it appears in lower case:
    // PrintQ as 'printq', -BW as `-bw'. The box cases rely on the host having no folder named
    // /not.
    const Case cases[] = {
        {"domain fidonet /x\n", "b.conf: line 1: 3 or 4 arguments required"},
        {"\ndomain fidonet /x 2x\n", "b.conf: line 2: 2x: invalid zone"},
        {"domain fidonet /x 0\n", "b.conf: line 1: 0: invalid zone"},
        {"domain fidonet /x -1\n", "b.conf: line 1: -1: invalid zone"},
        {"domain fidonet /x 2\ndomain FidoNet /y 3\n", "b.conf: line 2: FidoNet: duplicate domain"},
        {"domain al alias-for nope\n", "b.conf: line 1: nope: undefined domain"},
        {"domain fidonet \"\" 2\n", "b.conf: line 1: empty outbound path"},
        {"address 2:5020/1\n", "b.conf: line 1: at least one domain must be defined first"},
        {"domain f /x 2\naddress 2:5020/x\n", "b.conf: line 2: 2:5020/x: the address cannot be parsed"},
        {"domain f /x 2\naddress 5020/1\n", "b.conf: line 2: 5020/1: must be at least a 4D address"},
        {"domain f /x 2\nnode\n", "b.conf: line 2: missing node address"},
        {"domain f /x 2\naddress 2:5020/1\nnode @f -\n",
         "b.conf: line 3: @f: the address cannot be parsed"},
        {"domain f /x 2\nkill-old-bsy\n", "b.conf: line 2: 1 argument(s) required"},
        {"domain f /x 2\ninbound /a /b\n", "b.conf: line 2: 1 argument(s) required"},
        {"domain f /x 2\nsysop John Doe\n", "b.conf: line 2: 1 argument(s) required"},
        {"domain f /x 2\nkill-old-bsy 1x\n", "b.conf: line 2: 1x: expecting a time interval"},
        {"domain f /x 2\ninclude\n", "b.conf: line 2: 1 argument(s) required"},
        // Lines binkd refuses although fx does not read them.
        {"domain f /x 2\nsysnam x\n", "b.conf: line 2: sysnam: unknown keyword"},
        {"domain f /x 2\nLOG a b\n", "b.conf: line 2: 1 argument(s) required"},
        {"domain f /x 2\nftrans a\n", "b.conf: line 2: 2 argument(s) required"},
        {"domain f /x 2\nPrintQ x\n", "b.conf: line 2: the syntax is incorrect for 'printq'"},
        {"domain f /x 2\nkill-old-bsy 0\n", "b.conf: line 2: 0: incorrect value"},
        {"domain f /x 2\nkill-old-bsy 0s\n", "b.conf: line 2: 0s: incorrect value"},
        {"domain f /x 2\nkill-old-bsy -1\n", "b.conf: line 2: -1: incorrect value"},
        {"domain f /x.y 2\n", "b.conf: line 1: there should be no extension for the base outbound name"},
        {"domain f /x 2\ndomain g /x/.y/ 3\n",
         "b.conf: line 2: there should be no extension for the base outbound name"},
        {"domain f /x 2\n", "b.conf: your address should be defined"},
        // A node line: binkd's options anywhere, six fields at most, its flavours.
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 127.0.0.1 pw Q\n",
         "b.conf: line 3: Q: incorrect flavour"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 h pw n\n",
         "b.conf: line 3: n: incorrect flavour"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 - - - - - - -\n",
         "b.conf: line 3: too many argumets for `node' keyword"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 h pw x - - -\n",
         "b.conf: line 3: too many argumets for `node' keyword"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 h -zz\n",
         "b.conf: line 3: -zz: unknown option for `node' keyword"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 h pw -BW\n",
         "b.conf: line 3: `-bw' option requires parameter"},
        {"domain f /x 2\naddress 2:5020/1\nnode -\n", "b.conf: line 3: missing node address"},
        {"domain f /x 2\naddress 2:5020/1\nnode -nr\n", "b.conf: line 3: missing node address"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 h \"\" x\n",
         "b.conf: line 3: empty password"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/x h \"\"\n",
         "b.conf: line 3: 2:5020/x: the address cannot be parsed"},
        {"domain f /x 2\naddress 2:5020/1\ndefnode h pw x\n",
         "b.conf: line 3: x: incorrect flavour"},
        {"domain f /x 2\naddress 2:5020/1\ndefnode - - - - - -\n",
         "b.conf: line 3: too many argumets for `node' keyword"},
        // Boxes, judged once everything is read: about the last line, the
        // nodes in the order of their addresses, an outbox before an inbox.
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 - - - /not/there/\n\n",
         "b.conf: line 4: Outbox for /not/there does not exist (link 2:5020/9@f)"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 - - - - /not/9\n"
         "node 5020/3.1 - - - /not/3o /not/3i\n",
         "b.conf: line 4: Outbox for /not/3o does not exist (link 2:5020/3.1@f)"},
        {"domain f /x 2\naddress 2:5020/1\nnode 2:5020/9 - - - / /not/9\n",
         "b.conf: line 3: Inbox for /not/9 does not exist (link 2:5020/9@f)"},
        {"domain f /x 2\naddress 2:5020/1\ndefnode - - - /not/d\nnode 1:1/1 - - - /not/1\n",
         "b.conf: line 4: Outbox for /not/d does not exist (link 0:0/0@defnode)"},
        // Lines binkd reads in a way fx cannot follow.
        {"domain f rel 2\n",
         "b.conf: line 1: rel: a relative outbound path, which binkd reads from the folder it is "
         "started in: write it in full"},
        {"domain f / 2\n",
         "b.conf: line 1: /: a relative outbound path, which binkd reads from the folder it is "
         "started in: write it in full"},
    };
    // The status carries the place, the reason and the offending word separately;
    // binkdConfigFailureText joins them into the line compared here. ASSERT_FALSE comes first
    // because a status can be examined for a failure only when there is one.
    for (const Case& c : cases) {
        Result<BinkdConfig> read = parseBinkdConfig(files, "b.conf", c.text);
        ASSERT_FALSE(read.ok()) << c.text;
        EXPECT_EQ(ST_INVALID_DATA, read.code()) << c.text;
        EXPECT_EQ(c.item, binkdConfigFailureText(read.status())) << c.text;
    }
    // binkd takes a zone no address can have and a folder that is not there.
    EXPECT_TRUE(parseBinkdConfig(files, "b", "domain f /not/there 70000\naddress 2:5020/1\n").ok());
    // An address as binkd parses it: the short forms only in a node line, a
    // domain of a letter and then letters, digits and ".-_%", 32 at most.
    struct Address {
        const char* line;
        bool taken;
    };
    // Leading zeros and a point of 0 are fine, while a sign, a missing number after a separator
    // and a second @ are not. A short form cannot carry a domain, so "5020/17@f" is refused
    // although both halves are good by themselves. The last two domains have 26 + 6 = 32 and 26 +
    // 7 = 33 letters, one on either side of the limit.
    const Address addresses[] = {
        {"address 2:5020/1.0@fidonet", true},   {"address 02:05020/01.00", true},
        {"address 2:5020/1@a.b-c_d%e", true},   {"address 2:5020/1@fidonet@x", false},
        {"address 2:5020/1@", false},           {"address 2:5020/", false},
        {"address 2:5020", false},              {"address 2:/1", false},
        {"address 2:5020/1.", false},           {"address 2:5020/1.0.0", false},
        {"address 2:5020/1@1x", false},         {"address 2:5020/1@.a", false},
        {"address 2:5020/1@a~b", false},        {"address +2:5020/1", false},
        {"node 17 -", true},                    {"node 5020/17 -", true},
        {"node .5 -", true},                    {"node 17.5 -", true},
        {"node 5020/17@f -", false},            {"node 5020/ -", false},
        {"address 2:5020/1@abcdefghijklmnopqrstuvwxyzabcdef", true},
        {"address 2:5020/1@abcdefghijklmnopqrstuvwxyzabcdefg", false},
    };
    for (const Address& a : addresses) {
        // The address 2:5020/9 in front gives the short node forms something to be completed from;
        // without it they would fail for a reason other than their syntax.
        const std::string text = std::string("domain f /x 2\naddress 2:5020/9\n") + a.line + "\n";
        Result<BinkdConfig> read = parseBinkdConfig(files, "b", text);
        EXPECT_EQ(a.taken, read.ok()) << a.line;
        if (!a.taken) {
            // The step is checked as well as the failure, so a line refused on other grounds does
            // not pass for one refused because of its address.
            EXPECT_EQ(BC_ADDRESS_SYNTAX, read.status().step()) << a.line;
        }
    }
}

TEST(BinkdConfigReader, KeepsADomainItCannotWriteIntoAsUnusable)
{
    // binkd accepts a DOS path (Debian's sample has one) and never uses it
    // unless mail goes there; an alias of it still leads to it.
    PosixHostFiles files;
    struct Case {
        const char* text;
        int unusable;
    };
    // The text is unescaped twice, by C++ and then by the word splitter. The first path reaches
    // the reader as d:\\fido\\outbound and becomes d:\fido\outbound; in the second, \t becomes a
    // tab inside the path. Both are words the splitter accepts, so the refusal to use them has to
    // come from the path check.
    const Case cases[] = {
        {"domain fidonet /o 2\ndomain pascalnet d:\\\\fido\\\\outbound 115\n", BC_PATH_NOT_PLAIN},
        {"domain fidonet /o 2\ndomain pascalnet /a\\tb 115\n", BC_PATH_NOT_PLAIN},
        {"domain fidonet /o 2\ndomain pascalnet /a/b 115\n", 0},
    };
    for (const Case& c : cases) {
        Result<BinkdConfig> read =
            parseBinkdConfig(files, "b.conf",
                             std::string(c.text) + "domain pn alias-for pascalnet\naddress 2:5020/1\n");
        ASSERT_TRUE(read.ok()) << c.text << binkdConfigFailureText(read.status());
        ASSERT_EQ(2u, read->domains.size());
        EXPECT_EQ(0, read->domains[0].unusable);
        EXPECT_EQ(c.unusable, read->domains[1].unusable) << c.text;
        // The place of the domain's line is kept with it, so that a complaint made long after the
        // parse can still name the line.
        EXPECT_EQ("b.conf: line 2", read->domains[1].place);
        // The pointers are compared, not the names: findDomain returns the entry inside the
        // domains vector, so the pointer lasts no longer than that vector stays unchanged.
        EXPECT_EQ(&read->domains[1], read->findDomain("PN"));
    }
}

// Fixes how the packet password of a link is chosen when several node lines and a passwords file
// speak about it. The password field is a list parted by commas, and this test looks at the part
// meant for packets.
TEST(BinkdConfigReader, ReadsEachLinksPasswordsAsBinkdDoes)
{
    TempFolder dir("binkdpw");
    PosixHostFiles files;
    // The file may put the word "password" before the address or leave it out, a semicolon starts
    // a comment, and a line that makes no sense is skipped instead of failing the whole read. The
    // short address 5020/12 is completed to zone 2, as in a node line.
    writeBytes(dir / "pw.lst", "; links\n"
                              "password 2:5020/5 fromfile,FPKT\n"
                              "2:5020/6 fileone\n"
                              "5020/12 short\n"
                              "garbage line\n"
                              "2:5020/13.4@fidonet pt\n"
                              "2:5020/14 unused\n");
    Result<BinkdConfig> read = parseBinkdConfig(
        files, "b.conf",
        "domain fidonet /o 2\naddress 2:5020/1\n"
        "node 2:5020/2 -nr -bw 100 127.0.0.1:1 secret,PKTPW,out\n"
        "node 2:5020/3 - a,,c\n"
        "node 2:5020/5 - -\n"
        "node 2:5020/6 - a\n"
        "node 2:5020/7 host\n"
        "node 2:5020/7 - b,-\n"
        "node 2:5020/14 - -\n"
        "passwords " + dir.path + "/pw.lst\n"
        "node 2:5020/14 - late\n");
    ASSERT_TRUE(read.ok()) << binkdConfigFailureText(read.status());
    struct Want {
        NetAddress node;
        const char* packet;  // the packet password; nullptr: no such node
    };
    // With "a,,c" the second part is empty and the first serves for packets too; with "b,-" the
    // dash means none, which is not the same as empty. A password from a node line wins over the
    // file (node 6 has "a", not "fileone"), also when that line comes after the file (node 14 has
    // "late"). The file fills in node 5 and adds nodes 12 and 13.4, which have no node line.
    const Want wants[] = {
        {addr(2, 5020, 2), "PKTPW"},   {addr(2, 5020, 3), "a"},      {addr(2, 5020, 5), "FPKT"},
        {addr(2, 5020, 6), "a"},       {addr(2, 5020, 7), ""},       {addr(2, 5020, 12), "short"},
        {addr(2, 5020, 13, 4), "pt"},  {addr(2, 5020, 14), "late"},  {addr(2, 5020, 99), nullptr},
    };
    for (const Want& w : wants) {
        const BinkdNode* node = read->findNode(w.node, "fidonet");
        // Both sides must agree on whether the node exists before it is dereferenced. 2:5020/99 is
        // in neither source, so findNode has to return nullptr for it.
        ASSERT_EQ(w.packet != nullptr, node != nullptr) << fullAddressText(w.node);
        if (node) {
            EXPECT_EQ(w.packet, node->passwords.packet) << fullAddressText(w.node);
            EXPECT_TRUE(read->sendsTo(w.node, "fidonet"));
        }
    }
    // Nodes 2, 3, 5, 6, 7 and 14 come from the configuration, 12 and 13.4 from the passwords file.
    EXPECT_EQ(8u, read->nodes.size());  // one a node, however many lines name it

    // binkd will not start with a passwords file it cannot read.
    Result<BinkdConfig> missing = parseBinkdConfig(
        files, "b.conf", "domain fidonet /o 2\npasswords " + dir.path + "/missing.lst\n");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(ENOENT, missing.code());
    EXPECT_EQ("b.conf: line 2: passwords " + dir.path + "/missing.lst", missing.status().item());
}

// Covers includes with real files in a temporary folder: the order of reading, which file and line
// a failure names, and the three limits that stop runaway includes (a loop, the depth and the
// number of files).
TEST(BinkdConfigReader, ReadsIncludesInPlaceAndNamesAFileItCannotRead)
{
    TempFolder dir("binkdcfg");
    PosixHostFiles files;
    writeBytes(dir / "main.conf", "domain fidonet " + dir.path + "/outb 2\ninclude " +
                                     dir.path + "/nodes.inc\naddress 2:5020/1\n");
    writeBytes(dir / "nodes.inc", "node 2:5020/2 -\ninclude " + dir.path + "/more.inc\n");
    writeBytes(dir / "more.inc", "kill-old-bsy 1h\n");
    Result<BinkdConfig> read = readBinkdConfig(files, dir / "main.conf");
    ASSERT_TRUE(read.ok()) << read.status().item();
    EXPECT_EQ(1u, read->nodes.size());
    EXPECT_EQ(3600, read->killOldBsy);
    EXPECT_EQ(1u, read->addresses.size());
    // Files are listed in the order they were opened, main file first. The address line after the
    // include is still read, which shows that reading returns to the outer file once the inner
    // ones are done.
    EXPECT_EQ((std::vector<std::string>{dir / "main.conf", dir / "nodes.inc", dir / "more.inc"}),
              read->files);

    // When the main file is missing, the item is its bare path, since no line asked for it. When
    // an include is missing, as in the next block, the item gives the including file, the line and
    // the include command.
    Result<BinkdConfig> missing = readBinkdConfig(files, dir / "none.conf");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(ENOENT, missing.code());
    EXPECT_EQ(dir / "none.conf", missing.status().item());

    writeBytes(dir / "broken.conf", "domain f /x 2\n\ninclude " + dir.path + "/gone.inc\n");
    Result<BinkdConfig> badInclude = readBinkdConfig(files, dir / "broken.conf");
    ASSERT_FALSE(badInclude.ok());
    EXPECT_EQ(ENOENT, badInclude.code());
    EXPECT_EQ(dir / "broken.conf" + ": line 3: include " + dir.path + "/gone.inc",
              badInclude.status().item());

    writeBytes(dir / "bad.inc", "domain g /y zero\n");
    writeBytes(dir / "outer.conf", "include " + dir.path + "/bad.inc\n");
    Result<BinkdConfig> badLine = readBinkdConfig(files, dir / "outer.conf");
    ASSERT_FALSE(badLine.ok());
    // The three views of one failure: item() has the file and line, step() the kind of fault and
    // detail() the word at fault. The place is that of the inner file, where the mistake is, not
    // that of outer.conf, which included it.
    EXPECT_EQ(dir / "bad.inc" + ": line 1: zero: invalid zone",
              binkdConfigFailureText(badLine.status()));
    EXPECT_EQ(dir / "bad.inc" + ": line 1", badLine.status().item());
    EXPECT_EQ(BC_INVALID_ZONE, badLine.status().step());
    EXPECT_EQ("zero", badLine.status().detail());

    // A file that includes itself, through another or at once, is a loop.
    writeBytes(dir / "loop.conf", "include " + dir.path + "/loop.inc\n");
    writeBytes(dir / "loop.inc", "\ninclude " + dir.path + "/loop.conf\n");
    Result<BinkdConfig> loop = readBinkdConfig(files, dir / "loop.conf");
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(ST_INVALID_DATA, loop.code());
    EXPECT_EQ(dir / "loop.inc" + ": line 2: " + dir.path +
                  "/loop.conf: an include loop: the file is being read already (binkd: too "
                  "many nested include commands)",
              binkdConfigFailureText(loop.status()));

    // binkd reads includes 8 deep, not 9.
    for (int depth : {8, 9}) {
        for (int i = 1; i <= depth; ++i)
            writeBytes(dir / ("chain" + std::to_string(i) + ".inc"),
                       i < depth ? "include " + dir.path + "/chain" + std::to_string(i + 1) +
                                       ".inc\n"
                                 : "kill-old-bsy 1h\n");
        writeBytes(dir / "chain.conf", "domain f /x 2\naddress 2:5020/1\ninclude " + dir.path +
                                           "/chain1.inc\n");
        Result<BinkdConfig> chain = readBinkdConfig(files, dir / "chain.conf");
        EXPECT_EQ(depth == 8, chain.ok()) << depth;
        if (!chain.ok()) {
            EXPECT_EQ(dir / "chain8.inc" + ": line 1: " + dir.path +
                          "/chain9.inc: too many nested include commands",
                      binkdConfigFailureText(chain.status()));
        }
    }

    // Five files that each include the next one eight times: 4,681 files
    // to read, which fx does not; it stops at once.
    for (int i = 1; i <= 5; ++i) {
        std::string lines;
        for (int k = 0; k < 8 && i < 5; ++k)
            lines += "include " + dir.path + "/fan" + std::to_string(i + 1) + ".inc\n";
        writeBytes(dir / ("fan" + std::to_string(i) + ".inc"), lines + "# fan\n");
    }
    writeBytes(dir / "fan.conf", "include " + dir.path + "/fan1.inc\n");
    Result<BinkdConfig> fan = readBinkdConfig(files, dir / "fan.conf");
    ASSERT_FALSE(fan.ok());
    EXPECT_EQ(BC_TOO_MANY_INCLUDES, fan.status().step());
    // Just the end of the message is looked for, since the file and line where the count runs out
    // depend on the order of reading.
    EXPECT_NE(std::string::npos,
              binkdConfigFailureText(fan.status()).find(": more than 256 files included"));
}

// ---------------------------------------------------------------- names

TEST(BsoNames, FlavourIsTheFirstBitOfImmediateCrashHoldDirect)
{
    struct Case {
        uint32_t bits;
        Flavour flavour;
        const char* packet;
        const char* flow;
    };
    // The second case has bits set that do not concern the flavour, so any nonzero value must not
    // be taken for one. The last three drop the strongest bit one at a time, which proves the
    // order of precedence and not just the winner among all four.
    const Case cases[] = {
        {0, Flavour::Normal, "out", "flo"},
        {MSG_PRIVATE | MSG_KILL_SENT, Flavour::Normal, "out", "flo"},
        {MSG_IMM, Flavour::Immediate, "iut", "ilo"},
        {MSG_CRASH, Flavour::Crash, "cut", "clo"},
        {MSG_HOLD, Flavour::Hold, "hut", "hlo"},
        {MSG_DIR, Flavour::Direct, "dut", "dlo"},
        {MSG_IMM | MSG_CRASH | MSG_HOLD | MSG_DIR, Flavour::Immediate, "iut", "ilo"},
        {MSG_CRASH | MSG_HOLD | MSG_DIR, Flavour::Crash, "cut", "clo"},
        {MSG_HOLD | MSG_DIR, Flavour::Hold, "hut", "hlo"},
    };
    for (const Case& c : cases) {
        Flavour f = flavourOfBits(c.bits);
        EXPECT_EQ(c.flavour, f) << std::hex << c.bits;
        EXPECT_STREQ(c.packet, packetExtension(f));
        EXPECT_STREQ(c.flow, flowExtension(f));
        // A node has one request file and one busy flag, whatever the flavour.
        EXPECT_STREQ("req", nodeFileExtension(NodeFile::Request, f));
        EXPECT_STREQ("bsy", nodeFileExtension(NodeFile::BusyFlag, f));
    }
}

// Follows an address through both steps to a file: domainOf chooses the domain, then bsoNode
// builds the folder and the base name from that domain's path and default zone.
TEST(BsoNames, FoldersAndBaseNamesAsBinkdReadsThem)
{
    PosixHostFiles files;
    Result<BinkdConfig> read = parseBinkdConfig(
        files, "b",
        "domain fidonet /o/outb 2\ndomain other /o/oth 3\ndomain fido alias-for fidonet\n"
        "address 2:5020/1\nnode 22:1/2@other -\nnode 2:5020/8@nowhere -\n");
    ASSERT_TRUE(read.ok());
    struct Case {
        NetAddress address;
        const char* domain;
        const char* folder;
        const char* base;
    };
    // The base name is net and node as four hex digits each: 5020 is 139c, so 2:5020/2 gives
    // 139c0002. A zone other than the domain's default adds its three hex digits to the folder, so
    // zone 22 gives .016. A point lives in a folder named after its node with .pnt, its own number
    // filling the eight digits. In the 22:1/2 and 22:1/3 cases the zone is no domain's default,
    // and the node line alone sends the first to "other".
    const Case cases[] = {
        {addr(2, 5020, 2), "", "/o/outb", "139c0002"},
        {addr(2, 5020, 2, 7), "", "/o/outb/139c0002.pnt", "00000007"},
        {addr(1, 0xABCD, 0xEF01), "", "/o/outb.001", "abcdef01"},  // no domain holds zone 1
        {addr(3, 633, 1), "", "/o/oth", "02790001"},
        {addr(2, 633, 1), "other", "/o/oth.002", "02790001"},
        {addr(4095, 1, 1), "", "/o/outb.fff", "00010001"},
        {addr(3, 1, 1, 0xFFFF), "fido", "/o/outb.003/00010001.pnt", "0000ffff"},
        {addr(22, 1, 2), "", "/o/oth.016", "00010002"},  // by its node line
        {addr(22, 1, 3), "", "/o/outb.016", "00010003"},
        {addr(2, 5020, 8), "", "/o/outb", "139c0008"},  // a node line of no domain
    };
    for (const Case& c : cases) {
        const BinkdDomain* domain = domainOf(*read, c.address, c.domain);
        ASSERT_NE(nullptr, domain);
        Result<BsoNode> node = bsoNode(*domain, c.address);
        ASSERT_TRUE(node.ok()) << c.folder;
        EXPECT_EQ(c.folder, node->folder);
        EXPECT_EQ(c.base, node->base);
        // Ties the names that are built to the rule for names that are read: a base of the wrong
        // length or with a wrong digit would give a file that is written but not picked up.
        EXPECT_TRUE(binkdReadsName(node->base + "." + packetExtension(Flavour::Crash)));
    }
    EXPECT_EQ("/o/outb/139c0002.clo",
              bsoNode(read->domains[0], addr(2, 5020, 2))->file(NodeFile::Flow, Flavour::Crash));
    EXPECT_EQ("/o/outb/139c0002.bsy",
              bsoNode(read->domains[0], addr(2, 5020, 2))->file(NodeFile::BusyFlag));
    // A domain that is named but unknown yields no domain at all. There is no falling back to the
    // zone, although zone 2 is fidonet's default; callers must check for nullptr.
    EXPECT_EQ(nullptr, domainOf(*read, addr(2, 1, 1), "nowhere"));

    // 4095 is fff, the highest zone that three hex digits can hold; 4096 would need 1000. Zone 0
    // is refused too, with a step of its own, so a message can tell the two apart. The item is the
    // address as text, with the point when there is one.
    Result<BsoNode> bigZone = bsoNode(read->domains[0], addr(4096, 1, 1));
    ASSERT_FALSE(bigZone.ok());
    EXPECT_EQ("4096:1/1", bigZone.status().item());
    EXPECT_EQ(OUT_STEP_ZONE_TOO_HIGH, bigZone.status().step());
    Result<BsoNode> zoneZero = bsoNode(read->domains[0], addr(0, 1, 1, 2));
    EXPECT_EQ("0:1/1.2", zoneZero.status().item());
    EXPECT_EQ(OUT_STEP_ZONE_ZERO, zoneZero.status().step());

    // A readable name is eight hex digits, a dot and a known extension, in either case. The first
    // unread name matters most: PacketFile and LineFile prepare a new file under its final name
    // plus ".new", which depends on binkd passing over such names while they are incomplete.
    const char* readable[] = {"139c0002.out", "ABCDEF01.CLO", "00000007.req"};
    const char* unread[] = {"139c0002.out.new", "139c002.out", "139g0002.out", "139c0002.ou",
                            "139c0002_out", ".139c0002.out"};
    for (const char* name : readable)
        EXPECT_TRUE(binkdReadsName(name)) << name;
    for (const char* name : unread)
        EXPECT_FALSE(binkdReadsName(name)) << name;
}

// ---------------------------------------------------------------- packets

MsgHeader sampleHeader()
{
    MsgHeader h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.fromUserName, "Sysop One");
    std::strcpy(h.toUserName, "Sysop Two");
    std::strcpy(h.subject, "Hello");
    std::strcpy(h.dateTime, "26 Dec 26  01:02:03");
    writeU16(h.origNode, 1);
    writeU16(h.destNode, 2);
    writeU16(h.origNet, 5020);
    writeU16(h.destNet, 5021);
    writeU16(h.attribute, MSG_PRIVATE | MSG_LOCAL);
    writeU16(h.cost, 7);
    return h;
}

// Compares a whole header byte by byte. Numbers are stored low byte first, so 2026 = 0x07ea shows
// as ea07 and net 5020 = 0x139c as 9c13. The month counts from 0, hence 0b for December. The
// capability word appears twice, the copy with its bytes swapped: 0001 first, 0100 later.
TEST(PacketBytes, HeaderOfNodeAndOfPoint)
{
    LocalDateTime date;
    date.year = 2026;
    date.month = 12;
    date.day = 26;
    date.hour = 1;
    date.minute = 2;
    date.second = 3;
    EXPECT_EQ("01000200ea070b001a000100020003000000"  // nodes, date (month 11), baud
              "02009c139d13fe03"                    // type, nets, product, revision
              "0000000000000000"                    // password
              "0200030000000001"                    // zones, aux net, capability copy
              "00000100"                            // product high, minor, capability
              "0200030000000900"                    // zones, points
              "00000000",
              hexBytes(packetHeader(addr(2, 5020, 1), addr(3, 5021, 2, 9), date)));
    // For a sender that is a point, the origin net field at offset 20 holds 0xFFFF, the real net
    // moves to the auxiliary net at offset 38 and the point number stands at offset 50. A reader
    // that takes offset 20 alone gets net 65535.
    std::string point = packetHeader(addr(2, 5020, 1, 5), addr(2, 5020, 2), date);
    ASSERT_EQ(PKT_HEADER_SIZE, point.size());
    const auto* p = reinterpret_cast<const unsigned char*>(point.data());
    EXPECT_EQ(0xFFFF, readU16(p + 20));
    EXPECT_EQ(5020, readU16(p + 38));
    EXPECT_EQ(5, readU16(p + 50));
}

TEST(PacketBytes, PackedMessage)
{
    std::string packed = packedMessage(sampleHeader(), "\x01INTL 2:5021/2 2:5020/1\r", "Text\r");
    // Of Private and Local only Private is packed.
    std::string expected("\x02\x00\x01\x00\x02\x00\x9c\x13\x9d\x13\x01\x00\x07\x00", 14);
    // The date fills a fixed 20 bytes, 19 characters and a NUL. The names and the subject that
    // follow have no fixed width, just a closing NUL, with the addressee before the sender. The 56
    // is 10 + 10 + 6 for these three, 24 for the INTL line, 5 for the text and 1 for the last NUL.
    expected += std::string("26 Dec 26  01:02:03\0", 20);
    expected += std::string("Sysop Two\0Sysop One\0Hello\0\x01INTL 2:5021/2 2:5020/1\rText\r\0", 56);
    EXPECT_EQ(hexBytes(expected), hexBytes(packed));

    // A NUL in the text would end the message there.
    std::string withNul = packedMessage(sampleHeader(), "", std::string("a\0b", 3));
    EXPECT_EQ(std::string("ab\0", 3), withNul.substr(withNul.size() - 3));
}

// packetEnd walks the messages from the header on and returns the offset of the closing zeros,
// which is where the next message will be written. A wrong answer would overwrite mail or leave a
// gap, so a packet that cannot be walked to its end yields no offset.
TEST(PacketBytes, EndIsFoundOnlyInAWholePacket)
{
    LocalDateTime date;
    std::string header = packetHeader(addr(2, 1, 1), addr(2, 1, 2), date);
    std::string m = packedMessage(sampleHeader(), "", "Body\r");
    std::string whole = header + m + m + std::string(2, '\0');
    ASSERT_TRUE(packetEnd(whole).has_value());
    EXPECT_EQ(header.size() + 2 * m.size(), *packetEnd(whole));
    // The longest cut keeps whole.size() - 2 bytes: both messages complete, but neither of the two
    // closing zeros. Even that must not pass for an end. The cut that keeps a single zero is left
    // out of the check.
    for (size_t cut = 0; cut < whole.size() - 1; ++cut)
        EXPECT_FALSE(packetEnd(whole.substr(0, cut)).has_value()) << cut;
    std::string wrongType = whole;
    // The first byte after the header is the low byte of the first message's type; 3 is neither a
    // message (2) nor the end (0).
    wrongType[header.size()] = 3;
    EXPECT_FALSE(packetEnd(wrongType).has_value());
}

// Runs the encoder's output through the decoder and back. Two messages differ in whether they have
// control lines, and three stray bytes follow the closing zeros.
TEST(PacketFormat, DecodesWhatIsWrittenWithItsAddresses)
{
    LocalDateTime date;
    date.year = 2026;
    date.month = 1;
    date.day = 2;
    date.hour = 3;
    date.minute = 4;
    date.second = 5;
    std::string m1 = packedMessage(sampleHeader(), "\x01INTL 2:5021/2 2:5020/1\r", "One\r");
    std::string m2 = packedMessage(sampleHeader(), "", "Two\r");
    std::string bytes = packetHeader(addr(2, 5020, 1, 5), addr(3, 5021, 2, 9), date) + m1 + m2 +
                        std::string(2, '\0') + "xyz";
    DecodedPacket packet = decodePacket(bytes);
    // Bytes after the end do not count as damage. They are counted in trailingBytes, so a caller
    // can see them and still use the messages. The damage text is printed when this check fails.
    ASSERT_TRUE(packet.whole) << packet.damage;
    EXPECT_EQ(3u, packet.trailingBytes);
    EXPECT_TRUE(isType2Plus(packet.header));
    NetAddress from = packetOrigin(packet.header);
    NetAddress to = packetDestination(packet.header);
    // The origin comes back with net 5020, although the header field for it holds 0xFFFF for a
    // point; packetOrigin has undone the move to the auxiliary net.
    EXPECT_EQ((std::vector<int>{2, 5020, 1, 5}), (std::vector<int>{from.zone, from.net, from.node, from.point}));
    EXPECT_EQ((std::vector<int>{3, 5021, 2, 9}), (std::vector<int>{to.zone, to.net, to.node, to.point}));
    EXPECT_EQ(2026, packet.header.year);
    EXPECT_EQ(0, packet.header.month);
    EXPECT_EQ(5, packet.header.second);
    EXPECT_EQ("", packet.header.password);
    ASSERT_EQ(2u, packet.messages.size());
    const PackedMessage& m = packet.messages[0];
    EXPECT_EQ(1, m.origNode);
    EXPECT_EQ(2, m.destNode);
    EXPECT_EQ(5020, m.origNet);
    EXPECT_EQ(5021, m.destNet);
    EXPECT_EQ(MSG_PRIVATE, m.attribute);  // Local is the sender's own
    EXPECT_EQ(7, m.cost);
    EXPECT_EQ("26 Dec 26  01:02:03", m.dateTime);
    EXPECT_EQ("Sysop Two", m.toName);
    EXPECT_EQ("Sysop One", m.fromName);
    EXPECT_EQ("Hello", m.subject);
    EXPECT_EQ("\x01INTL 2:5021/2 2:5020/1\rOne\r", m.text);
    EXPECT_EQ("Two\r", packet.messages[1].text);
    // Encoding the decoded message gives the same bytes, so decoding loses nothing that was in the
    // packet. The Local bit is no exception, having been dropped when m1 was first packed.
    EXPECT_EQ(m1, encodePackedMessage(m));

    // An older type 2 header: zones from the first fields, no points.
    PacketHeaderFields plain = decodePacketHeader(bytes);
    plain.capability = 0;
    plain.capabilityCopy = 0;
    EXPECT_FALSE(isType2Plus(plain));
    EXPECT_EQ(0, packetOrigin(plain).point);
    EXPECT_EQ(0xFFFF, packetOrigin(plain).net);
    EXPECT_EQ(3, packetDestination(plain).zone);
    PacketHeaderFields withPassword = plain;
    withPassword.password = "SECRET12toolong";
    // The password field has eight bytes and no room for a closing NUL when it is full, so
    // "SECRET12" is read back whole and the rest is cut.
    EXPECT_EQ("SECRET12", decodePacketHeader(encodePacketHeader(withPassword)).password);
}

// A damaged packet still hands over the messages in front of the damage, so the count is checked
// with each text. The number in a "cut short" or "type" text is that of the bad message, counted
// from 1; in "no end after message N" it is the number of good ones.
TEST(PacketFormat, NamesTheDamageOfAPacket)
{
    std::string header = packetHeader(addr(2, 1, 1), addr(2, 1, 2), LocalDateTime{});
    std::string m = packedMessage(sampleHeader(), "", "Body\r");
    std::string badType = header;
    // Offset 18 is where the packet type stands in the header, behind the two nodes, the six date
    // fields and the baud rate, two bytes each.
    badType[18] = 1;
    std::string badMessage = header + m + m + std::string(2, '\0');
    badMessage[header.size() + m.size()] = 5;
    struct Case {
        std::string bytes;
        const char* damage;
        size_t messages;
    };
    // The cuts sit on boundaries. 57 is one byte less than a header. 33 is one less than the 14
    // fixed bytes and the 20-byte date of a message. m.size() - 1 lacks just the NUL that closes
    // the text.
    const Case cases[] = {
        {header.substr(0, 57), "shorter than the 58-byte header", 0},
        {badType, "packet type 1, not 2", 0},
        {header, "no end after message 0", 0},
        {header + m, "no end after message 1", 1},
        {header + m.substr(0, 33), "message 1: cut short", 0},
        {header + m.substr(0, m.size() - 1), "message 1: cut short", 0},
        {badMessage, "message 2: type 5, not 2", 1},
    };
    for (const Case& c : cases) {
        DecodedPacket packet = decodePacket(c.bytes);
        EXPECT_FALSE(packet.whole) << c.damage;
        EXPECT_EQ(c.damage, packet.damage);
        EXPECT_EQ(c.messages, packet.messages.size()) << c.damage;
    }
    // A text too long for its field is cut to it when written.
    PackedMessage longNames;
    longNames.toName = std::string(50, 't');
    longNames.subject = std::string(80, 's');
    longNames.text = std::string("a\0b", 3);
    DecodedPacket packet = decodePacket(header + encodePackedMessage(longNames) + std::string(2, '\0'));
    ASSERT_TRUE(packet.whole);
    EXPECT_EQ(std::string(35, 't'), packet.messages[0].toName);
    EXPECT_EQ(std::string(71, 's'), packet.messages[0].subject);
    EXPECT_EQ("ab", packet.messages[0].text);
}

// Arms `files` as a process killed in its Nth write leaves them: that write
// stops after `keep` bytes, and every later write, rename and truncation
// fails.
void killAtWrite(FaultHostFiles& files, int write, size_t keep)
{
    files.cutWrite(write, keep, EIO);
    files.failFrom(HostCall::WRITE_AT, write + 1, EIO);
    files.failFrom(HostCall::RENAME_NEW, 1, EIO);
    files.failFrom(HostCall::TRUNCATE, 1, EIO);
}

TEST(PacketFileTest, AddsMessagesAndReopensToAddMore)
{
    TempFolder dir("packet");
    PosixHostFiles files;
    const std::string path = dir / "139c0002.out";
    std::string header = packetHeader(addr(2, 5020, 1), addr(2, 5020, 2), LocalDateTime{});
    std::string m1 = packedMessage(sampleHeader(), "\x01INTL 2:5020/2 2:5020/1\r", "One\r");
    std::string m2 = packedMessage(sampleHeader(), "", "Two\r");
    {
        Result<PacketFile> packet = PacketFile::open(files, path, header);
        ASSERT_TRUE(packet.ok());
        // Opening creates nothing. The file appears with the first message, by way of the pending
        // name, and then holds header, message and end together. size() stays 0 until then and
        // afterwards includes the two closing zeros.
        EXPECT_EQ(0u, packet->size());
        EXPECT_FALSE(std::filesystem::exists(path));  // never an empty packet
        ASSERT_TRUE(packet->append(m1).ok());
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
        EXPECT_EQ(header + m1 + std::string(2, '\0'), readBytes(path));
        ASSERT_TRUE(packet->append(m2).ok());
        EXPECT_EQ(header.size() + m1.size() + m2.size() + 2, packet->size());
        ASSERT_TRUE(packet->close().ok());
    }
    // The header passed here is altered on purpose. An existing packet keeps the one it has, as
    // the expected bytes show, so the header argument counts for new packets alone.
    Result<PacketFile> again = PacketFile::open(files, path, "x" + header.substr(1));
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(again->append(m1).ok());
    ASSERT_TRUE(again->close().ok());
    EXPECT_EQ(header + m1 + m2 + m1 + std::string(2, '\0'), readBytes(path));

    // A packet without an end is refused at open and not repaired, because it cannot be told where
    // a further message would have to go.
    writeBytes(dir / "bad.out", header + m1);  // no end
    Result<PacketFile> bad = PacketFile::open(files, dir / "bad.out", header);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(ST_INVALID_DATA, bad.code());
    EXPECT_EQ(dir / "bad.out", bad.status().item());
}

// Simulates a kill at every byte of an addition and checks two things: the file left behind is a
// valid packet with the earlier mail intact, and a later run can add to it.
TEST(PacketFileTest, AKillAtAnyMomentLeavesEveryEarlierMessageWhole)
{
    TempFolder dir("packetkill");
    std::string header = packetHeader(addr(2, 5020, 1), addr(2, 5020, 2), LocalDateTime{});
    std::string m1 = packedMessage(sampleHeader(), "", "First message\r");
    std::string m2 = packedMessage(sampleHeader(), "", "Second message, longer\r");
    const std::string before = header + m1 + std::string(2, '\0');
    // The adding of m2 makes two writes; cut each after every number of bytes.
    for (int write = 1; write <= 2; ++write) {
        // The first write carries all of the message but its first byte, plus the two closing
        // zeros: m2.size() - 1 + 2. It goes behind the old end's first zero, so a reader still
        // stops there. The second write is the one byte, the message's type, that replaces that
        // zero and joins the message to the packet. Swapping the two writes would expose a
        // half-written message.
        size_t longest = write == 1 ? m2.size() + 1 : 1;
        for (size_t keep = 0; keep <= longest; ++keep) {
            const std::string path = dir / "00010002.out";
            writeBytes(path, before);
            FaultHostFiles files;
            {
                Result<PacketFile> packet = PacketFile::open(files, path, header);
                ASSERT_TRUE(packet.ok());
                killAtWrite(files, write, keep);
                Status added = packet->append(m2);
                EXPECT_FALSE(added.ok());
            }
            std::string left = readBytes(path);
            std::optional<uint64_t> end = packetEnd(left);
            ASSERT_TRUE(end.has_value()) << write << " " << keep;
            // The new message counts as soon as its last byte is on disk, even though append
            // reports a failure. In every other case the old end, at before.size() - 2, is still
            // the end, whatever lies behind it.
            bool whole = write == 2 && keep == 1;
            EXPECT_EQ(whole ? before.size() - 2 + m2.size() : before.size() - 2, *end)
                << write << " " << keep;
            EXPECT_EQ(before.substr(0, before.size() - 2), left.substr(0, before.size() - 2));

            // The next run cuts off what the cut write left and adds on.
            PosixHostFiles real;
            Result<PacketFile> next = PacketFile::open(real, path, header);
            ASSERT_TRUE(next.ok());
            ASSERT_TRUE(next->append(m1).ok());
            ASSERT_TRUE(next->close().ok());
            std::string expected = header + m1 + (whole ? m2 : "") + m1 + std::string(2, '\0');
            EXPECT_EQ(expected, readBytes(path)) << write << " " << keep;
        }
    }
    // A new packet cut short never appears under its name.
    for (size_t keep = 0; keep < header.size() + m1.size(); keep += 7) {
        FaultHostFiles files;
        const std::string path = dir / "00010003.out";
        Result<PacketFile> packet = PacketFile::open(files, path, header);
        ASSERT_TRUE(packet.ok());
        killAtWrite(files, 1, keep);
        EXPECT_FALSE(packet->append(m1).ok());
        EXPECT_FALSE(std::filesystem::exists(path)) << keep;
    }
}

// A packet of 0 bytes holds no mail: the first message makes a new packet
// in its place, whole under its pending name; only while the empty one is
// untouched does the new one take its name.
TEST(PacketFileTest, AnEmptyPacketIsReplacedByANewOneOnlyWhileItIsStillEmpty)
{
    TempFolder dir("packetempty");
    std::string header = packetHeader(addr(2, 5020, 1), addr(2, 5020, 2), LocalDateTime{});
    std::string m1 = packedMessage(sampleHeader(), "", "First message\r");
    const std::string path = dir / "139c0002.out";
    {
        writeBytes(path, "");
        FaultHostFiles files;
        Result<PacketFile> packet = PacketFile::open(files, path, header);
        ASSERT_TRUE(packet.ok()) << packet.status().item();
        // The empty file counts as no packet: open does not call it damaged, and the size is 0
        // just as for a missing file.
        EXPECT_EQ(0u, packet->size());
        Status first = packet->append(m1);
        ASSERT_TRUE(first.ok()) << first.code() << " " << first.item() << " " << first.step();
        ASSERT_TRUE(packet->close().ok());
        EXPECT_EQ(header + m1 + std::string(2, '\0'), readBytes(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
        // No handle may stay open, neither that of the empty file nor that of the new one that
        // took its place.
        EXPECT_EQ(0u, files.openHandles());
    }
    {
        // Another process, heeding no busy flag, writes to the empty packet
        // between fx's look and its step: its bytes stay, fx's go.
        writeBytes(path, "");
        FaultHostFiles files;
        Result<PacketFile> packet = PacketFile::open(files, path, header);
        ASSERT_TRUE(packet.ok());
        // The callback runs just before the first call that would change this path, which is the
        // gap between looking at the file and replacing it. It appends with a stream of its own,
        // outside the wrapper, as another program would.
        files.beforeChanging(path, [&] {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << "theirs";
        });
        Status added = packet->append(m1);
        // The message is not added, and the code says that something now holds the name. The
        // caller has to treat the mail as not yet packed; the pending file is already gone.
        EXPECT_EQ(EEXIST, added.code());
        EXPECT_EQ(path, added.item());
        EXPECT_EQ("theirs", readBytes(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
        EXPECT_EQ(0u, files.openHandles());
    }
    {
        // A file system that cannot exchange names: the empty packet is
        // named damaged, as it was, and left as it is.
        writeBytes(path, "");
        FaultHostFiles files;
        Result<PacketFile> packet = PacketFile::open(files, path, header);
        ASSERT_TRUE(packet.ok());
        // With the exchange refused there is no way to replace the file and still detect a change
        // by others, so append gives up instead of falling back to a plain overwrite. The failure
        // is that of a damaged packet, with the same detail text decodePacket has for a short one.
        files.failCall(HostCall::EXCHANGE, 1, EINVAL);
        Status added = packet->append(m1);
        EXPECT_EQ(ST_INVALID_DATA, added.code());
        EXPECT_EQ(OUT_STEP_DAMAGED_PACKET, added.step());
        EXPECT_EQ("shorter than the 58-byte header", added.detail());
        EXPECT_EQ("", readBytes(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    }
}

// The host's files, counting what is read and written.
class CountingHostFiles : public PosixHostFiles {
public:
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    int wholeReads = 0;

protected:
    int hostReadAt(HostHandle file, uint64_t offset, void* data, size_t size,
                   size_t& got) override
    {
        int rc = PosixHostFiles::hostReadAt(file, offset, data, size, got);
        // Counted after the call, since got is set by it. The bytes really read are added, not the
        // size asked for, as a read near the end of a file may return fewer.
        bytesRead += got;
        return rc;
    }
    int hostWriteAt(HostHandle file, uint64_t offset, const void* data, size_t size) override
    {
        // Adds the size asked for, before the outcome is known; the totals are therefore right
        // just for runs in which no write fails, as in the test below.
        bytesWritten += size;
        return PosixHostFiles::hostWriteAt(file, offset, data, size);
    }
    int hostReadWhole(const std::string& path, std::string& bytes) override
    {
        ++wholeReads;
        int rc = PosixHostFiles::hostReadWhole(path, bytes);
        bytesRead += bytes.size();
        return rc;
    }
};

// Differs from the kill test in that the process lives on: one write fails and later calls work,
// so append can and must undo its partial write itself.
TEST(PacketFileTest, AFailedAdditionLeavesThePacketAsItWas)
{
    TempFolder dir("packetfull");
    const std::string path = dir / "139c0002.out";
    std::string header = packetHeader(addr(2, 5020, 1), addr(2, 5020, 2), LocalDateTime{});
    std::string m1 = packedMessage(sampleHeader(), "", "One\r");
    std::string m2 = packedMessage(sampleHeader(), "", std::string(500, 'x') + "\r");
    writeBytes(path, header + m1 + std::string(2, '\0'));
    FaultHostFiles files;
    // Fires once. 300 bytes is less than the 500-character message needs, so part of it does reach
    // the file. Arming before the open does no harm, because opening an existing packet writes
    // nothing.
    files.cutWrite(1, 300, ENOSPC);  // a disk full for a moment
    Result<PacketFile> packet = PacketFile::open(files, path, header);
    ASSERT_TRUE(packet.ok());
    Status failed = packet->append(m2);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(ENOSPC, failed.code());
    EXPECT_EQ(path, failed.item());
    EXPECT_EQ(header + m1 + std::string(2, '\0'), readBytes(path));
    // The same PacketFile goes on working after the failure. Its notion of the end must have gone
    // back with the file, or this message would land behind a gap.
    ASSERT_TRUE(packet->append(m1).ok());
    ASSERT_TRUE(packet->close().ok());
    EXPECT_EQ(header + m1 + m1 + std::string(2, '\0'), readBytes(path));
}

// A packet's time is its own when its 2-second step follows the step the
// node's last packet was given, else the first second of the next step.
TEST(PacketFileTest, APacketsTimeFollowsTheStepOfTheOneBefore)
{
    struct Case {
        int64_t written;
        int64_t last;
        int64_t given;
    };
    // A step is the time divided by 2, rounded down. With 1000 written after 1001, both are step
    // 500, so the answer is the start of step 501, which is 1002. With 990 after 1010 the step
    // before is 505, giving 506 * 2 = 1012: the result is later than the clock, but the order of a
    // node's packets is kept.
    const Case cases[] = {
        {1000, 0, 1000},     // no packet before
        {1001, 999, 1001},   // steps 500 after 499
        {1002, 1001, 1002},  // 501 after 500
        {1000, 1001, 1002},  // one step: the next
        {1001, 1000, 1002},
        {990, 1010, 1012},   // a clock behind the times given
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.given, packetTimeAfter(c.written, c.last)) << c.written << " " << c.last;
}

// Guards against work that grows with the packet: adding 2000 messages must neither read it again
// nor rewrite it. It counts bytes instead of measuring time, so it does not depend on the speed of
// the machine.
TEST(PacketFileTest, EachMessageCostsItsOwnBytesOnly)
{
    TempFolder dir("packetcost");
    const std::string path = dir / "139c0002.out";
    std::string header = packetHeader(addr(2, 5020, 1), addr(2, 5020, 2), LocalDateTime{});
    std::string m = packedMessage(sampleHeader(), "", "A line of text.\r");
    writeBytes(path, header + m + std::string(2, '\0'));
    CountingHostFiles files;
    Result<PacketFile> packet = PacketFile::open(files, path, header);
    ASSERT_TRUE(packet.ok());
    EXPECT_EQ(header.size() + m.size() + 2, files.bytesRead);  // the packet is read once
    const uint64_t readAtOpen = files.bytesRead;
    constexpr int ADDED = 2000;
    for (int i = 0; i < ADDED; ++i)
        ASSERT_TRUE(packet->append(m).ok());
    ASSERT_TRUE(packet->close().ok());
    EXPECT_EQ(readAtOpen, files.bytesRead);
    // Each message and a new end, nothing else.
    EXPECT_EQ(ADDED * (m.size() + 2), files.bytesWritten);
    EXPECT_EQ(packetEnd(readBytes(path)), header.size() + (ADDED + 1) * m.size());

    // A file of lines is read once, and each line written once.
    CountingHostFiles lineFiles;
    Result<LineFile> flow = LineFile::open(lineFiles, dir / "139c0002.flo");
    ASSERT_TRUE(flow.ok());
    size_t lineBytes = 0;
    for (int i = 0; i < ADDED; ++i) {
        std::string line = "^/in/file" + std::to_string(i);
        lineBytes += line.size() + 1;
        ASSERT_EQ(true, *flow->add(line));
        // The repeat is recognised from what the LineFile holds in memory. Looking it up in the
        // file would raise wholeReads, and writing it would raise bytesWritten, both checked
        // below.
        ASSERT_EQ(false, *flow->add(line));
    }
    EXPECT_EQ(1, lineFiles.wholeReads);
    EXPECT_EQ(lineBytes, lineFiles.bytesWritten);
}

// Checks the two ways a FaultPlatform supplies host files, then what the calls promise on a real
// file system. The outbound code leans on these error codes, so they are pinned here by
// themselves.
TEST(PlatformHostFiles, TheFaultPlatformGivesTheHostsOrTheTestsOwn)
{
    FaultPlatform fake;
    EXPECT_NE(nullptr, dynamic_cast<PosixHostFiles*>(&fake.hostFiles()));
    FaultHostFiles own;
    fake.useHostFiles(own);
    EXPECT_EQ(&own, &fake.hostFiles());
    TempFolder dir("hostfiles");
    writeBytes(dir / "a", "bytes");
    Result<std::string> bytes = fake.hostFiles().readWhole(dir / "a");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ("bytes", *bytes);
    EXPECT_EQ(1, own.calls(HostCall::READ_WHOLE));
    EXPECT_EQ(EEXIST, own.createExclusive(dir / "a").code());
    EXPECT_TRUE(own.renameNew(dir / "a", dir / "b").ok());
    writeBytes(dir / "a", "other");
    // renameNew does not replace an existing target, unlike the plain POSIX rename. The item names
    // the target, which is the name in the way, and the file there keeps its bytes.
    Status taken = own.renameNew(dir / "a", dir / "b");
    EXPECT_TRUE(taken.is(EEXIST));
    EXPECT_EQ(dir / "b", taken.item());
    EXPECT_EQ("bytes", readBytes(dir / "b"));
    EXPECT_EQ(EISDIR, own.readWhole(dir.path).code());
    EXPECT_TRUE(own.processAlive(own.processId()));
    std::filesystem::create_symlink(dir / "b", dir / "link");
    // Files opened for changing must not be links, so that mail cannot end up in a file somewhere
    // else; reading a whole file follows a link.
    EXPECT_EQ(ELOOP, own.openUpdate(dir / "link").code());
    EXPECT_TRUE(own.readWhole(dir / "link").ok());  // a configuration may be a link
    Result<OutboundFile> file = own.openUpdate(dir / "b");
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file->close().ok());
    Result<HostEntry> entry = own.examine(dir / "b");
    ASSERT_TRUE(entry.ok());
    EXPECT_TRUE(entry->exists);
    EXPECT_EQ(5u, entry->size);
    // A missing file is an answer and not a failure: the call succeeds with exists set to false.
    // Callers have to look at both.
    Result<HostEntry> none = own.examine(dir / "none");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->exists);
    EXPECT_TRUE(own.makeFolder(dir / "sub").ok());
    // Making a folder that exists succeeds, so callers need not check first. A plain file of that
    // name is still an error, as the next line shows.
    EXPECT_TRUE(own.makeFolder(dir / "sub").ok());  // there already
    EXPECT_EQ(ENOTDIR, own.makeFolder(dir / "b").code());
    EXPECT_TRUE(own.remove(dir / "b").ok());
    EXPECT_EQ(ENOENT, own.remove(dir / "b").code());
}

// The fault wrapper fails the call a test names, counted from the moment it
// is armed, once or from then on, and cuts a write after the bytes it keeps.
TEST(PlatformHostFiles, TheFaultWrapperFailsTheCallItIsToldTo)
{
    TempFolder dir("hostfaults");
    FaultHostFiles files;
    writeBytes(dir / "a", "bytes");
    ASSERT_TRUE(files.readWhole(dir / "a").ok());
    // One read has already been made, so if calls were counted from the start the next one would
    // fail. Counting begins at the arming: the first read after it works, the second fails and the
    // third works again.
    files.failCall(HostCall::READ_WHOLE, 2, EACCES);
    EXPECT_TRUE(files.readWhole(dir / "a").ok());
    EXPECT_EQ(EACCES, files.readWhole(dir / "a").code());
    EXPECT_TRUE(files.readWhole(dir / "a").ok());
    files.failFrom(HostCall::REMOVE, 1, EROFS);
    EXPECT_EQ(EROFS, files.remove(dir / "a").code());
    EXPECT_EQ(EROFS, files.remove(dir / "a").code());
    EXPECT_EQ("bytes", readBytes(dir / "a"));  // never reached the host
    files.clearFailures();
    Result<OutboundFile> file = files.openUpdate(dir / "a");
    ASSERT_TRUE(file.ok());
    // Two of the four bytes reach the file: "XYZW" over "bytes" leaves "XYtes". The fault is used
    // up after that, and the next write goes through.
    files.cutWrite(1, 2, ENOSPC);
    EXPECT_EQ(ENOSPC, file->writeAt(0, "XYZW", 4).code());
    EXPECT_EQ("XYtes", readBytes(dir / "a"));
    EXPECT_TRUE(file->writeAt(0, "Z", 1).ok());
    // Calls made to fail are counted as well: one read before the arming and three after it, and
    // the cut write plus the good one.
    EXPECT_EQ(4, files.calls(HostCall::READ_WHOLE));
    EXPECT_EQ(2, files.calls(HostCall::WRITE_AT));
}

// ---------------------------------------------------------------- lines

TEST(LineFileTest, FlowAndRequestLines)
{
    EXPECT_EQ("/in/a.zip", flowLine("/in/a.zip", AfterSending::Keep));
    EXPECT_EQ("^/in/a.zip", flowLine("/in/a.zip", AfterSending::Delete));
    EXPECT_EQ("#/in/a.zip", flowLine("/in/a.zip", AfterSending::Truncate));
    EXPECT_EQ("FILES", requestLine("FILES", "", std::nullopt));
    EXPECT_EQ("*.ZIP !secret", requestLine("*.ZIP", "secret", std::nullopt));
    EXPECT_EQ("*.ZIP !secret", requestLine("*.ZIP", "!secret", std::nullopt));
    EXPECT_EQ("NODELIST.TXT +1766710923", requestLine("NODELIST.TXT", "", 1766710923));
    EXPECT_EQ("A !pw +5", requestLine("A", "pw", 5));
}

TEST(LineFileTest, AddsEachLineOnceAndWhole)
{
    TempFolder dir("lines");
    PosixHostFiles files;
    const std::string path = dir / "139c0002.flo";
    {
        Result<LineFile> flow = LineFile::open(files, path);
        ASSERT_TRUE(flow.ok());
        EXPECT_EQ(true, *flow->add("^/in/a.zip"));
        // A new file of lines is made under the pending name first, like a packet, and that name
        // must be gone once the line is in.
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
        EXPECT_EQ(false, *flow->add("^/in/a.zip"));
        EXPECT_EQ(true, *flow->add("#/in/a.zip"));  // another prefix is another line
    }
    EXPECT_EQ("^/in/a.zip\n#/in/a.zip\n", readBytes(path));

    // Lines already there, one without an end, one already sent.
    writeBytes(path, "/in/b.zip\r\n~/in/c.zip\n^/in/d.zip");
    Result<LineFile> flow = LineFile::open(files, path);
    ASSERT_TRUE(flow.ok());
    EXPECT_EQ(false, *flow->add("/in/b.zip"));
    EXPECT_EQ(false, *flow->add("^/in/d.zip"));
    EXPECT_EQ(true, *flow->add("/in/c.zip"));
    EXPECT_EQ("/in/b.zip\r\n~/in/c.zip\n^/in/d.zip\n/in/c.zip\n", readBytes(path));
    EXPECT_EQ(false, *flow->ensureExists());
    EXPECT_EQ("/in/b.zip\r\n~/in/c.zip\n^/in/d.zip\n/in/c.zip\n", readBytes(path));

    // An empty file of this kind is a wish to call the node without anything to send. ensureExists
    // returns true when it made the file and false when it was there already, in which case the
    // content is left alone.
    Result<LineFile> poll = LineFile::open(files, dir / "139c0002.clo");
    ASSERT_TRUE(poll.ok());
    EXPECT_EQ(true, *poll->ensureExists());
    EXPECT_EQ(false, *poll->ensureExists());
    EXPECT_EQ("", readBytes(dir / "139c0002.clo"));

    // A line that would read as two, or as none, is never written.
    for (const std::string& bad : {std::string("A\nB"), std::string("A\rB"),
                                   std::string("A\0B", 3), std::string()}) {
        Result<bool> refused = flow->add(bad);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(ST_INVALID_DATA, refused.code());
    }
    EXPECT_EQ("/in/b.zip\r\n~/in/c.zip\n^/in/d.zip\n/in/c.zip\n", readBytes(path));

    // Opening succeeds because a missing file is the normal start for a new one. That the folder
    // is missing comes out when the first line is written; LineFile does not create it.
    Result<LineFile> noFolder = LineFile::open(files, dir / "none/139c0002.req");
    ASSERT_TRUE(noFolder.ok());
    Result<bool> failed = noFolder->add("FILES");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(ENOENT, failed.code());
}

TEST(LineFileTest, AFailedWriteLeavesNoPartOfALine)
{
    TempFolder dir("linesfull");
    const std::string path = dir / "139c0002.flo";
    writeBytes(path, "^/in/file.zip\n");
    FaultHostFiles files;
    // Nine characters of "^/in/file.arj" are "^/in/file". Left in the flow file, they would ask
    // for a different file to be sent and then deleted.
    files.cutWrite(1, 9, ENOSPC);  // "^/in/file": a part that names another file
    Result<LineFile> flow = LineFile::open(files, path);
    ASSERT_TRUE(flow.ok());
    Result<bool> failed = flow->add("^/in/file.arj");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(ENOSPC, failed.code());
    EXPECT_EQ("^/in/file.zip\n", readBytes(path));
    EXPECT_EQ(true, *flow->add("#/in/other.txt"));
    // The failed line must not be remembered as present: adding it again returns true and writes
    // it. It comes after the other line because that one was written first.
    EXPECT_EQ(true, *flow->add("^/in/file.arj"));
    ASSERT_TRUE(flow->close().ok());
    EXPECT_EQ("^/in/file.zip\n#/in/other.txt\n^/in/file.arj\n", readBytes(path));
}

TEST(LineFileTest, UpdateRequestTimeIsThatOfTheCopyInTheInbound)
{
    TempFolder dir("inbound");
    PosixHostFiles files;
    writeBytes(dir / "NODELIST.TXT", "old copy");
    // Sets the copy's time to a known Unix second. The conversion through from_sys is needed
    // because file_time_type's clock may count from another starting point than the system clock.
    std::filesystem::last_write_time(
        dir / "NODELIST.TXT",
        std::filesystem::file_time_type::clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(1766710923))));
    std::filesystem::create_directory(dir / "FOLDER");
    EXPECT_EQ(std::optional<int64_t>(1766710923),
              updateRequestTime(files, dir.path, "NODELIST.TXT"));
    // A time is given just for one existing plain file directly in the inbound. A missing file, a
    // wildcard, a folder and a name with a path in it give nothing, so the request is then made
    // without a time, for whatever version there is.
    EXPECT_EQ(std::nullopt, updateRequestTime(files, dir.path, "NODELIST.ZIP"));
    EXPECT_EQ(std::nullopt, updateRequestTime(files, dir.path, "NODELIST.*"));
    EXPECT_EQ(std::nullopt, updateRequestTime(files, dir.path, "FOLDER"));
    EXPECT_EQ(std::nullopt, updateRequestTime(files, dir.path, "../x/NODELIST.TXT"));
}

// ---------------------------------------------------------------- busy flags

// The host's files with the processes that live, the clock's offset and the
// waits under the test's control.
class BusyHost : public PosixHostFiles {
public:
    std::set<long> alive;
    int64_t clockAhead = 0;
    unsigned slept = 0;
    long self = 4242;

    long processId() override { return self; }
    bool processAlive(long pid) override { return alive.count(pid) != 0; }
    int64_t unixTime() override { return PosixHostFiles::unixTime() + clockAhead; }
    // Adds up the time asked for and returns at once; true stands for a full wait.
    bool sleepMillis(unsigned millis) override
    {
        slept += millis;
        return true;
    }
};

TEST(BusyFlagRules, TakesFreeAndStaleFlagsAndWaitsForLiveOnes)
{
    struct Case {
        const char* name;
        const char* flagText;  // nullptr: no flag
        bool holderAlive;
        int64_t age;
        int64_t killOldBsy;
        bool taken;
        StaleReason reason;
    };
    // Ages in seconds since the flag was last touched; binkd's kill-old-bsy
    // counts a flag stale when it is older, not when it is as old.
    const Case cases[] = {
        {"no flag", nullptr, false, 0, 0, true, StaleReason::None},
        {"live holder", "777\n", true, 0, 0, false, StaleReason::None},
        {"dead holder, just touched", "777\n", false, 0, 0, false, StaleReason::None},
        {"dead holder, 4 minutes", "777\n", false, 240, 0, false, StaleReason::None},
        {"dead holder, 6 minutes", "777\n", false, 360, 0, true, StaleReason::DeadProcess},
        {"dead holder, blanks", "  777 \r\n", false, 360, 0, true, StaleReason::DeadProcess},
        {"dead holder, time ahead", "777\n", false, -3600, 0, false, StaleReason::None},
        {"live and old", "777\n", true, 7200, 3600, true, StaleReason::TooOld},
        {"live, as old as the limit", "777\n", true, 3600, 3600, false, StaleReason::None},
        {"live and young", "777\n", true, 600, 3600, false, StaleReason::None},
        {"live, no limit, 11 hours", "777\n", true, 11 * 3600, 0, false, StaleReason::None},
        {"live, no limit, 13 hours", "777\n", true, 13 * 3600, 0, true, StaleReason::TooOld},
        {"this process's ID", "4242\n", false, 3600, 0, false, StaleReason::None},
        {"no ID, young", "", false, 10, 3600, false, StaleReason::None},
        {"no ID, old", "", false, 7200, 3600, true, StaleReason::TooOld},
        {"text, not an ID", "binkd\n", false, 360, 0, false, StaleReason::None},
        {"too long for an ID", "777\n                                        ", false, 360, 0,
         false, StaleReason::None},
    };
    for (const Case& c : cases) {
        TempFolder dir("busy");
        const std::string path = dir / "139c0002.bsy";
        if (c.flagText)
            writeBytes(path, c.flagText);
        BusyHost host;
        if (c.holderAlive)
            host.alive.insert(777);
        // Set after the flag is written, as it is the difference between the file's time and this
        // clock that makes the age. A negative value puts the flag in the future.
        host.clockAhead = c.age;
        BusyRules rules;
        rules.waitMillis = 3000;
        rules.pollMillis = 100;
        rules.killOldBsy = c.killOldBsy;
        BusyNote note;
        Result<BusyFlag> flag = BusyFlag::take(host, path, rules, note);
        EXPECT_EQ(c.taken, flag.ok()) << c.name;
        EXPECT_EQ(c.reason, note.takenOver) << c.name;
        if (c.taken) {
            EXPECT_EQ("4242\n", readBytes(path)) << c.name;
            // A stale flag is taken without waiting; the sleep is for flags that may still be let
            // go.
            EXPECT_EQ(0u, host.slept) << c.name;
            if (c.reason == StaleReason::DeadProcess) {
                EXPECT_EQ(777, note.staleHolder);
            }
            ASSERT_TRUE(flag->release().ok());
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        } else {
            EXPECT_EQ(EBUSY, flag.code()) << c.name;
            EXPECT_EQ(path, flag.status().item());
            EXPECT_EQ(3000u, host.slept) << c.name;  // waited the bounded time, no more
            EXPECT_EQ(c.flagText, readBytes(path)) << c.name;  // the holder's flag stays
            const std::string text = c.flagText;
            // The holder is reported when the flag's text is a process number and is 0 otherwise,
            // as for "binkd", the empty flag and the overlong one. The flag with blanks around 777
            // does not come here, because its case ends in a takeover.
            EXPECT_EQ(text == "777\n" ? 777 : text == "4242\n" ? 4242 : 0, note.holder) << c.name;
        }
    }
}

TEST(BusyFlagRules, TheFlagGoesWithItsHolderAndIsTakenWhenFreedWhileWaiting)
{
    TempFolder dir("busy2");
    const std::string path = dir / "00000007.bsy";
    BusyHost host;
    BusyNote note;
    {
        Result<BusyFlag> flag = BusyFlag::take(host, path, BusyRules{}, note);
        ASSERT_TRUE(flag.ok());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // A holder that lets go while fx waits.
    class FreedWhileWaiting : public BusyHost {
    public:
        std::string flag;
        bool sleepMillis(unsigned millis) override
        {
            BusyHost::sleepMillis(millis);
            // Removes the flag in the middle of the wait. Later sleeps would find nothing to
            // remove, which std::filesystem::remove does not treat as an error.
            if (slept >= 300)
                std::filesystem::remove(flag);
            return true;
        }
    } freeing;
    freeing.flag = path;
    // The holder must count as alive and the flag is fresh, so the single way to get it is to wait
    // until it disappears. StaleReason::None below confirms that it was not taken over.
    freeing.alive.insert(99);
    writeBytes(path, "99\n");
    Result<BusyFlag> flag = BusyFlag::take(freeing, path, BusyRules{}, note);
    ASSERT_TRUE(flag.ok());
    // The flag is looked at again after the sleep that freed it and taken then, without waiting
    // out the rest of the allowed time.
    EXPECT_EQ(300u, freeing.slept);
    EXPECT_EQ(StaleReason::None, note.takenOver);
    EXPECT_EQ("4242\n", readBytes(path));

    // A missing folder is a failure of its own and not a busy node: the code is ENOENT and not
    // EBUSY, so a caller can tell that trying later will not help by itself.
    Result<BusyFlag> noFolder = BusyFlag::take(host, dir / "none/x.bsy", BusyRules{}, note);
    ASSERT_FALSE(noFolder.ok());
    EXPECT_EQ(ENOENT, noFolder.code());
}

}  // namespace
