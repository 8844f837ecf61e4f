// Tests of the configuration image: the CRC register, the checks in their
// order, and the making, changing and decoding of images.
#include "base/address_text.h"
#include "config/config.h"
#include "config/config_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Sets just what checkImage insists on: the three paths and a main address whose zone and net are
// not 0. Fields left unset keep their zero bytes in a made image, so tests can add one field at a
// time.
ConfigSpec minimalSpec()
{
    ConfigSpec spec;
    spec.netmail = "C:\\WG\\NETMAIL\\";
    spec.system = "C:\\WG";
    spec.log = "C:\\WG\\WG.LOG";
    spec.addresses = std::vector<NetAddress>{NetAddress{2, 270, 17, 0}};
    return spec;
}

// Makes a fresh sealed image on each call, so a test may damage its copy freely. A failure to make
// it is recorded, but the image is still returned.
MailerConfig validImage()
{
    MailerConfig image;
    std::string error;
    EXPECT_TRUE(makeImage(minimalSpec(), image).ok());
    return image;
}

// Folds the Status into one string, so that a table can hold either "accepted" or the name of the
// item that failed.
std::string verdictOf(const MailerConfig& image)
{
    Status checked = checkImage(image);
    return checked.ok() ? "accepted" : checked.item();
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
// run and a failure can be repeated. Random bytes, unlike zeroes, show it when a field is cleared
// that should have been left alone.
MailerConfig randomImage(unsigned seed)
{
    std::mt19937 random(seed);
    MailerConfig image;
    for (unsigned char& b : image.image)
        b = static_cast<unsigned char>(random() & 0xFF);
    return image;
}

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

TEST(Crc32Update, GivesTheComplementedCheckValue)
{
    // The usual CRC-32 check value for these nine digits is 0xCBF43926. Its complement 0x340BC6D9
    // is expected here, because the function returns the register without the final inversion.
    EXPECT_EQ(0x340BC6D9u, crc32Update("123456789", 9, 0xFFFFFFFFu));
}

TEST(Crc32Update, ContinuesFromTheRegisterItIsGiven)
{
    // The returned register can be passed straight in as the next start value, since nothing was
    // inverted at the end. Two pieces of 4 and 5 bytes must give the same result as all 9 at once,
    // and no bytes leave the register as it was.
    uint32_t first = crc32Update("1234", 4, 0xFFFFFFFFu);
    EXPECT_EQ(0x340BC6D9u, crc32Update("56789", 5, first));
    EXPECT_EQ(0xFFFFFFFFu, crc32Update("", 0, 0xFFFFFFFFu));
}

TEST(CheckImage, AcceptsAMadeImage)
{
    EXPECT_EQ("accepted", verdictOf(validImage()));
}

// Each damage breaks one check; the CRCs are recomputed afterwards (except
// for the CRC cases) so that only that check can fail.
TEST(CheckImage, EachCheckFailsAlone)
{
    struct Case {
        const char* what;
        std::function<void(MailerConfig&)> damage;
        // Whether the CRCs are computed again after the damage. The two cases that damage a stored
        // CRC need false, as sealing would repair them.
        bool reseal;
        const char* item;
    };
    const Case cases[] = {
        {"empty netmail path", [](MailerConfig& c) { c.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, ""); },
         true, "netmail path"},
        {"empty system path", [](MailerConfig& c) { c.setText(CFG_SYSTEM_PATH, CFG_PATH_FIELD, ""); },
         true, "system path"},
        {"zone 0", [](MailerConfig& c) { c.setAddress(0, NetAddress{0, 270, 17, 0}); }, true,
         "network address"},
        {"net 0", [](MailerConfig& c) { c.setAddress(0, NetAddress{2, 0, 17, 0}); }, true,
         "network address"},
        {"empty log path", [](MailerConfig& c) { c.setText(CFG_LOG_PATH, CFG_PATH_FIELD, ""); }, true,
         "log file"},
        {"fingerprint in lower case", [](MailerConfig& c) { c.image[0] = 'v'; }, true, "finger print"},
        {"fingerprint without its NUL", [](MailerConfig& c) { c.image[4] = 'x'; }, true, "finger print"},
        {"revision 0x0101", [](MailerConfig& c) { c.setU16(CFG_REVISION, 0x0101); }, true,
         "revision level"},
        {"revision 0x0000", [](MailerConfig& c) { c.setU16(CFG_REVISION, 0x0000); }, true,
         "revision level"},
        {"stored body CRC", [](MailerConfig& c) { c.setU32(CFG_BODY_CRC, c.u32(CFG_BODY_CRC) ^ 1); },
         false, "CRC check failed"},
        {"stored file CRC", [](MailerConfig& c) { c.setU32(CFG_FILE_CRC, c.u32(CFG_FILE_CRC) ^ 1); },
         false, "CRC check failed"},
    };
    for (const Case& c : cases) {
        MailerConfig image = validImage();
        c.damage(image);
        if (c.reseal)
            sealImage(image);
        EXPECT_EQ(c.item, verdictOf(image)) << c.what;
    }
}

