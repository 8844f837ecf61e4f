// A path that lies on no drive: fx run from a folder that no mapped drive
// holds (as cron starts a job in $HOME while drive C: is the node's folder),
// or a path with a drive letter that has no mapping. Every kind of path fx
// reads is refused with the variable that would map it, and the run ends
// with the code that tells a script so: 1 for a message not written, 254 for
// a list the command line needs. Drive C: is <root>/fido here, and fx runs in
// <root>/home, which lies outside it.
#include "e2e/e2e_support.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace no_drive_e2e {

class NoDriveTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        makeDir("fido/WG/NETMAIL");
        makeDir("fido/OUT");
        makeDir("fido/BINKD/outb");
        writeFile("fido/WG/SETUP.WG", readFile("WG/SETUP.WG"));
        writeFile("fido/OUT/A.ZIP", "a file to send");
        writeFile("fido/BINKD/binkd.conf", "domain fidonet " + hostPath("fido/BINKD/outb") +
                                               " 2\naddress 2:270/17@fidonet\ndefnode -\n");
        makeDir("home");
        // What a relative name would find in the current folder: every
        // refusal below is of a file that is there to be read.
        writeFile("home/REPORT.TXT", "the report\r\n");
        writeFile("home/list.txt", "REPORT.TXT\r\n");
        writeFile("home/rlist.txt", "2:270/5\r\n");
        writeFile("home/jobs.fx", "POLL /R2:270/5\r\n");
    }

    std::map<std::string, std::string> env(bool binkd) const
    {
        std::map<std::string, std::string> e = {{"FERROX_DRIVE_C", hostPath("fido")}};
        if (binkd)
            e["FERROX_BINKD"] = hostPath("fido/BINKD/binkd.conf");
        return e;
    }
    // What fx names for the current folder: a drive of its own.
    std::string homeVariable() const { return "FERROX_DRIVE_D=" + hostPath("home"); }
    // Every file either outbound could have written.
    std::vector<std::string> written()
    {
        std::vector<std::string> names;
        for (const char* folder : {"fido/WG/NETMAIL", "fido/BINKD/outb"})
            for (const std::string& name : listDir(folder))
                names.push_back(std::string(folder) + "/" + name);
        return names;
    }
};

struct PathCase {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    bool unmapped;  // the variable named is FERROX_DRIVE_Q, else the home folder's
};

const std::vector<PathCase>& pathCases()
{
    static const std::vector<PathCase> cases = {
        {"file specification, relative", {"SEND", "/R2:270/5", "/FREPORT.TXT"}, 1, false},
        {"file specification, from the root", {"SEND", "/R2:270/5", "/F\\OUT\\A.ZIP"}, 1, false},
        {"file specification, unmapped letter", {"SEND", "/R2:270/5", "/FQ:\\A.ZIP"}, 1, true},
        {"TEXT's file, relative", {"TEXT", "/R2:270/5", "/FREPORT.TXT", "/TReport"}, 1, false},
        {"TEXT's file, unmapped letter", {"TEXT", "/R2:270/5", "/FQ:\\R.TXT", "/TReport"}, 1, true},
        {"/T text of POLL, relative", {"POLL", "/R2:270/5", "/TREPORT.TXT"}, 1, false},
        {"/T text of POLL, unmapped letter", {"POLL", "/R2:270/5", "/TQ:\\R.TXT"}, 1, true},
        {"/T text of SEND, relative",
         {"SEND", "/R2:270/5", "/FC:\\OUT\\A.ZIP", "/TREPORT.TXT"}, 1, false},
        {"/T text of GET, relative", {"GET", "/R2:270/5", "/FNODELIST", "/TREPORT.TXT"}, 1, false},
        {"/F@ list, relative", {"SEND", "/R2:270/5", "/F@list.txt"}, 254, false},
        {"/F@ list of GET, unmapped letter", {"GET", "/R2:270/5", "/F@Q:\\list.txt"}, 254, true},
        {"/R@ list, relative", {"POLL", "/R@rlist.txt"}, 254, false},
        {"/R@ list, unmapped letter", {"POLL", "/R@Q:\\rlist.txt"}, 254, true},
        {"script, relative", {"@jobs.fx"}, 254, false},
    };
    return cases;
}

