// Faults at every call of the binkd outbound: each command that writes into
// it runs whole, in this process, once for each call it makes of the host's
// files, with that one call failing. Whichever call fails, the failure is
// told once and counted (exit 1), every packet left reads whole, and no busy
// flag, pending file or open handle is left behind.
#include "e2e/e2e_support.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "outbound/packet_format.h"
#include "platform/fault_platform.h"
#include "support/fault_host_files.h"
#include "support/fx_in_process.h"
#include "support/host_fixtures.h"
#include "support/outbound_fixtures.h"

namespace binkd_faults_e2e {

namespace fs = std::filesystem;

// How often `part` stands in `text`.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class BinkdFaultsTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        makeDir("BINKD");
        makeDir("IN");
        makeDir("OUT");
        writeFile("IN/ONE.TXT", "The first text.\r\n");
        writeFile("IN/TWO.TXT", "The second text.\r\n");
        writeFile("WG/BODY.TXT", "A line of text.\r\n");
        writeFile("OUT/A.ZIP", "a");
        writeFile("OUT/B.ZIP", "b");
        writeFile("WG/JOBS.TXT", "TEXT /R2:5020/2 /FC:\\IN\\ONE.TXT /TReport\r\n"
                                 "POLL /R2:5020/3 /R2:5020/2\r\n");
        writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                                      "address 2:270/17@fidonet\n"
                                      "node 2:5020/2@fidonet -\nnode 2:5020/3@fidonet -\n");
        env.set("FERROX_DRIVE_C", root);
        env.set("WHARFGATE", "C:\\WG");
        env.set("FERROX_BINKD", hostPath("BINKD/binkd.conf"));
        for (const char* name : {"WG", "WGOPT", "TZUTC"})
            env.set(name, std::nullopt);
        fake.setClock(LocalDateTime{2024, 3, 5, 14, 3, 27});
        fake.setTimeSeparator(':');
        fake.setStartDirectory("C:\\");
        fake.useHostFiles(files);
    }

    // Runs fx in this process on a fresh outbound, with the faults `arm`
    // sets; its exit code.
    int runFresh(const std::vector<std::string>& args, const std::function<void()>& arm)
    {
        std::error_code ignored;
        fs::remove_all(hostPath("BINKD/outb"), ignored);
        // fx writes into an outbound that is there, as binkd reads one.
        makeDir("BINKD/outb");
        removeFile("WG/WG.LOG");
        removeFile("WG/FXMSGID.DAT");
        fake.clearConsole();
        files.clearFailures();
        if (arm)
            arm();
        return runFxInProcess(fake, args);
    }

    // The files below the outbound, by host path.
    std::vector<std::string> outboundFiles() const
    {
        std::vector<std::string> found;
        if (fs::exists(hostPath("BINKD/outb")))
            for (const auto& entry : fs::recursive_directory_iterator(hostPath("BINKD/outb")))
                if (entry.is_regular_file())
                    found.push_back(entry.path().string());
        return found;
    }

    EnvGuard env;
    FaultPlatform fake;
    FaultHostFiles files;
};

