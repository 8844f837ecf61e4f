// What fx refuses to do in a binkd node's outbound: use a configuration that
// binkd would not start with, write through a symbolic link that stands for
// a folder or a flow file, or add to a packet that a tosser could not read.
// The real fx runs on a temporary drive C:.
#include "e2e/e2e_support.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outbound/packet_format.h"

namespace binkd_refusals_e2e {

namespace fs = std::filesystem;

class BinkdRefusalTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        ConfigSpec spec = standardConfig();
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0}, NetAddress{3, 633, 1, 0}};
        writeConfig(spec);
        makeDir("BINKD/outb");
        makeDir("ELSEWHERE");
        writeFile("WG/BODY.TXT", "A line of text.\r\n");
        writeConfigText(domainLine());
    }

    std::string domainLine() const
    {
        return "domain fidonet " + hostPath("BINKD/outb") + " 2\n";
    }
    void writeConfigText(const std::string& lines)
    {
        writeFile("BINKD/binkd.conf", lines + "address 2:5020/1@fidonet 3:633/1@fidonet\n"
                                              "node 2:5020/2@fidonet 127.0.0.1 -\n");
    }
    std::map<std::string, std::string> binkdEnv() const
    {
        return {{"FERROX_BINKD", hostPath("BINKD/binkd.conf")}};
    }
    RunResult poll(const std::string& to)
    {
        return runFx({"POLL", "/R" + to}, binkdEnv());
    }
};

// Every line that binkd refuses is refused by fx as well, with binkd's own
// words; a path that binkd takes from the folder it is started in is too, as
// fx cannot know that folder. Nothing is written; fx never falls back to
// stored messages.
TEST_F(BinkdRefusalTest, AConfigurationBinkdWouldNotStartWithEndsTheRun)
{
    const std::string conf = "<root>/BINKD/binkd.conf";
    std::string junk;
    for (int i = 0; junk.size() < 1024 * 1024; ++i)
        junk += static_cast<char>('a' + i % 26);
    writeFile("BINKD/a.inc", "include " + hostPath("BINKD/b.inc") + "\n");
    writeFile("BINKD/b.inc", "include " + hostPath("BINKD/a.inc") + "\n");
    for (int f = 0; f < 10; ++f) {
        std::string lines;
        for (int k = 0; k < 8; ++k)
            lines += "include " + hostPath("BINKD/fan" + std::to_string(f + 1) + ".inc") + "\n";
        writeFile("BINKD/fan" + std::to_string(f) + ".inc", f < 9 ? lines : "# the end\n");
    }
    struct Case {
        const char* name;
        std::string text;  // the configuration, before its address and node lines
        std::string said;  // after "binkd configuration (FERROX_BINKD): "
        bool noAddress = false;
    };
    const Case cases[] = {
        {"relative outbound", "domain fidonet relout 2\n",
         conf + ": line 1: relout: a relative outbound path, which binkd reads from the folder it "
                "is started in: write it in full"},
        {"the root as outbound", "domain fidonet / 2\n",
         conf + ": line 1: /: a relative outbound path, which binkd reads from the folder it is "
                "started in: write it in full"},
        {"address with two domains", domainLine() + "address 2:5020/1.0@fidonet@x\n",
         conf + ": line 2: 2:5020/1.0@fidonet@x: the address cannot be parsed"},
        {"kill-old-bsy 0", domainLine() + "kill-old-bsy 0\n", conf + ": line 2: 0: incorrect value"},
        {"a 1 MB junk line", domainLine() + junk + "\n",
         conf + ": line 2: " + junk.substr(0, 60) + "...: unknown keyword"},
        {"domain line of five words", "domain fidonet " + hostPath("BINKD/outb") + " 2 x y\n",
         conf + ": line 1: 3 or 4 arguments required"},
        {"no address line", domainLine(), conf + ": your address should be defined", true},
        {"second domain with an extension",
         domainLine() + "domain other " + hostPath("BINKD/other.x") + " 3\n",
         conf + ": line 2: there should be no extension for the base outbound name"},
        {"one argument too many", domainLine() + "log a b\n",
         conf + ": line 2: 1 argument(s) required"},
        {"node line with a flavour binkd does not know",
         domainLine() + "node 2:5020/9 127.0.0.1 pw Q\n", conf + ": line 2: Q: incorrect flavour"},
        {"node line of too many fields", domainLine() + "node 2:5020/9 - - - - - - -\n",
         conf + ": line 2: too many argumets for `node' keyword"},
        {"node line whose boxes are not there",
         domainLine() + "node 2:5020/9 127.0.0.1 pw c " + hostPath("BINKD/x") + " " +
             hostPath("BINKD/y") + "\n",
         conf + ": line 4: Outbox for <root>/BINKD/x does not exist (link 2:5020/9@fidonet)"},
        {"include loop", domainLine() + "include " + hostPath("BINKD/a.inc") + "\n",
         "<root>/BINKD/b.inc: line 1: <root>/BINKD/a.inc: an include loop: the file is being "
         "read already (binkd: too many nested include commands)"},
        // Ten files that each include the next eight times: binkd would read
        // them for hours.
        {"include fan-out", domainLine() + "include " + hostPath("BINKD/fan0.inc") + "\n",
         "<root>/BINKD/fan7.inc: line 1: <root>/BINKD/fan8.inc: too many nested include "
         "commands"},
    };
    for (const Case& c : cases) {
        if (c.noAddress)
            writeFile("BINKD/binkd.conf", c.text);
        else
            writeConfigText(c.text);
        RunResult r = poll("2:5020/2");
        EXPECT_EQ(253, r.exitCode) << c.name << "\n" << r.out.substr(0, 3000);
        EXPECT_NE(std::string::npos,
                  rootAsTag(r.out).find("binkd configuration (FERROX_BINKD): " + c.said))
            << c.name << "\n" << rootAsTag(r.out).substr(0, 3000);
        EXPECT_LT(r.out.size(), 2000u) << c.name << ": the console shows a line cut short";
        EXPECT_TRUE(listDir("BINKD/outb").empty()) << c.name;
        EXPECT_TRUE(listDir("WG/NETMAIL").empty()) << c.name;
        EXPECT_FALSE(exists("relout")) << c.name;
    }
}