TEST_F(NoDriveTest, EachKindOfPathOnNoDriveIsAnErrorNamingTheVariable)
{
    for (bool binkd : {false, true}) {
        for (const PathCase& c : pathCases()) {
            SCOPED_TRACE(std::string(c.what) + (binkd ? ", binkd outbound" : ", stored messages"));
            RunResult r = runFxIn("home", c.args, env(binkd));
            EXPECT_EQ(c.exitCode, r.exitCode) << r.out;
            const std::string variable = c.unmapped ? "FERROX_DRIVE_Q" : homeVariable();
            EXPECT_NE(std::string::npos, r.out.find(variable)) << r.out;
            EXPECT_EQ(std::vector<std::string>{}, written()) << r.out;
            std::filesystem::remove_all(hostPath("fido/BINKD/outb"));
            makeDir("fido/BINKD/outb");
            // The refusal reaches the log, with the variable; a script that
            // cannot be opened has no line whose log it would be.
            if (c.args[0][0] != '@') {
                const std::string log = readFile("fido/WG/WG.LOG");
                EXPECT_NE(std::string::npos, log.find(variable)) << log;
                removeFile("fido/WG/WG.LOG");
            }
        }
    }
}

TEST_F(NoDriveTest, TheNetmailFolderOnAnUnmappedDriveNamesTheVariable)
{
    ConfigSpec spec = standardConfig();
    spec.netmail = "Q:\\NETMAIL\\";
    writeConfig(spec);
    writeFile("fido/WG/SETUP.WG", readFile("WG/SETUP.WG"));
    RunResult r = runFxIn("fido", {"POLL", "/R2:270/5"}, env(false));
    EXPECT_EQ(1, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Q:\\NETMAIL\\1.MSG --> ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Drive Q: has no host folder: set FERROX_DRIVE_Q"))
        << r.out;
}

// From a folder on a drive, the same relative names are read as always.
TEST_F(NoDriveTest, OnADriveTheSameNamesWork)
{
    makeDir("fido/home");
    for (const char* name : {"REPORT.TXT", "list.txt", "rlist.txt", "jobs.fx"})
        writeFile(std::string("fido/home/") + name, readFile(std::string("home/") + name));
    for (const PathCase& c : pathCases()) {
        if (c.unmapped)
            continue;
        SCOPED_TRACE(c.what);
        clearNetmail();
        RunResult r = runFxIn("fido/home", c.args, env(false));
        EXPECT_EQ(0, r.exitCode) << r.out;
        EXPECT_FALSE(listDir("fido/WG/NETMAIL").empty()) << r.out;
        for (const std::string& name : listDir("fido/WG/NETMAIL"))
            removeFile("fido/WG/NETMAIL/" + name);
    }
}

// A script started by cron: an empty environment but for what the crontab
// line sets, in the home folder. Each of its lines that names a path on no
// drive fails and says which variable maps it; the other lines run; the
// script ends with 1 when only messages failed, 254 when a line was refused.
TEST_F(NoDriveTest, AScriptFromCronSaysWhatToSetAndFails)
{
    struct ScriptCase {
        const char* what;
        std::string lines;
        int exitCode;
        std::vector<std::string> said;
    };
    const std::string home = hostPath("home");
    const std::vector<ScriptCase> cases = {
        {"messages not written",
         "SEND /R2:270/5 /FREPORT.TXT\r\n"
         "TEXT /R2:270/5 /FREPORT.TXT /TReport\r\n"
         "POLL /R2:270/5 /TREPORT.TXT\r\n"
         "SEND /R2:270/5 /FQ:\\A.ZIP\r\n"
         "POLL /R2:270/6\r\n",
         1,
         {homeVariable(), "FERROX_DRIVE_Q", "Created poll message to 2:270/6"}},
        {"a list refused",
         "SEND /R2:270/5 /F@list.txt\r\n"
         "POLL /R2:270/6\r\n",
         254,
         {homeVariable(), "Created poll message to 2:270/6"}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("fido/JOBS.FX", c.lines);
        for (const std::string& name : listDir("fido/WG/NETMAIL"))
            removeFile("fido/WG/NETMAIL/" + name);
        ChildSetup setup;
        // The build's own fx: a stand-in that runs two builds would not
        // find its own settings in the empty environment.
        setup.argv = {"/usr/bin/env",       "-i", "PATH=/usr/bin:/bin", "HOME=" + home,
                      "FERROX_DRIVE_C=" + hostPath("fido"), "WHARFGATE=C:\\WG", FX_BINARY,
                      "@C:\\JOBS.FX"};
        setup.dir = home;
        setup.outFile = hostPath("cron.out");
        int pid = startChild(setup);
        ASSERT_GT(pid, 0);
        ChildEnd end = waitForChild(pid);
        const std::string out = readFile("cron.out");
        EXPECT_EQ(c.exitCode, end.exitCode) << out;
        for (const std::string& said : c.said)
            EXPECT_NE(std::string::npos, out.find(said)) << said << "\n" << out;
        EXPECT_EQ(1u, listDir("fido/WG/NETMAIL").size()) << out;
    }
}

}  // namespace no_drive_e2e
