// The script runner on arbitrary script bytes. The commands really run: the
// scratch folder is drive C: and holds the netmail folder, the log, the
// semaphores, a names file, list files, files to send and text files, and the
// requestable-directory lists of SEND /ZN and /ZS.
//
// Input: a byte whose bits 0 and 1 choose the label (none, ":A", ":MAIN" or
// one that is not there) and whose bit 2 puts a message of another program
// into the netmail folder first, as 1.msg; the rest is the script file.
//
// The harness works inside the scratch folder while an input runs, so that
// relative names stay in it as they would in a start directory. A crash then
// writes its input relative to that folder: give -artifact_prefix an
// absolute path (make fuzz-smoke does).
//
// Checked: the runner gives 0 or 254, or ends the run with a help screen;
// the netmail folder holds one message file for each message counted
// (and the other program's), no two names differ only in case, and each is
// a whole message (its header, a text closed by exactly one NUL at the end
// of the file), local, with header texts that end inside their fields, only
// fx's own control lines, a MSGID no other message of the run has, and a
// text without 0x01 or LF (TEXT /FC:\SCRIPT.TXT makes the fuzzed bytes a
// message text). The message files and the log are removed after each
// input. With FERROX_FUZZ_VERBOSE set, the console text of each input goes
// to stderr.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/text.h"
#include "config/config.h"
#include "context/run_context.h"
#include "fuzz_support.h"
#include "log/reporter.h"
#include "log/semaphores.h"
#include "base/msg_bits.h"
#include "msg/msg_decode.h"
#include "msg/msg_header.h"
#include "platform/fault_platform.h"
#include "run/run.h"
#include "run/script.h"

namespace {

std::string scratch;
std::string hostCwd;
MailerConfig config;

const char* const LABELS[] = {"", "@A", "@MAIN", "@NOWHERE"};

const char NAMES_FILE[] =
    "; key, name, address\r\n"
    "SYSOP,Joe_Sysop,2:280/100\r\n"
    "boss,The Boss,1:105/42.3\r\n"
    "bad,Bad Address,280\r\n";

const char RECIPIENT_LIST[] =
    "2:280/1 280/2,Second_Sysop\n"
    ":HUB\n"
    "1:105/42 .5 *boss\n";

const char SPEC_LIST[] =
    "C:\\OUT\\*.ZIP\n"
    ":DOCS\n"
    "C:\\DOCS\\*.TXT\n";

const char NOTE_TEXT[] = "Hello\r\nWorld\nsecond line\n\n\x01not a control line\r\n";

void layOut()
{
    makeHostFolder(scratch + "/NETMAIL");
    makeHostFolder(scratch + "/SEM");
    makeHostFolder(scratch + "/OUT");
    makeHostFolder(scratch + "/DOCS");
    writeHostFile(scratch + "/NAMES.WG", NAMES_FILE);
    writeHostFile(scratch + "/LIST.TXT", RECIPIENT_LIST);
    writeHostFile(scratch + "/FILES.LST", SPEC_LIST);
    writeHostFile(scratch + "/OUT/A.ZIP", "PK\x03\x04 first");
    writeHostFile(scratch + "/OUT/B.ZIP", "PK\x03\x04 second");
    writeHostFile(scratch + "/OUT/NOTE.TXT", NOTE_TEXT);
    std::string withNul = "before the NUL";
    withNul += '\0';
    withNul += "after it\r\n";
    writeHostFile(scratch + "/DOCS/NUL.TXT", withNul);
    writeHostFile(scratch + "/DOCS/README.TXT", "Read me.\n");
    writeHostFile(scratch + "/REQ.LST", "C:\\OUT\r\nC:\\DOCS ; documents\r\n");
    writeHostFile(scratch + "/ALIAS.LST", "MAGIC C:\\OUT\\A.ZIP C:\\DOCS\\README.TXT\r\n");
    writeHostFile(scratch + "/SECURE.LST", "C:\\DOCS\r\n");

    ConfigSpec spec;
    spec.netmail = "C:\\NETMAIL\\";
    spec.system = "C:\\";
    spec.semaphore = "C:\\SEM";
    spec.log = "C:\\FX.LOG";
    spec.logLevels = 0x8000;
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {21, 1, 100, 5}, {1, 105, 42, 0}};
    spec.users = std::vector<std::string>{"Sysop Name", "Second User"};
    spec.akaMatch = std::vector<AkaMatchEntry>{{21, 0, 1}, {1, 105, 2}};
    spec.domains = std::vector<DomainEntry>{{2, "fidonet"}, {21, "othernet"}};
    spec.requestList = "C:\\REQ.LST";
    spec.requestAlias = "C:\\ALIAS.LST";
    spec.secureRequestList = "C:\\SECURE.LST";
    config = loadedConfig(spec);
}

