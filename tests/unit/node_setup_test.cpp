// The set-up of a node that runs binkd alone: the image that stands in for
// SETUP.WG (addresses, the AKA and MSGID domain of each zone, the sysop) and
// the files of the optional variables, by Ferrox path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/address.h"
#include "context/node_setup.h"
#include "msg/control_lines.h"
#include "outbound/binkd_config.h"
#include "platform/posix_platform.h"
#include "support/host_fixtures.h"

namespace {

BinkdConfig parsed(const std::string& text)
{
    PosixHostFiles files;
    Result<BinkdConfig> read = parseBinkdConfig(files, "binkd.conf", text);
    EXPECT_TRUE(read.ok()) << read.status().item();
    return read.ok() ? *read : BinkdConfig{};
}

// The variables of the set-up, none of them set.
void clearVariables(EnvGuard& env)
{
    for (const char* name : {"FERROX_DRIVE_C", "FERROX_NAMES", "FERROX_LOG", "FERROX_LOG_LEVELS",
                             "FERROX_REQUEST_ALIAS", "FERROX_REQUEST_DIRS"})
        env.set(name, std::nullopt);
}

}  // namespace

TEST(BinkdOnlySetup, TheImageHoldsBinkdsAddressesAndTheAkaAndDomainOfEachZone)
{
    EnvGuard env;
    clearVariables(env);
    PosixPlatform os;
    const BinkdConfig binkd = parsed("domain fidonet /srv/outb 2\n"
                                     "domain othernet /srv/other 21\n"
                                     "address 2:5020/1@fidonet 2:5020/1.5 3:633/1 21:1/1@othernet\n"
                                     "address 22:1/1@othernet\n"
                                     "sysop \"Anna Sysop\"\n");
    Result<BinkdOnlySetup> setup = binkdOnlySetup(os, binkd, "/etc/binkd/binkd.cfg");
    ASSERT_TRUE(setup.ok()) << setup.status().item();
    const MailerConfig& image = setup->image;
    EXPECT_EQ("2:5020/1", formatAddress(image.address(0)));
    EXPECT_EQ("22:1/1", formatAddress(image.address(4)));
    EXPECT_EQ(0u, image.address(5).zone);
    EXPECT_EQ("Anna Sysop", image.userName(1));
    EXPECT_EQ("", image.userName(2));

    // The address used for a destination: ours in its zone and in the
    // domain binkd gives that zone, else the main one.
    struct Case {
        uint16_t zone, net;
        unsigned aka;
    };
    const Case cases[] = {
        {2, 5020, 0}, {2, 1, 0}, {3, 633, 2}, {21, 1, 3},
        // Zone 22 is othernet's only by an address line: a destination of
        // zone 22 without a domain is fidonet's for binkd, where we have none.
        {22, 1, 0}, {1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.aka, matchAka(image, c.zone, c.net)) << c.zone << ":" << c.net;
    // The MSGID domain of each zone of ours.
    EXPECT_EQ("@fidonet", domainSuffix(image, 2));
    EXPECT_EQ("@fidonet", domainSuffix(image, 3));
    EXPECT_EQ("@othernet", domainSuffix(image, 21));
    EXPECT_EQ("@othernet", domainSuffix(image, 22));
    EXPECT_EQ("", domainSuffix(image, 1));
    EXPECT_TRUE(setup->warnings.empty());

    const NodeFiles& files = setup->files;
    EXPECT_TRUE(files.binkdOnly);
    EXPECT_FALSE(files.semaphores);
    EXPECT_EQ("/etc/binkd/binkd.cfg", files.binkdFile);
    EXPECT_EQ("C:\\srv\\outb\\fxmsgid.dat", files.msgidState);
    for (const std::string* path :
         {&files.logPath, &files.namesFile, &files.normalRequests.aliasFile,
          &files.normalRequests.directoryList, &files.secureRequests.aliasFile,
          &files.secureRequests.directoryList})
        EXPECT_EQ("", *path);
}

TEST(BinkdOnlySetup, RefusesWhatItCannotUseAndSaysWhatItTookOtherwise)
{
    EnvGuard env;
    clearVariables(env);
    PosixPlatform os;
    // binkd refuses a configuration without an address line; one made
    // otherwise is refused here too.
    BinkdConfig noAddress;
    noAddress.domains.push_back(BinkdDomain{"fidonet", "/o", 2});
    Result<BinkdOnlySetup> none = binkdOnlySetup(os, noAddress, "b.conf");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(NODE_NO_ADDRESS, none.status().step());

    std::string many = "domain fidonet /o 2\naddress";
    for (int i = 1; i <= 12; ++i)
        many += " 2:5020/" + std::to_string(i);
    Result<BinkdOnlySetup> twelve = binkdOnlySetup(os, parsed(many + "\n"), "b.conf");
    ASSERT_TRUE(twelve.ok());
    EXPECT_EQ("2:5020/10", formatAddress(twelve->image.address(9)));
    ASSERT_EQ(1u, twelve->warnings.size());
    EXPECT_EQ("binkd's configuration has 12 addresses: fx sends from the first 10",
              twelve->warnings[0]);

    const std::string longName(40, 'd');
    Result<BinkdOnlySetup> longDomain = binkdOnlySetup(
        os, parsed("domain " + longName + " /o 2\naddress 2:5020/1\n"), "b.conf");
    ASSERT_TRUE(longDomain.ok());
    EXPECT_EQ("@" + longName.substr(0, 27), domainSuffix(longDomain->image, 2));
    EXPECT_EQ(1u, longDomain->warnings.size());
}

TEST(BinkdOnlySetup, TheVariablesNameFilesByHostPath)
{
    EnvGuard env;
    clearVariables(env);
    PosixPlatform os;
    const BinkdConfig binkd = parsed("domain fidonet /srv/outb 2\naddress 2:5020/1\n");
    env.set("FERROX_NAMES", "/etc/ferrox/names");
    env.set("FERROX_LOG", "/var/log/fx.log");
    env.set("FERROX_REQUEST_ALIAS", "/etc/ferrox/alias");
    env.set("FERROX_REQUEST_DIRS", "/etc/ferrox/dirs");
    Result<BinkdOnlySetup> setup = binkdOnlySetup(os, binkd, "b.conf");
    ASSERT_TRUE(setup.ok()) << setup.status().item();
    const NodeFiles& files = setup->files;
    EXPECT_EQ("C:\\etc\\ferrox\\names", files.namesFile);
    EXPECT_EQ("C:\\var\\log\\fx.log", files.logPath);
    EXPECT_EQ(NODE_DEFAULT_LOG_LEVELS, files.logLevels);
    EXPECT_EQ("C:\\etc\\ferrox\\alias", files.normalRequests.aliasFile);
    EXPECT_EQ("C:\\etc\\ferrox\\alias", files.secureRequests.aliasFile);
    EXPECT_EQ("C:\\etc\\ferrox\\dirs", files.normalRequests.directoryList);
    EXPECT_EQ("C:\\etc\\ferrox\\dirs", files.secureRequests.directoryList);

    struct Levels {
        const char* value;
        uint16_t levels;
        bool warned;
    };
    const Levels levels[] = {
        {"1f", 0x001F, false}, {"FFFF", 0xFFFF, false}, {"0", 0, false},
        {"xyz", NODE_DEFAULT_LOG_LEVELS, true}, {"10000", NODE_DEFAULT_LOG_LEVELS, true},
        {"", NODE_DEFAULT_LOG_LEVELS, true},
    };
    for (const Levels& l : levels) {
        env.set("FERROX_LOG_LEVELS", std::string(l.value));
        Result<BinkdOnlySetup> s = binkdOnlySetup(os, binkd, "b.conf");
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(l.levels, s->files.logLevels) << l.value;
        EXPECT_EQ(l.warned, !s->warnings.empty()) << l.value;
    }

    // With drive C elsewhere, a host path outside every drive is refused,
    // naming the variable.
    env.set("FERROX_DRIVE_C", "/srv");
    Result<BinkdOnlySetup> outside = binkdOnlySetup(os, binkd, "b.conf");
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(NODE_ON_NO_DRIVE, outside.status().step());
    EXPECT_EQ("FERROX_NAMES", outside.status().item());
    EXPECT_EQ("/etc/ferrox/names", outside.status().detail());
    env.set("FERROX_NAMES", std::nullopt);
    env.set("FERROX_LOG", "/srv/log/fx.log");
    env.set("FERROX_REQUEST_ALIAS", std::nullopt);
    env.set("FERROX_REQUEST_DIRS", std::nullopt);
    Result<BinkdOnlySetup> inside = binkdOnlySetup(os, binkd, "b.conf");
    ASSERT_TRUE(inside.ok());
    EXPECT_EQ("C:\\log\\fx.log", inside->files.logPath);
    EXPECT_EQ("C:\\outb\\fxmsgid.dat", inside->files.msgidState);
}