TEST(CheckImage, ReportsOnlyTheFirstFailure)
{
    // Four things are wrong after these changes: both paths, the revision and, as the image is not
    // sealed again, the CRCs. Only the netmail path may be named, which fixes its place before the
    // others.
    MailerConfig image = validImage();
    image.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, "");
    image.setText(CFG_SYSTEM_PATH, CFG_PATH_FIELD, "");
    image.setU16(CFG_REVISION, 0x0101);
    EXPECT_EQ("netmail path", verdictOf(image));

    MailerConfig badPrint = validImage();
    badPrint.image[0] = 'X';
    badPrint.setU16(CFG_REVISION, 0x0101);
    EXPECT_EQ("finger print", verdictOf(badPrint));  // CRCs broken as well
}

// One byte changed without resealing: the item is the first check that the
// change breaks, and a change of any other byte breaks the CRCs.
TEST(CheckImage, RefusesAOneByteChangeInEveryRegion)
{
    struct Case {
        size_t offset;
        unsigned char value;
        const char* item;
    };
    // The revision 0x0100 is stored low byte first, as 00 01 at offsets 5 and 6, so the two
    // changes there give 0x0101 and 0x0200. Clearing the first byte of a text empties it, while
    // another letter in the same place only breaks the CRC.
    const Case cases[] = {
        {0, 'W', "finger print"},
        {3, 'A', "finger print"},
        {4, ' ', "finger print"},
        {5, 0x01, "revision level"},
        {6, 0x02, "revision level"},
        {7, 0x00, "CRC check failed"},
        {10, 0x55, "CRC check failed"},
        {CFG_LOG_PATH, 0, "log file"},
        {CFG_LOG_PATH, 'D', "CRC check failed"},
        {CFG_LOG_LEVELS, 0xFF, "CRC check failed"},
        {5000, 0x01, "CRC check failed"},
        {CFG_SYSTEM_PATH, 0, "system path"},
        {CFG_NETMAIL_PATH, 0, "netmail path"},
        {CFG_NETMAIL_PATH + 5, 'X', "CRC check failed"},
        {CFG_ADDRESSES, 0, "network address"},
        {CFG_ADDRESSES + 2, 0, "CRC check failed"},  // the net's low byte: 270 becomes 256
        {CFG_ADDRESSES + 4, 0, "CRC check failed"},  // the node may be 0
        {14694, 0x80, "CRC check failed"},
        {14695, 0x00, "CRC check failed"},
        {14698, 0xFF, "CRC check failed"},
    };
    for (const Case& c : cases) {
        MailerConfig image = validImage();
        // Guards the table itself: a value equal to the byte already there would change nothing,
        // and the image would rightly be accepted.
        ASSERT_NE(c.value, image.image[c.offset]) << "offset " << c.offset << " would not change";
        image.image[c.offset] = c.value;
        EXPECT_EQ(c.item, verdictOf(image)) << "offset " << c.offset;
    }
}

TEST(CheckImage, RefusesEverySingleByteChange)
{
    const MailerConfig valid = validImage();
    // Every offset is tried, the stored CRCs included. XOR with a value other than 0 changes the
    // byte whatever it holds, so no offset needs a case of its own; which check refuses it does
    // not matter here.
    for (size_t offset = 0; offset < CFG_IMAGE_SIZE; ++offset) {
        MailerConfig image = valid;
        image.image[offset] ^= 0x5A;
        ASSERT_FALSE(checkImage(image).ok()) << "offset " << offset;
    }
}