// A message that another program put into the netmail folder, under a
// lower-case name: fx must count it and never make a second 1.MSG beside it.
std::string foreignMessage()
{
    std::string header(MSG_HEADER_SIZE, '\0');
    header.replace(0, 6, "Mailer");
    header.replace(36, 5, "Sysop");
    header.replace(144, 19, "05 Mar 24  14:00:00");
    header[186] = 0x00;
    header[187] = 0x01;  // local
    return header + "\x01MSGID: 2:270/17 00000001\r\x01PID: Mailer\rHello\r" + std::string(1, '\0');
}

// Every message in the netmail folder is whole and well formed, there is one
// for each message fx counted (and the foreign one), and no two names differ
// only in case; then they are removed.
void checkAndRemoveMessages(bool foreign, uint32_t messagesCreated)
{
    std::set<std::string> msgids;
    std::set<std::string> names;
    std::vector<std::string> paths = filesEndingIn(scratch + "/NETMAIL", ".MSG");
    fuzzCheck(paths.size() == messagesCreated + (foreign ? 1 : 0),
              "every message counted is in the netmail folder, and no other");
    for (const std::string& path : paths) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        for (char& c : name)
            c = upperChar(c);
        fuzzCheck(names.insert(name).second, "no two message names differ only in case");
        std::string bytes = readHostFile(path);
        DecodedMsg msg;
        fuzzCheck(decodeMessage(bytes, msg).ok(), "a written message is whole");
        fuzzCheck(msg.trailingBytes == 0, "a written message ends with its NUL");
        for (const std::string& note : msg.notes)
            fuzzCheck(note.find("without a NUL") == std::string::npos,
                      "every header text of a written message ends in its field");
        fuzzCheck((msg.attribute & MSG_LOCAL) != 0, "a written message is local");
        for (const MsgControlLine& line : msg.controlLines) {
            static const std::set<std::string> known = {"MSGID", "INTL", "FMPT", "TOPT",
                                                        "FLAGS", "PID",   "TZUTC"};
            fuzzCheck(known.count(line.keyword) == 1, "only fx's own control lines");
            if (line.keyword == "MSGID")
                fuzzCheck(msgids.insert(line.value).second, "no two messages share a MSGID");
        }
        fuzzCheck(msg.body.find_first_of(std::string("\x01\n", 2)) == std::string::npos,
                  "the message text holds no 0x01 and no LF");
        removeHostFile(path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clearDriveVariables();
    scratch = makeScratchFolder("script");
    mapDrive('C', scratch);
    unsetenv("TZUTC");
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        fuzzFail("no current folder");
    hostCwd = cwd;
    layOut();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputCursor in(data, size);
    uint8_t choice = in.byte();
    std::string label = LABELS[choice % 4];
    bool foreign = (choice & 4) != 0;
    std::string script = in.rest();
    writeHostFile(scratch + "/SCRIPT.TXT", script);
    if (foreign)
        writeHostFile(scratch + "/NETMAIL/1.msg", foreignMessage());

    if (chdir(scratch.c_str()) != 0)
        fuzzFail("cannot enter the scratch folder");
    FaultPlatform& fake = beginPlatform();
    fake.noteInterrupt(0);
    uint32_t created = 0;
    {
        Reporter out(fake);
        RunContext run{fake, config, out, StartValues{"C:\\", "", ""}, RunCounters{}};
        ScriptResult result = runScript(run, "@C:\\SCRIPT.TXT" + label);
        fuzzCheck(result.code == 0 || result.code == 254, "the runner gives 0 or 254");
        if (run.counters.messagesCreated != 0)
            tellMailer(run, result.noRescan);
        created = run.counters.messagesCreated;
    }
    if (std::getenv("FERROX_FUZZ_VERBOSE"))
        std::fprintf(stderr, "%s", fake.consoleText().c_str());

    checkAndRemoveMessages(foreign, created);
    removeHostFile(scratch + "/FX.LOG");
    if (chdir(hostCwd.c_str()) != 0)
        fuzzFail("cannot go back to the start folder");
    return 0;
}