// Zone and point folders are parts of the outbound's own tree: one that is a
// symbolic link is never written through. The outbound folder that binkd's
// configuration names may be a link: binkd follows it too.
TEST_F(BinkdRefusalTest, LinkedFoldersBelowTheOutboundAreNeverWrittenThrough)
{
    const std::string elsewhere = hostPath("ELSEWHERE");
    struct Case {
        const char* name;
        std::string link;  // below the root
        const char* to;
    };
    const Case cases[] = {
        {"zone folder", "BINKD/outb.003", "3:633/2"},
        {"point folder", "BINKD/outb/139c0002.pnt", "2:5020/2.7"},
        {"point folder of another zone", "BINKD/outb.003/02790002.pnt", "3:633/2.1"},
    };
    for (const Case& c : cases) {
        fs::remove_all(hostPath("BINKD/outb.003"));
        fs::remove_all(hostPath("BINKD/outb/139c0002.pnt"));
        fs::create_directories(fs::path(hostPath(c.link)).parent_path());
        for (const char* target : {elsewhere.c_str(), "/nonexistent/folder"}) {
            fs::remove(hostPath(c.link));
            ASSERT_EQ(0, ::symlink(target, hostPath(c.link).c_str()));
            RunResult r = poll(c.to);
            EXPECT_EQ(1, r.exitCode) << c.name << "\n" << r.out;
            EXPECT_NE(std::string::npos,
                      r.out.find(hostPath(c.link) + ": a symbolic link where the outbound has a "
                                                    "folder: fx writes nothing through it; make "
                                                    "it a folder; message not written\n"))
                << c.name << "\n" << r.out;
            EXPECT_EQ(std::string::npos, r.out.find("Created")) << c.name;
            EXPECT_TRUE(listDir("ELSEWHERE").empty()) << c.name;
        }
    }

    // The outbound itself named as a link.
    makeDir("REAL");
    ASSERT_EQ(0, ::symlink(hostPath("REAL").c_str(), hostPath("BINKD/linked").c_str()));
    writeConfigText("domain fidonet " + hostPath("BINKD/linked") + " 2\n");
    RunResult r = poll("2:5020/2");
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_EQ(std::vector<std::string>{"139c0002.dlo"}, listDir("REAL"));
}