TEST(ImageVerdict, AddsTheNetmailSeparatorBeforeTheCheck)
{
    struct Case {
        const char* netmail;
        const char* verdict;
    };
    // A path that ends in a backslash, a slash or a colon is left alone, so its seal still fits.
    // The last path gets a backslash after the image was sealed, and so its CRC no longer matches.
    const Case cases[] = {
        {"C:\\WG\\NETMAIL\\", "accepted"},
        {"C:\\WG\\NETMAIL/", "accepted"},
        {"D:", "accepted"},
        {"C:\\WG\\NETMAIL", "CRC check failed"},
    };
    for (const Case& c : cases) {
        MailerConfig image = validImage();
        image.setText(CFG_NETMAIL_PATH, CFG_PATH_FIELD, c.netmail);
        // Sealing comes after the path is set, so a CRC failure can only stem from what
        // imageVerdict itself adds.
        sealImage(image);
        Status verdict = imageVerdict(image);
        EXPECT_EQ(c.verdict, verdict.ok() ? std::string("accepted") : verdict.item()) << c.netmail;
    }
}

TEST(MakeImage, SetsFingerprintRevisionAndZeroesEverythingElse)
{
    MailerConfig image;
    std::string error;
    // Making an image does not demand the required fields: an empty spec succeeds, and only the
    // check at the end of this test refuses the result, at the netmail path.
    ASSERT_TRUE(makeImage(ConfigSpec{}, image).ok());
    EXPECT_EQ(0, std::memcmp(image.image, "Vexa\0", 5));
    EXPECT_EQ(0x0100, image.u16(CFG_REVISION));
    for (size_t i = CFG_BODY_START; i < CFG_FILE_CRC; ++i)
        ASSERT_EQ(0, image.image[i]) << "offset " << i;
    // Both CRCs start from 0xFFFFFFFF and are stored as the register stands, without the final
    // inversion.
    EXPECT_EQ(crc32Update(image.image + CFG_BODY_START, CFG_BODY_LENGTH, 0xFFFFFFFFu),
              image.u32(CFG_BODY_CRC));
    EXPECT_EQ(crc32Update(image.image, CFG_FILE_LENGTH, 0xFFFFFFFFu), image.u32(CFG_FILE_CRC));
    EXPECT_EQ("netmail path", verdictOf(image));
}

TEST(MakeImage, StoresEveryFieldWhereFxReadsIt)
{
    ConfigSpec spec = minimalSpec();
    // Given without its backslash, so that the path read back must show the added one.
    spec.netmail = "D:\\MAIL";
    spec.semaphore = "C:\\SEM";
    spec.logLevels = 0x1234;
    spec.defaultAttr = 0x0181;
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {2, 270, 17, 5}, {21, 1, 100, 0}};
    // The empty name in the middle must keep its slot; closing the gap would move the third name
    // to slot 2.
    spec.users = std::vector<std::string>{"John Doe", "", "Third Slot"};
    spec.akaMatch = std::vector<AkaMatchEntry>{{2, 280, 1}, {21, 0, 2}};
    spec.domains = std::vector<DomainEntry>{{2, "fidonet"}, {21, "fsxnet"}};
    spec.requestList = "C:\\WG\\OKFILE.LST";
    spec.requestAlias = "C:\\WG\\ALIAS.WG";
    spec.secureRequestList = "C:\\WG\\SECURE.LST";
    spec.secureRequestAlias = "C:\\WG\\SALIAS.WG";
    MailerConfig image;
    std::string error;
    ASSERT_TRUE(makeImage(spec, image).ok());

    EXPECT_EQ("D:\\MAIL\\", image.netmailPath());
    EXPECT_EQ("C:\\WG", image.systemPath());
    EXPECT_EQ("C:\\SEM", image.semaphorePath());
    EXPECT_EQ("C:\\WG\\WG.LOG", image.logPath());
    EXPECT_EQ(0x1234, image.logLevels());
    EXPECT_EQ(0x0181, image.defaultAttr());
    // Addresses, AKA matches and domains are counted from 0, but user names from 1. So address(1)
    // is the second address given, while userName(1) is the first name.
    EXPECT_EQ(5, image.address(1).point);
    EXPECT_EQ(21, image.address(2).zone);
    EXPECT_EQ(100, image.address(2).node);
    // Entries behind the given ones read as zero, here the fourth address and below the third AKA
    // match.
    EXPECT_EQ(0, image.address(3).net);
    EXPECT_EQ("John Doe", image.userName(1));
    EXPECT_EQ("", image.userName(2));
    EXPECT_EQ("Third Slot", image.userName(3));
    EXPECT_EQ(21, image.akaMatch(1).zone);
    EXPECT_EQ(0, image.akaMatch(1).net);
    EXPECT_EQ(2, image.akaMatch(1).aka);
    EXPECT_EQ(0, image.akaMatch(2).zone);
    EXPECT_EQ(21, image.domainZone(1));
    EXPECT_EQ("fsxnet", image.domainName(1));
    EXPECT_EQ("C:\\WG\\OKFILE.LST", image.requestListPath());
    EXPECT_EQ("C:\\WG\\ALIAS.WG", image.requestAliasPath());
    EXPECT_EQ("C:\\WG\\SECURE.LST", image.secureRequestListPath());
    EXPECT_EQ("C:\\WG\\SALIAS.WG", image.secureRequestAliasPath());
    EXPECT_EQ("accepted", verdictOf(image));
}

