// fx --dry-run: every command, into stored messages and into a binkd
// outbound, does everything but write. The tree is the same before and after
// byte for byte (names, sizes, times and contents); the console tells each
// message as the real run does, marked as not written, with where it would
// go; the exit code is the real run's; --json gives one record a message.
#include "e2e/e2e_support.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dry_run_e2e {

namespace fs = std::filesystem;

// One entry of a tree as a listing shows it: kind, mode, size, times and,
// for a file, its bytes.
std::string entryText(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "unreadable";
    std::ostringstream text;
    text << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec
         << "." << st.st_mtim.tv_nsec << " " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        text << " " << bytes.str();
    }
    return text.str();
}

// The whole tree below `root`, the root folder itself included.
std::map<std::string, std::string> listing(const std::string& root)
{
    std::map<std::string, std::string> tree;
    tree["."] = entryText(root);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree[fs::relative(entry.path(), root).string()] = entryText(entry.path());
    return tree;
}

// What a dry run's console says less what it adds to a real run's: its
// opening line, the lines that tell where a message would go, and the mark
// of each line that tells of something written.
std::string asARealRunSaysIt(const std::string& dry)
{
    std::istringstream in(dry);
    std::string line;
    std::string kept;
    const std::string mark = " (not written)";
    while (std::getline(in, line)) {
        size_t text = line.find_first_not_of(' ');
        if (text != std::string::npos &&
            (line.compare(text, 9, "dry run: ") == 0 || line.compare(text, 9, "Dry run: ") == 0))
            continue;
        if (line.size() >= mark.size() &&
            line.compare(line.size() - mark.size(), mark.size(), mark) == 0)
            line.erase(line.size() - mark.size());
        kept += line + "\n";
    }
    return kept;
}

// A small reader of JSON values, enough for the records of --json: an
// object of strings, numbers, true, false and null. nullopt when the text
// is no such object.
class JsonObject {
public:
    static std::optional<JsonObject> parse(const std::string& text)
    {
        JsonObject object;
        size_t at = 0;
        if (!object.read(text, at))
            return std::nullopt;
        skipBlanks(text, at);
        if (at != text.size())
            return std::nullopt;
        return object;
    }
    // The value of `key` as its JSON text decoded: a string's characters, or
    // "true", "false", "null", a number's digits.
    std::optional<std::string> operator[](const std::string& key) const
    {
        auto found = values.find(key);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }
    size_t size() const { return values.size(); }

private:
    static void skipBlanks(const std::string& t, size_t& at)
    {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\n' || t[at] == '\r'))
            ++at;
    }
    static bool readString(const std::string& t, size_t& at, std::string& out)
    {
        if (at >= t.size() || t[at] != '"')
            return false;
        for (++at; at < t.size(); ++at) {
            char c = t[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++at >= t.size())
                return false;
            switch (t[at]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (at + 4 >= t.size())
                    return false;
                unsigned code = std::stoul(t.substr(at + 1, 4), nullptr, 16);
                if (code > 0xFF)
                    return false;  // the records hold bytes, each its own code point
                out += static_cast<char>(code);
                at += 4;
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    bool read(const std::string& t, size_t& at)
    {
        skipBlanks(t, at);
        if (at >= t.size() || t[at] != '{')
            return false;
        ++at;
        skipBlanks(t, at);
        if (at < t.size() && t[at] == '}') {
            ++at;
            return true;
        }
        for (;;) {
            skipBlanks(t, at);
            std::string key;
            if (!readString(t, at, key))
                return false;
            skipBlanks(t, at);
            if (at >= t.size() || t[at] != ':')
                return false;
            ++at;
            skipBlanks(t, at);
            std::string value;
            if (at < t.size() && t[at] == '"') {
                if (!readString(t, at, value))
                    return false;
            } else {
                size_t start = at;
                while (at < t.size() && (std::isalnum(static_cast<unsigned char>(t[at])) ||
                                         t[at] == '-' || t[at] == '.'))
                    ++at;
                value = t.substr(start, at - start);
                const bool number = !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-');
                if (value != "true" && value != "false" && value != "null" && !number)
                    return false;
            }
            if (values.count(key))
                return false;
            values[key] = value;
            skipBlanks(t, at);
            if (at < t.size() && t[at] == ',') {
                ++at;
                continue;
            }
            if (at < t.size() && t[at] == '}') {
                ++at;
                return true;
            }
            return false;
        }
    }

    std::map<std::string, std::string> values;
};

class DryRunTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        fakeTime = "2024-03-05 14:03:27";
        // The state of the MSGID serials stays from run to run, so that the
        // dry runs show it untouched.
        keepMsgidState = true;
        ConfigSpec spec = standardConfig();
        spec.addresses = std::vector<NetAddress>{NetAddress{2, 5020, 1, 0}, NetAddress{3, 633, 1, 0}};
        spec.semaphore = "C:\\WG\\SEM";
        writeConfig(spec);
        makeDir("WG/SEM");
        makeDir("BINKD/outb");
        makeDir("BINKD/in");
        makeDir("OUT");
        writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                                      "address 2:5020/1@fidonet 3:633/1@fidonet\n"
                                      "inbound " + hostPath("BINKD/in") + "\n"
                                      "node 2:5020/2@fidonet 127.0.0.1 -\n");
        writeFile("OUT/A.ZIP", "a");
        writeFile("OUT/B.ZIP", "bb");
        writeFile("WG/BODY.TXT", "Line one\r\nLine two\r\n");
        writeFile("WG/FILES.LST", "C:\\OUT\\A.ZIP\r\n");
        writeFile("WG/NAMES.WG", "JOE,Joe,2:5020/2\r\n");
        writeFile("BINKD/in/NODELIST.ZIP", "old");
        writeFile("JOBS.FX", "POLL /R2:5020/2\r\n"
                             "SEND /R2:5020/2 /FC:\\OUT\\*.ZIP\r\n"
                             "TEXT /R2:5020/2 /FC:\\WG\\BODY.TXT /TBody\r\n"
                             "GET /R2:5020/2 /FNODELIST.ZIP /U\r\n");
        // A run of each kind has written before: the dry runs find a
        // numbering, a state file, a log and an outbound to leave alone.
        runFx({"POLL", "/R2:5020/2"});
        runFx({"POLL", "/R2:5020/2", "/MC+"}, binkdEnv());
        ASSERT_TRUE(exists("WG/FXMSGID.DAT"));
        ASSERT_TRUE(exists("WG/WG.LOG"));
    }