// A node whose files fx may not touch (its zone folder a link, its flow or
// request file a link, to a file or to nothing, its packet damaged) stops
// only that node's messages, as a busy node does: the next recipient's are
// written, and the run ends with 1.
TEST_F(BinkdRefusalTest, ANodeThatCannotBeWrittenStopsOnlyItsOwnMessages)
{
    const std::string linkedFile =
        " is a symbolic link; fx writes only the outbound's own files; message not written\n";
    const std::string elsewhere = hostPath("ELSEWHERE/flow");
    struct Fault {
        const char* name;
        std::string said;    // after the path of `path`
        std::string path;    // below the root
        std::string target;  // of the link at `path`; empty: a damaged packet
        const char* only;    // the command whose file it is; nullptr: every command's
    };
    const Fault faults[] = {
        {"a linked zone folder",
         ": a symbolic link where the outbound has a folder: fx writes nothing through it; "
         "make it a folder; message not written\n",
         "BINKD/outb.003", hostPath("ELSEWHERE"), nullptr},
        {"a damaged packet",
         ": a damaged packet (shorter than the 58-byte header): fx adds nothing to it; move it "
         "aside, and fx begins a new one; message not written\n",
         "BINKD/outb.003/02790002.out", "", nullptr},
        {"a flow file linked to a file", linkedFile, "BINKD/outb.003/02790002.flo", elsewhere,
         "SEND"},
        {"a flow file linked to nothing", linkedFile, "BINKD/outb.003/02790002.flo",
         "/nonexistent/flow", "SEND"},
        {"a request file linked to a file", linkedFile, "BINKD/outb.003/02790002.req", elsewhere,
         "GET"},
        {"a request file linked to nothing", linkedFile, "BINKD/outb.003/02790002.req",
         "/nonexistent/req", "GET"},
        {"a poll's flow file linked to a file", linkedFile, "BINKD/outb.003/02790002.dlo",
         elsewhere, "POLL"},
        {"a packet linked to a file", linkedFile, "BINKD/outb.003/02790002.out", elsewhere,
         "TEXT"},
        {"a packet linked to nothing", linkedFile, "BINKD/outb.003/02790002.out",
         "/nonexistent/out", "TEXT"},
    };
    struct Command {
        std::vector<std::string> args;
        const char* written;  // the second recipient's file
        bool packet;          // whether the first recipient's message goes into its packet
    };
    const Command commands[] = {
        {{"TEXT", "/FC:\\WG\\BODY.TXT"}, "139c0002.out", true},
        {{"SEND", "/FC:\\WG\\BODY.TXT"}, "139c0002.flo", true},
        {{"GET", "/FNODELIST.ZIP"}, "139c0002.req", false},
        {{"POLL"}, "139c0002.dlo", false},
    };
    for (const Fault& f : faults) {
        for (const Command& c : commands) {
            if ((f.target.empty() && !c.packet) || (f.only && c.args[0] != f.only))
                continue;
            SCOPED_TRACE(std::string(f.name) + ", " + c.args[0]);
            fs::remove_all(hostPath("BINKD/outb.003"));
            fs::remove_all(hostPath("BINKD/outb"));
            fs::remove_all(hostPath("ELSEWHERE"));
            makeDir("BINKD/outb");
            makeDir("ELSEWHERE");
            writeFile("ELSEWHERE/flow", "untouched\n");
            if (f.path != "BINKD/outb.003")
                makeDir("BINKD/outb.003");
            if (!f.target.empty()) {
                ASSERT_EQ(0, ::symlink(f.target.c_str(), hostPath(f.path).c_str()));
            } else {
                writeFile(f.path, "XX");
            }
            std::vector<std::string> args = c.args;
            args.insert(args.begin() + 1, {"/R3:633/2", "/R2:5020/2"});
            RunResult r = runFx(args, binkdEnv());
            EXPECT_EQ(1, r.exitCode) << r.out;
            EXPECT_NE(std::string::npos, r.out.find(hostPath(f.path) + f.said)) << r.out;
            EXPECT_TRUE(exists("BINKD/outb/" + std::string(c.written))) << r.out;
            EXPECT_EQ(std::vector<std::string>{"flow"}, listDir("ELSEWHERE"));
            EXPECT_EQ("untouched\n", readFile("ELSEWHERE/flow"));
            if (f.target.empty()) {
                EXPECT_EQ("XX", readFile(f.path));
            }
        }
    }
}