// Which bytes of the image settings with every field set may change: the named
// fields, the CRCs, and for a "to NUL" text its old and its new text with NUL.
std::vector<bool> namedBytes(const MailerConfig& before, const ConfigSpec& spec)
{
    // Builds one flag for each byte of the image, true where a change is allowed. The spec must
    // have its three "to NUL" texts set, as they are read below without a test.
    std::vector<bool> named(CFG_IMAGE_SIZE, false);
    auto mark = [&named](size_t offset, size_t size) {
        for (size_t i = offset; i < offset + size; ++i)
            named[i] = true;
    };
    // The CRCs are named because the caller seals the image after the change.
    mark(CFG_BODY_CRC, 4);
    mark(CFG_FILE_CRC, 4);
    for (size_t offset : {CFG_NETMAIL_PATH, CFG_SYSTEM_PATH, CFG_SEMAPHORE_PATH, CFG_LOG_PATH,
                          CFG_REQUEST_LIST})
        mark(offset, CFG_PATH_FIELD);
    mark(CFG_LOG_LEVELS, 2);
    mark(CFG_DEFAULT_ATTR, 2);
    // An address takes 8 bytes, four numbers of 16 bits each.
    mark(CFG_ADDRESSES, CFG_ADDRESS_COUNT * 8);
    mark(CFG_USER_NAMES, CFG_USER_COUNT * CFG_USER_SLOT);
    mark(CFG_AKA_MATCH, CFG_AKA_MATCH_COUNT * CFG_AKA_MATCH_SIZE);
    // Only the zone at the start of an entry and the name from byte 4 are named. The two bytes
    // between them belong to no field, so they must survive a change of the table.
    for (size_t i = 0; i < CFG_DOMAIN_COUNT; ++i) {
        mark(CFG_DOMAINS + i * CFG_DOMAIN_SIZE, 2);
        mark(CFG_DOMAINS + i * CFG_DOMAIN_SIZE + 4, CFG_DOMAIN_NAME);
    }
    // The longer of the two texts counts, as a shorter new text must also clear the rest of the
    // old one. An old text of 15 and a new one of 1 allow 15 + 1 = 16 bytes to change.
    mark(CFG_REQUEST_ALIAS, std::max(before.requestAliasPath().size(), spec.requestAlias->size()) + 1);
    mark(CFG_SECURE_REQUEST_LIST,
         std::max(before.secureRequestListPath().size(), spec.secureRequestList->size()) + 1);
    mark(CFG_SECURE_REQUEST_ALIAS,
         std::max(before.secureRequestAliasPath().size(), spec.secureRequestAlias->size()) + 1);
    return named;
}

TEST(ApplySpec, KeepsEveryUnnamedByteOfARandomImage)
{
    ConfigSpec spec = minimalSpec();
    spec.semaphore = "C:\\SEM";
    spec.logLevels = 0x0027;
    spec.defaultAttr = 0x0001;
    spec.users = std::vector<std::string>{"Sysop"};
    spec.akaMatch = std::vector<AkaMatchEntry>{{2, 280, 0}};
    spec.domains = std::vector<DomainEntry>{{2, "fidonet"}};
    spec.requestList = "A";
    spec.requestAlias = "B";
    spec.secureRequestList = "C";
    spec.secureRequestAlias = "D";
    // Several seeds vary the length of the old "to NUL" texts, which in a random image end at
    // whatever zero byte comes first.
    for (unsigned seed : {1u, 2u, 3u}) {
        const MailerConfig before = randomImage(seed);
        MailerConfig after = before;
        std::string error;
        ASSERT_TRUE(applySpec(after, spec).ok());
        sealImage(after);
        std::vector<bool> named = namedBytes(before, spec);
        for (size_t i = 0; i < CFG_IMAGE_SIZE; ++i) {
            if (!named[i]) {
                // Stops at the first difference, as one misplaced write could otherwise report
                // thousands of offsets.
                ASSERT_EQ(before.image[i], after.image[i]) << "offset " << i << ", seed " << seed;
            }
        }
        EXPECT_EQ("D", after.secureRequestAliasPath());
        EXPECT_EQ("fidonet", after.domainName(0));
    }
}

