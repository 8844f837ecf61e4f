// The limits of an address part, wherever fx reads an address from outside:
// 65535 is taken and 65536 refused, in the zone, the net, the node and the
// point, on the command line (/R), in the names file, in a recipient list,
// in the address and node lines of binkd's configuration and in the
// addresses fxsetup writes into SETUP.WG.
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace address_limits {

// One row tests one part of an address. `taken` and `refused` differ by one, so a wrong result
// points at the bound itself. For a short form, the parts left out come from 2:270/17: "65535"
// alone is a node and becomes 2:270/65535, while ".65535" is a point and becomes 2:270/17.65535.
struct Limit {
    const char* part;
    const char* taken;    // the largest value in that part
    const char* refused;  // one more
    const char* full;     // `taken` as fx writes it, completed against 2:270/17
    bool shortForm;       // completed against the main address
};

// 65535 is the largest value an unsigned 16-bit number holds; 65536 stored in one without a check
// would wrap to 0. Rows marked true at the end serve only the recipient test, because the other
// tests need complete addresses.
const Limit LIMITS[] = {
    {"zone", "65535:1/1", "65536:1/1", "65535:1/1", false},
    {"net", "1:65535/1", "1:65536/1", "1:65535/1", false},
    {"node", "1:1/65535", "1:1/65536", "1:1/65535", false},
    {"point", "1:1/1.65535", "1:1/1.65536", "1:1/1.65535", false},
    {"net of net/node", "65535/1", "65536/1", "2:65535/1", true},
    {"node alone", "65535", "65536", "2:270/65535", true},
    {"point alone", ".65535", ".65536", "2:270/17.65535", true},
};

class AddressLimitsTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        // Assigned after the base class's set-up, so this value stands whatever that set-up does
        // to the field.
        fakeTime = "2024-03-05 14:03:27";
    }

    // fx's answer to a recipient it cannot read: the reason on the console
    // behind the command-line echo, exit 254.
    void expectRefused(const RunResult& run, const std::string& reason)
    {
        EXPECT_EQ(254, run.exitCode) << run.out;
        // The reason is compared as a whole, so further output behind the echo fails the test too.
        EXPECT_EQ(reason, afterEcho(run.out));
    }

    // fx wrote a poll message to `full`.
    void expectTaken(const RunResult& run, const std::string& full)
    {
        EXPECT_EQ(0, run.exitCode) << run.out;
        EXPECT_EQ("POLL\n\nCreated poll message to " + full + " (using 2:270/17)\n\n"
                  "Rescan semaphores updated\n",
                  afterEcho(run.out));
    }
};

TEST_F(AddressLimitsTest, RecipientsOnTheCommandLineInTheNamesFileAndInAList)
{
    for (const Limit& l : LIMITS) {
        SCOPED_TRACE(l.part);
        // Each row goes through three sources, with an accepted and a refused recipient for each:
        // six runs of fx per pass.
        expectTaken(runFx({"POLL", std::string("/R") + l.taken}), l.full);
        expectRefused(runFx({"POLL", std::string("/R") + l.refused}),
                      std::string("/R") + l.refused + ": Invalid network address\n");

        // Both keys stand in the same file, so the run for TAKEN also shows that a bad address
        // under another key does not spoil a good one.
        writeFile("WG/NAMES.WG", std::string("TAKEN,Joe,") + l.taken + "\nREFUSED,Joe," +
                                     l.refused + "\n");
        expectTaken(runFx({"POLL", "/R*TAKEN"}), l.full);
        expectRefused(runFx({"POLL", "/R*REFUSED"}),
                      "C:\\WG\\NAMES.WG: Key \"REFUSED\" has no valid address\n"
                      "Invalid format for \"/R*REFUSED\"\n");

        // The lists are separate files, unlike the two keys above: a list is read as a whole, and
        // the refused address must not be part of the accepted run.
        writeFile("WG/TAKEN.LST", std::string(l.taken) + "\n");
        writeFile("WG/REFUSED.LST", std::string(l.refused) + "\n");
        expectTaken(runFx({"POLL", "/R@C:\\WG\\TAKEN.LST"}), l.full);
        expectRefused(runFx({"POLL", "/R@C:\\WG\\REFUSED.LST"}),
                      std::string(l.refused) + ": Invalid network address\n");
    }
}