    std::map<std::string, std::string> binkdEnv() const
    {
        return {{"FERROX_BINKD", hostPath("BINKD/binkd.conf")}, {"NO_FAKE_STAT", "1"}};
    }
};

struct CommandCase {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
};

const std::vector<CommandCase>& commandCases()
{
    static const std::vector<CommandCase> cases = {
        {"SEND", {"SEND", "/R2:5020/2", "/FC:\\OUT\\*.ZIP", "/ME+"}, 0},
        {"SEND from a list", {"SEND", "/R*JOE", "/F@C:\\WG\\FILES.LST", "/MC+"}, 0},
        {"GET", {"GET", "/R2:5020/2", "/FNODELIST.ZIP", "/FOTHER.ZIP", "/U"}, 0},
        {"TEXT", {"TEXT", "/R2:5020/2", "/R3:633/2", "/FC:\\WG\\BODY.TXT", "/THello"}, 0},
        {"POLL", {"POLL", "/R2:5020/2", "/R3:633/2", "/TC:\\WG\\BODY.TXT", "/MH+"}, 0},
        {"script", {"@C:\\JOBS.FX"}, 0},
        {"a file that is not there", {"SEND", "/R2:5020/2", "/FC:\\OUT\\NONE.ZIP"}, 1},
        {"a text file that is not there", {"POLL", "/R2:5020/2", "/TC:\\WG\\NONE.TXT"}, 1},
        {"a line refused", {"POLL", "/Rnot-an-address"}, 254},
    };
    return cases;
}