TEST(ApplySpec, ChangesOnlyTheGivenField)
{
    const MailerConfig before = randomImage(7);
    MailerConfig after = before;
    ConfigSpec spec;
    spec.log = "C:\\NEW.LOG";
    std::string error;
    // The image is not sealed afterwards, so even the CRC bytes must stay as they were: applySpec
    // leaves the sealing to its caller.
    ASSERT_TRUE(applySpec(after, spec).ok());
    EXPECT_EQ("C:\\NEW.LOG", after.logPath());
    for (size_t i = 0; i < CFG_IMAGE_SIZE; ++i) {
        if (i < CFG_LOG_PATH || i >= CFG_LOG_PATH + CFG_PATH_FIELD) {
            ASSERT_EQ(before.image[i], after.image[i]) << "offset " << i;
        }
    }
}

TEST(ApplySpec, ATableReplacesTheWholeTable)
{
    ConfigSpec spec = minimalSpec();
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {2, 270, 17, 1}, {2, 270, 17, 2}};
    spec.users = std::vector<std::string>{"A", "B", "C"};
    MailerConfig image;
    std::string error;
    ASSERT_TRUE(makeImage(spec, image).ok());
    // The change names one address and one user where the image holds three of each. Entries of
    // the old table must not remain behind the new ones, so the other slots have to read as zero
    // or empty.
    ConfigSpec change;
    change.addresses = std::vector<NetAddress>{{1, 105, 42, 0}};
    change.users = std::vector<std::string>{"Z"};
    ASSERT_TRUE(applySpec(image, change).ok());
    EXPECT_EQ(105, image.address(0).net);
    EXPECT_EQ(0, image.address(1).net);
    EXPECT_EQ(0, image.address(2).point);
    EXPECT_EQ("Z", image.userName(1));
    EXPECT_EQ("", image.userName(2));
}

TEST(ApplySpec, ReplacesAToNulTextUpToItsOldNul)
{
    MailerConfig image = randomImage(11);
    // The 16 bytes are the 15 characters of the text and its NUL, which bounds the old text within
    // the random bytes.
    std::memcpy(image.image + CFG_REQUEST_ALIAS, "C:\\OLD\\ALIAS.WG", 16);
    const MailerConfig before = image;
    ConfigSpec spec;
    spec.requestAlias = "X";
    std::string error;
    ASSERT_TRUE(applySpec(image, spec).ok());
    EXPECT_EQ("X", image.requestAliasPath());
    // "X" takes the first byte, and the next 15 held the rest of the old text and its NUL. They
    // must be zero now, while the bytes from 16 up to the next field keep their random values.
    for (size_t i = CFG_REQUEST_ALIAS + 1; i < CFG_REQUEST_ALIAS + 16; ++i)
        EXPECT_EQ(0, image.image[i]) << "offset " << i;
    EXPECT_EQ(0, std::memcmp(before.image + CFG_REQUEST_ALIAS + 16, image.image + CFG_REQUEST_ALIAS + 16,
                             CFG_SECURE_REQUEST_LIST - CFG_REQUEST_ALIAS - 16));
}

TEST(ApplySpec, AddsATrailingBackslashToTheNetmailPath)
{
    struct Case {
        const char* given;
        const char* stored;
    };
    // A colon ends a path as well as a separator does: "D:" stays as given, since "D:\" would name
    // the root of the drive and not its current folder.
    const Case cases[] = {
        {"C:\\WG\\NETMAIL", "C:\\WG\\NETMAIL\\"},
        {"C:\\WG\\NETMAIL\\", "C:\\WG\\NETMAIL\\"},
        {"/srv/netmail/", "/srv/netmail/"},
        {"D:", "D:"},
    };
    for (const Case& c : cases) {
        MailerConfig image;
        ConfigSpec spec;
        spec.netmail = c.given;
        std::string error;
        ASSERT_TRUE(applySpec(image, spec).ok());
        EXPECT_EQ(c.stored, image.netmailPath()) << c.given;
    }
}