TEST_F(AddressLimitsTest, AddressesOfBinkdsConfiguration)
{
    makeDir("BINKD/outb");
    const std::string conf = hostPath("BINKD/binkd.conf");
    // fx finds the configuration through this variable. The same host path is expected in the
    // error message below.
    const std::map<std::string, std::string> env = {{"FERROX_BINKD", conf}};
    // `address` and `node` lines take full addresses.
    for (const char* keyword : {"address", "node"}) {
        for (const Limit& l : LIMITS) {
            if (l.shortForm)
                continue;
            SCOPED_TRACE(std::string(keyword) + " line, " + l.part);
            // Writes a configuration with `address` in one place only. For the `address` keyword
            // it becomes a second address behind 2:270/17, which stays the first; for `node` it
            // gets a line of its own at the end, and the other part is left empty.
            auto configWith = [&](const std::string& address) {
                const std::string own = std::string(keyword) == "address" ? " " + address : "";
                const std::string node =
                    std::string(keyword) == "node" ? "node " + address + " 127.0.0.1 -\n" : "";
                writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                                              "address 2:270/17@fidonet" + own + "\n"
                                              "node 2:270/5@fidonet 127.0.0.1 -\n" + node);
            };

            configWith(std::string(l.taken) + "@fidonet");
            // The poll goes to 2:270/5, not to the address under test, which only has to be read
            // without an error.
            RunResult taken = runFx({"POLL", "/R2:270/5"}, env);
            EXPECT_EQ(0, taken.exitCode) << taken.out;
            // The flow file is named after net and node as four hexadecimal digits each: 270 is
            // 010e and 5 is 0005, hence 010e0005.dlo.
            EXPECT_EQ("POLL\n\nCreated poll message to 2:270/5 (using 2:270/17) -> " +
                          hostPath("BINKD/outb/010e0005.dlo") + "\n\nRescan semaphores updated\n",
                      afterEcho(taken.out));

            configWith(std::string(l.refused) + "@fidonet");
            RunResult refused = runFx({"POLL", "/R2:270/5"}, env);
            // An error in the configuration ends the whole run with 253, where an unreadable
            // recipient gives 254.
            EXPECT_EQ(253, refused.exitCode) << refused.out;
            const int line = std::string(keyword) == "address" ? 2 : 4;
            EXPECT_EQ("binkd configuration (FERROX_BINKD): " + conf + ": line " +
                          std::to_string(line) + ": " + l.refused + "@fidonet: invalid address\n"
                          "Program aborted\n",
                      afterBanner(refused.out));
            // The accepted run left this file behind. Without it, the next pass has to create the
            // file anew.
            removeFile("BINKD/outb/010e0005.dlo");
        }
    }
}

TEST_F(AddressLimitsTest, AddressesGivenToFxsetup)
{
    const std::string file = hostPath("WG/SETUP.WG");
    for (const Limit& l : LIMITS) {
        if (l.shortForm)
            continue;
        SCOPED_TRACE(l.part);
        RunResult taken = runTool(FXSETUP_BINARY, {"set", file, "--add-address", l.taken});
        EXPECT_EQ(0, taken.exitCode) << taken.err;
        RunResult show = runTool(FXSETUP_BINARY, {"show", file});
        // The added address must be shown as number 2, so SETUP.WG has to hold exactly one address
        // when a pass begins.
        EXPECT_NE(std::string::npos, show.out.find(std::string("  Address 2:             ") +
                                                   l.taken + "\n"))
            << show.out;
        // Taken after the accepted address was added, so the comparison below covers the file with
        // both addresses in it.
        const std::string before = readFile("WG/SETUP.WG");
        RunResult refused = runTool(FXSETUP_BINARY, {"set", file, "--add-address", l.refused});
        EXPECT_EQ(2, refused.exitCode);
        EXPECT_EQ(std::string("fxsetup: --add-address: \"") + l.refused +
                      "\" is not a full address zone:net/node[.point] (numbers up to 65535, zone "
                      "and net not 0)\n",
                  refused.err);
        EXPECT_EQ(before, readFile("WG/SETUP.WG"));
        // Goes back to the standard configuration; otherwise the address of the next pass would
        // become number 3.
        writeConfig(standardConfig());
    }
}

}  // namespace address_limits