TEST_F(DryRunTest, NothingIsWrittenAndTheLinesAreTheRealRunsMarked)
{
    for (bool binkd : {false, true}) {
        for (const CommandCase& c : commandCases()) {
            SCOPED_TRACE(std::string(c.what) + (binkd ? ", binkd outbound" : ", stored messages"));
            const std::map<std::string, std::string> env =
                binkd ? binkdEnv() : std::map<std::string, std::string>{};
            std::vector<std::string> dryArgs = {"--dry-run"};
            dryArgs.insert(dryArgs.end(), c.args.begin(), c.args.end());

            const std::map<std::string, std::string> before = listing(root);
            RunResult dry = runFx(dryArgs, env);
            EXPECT_EQ(before, listing(root)) << dry.out;
            EXPECT_EQ(c.exitCode, dry.exitCode) << dry.out;

            RunResult real = runFx(c.args, env);
            EXPECT_EQ(c.exitCode, real.exitCode) << real.out;
            EXPECT_EQ(real.out, asARealRunSaysIt(dry.out));
            // Every message of the real run is one the dry run told.
            if (c.exitCode == 0) {
                EXPECT_NE(std::string::npos, dry.out.find("(not written)")) << dry.out;
            }
        }
    }
}

// Where each message would go: the message file of a stored message, the
// outbound file, flavour and next hop in the binkd outbound.
TEST_F(DryRunTest, EachMessageSaysWhereItWouldGo)
{
    RunResult stored = runFx({"--dry-run", "SEND", "/R2:5020/2", "/FC:\\OUT\\A.ZIP", "/MC+"});
    EXPECT_EQ(0, stored.exitCode) << stored.out;
    EXPECT_NE(std::string::npos, stored.out.find("    C:\\OUT\\A.ZIP (not written)\n")) << stored.out;
    EXPECT_NE(std::string::npos,
              stored.out.find("dry run: message file C:\\WG\\NETMAIL\\2.MSG, crash\n"))
        << stored.out;
    RunResult real = runFx({"SEND", "/R2:5020/2", "/FC:\\OUT\\A.ZIP", "/MC+"});
    EXPECT_EQ(0, real.exitCode);
    EXPECT_TRUE(exists("WG/NETMAIL/2.MSG"));

    RunResult binkd = runFx({"--dry-run", "TEXT", "/R2:5020/2", "/FC:\\WG\\BODY.TXT", "/THi"},
                            binkdEnv());
    EXPECT_EQ(0, binkd.exitCode) << binkd.out;
    EXPECT_NE(std::string::npos,
              rootAsTag(binkd.out).find("    C:\\WG\\BODY.TXT -> <root>/BINKD/outb/139c0002.out "
                                        "(not written)\n"))
        << binkd.out;
    EXPECT_NE(std::string::npos, binkd.out.find("dry run: normal, next hop 2:5020/2")) << binkd.out;
    EXPECT_NE(std::string::npos, binkd.out.find("no packet password")) << binkd.out;
    EXPECT_NE(std::string::npos, binkd.out.find("Rescan semaphores updated (not written)\n"))
        << binkd.out;
}

TEST_F(DryRunTest, JsonGivesOneRecordAMessage)
{
    for (bool binkd : {false, true}) {
        SCOPED_TRACE(binkd ? "binkd outbound" : "stored messages");
        const std::map<std::string, std::string> env =
            binkd ? binkdEnv() : std::map<std::string, std::string>{};
        const std::map<std::string, std::string> before = listing(root);
        RunResult r = runFx({"--dry-run", "--json", "@C:\\JOBS.FX"}, env);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_EQ(before, listing(root));

        // Standard output holds the records alone, one to a line.
        std::vector<JsonObject> records;
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            std::optional<JsonObject> record = JsonObject::parse(line);
            ASSERT_TRUE(record.has_value()) << line;
            records.push_back(*record);
        }
        // The poll, two attaches, the text and the request.
        ASSERT_EQ(5u, records.size()) << r.out;
        const std::vector<std::pair<std::string, std::string>> kinds = {
            {"POLL", "poll"}, {"SEND", "attach"}, {"SEND", "attach"},
            {"TEXT", "netmail"}, {"GET", "request"}};
        for (size_t i = 0; i < records.size(); ++i) {
            const JsonObject& record = records[i];
            EXPECT_EQ(kinds[i].first, record["command"].value_or("")) << line;
            EXPECT_EQ(kinds[i].second, record["kind"].value_or(""));
            EXPECT_EQ("2:5020/2", record["recipient"].value_or(""));
            for (const char* key : {"next_hop", "file", "flavour", "subject"})
                EXPECT_TRUE(record[key].has_value()) << key;
            EXPECT_EQ(binkd ? "2:5020/2" : "null", record["next_hop"].value_or(""));
        }
        EXPECT_EQ("Body", records[3]["subject"].value_or(""));
        EXPECT_EQ("NODELIST.ZIP", records[4]["subject"].value_or(""));
        if (binkd) {
            EXPECT_EQ(hostPath("BINKD/outb/139c0002.req"), records[4]["file"].value_or(""));
            EXPECT_EQ("direct", records[0]["flavour"].value_or(""));
        } else {
            EXPECT_EQ("C:\\WG\\NETMAIL\\2.MSG", records[0]["file"].value_or(""));
            EXPECT_EQ("C:\\WG\\NETMAIL\\6.MSG", records[4]["file"].value_or(""));
        }
    }
}