TEST(ApplySpec, RefusesValuesBeyondTheirLimitsAndLeavesTheImageAlone)
{
    struct Case {
        const char* what;
        std::function<void(ConfigSpec&)> set;
        ConfigFieldId field;  // the refused field ...
        SpecProblem problem;  // ... what is wrong with its value ...
        size_t limit;         // ... and the limit it passes
    };
    using P = SpecProblem;
    using F = ConfigFieldId;
    // A limit counts characters without the NUL, and each case about length or number goes just
    // one past it. Where no number was exceeded, as with an empty path or a zero net, the limit
    // reported is 0. A netmail path of 70 would fit by itself, but not with the backslash it
    // needs, and so has a problem of its own.
    const Case cases[] = {
        {"log path of 71", [](ConfigSpec& s) { s.log = repeat('L', 71); }, F::LOG, P::TOO_LONG, 70},
        {"system path of 71", [](ConfigSpec& s) { s.system = repeat('S', 71); }, F::SYSTEM,
         P::TOO_LONG, 70},
        {"semaphore path of 71", [](ConfigSpec& s) { s.semaphore = repeat('S', 71); },
         F::SEMAPHORE, P::TOO_LONG, 70},
        {"request list of 71", [](ConfigSpec& s) { s.requestList = repeat('R', 71); },
         F::REQUEST_LIST, P::TOO_LONG, 70},
        {"netmail of 70 without a backslash", [](ConfigSpec& s) { s.netmail = repeat('N', 70); },
         F::NETMAIL, P::NO_ROOM_FOR_SEPARATOR, 70},
        {"netmail of 71", [](ConfigSpec& s) { s.netmail = repeat('N', 70) + "\\"; }, F::NETMAIL,
         P::TOO_LONG, 70},
        {"empty netmail", [](ConfigSpec& s) { s.netmail = ""; }, F::NETMAIL, P::EMPTY, 0},
        {"empty log", [](ConfigSpec& s) { s.log = ""; }, F::LOG, P::EMPTY, 0},
        {"request alias of 2945", [](ConfigSpec& s) { s.requestAlias = repeat('A', 2945); },
         F::REQUEST_ALIAS, P::TOO_LONG, 2944},
        {"secure list of 90", [](ConfigSpec& s) { s.secureRequestList = repeat('A', 90); },
         F::SECURE_REQUEST_LIST, P::TOO_LONG, 89},
        {"secure alias of 2388", [](ConfigSpec& s) { s.secureRequestAlias = repeat('A', 2388); },
         F::SECURE_REQUEST_ALIAS, P::TOO_LONG, 2387},
        {"no address", [](ConfigSpec& s) { s.addresses = std::vector<NetAddress>{}; },
         F::ADDRESSES, P::NO_MAIN_ADDRESS, 0},
        {"11 addresses",
         [](ConfigSpec& s) { s.addresses = std::vector<NetAddress>(11, NetAddress{2, 270, 17, 0}); },
         F::ADDRESSES, P::TOO_MANY, 10},
        {"main address with net 0",
         [](ConfigSpec& s) { s.addresses = std::vector<NetAddress>{{2, 0, 17, 0}}; }, F::ADDRESSES,
         P::ZONE_OR_NET_ZERO, 0},
        {"11 users", [](ConfigSpec& s) { s.users = std::vector<std::string>(11, "U"); }, F::USERS,
         P::TOO_MANY, 10},
        {"user of 45", [](ConfigSpec& s) { s.users = std::vector<std::string>{repeat('U', 45)}; },
         F::USERS, P::TOO_LONG, 44},
        {"21 AKA matches",
         [](ConfigSpec& s) { s.akaMatch = std::vector<AkaMatchEntry>(21, AkaMatchEntry{2, 0, 0}); },
         F::AKA_MATCH, P::TOO_MANY, 20},
        {"AKA index 10",
         [](ConfigSpec& s) { s.akaMatch = std::vector<AkaMatchEntry>{{2, 280, 10}}; },
         F::AKA_MATCH, P::INDEX_OUT_OF_RANGE, 9},
        {"21 domains",
         [](ConfigSpec& s) { s.domains = std::vector<DomainEntry>(21, DomainEntry{2, "x"}); },
         F::DOMAINS, P::TOO_MANY, 20},
        {"domain name of 28",
         [](ConfigSpec& s) { s.domains = std::vector<DomainEntry>{{2, repeat('D', 28)}}; },
         F::DOMAINS, P::TOO_LONG, 27},
    };
    for (const Case& c : cases) {
        ConfigSpec spec;
        c.set(spec);
        // The image is random and not valid, so the refusal must come from the spec alone and not
        // from the state of the image.
        MailerConfig image = randomImage(5);
        const MailerConfig before = image;
        SpecCheck applied = applySpec(image, spec);
        ASSERT_FALSE(applied.ok()) << c.what;
        const SpecRefusal& refused = applied.refusal();
        // The field is a pointer and is used on the next line, so the test has to stop here if it
        // is null.
        ASSERT_NE(nullptr, refused.field) << c.what;
        EXPECT_EQ(c.field, refused.field->id) << c.what;
        EXPECT_EQ(c.problem, refused.problem) << c.what;
        EXPECT_EQ(c.limit, refused.limit) << c.what;
        // A refusal must come before the first write; a spec applied in part would show up as a
        // changed byte.
        EXPECT_EQ(0, std::memcmp(before.image, image.image, CFG_IMAGE_SIZE)) << c.what;
    }
}