TEST_F(BinkdFaultsTest, AnyCallThatFailsIsToldOnceCountedAndLeavesEveryPacketWhole)
{
    // Three recipients at two nodes: the first node's files are finished
    // when the second is begun, and opened again for the third.
    const std::vector<std::string> recipients = {"/R2:5020/2", "/R2:5020/3", "/R2:5020/2"};
    auto with = [&](std::vector<std::string> words) {
        words.insert(words.begin() + 1, recipients.begin(), recipients.end());
        return words;
    };
    const std::vector<std::vector<std::string>> commands = {
        with({"TEXT", "/FC:\\IN\\ONE.TXT", "/FC:\\IN\\TWO.TXT", "/TReport"}),
        with({"SEND", "/FC:\\OUT\\A.ZIP", "/FC:\\OUT\\B.ZIP"}),
        with({"GET", "/FA.ZIP", "/FB.ZIP", "/TC:\\WG\\BODY.TXT"}),
        with({"POLL", "/TC:\\WG\\BODY.TXT"}),
        {"@C:\\WG\\JOBS.TXT"},
    };
    const std::string failure = fake.real().errorText(EIO);
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        // A run without a fault counts the calls a fault can strike.
        int counted[HOST_CALL_KINDS] = {};
        ASSERT_EQ(0, runFresh(args, [&] {
                      for (int kind = 0; kind < HOST_CALL_KINDS; ++kind)
                          counted[kind] = -files.calls(static_cast<HostCall>(kind));
                  }))
            << fake.consoleText();
        for (int kind = 0; kind < HOST_CALL_KINDS; ++kind)
            counted[kind] += files.calls(static_cast<HostCall>(kind));
        ASSERT_GT(counted[static_cast<int>(HostCall::SYNC)], 0);
        ASSERT_GT(counted[static_cast<int>(HostCall::RENAME_NEW)], 0);

        for (int kind = 0; kind < HOST_CALL_KINDS; ++kind) {
            const HostCall call = static_cast<HostCall>(kind);
            for (int nth = 1; nth <= counted[kind]; ++nth) {
                SCOPED_TRACE(std::string(hostCallName(call)) + " " + std::to_string(nth));
                const int code = runFresh(args, [&] { files.failCall(call, nth, EIO); });
                const std::string console = fake.consoleText();
                // The first whole read is the one of binkd's configuration,
                // without which no run begins.
                if (call == HostCall::READ_WHOLE && nth == 1) {
                    EXPECT_EQ(253, code) << console;
                    EXPECT_EQ(1u, countOf(console, "binkd configuration (FERROX_BINKD)"));
                    continue;
                }
                EXPECT_EQ(1, code) << console;
                EXPECT_EQ(1u, countOf(console, failure)) << console;
                EXPECT_EQ(1u, countOf(readFile("WG/WG.LOG"), failure)) << readFile("WG/WG.LOG");
                for (const std::string& path : outboundFiles()) {
                    const std::string name = fs::path(path).filename().string();
                    EXPECT_FALSE(name.ends_with(".new")) << name;
                    // A flag whose removal is the call that failed stays:
                    // the report names it, and its holder is gone once the
                    // run ends.
                    if (name.ends_with(".bsy")) {
                        EXPECT_EQ(HostCall::REMOVE, call) << name;
                        EXPECT_NE(std::string::npos, console.find(name + " --> " + failure));
                    }
                    if (name.ends_with("ut")) {
                        DecodedPacket packet = decodePacket(readBytes(path));
                        EXPECT_TRUE(packet.whole) << name << ": " << packet.damage;
                        EXPECT_EQ(0u, packet.trailingBytes) << name;
                    }
                }
                EXPECT_EQ(0u, files.openHandles());
                EXPECT_EQ(0, files.badCloses());
            }
        }
    }
}

// Debian's binkd keeps its links in a file only its user ftn may read: an
// include that cannot be read for its permissions says whom to run fx as.
TEST_F(BinkdFaultsTest, AnIncludeThatMayNotBeReadSaysWhomToRunFxAs)
{
    writeFile("BINKD/binkd.inc", "node 2:5020/2@fidonet -\n");
    writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                                  "address 2:270/17@fidonet\n"
                                  "include " + hostPath("BINKD/binkd.inc") + "\n");
    struct Case {
        int code;
        bool advice;
    };
    for (const Case& c : {Case{EACCES, true}, Case{ENOENT, false}}) {
        const int exit = runFresh({"POLL", "/R2:5020/2"},
                                  [&] { files.failCall(HostCall::READ_WHOLE, 2, c.code); });
        const std::string console = fake.consoleText();
        EXPECT_EQ(253, exit) << console;
        EXPECT_NE(std::string::npos,
                  console.find("binkd configuration (FERROX_BINKD): " +
                               hostPath("BINKD/binkd.conf") + ": line 3: include " +
                               hostPath("BINKD/binkd.inc") + ": " + fake.real().errorText(c.code)))
            << console;
        EXPECT_EQ(c.advice,
                  console.find("run it as the user binkd runs as, with fx's variables (Debian's "
                               "ftn: sudo -u ftn env FERROX_BINKD=" +
                               hostPath("BINKD/binkd.conf") + " ... fx ...)") != std::string::npos)
            << console;
    }
}

}  // namespace binkd_faults_e2e