// --json without --dry-run, or after the command word, is no option of a
// real run: the line is refused.
TEST_F(DryRunTest, JsonAloneIsRefused)
{
    RunResult r = runFx({"--json", "POLL", "/R2:5020/2"});
    EXPECT_EQ(254, r.exitCode) << r.out;
    EXPECT_EQ((std::vector<std::string>{"1.MSG"}), listDir("WG/NETMAIL"));
}

}  // namespace dry_run_e2e

namespace dry_run_e2e {

// In a binkd outbound a dry run says which node each message would go to and
// by which rule, and whether its packet would carry a password, never the
// password itself; the lines are the real run's.
TEST_F(DryRunTest, TheNextHopItsRuleAndThePacketPasswordAreTold)
{
    writeFile("BINKD/binkd.conf", "domain fidonet " + hostPath("BINKD/outb") + " 2\n"
                                  "address 2:5020/1@fidonet 3:633/1@fidonet\n"
                                  "inbound " + hostPath("BINKD/in") + "\n"
                                  "node 2:5020/100@fidonet 127.0.0.1 secret,PKTPW\n");
    writeFile("routes", "route normal 2:5020/100 2:*\n");
    std::map<std::string, std::string> env = binkdEnv();
    env["FERROX_ROUTES"] = hostPath("routes");
    struct Case {
        std::vector<std::string> args;
        std::string said;  // the dry run's line below the message's
    };
    const std::vector<Case> cases = {
        {{"TEXT", "/R2:5020/99", "/FC:\\WG\\BODY.TXT", "/TRouted"},
         "dry run: normal, next hop 2:5020/100 (a route of the route file), with a packet "
         "password"},
        {{"TEXT", "/R2:5020/100", "/FC:\\WG\\BODY.TXT", "/TDirect"},
         "dry run: normal, next hop 2:5020/100 (binkd has a node line for it), with a packet "
         "password"},
        {{"POLL", "/R2:5020/99"},
         "dry run: direct, next hop 2:5020/99 (its flavour or kind goes to the destination "
         "itself), no packet password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> dryArgs = {"--dry-run"};
        dryArgs.insert(dryArgs.end(), c.args.begin(), c.args.end());
        const std::map<std::string, std::string> before = listing(root);
        RunResult dry = runFx(dryArgs, env);
        EXPECT_EQ(before, listing(root));
        EXPECT_EQ(0, dry.exitCode) << dry.out;
        EXPECT_NE(std::string::npos, dry.out.find(c.said)) << dry.out;
        std::vector<std::string> jsonArgs = {"--dry-run", "--json"};
        jsonArgs.insert(jsonArgs.end(), c.args.begin(), c.args.end());
        RunResult json = runFx(jsonArgs, env);
        for (const std::string& text : {dry.out, json.out, json.err}) {
            EXPECT_EQ(std::string::npos, text.find("PKTPW")) << text;
            EXPECT_EQ(std::string::npos, text.find("secret")) << text;
        }
        std::optional<JsonObject> record = JsonObject::parse(json.out.substr(0, json.out.find('\n')));
        ASSERT_TRUE(record.has_value()) << json.out;
        EXPECT_EQ(c.said.find("with a packet") != std::string::npos ? "true" : "false",
                  (*record)["packet_password"].value_or(""));
        EXPECT_EQ(c.args[0] == "POLL" ? "2:5020/99" : "2:5020/100", (*record)["next_hop"].value_or(""));

        RunResult real = runFx(c.args, env);
        EXPECT_EQ(0, real.exitCode) << real.out;
        EXPECT_EQ(real.out, asARealRunSaysIt(dry.out));
    }
}

}  // namespace dry_run_e2e