TEST(ApplySpec, AcceptsValuesAtTheirLimits)
{
    ConfigSpec spec = minimalSpec();
    spec.log = repeat('L', 70);
    spec.netmail = repeat('N', 69);  // 70 with its backslash
    spec.requestAlias = repeat('A', 2944);
    spec.secureRequestList = repeat('B', 89);
    spec.secureRequestAlias = repeat('C', 2387);
    // Ten addresses with each number at the top of its 16 bits, so a part cut short or read as
    // signed would show.
    spec.addresses = std::vector<NetAddress>(10, NetAddress{65535, 65535, 65535, 65535});
    spec.users = std::vector<std::string>(10, repeat('U', 44));
    // Index 9 is the last of the ten address slots, counted from 0.
    spec.akaMatch = std::vector<AkaMatchEntry>(20, AkaMatchEntry{2, 0, 9});
    spec.domains = std::vector<DomainEntry>(20, DomainEntry{2, repeat('D', 27)});
    MailerConfig image;
    std::string error;
    ASSERT_TRUE(makeImage(spec, image).ok());
    EXPECT_EQ(repeat('L', 70), image.logPath());
    EXPECT_EQ(repeat('N', 69) + "\\", image.netmailPath());
    EXPECT_EQ(repeat('A', 2944), image.requestAliasPath());
    EXPECT_EQ(repeat('B', 89), image.secureRequestListPath());
    EXPECT_EQ(repeat('C', 2387), image.secureRequestAliasPath());
    // The last slot of each table is read: user 10 counts from 1, domain 19 from 0. Texts of full
    // length must still end at their own NUL and not run on into what follows.
    EXPECT_EQ(repeat('U', 44), image.userName(10));
    EXPECT_EQ(repeat('D', 27), image.domainName(19));
    EXPECT_EQ(0, image.image[CFG_DEFAULT_ATTR]);  // the last secure text stops before it
    EXPECT_EQ("accepted", verdictOf(image));
}