// A poll onto a flow file that is a symbolic link (to a file or to nothing)
// writes nothing and says so; it never claims a poll it did not make.
TEST_F(BinkdRefusalTest, APollOntoALinkedFlowFileFails)
{
    writeFile("ELSEWHERE/flow", "");
    for (const std::string& target : {std::string("/nonexistent/flow"), hostPath("ELSEWHERE/flow")}) {
        fs::remove(hostPath("BINKD/outb/139c0002.dlo"));
        ASSERT_EQ(0, ::symlink(target.c_str(), hostPath("BINKD/outb/139c0002.dlo").c_str()));
        RunResult r = poll("2:5020/2");
        EXPECT_EQ(1, r.exitCode) << target << "\n" << r.out;
        EXPECT_EQ("Command-line: POLL /R2:5020/2\n\nPOLL\n\n" +
                      hostPath("BINKD/outb/139c0002.dlo") +
                      " is a symbolic link; fx writes only the outbound's own files; message not "
                      "written\n",
                  afterBanner(r.out))
            << target;
        EXPECT_EQ("", readFile("ELSEWHERE/flow"));
        EXPECT_EQ((std::vector<std::string>{"139c0002.dlo"}), listDir("BINKD/outb"));
    }
}

// fxmsg's queue view reads no node's file through a link: it marks it.
TEST_F(BinkdRefusalTest, TheQueueMarksALinkedFileAndReadsNothingThroughIt)
{
    writeFile("ELSEWHERE/accounts", "root:x:0:0:root:/root:/bin/sh\n");
    for (const char* name : {"139c0002.flo", "139c0002.req", "139c0002.out"})
        ASSERT_EQ(0, ::symlink(hostPath("ELSEWHERE/accounts").c_str(),
                               hostPath(std::string("BINKD/outb/") + name).c_str()));
    RunResult queue = runTool(FXMSG_BINARY, {"list"}, binkdEnv());
    EXPECT_EQ(0, queue.exitCode) << queue.out;
    EXPECT_EQ(std::string::npos, queue.out.find("root:x")) << queue.out;
    for (const char* line :
         {"  normal    139c0002.flo: a symbolic link, not read (fx writes nothing through it)\n",
          "  linked    139c0002.req: a symbolic link, not read (fx writes nothing through it)\n",
          "  normal    139c0002.out: a symbolic link, not read (fx writes nothing through it)\n"})
        EXPECT_NE(std::string::npos, queue.out.find(line)) << line << queue.out;
    RunResult json = runTool(FXMSG_BINARY, {"list", "--json"}, binkdEnv());
    EXPECT_EQ(std::string::npos, json.out.find("root:x")) << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"kind\": \"linked\"")) << json.out;
}

// A packet already there that a tosser could not read whole is named with
// its damage and what to do; fx adds nothing to it, and fxmsg's queue view
// shows it the same way.
TEST_F(BinkdRefusalTest, ADamagedPacketIsNamedWithWhatToDo)
{
    RunResult made = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TFirst"}, binkdEnv());
    ASSERT_EQ(0, made.exitCode) << made.out;
    const std::string whole = readFile("BINKD/outb/139c0002.out");
    struct Case {
        const char* name;
        std::string bytes;
        std::string damage;
    };
    const Case cases[] = {
        {"too short", "XX", "shorter than the 58-byte header"},
        {"not type 2", whole.substr(0, 18) + std::string("\x01\x00", 2) + whole.substr(20),
         "packet type 1, not 2"},
        {"cut in a message", whole.substr(0, whole.size() - 10), "message 1: cut short"},
        {"no end", whole.substr(0, whole.size() - 2), "no end after message 1"},
    };
    const std::string packet = hostPath("BINKD/outb/139c0002.out");
    for (const Case& c : cases) {
        writeFile("BINKD/outb/139c0002.out", c.bytes);
        RunResult r = runFx({"TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/TSecond"}, binkdEnv());
        EXPECT_EQ(1, r.exitCode) << c.name << "\n" << r.out;
        EXPECT_NE(std::string::npos,
                  r.out.find(packet + ": a damaged packet (" + c.damage +
                             "): fx adds nothing to it; move it aside, and fx begins a new one; "
                             "message not written\n"))
            << c.name << "\n" << r.out;
        EXPECT_EQ(c.bytes, readFile("BINKD/outb/139c0002.out")) << c.name;
        RunResult queue = runTool(FXMSG_BINARY, {"list"}, binkdEnv());
        EXPECT_NE(std::string::npos,
                  queue.out.find("139c0002.out (damaged: " + c.damage +
                                 "; fx adds nothing to it: move it aside)\n"))
            << c.name << "\n" << queue.out;
    }
}

}  // namespace binkd_refusals_e2e