TEST(ParseFullAddress, TakesOnlyTheFull4DForm)
{
    struct Case {
        const char* text;
        int ok;
        NetAddress address;
    };
    // Zone and net must be given and must not be 0, the node may be 0, and the point may be left
    // out, which makes it 0. A number above 65535, a missing part, a leading space or anything
    // after the address refuses the whole text.
    const Case cases[] = {
        {"2:270/17", 1, {2, 270, 17, 0}},
        {"2:270/17.5", 1, {2, 270, 17, 5}},
        {"2:270/0", 1, {2, 270, 0, 0}},
        {"65535:65535/65535.65535", 1, {65535, 65535, 65535, 65535}},
        {"65536:1/1", 0, {}},
        {"2:0/17", 0, {}},
        {"0:270/17", 0, {}},
        {"270/17", 0, {}},
        {"17", 0, {}},
        {"2:270", 0, {}},
        {"2:270/", 0, {}},
        {"2:270/17.", 0, {}},
        {"2:270/17.5.1", 0, {}},
        {"2:270/17x", 0, {}},
        {" 2:270/17", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        NetAddress a;
        Result<NetAddress> read = parseFullAddress(c.text);
        EXPECT_EQ(c.ok, read.ok() ? 1 : 0) << c.text;
        if (c.ok) {
            a = read.valueOr(NetAddress{});
            EXPECT_EQ(c.address.zone, a.zone) << c.text;
            EXPECT_EQ(c.address.net, a.net) << c.text;
            EXPECT_EQ(c.address.node, a.node) << c.text;
            EXPECT_EQ(c.address.point, a.point) << c.text;
            // An accepted text must come back unchanged, so a point of 0 is left out again:
            // "2:270/17" does not turn into "2:270/17.0".
            EXPECT_EQ(c.text, fullAddressText(a));
        }
    }
}

TEST(DescribeImage, NamesLevelsAndAttributes)
{
    // 0x0027 is 0x20 + 4 + 2 + 1, which gives four signs in the order of their bits, the lowest
    // first. Bits without a sign add nothing, so 0x6000 reads as "none", while the top bit reads
    // as "all" whatever else is set.
    EXPECT_EQ("! ? + -", logLevelText(0x0027));
    EXPECT_EQ("! ? + $ * - % = : ~ #", logLevelText(0x1FFF));
    EXPECT_EQ("~", logLevelText(0x0400));
    EXPECT_EQ("none", logLevelText(0x6000));
    EXPECT_EQ("all", logLevelText(0x8001));
    EXPECT_EQ("none", attributeText(0));
    // 0x0181 is 0x0100 + 0x0080 + 0x0001, named from the lowest bit up. An attribute bit without a
    // name is not dropped but shown by its number, counted from 0: 0x0400 is bit 10.
    EXPECT_EQ("Private, Kill/Sent, Local", attributeText(0x0181));
    EXPECT_EQ("(bit 10), File request, File update request", attributeText(0x8C00));
}

TEST(DescribeImage, DecodesEveryNamedField)
{
    ConfigSpec spec = minimalSpec();
    spec.logLevels = 0x0027;
    spec.defaultAttr = 0x0003;
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {2, 270, 17, 5}};
    spec.users = std::vector<std::string>{"John Doe"};
    spec.akaMatch = std::vector<AkaMatchEntry>{{2, 0, 1}};
    spec.domains = std::vector<DomainEntry>{{2, "fidonet"}};
    MailerConfig image;
    std::string error;
    ASSERT_TRUE(makeImage(spec, image).ok());
    // Replaces the backslash after "C:" once the image is sealed. This also makes both stored CRCs
    // wrong, which is why their lines must show a computed value below.
    image.image[CFG_LOG_PATH + 2] = 0x01;  // a control byte is shown escaped
    std::map<std::string, std::string> fields;
    for (const ImageField& f : describeImage(image))
        fields[f.name] = f.value;
    EXPECT_EQ("0x0100", fields["Revision"]);
    EXPECT_EQ("C:\\x01WG\\WG.LOG", fields["Log file"]);
    EXPECT_EQ("0x0027 (! ? + -)", fields["Log levels"]);
    EXPECT_EQ("0x0003 (Private, Crash)", fields["Default attributes"]);
    EXPECT_EQ("C:\\WG\\NETMAIL\\", fields["Netmail path"]);
    // Numbered from 1, as fx's /O numbers them.
    EXPECT_EQ("2:270/17", fields["Address 1 (main)"]);
    EXPECT_EQ("2:270/17.5", fields["Address 2"]);
    // Asked with count, because looking up a name with [] would add it to the map. Address slots
    // that are not used get no line.
    EXPECT_EQ(0u, fields.count("Address 3"));
    EXPECT_EQ("John Doe", fields["User 1"]);
    // The stored index 1 counts from 0 and so is shown as address 2. A net of 0 in the entry
    // stands for any net and is shown as "*".
    EXPECT_EQ("2:* -> address 2 (2:270/17.5)", fields["AKA match 1"]);
    EXPECT_EQ("zone 2: fidonet", fields["Domain 1"]);
    EXPECT_NE(std::string::npos, fields["Body CRC"].find("computed")) << fields["Body CRC"];
    EXPECT_NE(std::string::npos, fields["File CRC"].find("computed")) << fields["File CRC"];
    for (const char* name : {"Fingerprint", "Request list", "Request alias", "Secure request list",
                             "Secure request alias", "System path", "Semaphore path"})
        EXPECT_EQ(1u, fields.count(name)) << name;
}

}  // namespace
