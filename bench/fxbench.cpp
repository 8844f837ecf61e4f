// The benchmark driver: lays out each scenario in a temporary folder on the
// disk, runs fx and the scenario's baseline in alternation and prints one line
// per scenario with the medians, their ratio, the target and fx's peak memory.
//
//   fxbench --fx FX --fxsetup FXSETUP [options]
//
// A benchmark reports; it never fails a build. The exit status is 0 unless a
// program under measurement failed or the folder could not be prepared.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times two commands that do the same work and compares their medians. A scenario lays out a drive
// under gWork and runs fx once untimed; where the baseline has to write the same bytes, that run's
// output is turned into a plan for it. The two Sides then go to alternate, which prepares, settles
// and runs them through runCommand and hands back a Measured, kept in a Row or a CostRow. gMeasure
// and gWork must be set before the first command runs. gRows and gCosts gather the results for the
// closing summaries and the exit status.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- options

struct Options {
    std::string fx;
    std::string fxsetup;
    std::string createFiles;      // default: beside this program
    // No option sets this one: parseOptions looks for it beside this program.
    std::string appendOutbound;   // default: beside this program
    std::string measure;          // default: beside this program
    std::string tmpRoot;          // empty: the first of /var/tmp, /tmp on a disk
    int runs = 5;
    int p2Files = 100000;         // P2 and P3: files in the large netmail folder
    int p3Messages = 1000;
    int p4Mib = 256;
    int p5Files = 50000;
    std::set<std::string> only;   // empty: every scenario
    bool keep = false;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: fxbench --fx FX --fxsetup FXSETUP [--create CREATE_FILES] [--measure MEASURE]\n"
                 "               [--runs N] [--tmp DIR]\n"
                 "               [--only P1,P1LOG,P1W,P1G,P2,P3,P3B,P4,P5,P6,P7,P8]\n"
                 "               [--p2-files N] [--p3-messages N] [--p4-mib N] [--p5-files N]"
                 " [--keep]\n");
    std::exit(2);
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i onto the option's value, so the loop does not take the value for an option as
        // well. An option at the end of the line without its value ends in usage().
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (a == "--fx")
            o.fx = value();
        else if (a == "--fxsetup")
            o.fxsetup = value();
        else if (a == "--create")
            o.createFiles = value();
        else if (a == "--measure")
            o.measure = value();
        else if (a == "--tmp")
            o.tmpRoot = value();
        else if (a == "--runs")
            o.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--p2-files")
            o.p2Files = std::max(1, std::atoi(value().c_str()));
        else if (a == "--p3-messages")
            o.p3Messages = std::max(1, std::atoi(value().c_str()));
        else if (a == "--p4-mib")
            o.p4Mib = std::max(1, std::atoi(value().c_str()));
        else if (a == "--p5-files")
            o.p5Files = std::max(1, std::atoi(value().c_str()));
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--only") {
            // "P1,P3B" becomes two entries in the set. The names are not checked here: one that no
            // wanted() call asks for, or one in lower case, just selects nothing.
            std::stringstream list(value());
            std::string item;
            while (std::getline(list, item, ','))
                o.only.insert(item);
        } else
            usage();
    }
    if (o.fx.empty() || o.fxsetup.empty())
        usage();
    // The link leads to the running binary itself, so the helper programs are found beside it
    // whatever the current folder or PATH is.
    fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    if (o.createFiles.empty())
        o.createFiles = here / "create_files";
    if (o.measure.empty())
        o.measure = here / "measure";
    if (o.appendOutbound.empty())
        o.appendOutbound = here / "append_outbound";
    // Commands may run with another working folder (Command::cwd), where a relative program path
    // would lead elsewhere. The paths are therefore made absolute while the starting folder is
    // still the current one.
    o.fx = fs::absolute(o.fx);
    o.fxsetup = fs::absolute(o.fxsetup);
    o.createFiles = fs::absolute(o.createFiles);
    o.measure = fs::absolute(o.measure);
    o.appendOutbound = fs::absolute(o.appendOutbound);
    return o;
}

// ---------------------------------------------------------------- helpers

[[noreturn]] void die(const std::string& text)
{
    // Leaves at once with status 1, without going back to main, so the work folder is not removed
    // on this way out.
    std::fprintf(stderr, "fxbench: %s\n", text.c_str());
    std::exit(1);
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        die("cannot write " + path.string());
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, not an error. Callers rely on that:
    // runCommand and printMachine test for empty text, and planFor refuses a message below 191
    // bytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes `count` empty files named by `name(i)` for i = 1 ... count.
void makeEmptyFiles(const fs::path& folder, int count, const std::function<std::string(int)>& name)
{
    fs::create_directories(folder);
    for (int i = 1; i <= count; ++i) {
        std::string path = (folder / name(i)).string();
        // O_EXCL makes a name that already exists an error. Without it, a name made twice would
        // silently leave the folder with fewer files than the scenario counts on.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            die("cannot create " + path + ": " + std::strerror(errno));
        close(fd);
    }
}

void emptyFolder(const fs::path& folder)
{
    // remove_all accepts a folder that does not exist, so this also makes a folder for the first
    // time, as with P3b's empty one.
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// Writes back what earlier runs left dirty, so that no run pays for another.
void settle(const fs::path& folder)
{
    // syncfs works on the whole file system that holds the open descriptor, so the folder serves
    // as a handle for it. When the folder cannot be opened the step is skipped and the run goes
    // ahead.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

std::string firstLineWith(const char* file, const char* key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The key must stand at the start of the line. "model name : X" gives "X", with the blanks
        // after the colon dropped; a line without a colon is returned whole, and no match gives an
        // empty string.
        if (line.rfind(key, 0) == 0) {
            size_t colon = line.find(':');
            std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return {};
}

// The file system type and source of the mount that holds `path`.
std::string fileSystemOf(const fs::path& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "unknown";
    char id[32];
    // mountinfo names the device as major:minor, for example "8:1", so the same text is built here
    // and compared with the third field.
    std::snprintf(id, sizeof id, "%u:%u", major(st.st_dev), minor(st.st_dev));
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    std::string best = "unknown";
    size_t bestLength = 0;
    std::string real = fs::weakly_canonical(path).string();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string mountId, parentId, device, root, mountPoint;
        fields >> mountId >> parentId >> device >> root >> mountPoint;
        if (device != id)
            continue;
        // The number of optional fields before the separator varies from line to line, so type and
        // source cannot be found by counting. They are the first two words after " - ".
        size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        // One device can be mounted in several places, so the longest mount point that begins the
        // path wins: for /var/tmp, "/var" beats "/". With equal lengths the later line wins,
        // because of the >=.
        if (real.rfind(mountPoint, 0) == 0 && mountPoint.size() >= bestLength) {
            best = type + " (" + source + ")";
            bestLength = mountPoint.size();
        }
    }
    return best;
}

bool onMemoryFileSystem(const fs::path& path)
{
    std::string type = fileSystemOf(path);
    return type.rfind("tmpfs", 0) == 0 || type.rfind("ramfs", 0) == 0;
}

// The folder for the scenarios: the given one, else the first of /var/tmp and
// /tmp that lies on a disk (a memory file system would hide the disk's cost).
fs::path makeWorkFolder(const Options& o)
{
    std::vector<std::string> candidates;
    if (!o.tmpRoot.empty())
        candidates.push_back(o.tmpRoot);
    else
        candidates = {"/var/tmp", "/tmp"};
    std::string chosen;
    for (const std::string& c : candidates) {
        // A folder given with --tmp needs only to be writable and is taken even on a memory file
        // system; that test is for the two default folders.
        if (access(c.c_str(), W_OK) == 0 && (!o.tmpRoot.empty() || !onMemoryFileSystem(c))) {
            chosen = c;
            break;
        }
    }
    // With no suitable candidate the last one is used anyway. So /tmp can be chosen although it
    // lies in memory, which printMachine's folder line then shows, and a given folder that is not
    // writable reaches mkdtemp, whose error gives the reason.
    if (chosen.empty())
        chosen = candidates.back();
    std::string pattern = (fs::path(chosen) / "fxbench.XXXXXX").string();
    // mkdtemp writes the made name over the X's in place, so it needs a writable buffer with its
    // own closing NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        die("cannot make a folder in " + chosen + ": " + std::strerror(errno));
    return fs::path(buffer.data());
}

// ---------------------------------------------------------------- running

struct Command {
    std::vector<std::string> argv;
    // Empty: the child inherits this process's environment. Otherwise these entries are its whole
    // environment, so a single entry shuts out everything inherited.
    std::vector<std::string> env;
    // Empty: the current folder is kept. The change comes after the three redirections, so a
    // relative in, out or err path would still be taken from the folder the driver runs in.
    std::string cwd;
    std::string in = "/dev/null";
    std::string out = "/dev/null";
    std::string err;  // empty: a file in the work folder
};

struct Sample {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    long peakKb = 0;
};

// Set once in main. Scenarios make their folders below it, and runCommand keeps stderr.txt and
// measure.txt in it, which the next command overwrites; commands therefore have to run one at a
// time.
fs::path gWork;

std::string gMeasure;

// Runs a command to its end through the measure program; false (and the
// reason on stderr) when it fails.
bool runCommand(const Command& c, Sample& sample)
{
    std::string err = c.err.empty() ? (gWork / "stderr.txt").string() : c.err;
    std::string result = (gWork / "measure.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, c.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!c.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, c.cwd.c_str());
    // The child's arguments become: measure, the result file, then the command and its own
    // arguments. The pointers lead into c and into the local strings, which stay alive until
    // posix_spawn has returned; the casts are there because its interface takes char*.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(gMeasure.c_str()));
    argv.push_back(const_cast<char*>(result.c_str()));
    for (const std::string& a : c.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : c.env)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    // Without this, a run that wrote no result could be credited with the numbers of the run
    // before it.
    fs::remove(result);
    pid_t pid;
    // posix_spawn returns the error number itself, which is why the message below uses rc and not
    // errno.
    int rc = posix_spawn(&pid, gMeasure.c_str(), &actions, nullptr, argv.data(),
                         c.env.empty() ? environ : env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "fxbench: cannot start %s: %s\n", gMeasure.c_str(), std::strerror(rc));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so only other errors count
        // as failures.
        if (errno != EINTR) {
            std::fprintf(stderr, "fxbench: waitpid: %s\n", std::strerror(errno));
            return false;
        }
    }
    // The result file holds five numbers: exit status, wall time in nanoseconds, user and system
    // time in microseconds, peak memory. "0 1500000000 900000 100000 3100" gives 1.5 s wall, 1.0 s
    // CPU and a peak of 3100. Fewer than five readable numbers count as not measured.
    int code = -1;
    long long wall = 0, user = 0, sys = 0;
    long peak = 0;
    FILE* in = std::fopen(result.c_str(), "r");
    bool read = in != nullptr &&
                std::fscanf(in, "%d %lld %lld %lld %ld", &code, &wall, &user, &sys, &peak) == 5;
    if (in != nullptr)
        std::fclose(in);
    // This is about the measure program itself: it crashed, failed or left no usable result. How
    // the measured command ended is in code and is tested further down, so the two kinds of
    // failure get different messages.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read) {
        std::fprintf(stderr, "fxbench: %s could not measure %s\n", gMeasure.c_str(),
                     c.argv[0].c_str());
        return false;
    }
    sample.wall = static_cast<double>(wall) / 1e9;
    sample.cpu = static_cast<double>(user + sys) / 1e6;
    sample.peakKb = peak;
    if (code != 0) {
        std::fprintf(stderr, "fxbench: %s ended with status %d in %s\n", c.argv[0].c_str(), code,
                     c.cwd.c_str());
        // The command's stderr went to a file, so it is shown here, where the failure is reported;
        // the next command would overwrite it.
        std::string text = readFile(err);
        if (!text.empty())
            std::fprintf(stderr, "%s\n", text.c_str());
        return false;
    }
    return true;
}

// One side of a comparison: what makes its starting state (not timed) and
// what is timed.
struct Side {
    // Must bring back the same starting state however often it is called: alternate calls it
    // before each run, the warm-up included. The scenarios' lambdas hold their local variables by
    // reference, so a Side must not outlive the scenario function.
    std::function<void()> prepare;
    Command command;
};

struct Measured {
    // Samples of the side under test, with those of its baseline in b. Warm-up runs are left out,
    // and after a failure the two lists may differ in length, so readers look at ok first.
    std::vector<Sample> a;
    std::vector<Sample> b;
    bool ok = true;
};

// Runs `a` and `b` in alternation, `runs` times each after one warm-up run of
// each; the order within a round alternates too.
Measured alternate(Side& a, Side& b, int runs)
{
    Measured m;
    // A null `into` marks a warm-up: its time is dropped, but its failure still clears m.ok and so
    // keeps the measured rounds from starting.
    auto once = [&](Side& side, std::vector<Sample>* into) {
        side.prepare();
        // Has to come after prepare, which may just have deleted thousands of files; that work
        // would otherwise be written back during the timed run.
        settle(gWork);
        Sample s;
        if (!runCommand(side.command, s))
            m.ok = false;
        else if (into)
            into->push_back(s);
    };
    once(a, nullptr);
    once(b, nullptr);
    for (int round = 0; round < runs && m.ok; ++round) {
        // With five runs the order is a b, b a, a b, b a, a b, so neither side gains from running
        // first or second in all the rounds.
        if (round % 2 == 0) {
            once(a, &m.a);
            once(b, &m.b);
        } else {
            once(b, &m.b);
            once(a, &m.a);
        }
    }
    return m;
}

// Takes its own copy because it sorts. {3, 1, 2} gives 2, {1, 2, 3, 4} gives the mean of the
// middle two, 2.5, and an empty list gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double medianWall(const std::vector<Sample>& s)
{
    std::vector<double> v;
    for (const Sample& x : s)
        v.push_back(x.wall);
    return median(v);
}

double medianCpu(const std::vector<Sample>& s)
{
    std::vector<double> v;
    for (const Sample& x : s)
        v.push_back(x.cpu);
    return median(v);
}

// The largest value and not the median, since a memory limit is meant to hold in all the runs.
long peakKb(const std::vector<Sample>& s)
{
    long peak = 0;
    for (const Sample& x : s)
        peak = std::max(peak, x.peakKb);
    return peak;
}

std::string spread(const std::vector<Sample>& s)
{
    if (s.empty())
        return "-";
    double lo = s[0].wall, hi = s[0].wall;
    for (const Sample& x : s) {
        lo = std::min(lo, x.wall);
        hi = std::max(hi, x.wall);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3f-%.3f", lo, hi);
    return text;
}

// ---------------------------------------------------------------- reporting

struct Row {
    // More than a label: printGrowth finds its rows by the beginnings "P2 " and "P3b ", and
    // printDetails shows just the first eight characters.
    std::string name;
    std::string baselineName;
    Measured m;
    double target = 0;       // 0: no target
    long peakLimitKb = 0;    // 0: no memory target
    std::string note;
};

// In the order the scenarios ran. A row is added when its comparison has ended, failed or not, so
// main can derive the exit status from the list.
std::vector<Row> gRows;

std::string peakText(long kb)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kb) / 1024.0);
    return text;
}

void printRow(const Row& r)
{
    if (!r.m.ok || r.m.a.empty() || r.m.b.empty()) {
        std::printf("%-34s  failed, see the messages above\n", r.name.c_str());
        std::fflush(stdout);
        return;
    }
    double fx = medianWall(r.m.a);
    double base = medianWall(r.m.b);
    double ratio = base > 0 ? fx / base : 0;
    char target[32] = "-";
    std::string met = "-";
    if (r.target > 0) {
        // 1.3 as "1.3", 1.15 as "1.15".
        bool tenths = std::fabs(r.target * 10 - std::round(r.target * 10)) < 1e-9;
        std::snprintf(target, sizeof target, tenths ? "<= %.1f" : "<= %.2f", r.target);
        bool ok = ratio <= r.target;
        if (r.peakLimitKb > 0 && peakKb(r.m.a) > r.peakLimitKb)
            ok = false;
        met = ok ? "met" : "MISSED";
    }
    std::string peak = peakText(peakKb(r.m.a));
    if (r.peakLimitKb > 0)
        peak += " (<= " + peakText(r.peakLimitKb) + ")";
    std::printf("%-34s %9.3f s %9.3f s %7.2f  %-7s %-7s %s\n", r.name.c_str(), fx, base, ratio,
                target, met.c_str(), peak.c_str());
    std::fflush(stdout);
}

// P3b less P2 is the cost of the 999 messages beyond P2's one in the same
// folder: what each message costs once the folder has been read.
void printGrowth(const Options& o)
{
    const Row* p2 = nullptr;
    const Row* p3 = nullptr;
    for (const Row& r : gRows) {
        // The blank after the name is part of the match: it keeps P3b's row apart from P3's. The
        // pointers stay valid because nothing is added to gRows while this function runs.
        if (r.name.rfind("P2 ", 0) == 0 && r.m.ok && !r.m.a.empty())
            p2 = &r;
        if (r.name.rfind("P3b ", 0) == 0 && r.m.ok && !r.m.a.empty())
            p3 = &r;
    }
    // Both scenarios must have run and succeeded. With fewer than two messages there is none
    // beyond P2's one, and the division below would be by zero.
    if (p2 == nullptr || p3 == nullptr || o.p3Messages < 2)
        return;
    // With P2 at 0.050 s, P3b at 0.070 s and 1,000 messages, this is 0.020 / 999, about 20.0 us.
    // The baseline starts in an empty folder and has no reading to take off, so its whole time is
    // divided by all its messages.
    double fx = (medianWall(p3->m.a) - medianWall(p2->m.a)) / (o.p3Messages - 1) * 1e6;
    double base = medianWall(p3->m.b) / o.p3Messages * 1e6;
    std::printf("\nP3b per message beyond P2 (the folder read once): fx %.1f us in the %d-file"
                " folder, baseline %.1f us in an empty folder\n",
                fx, o.p2Files, base);
}

void printDetails()
{
    std::printf("\nDetails (wall seconds min-max over the runs; median CPU seconds, user+system):\n");
    for (const Row& r : gRows) {
        if (!r.m.ok || r.m.a.empty())
            continue;
        // The note goes on a line of its own, which is why the break is part of the text put
        // before it and is left out when the note is empty.
        std::printf("  %-8s fx %s (cpu %.3f)   %s %s (cpu %.3f)%s%s\n", r.name.substr(0, 8).c_str(),
                    spread(r.m.a).c_str(), medianCpu(r.m.a), r.baselineName.c_str(),
                    spread(r.m.b).c_str(), medianCpu(r.m.b), r.note.empty() ? "" : "\n           ",
                    r.note.c_str());
    }
}

// ---------------------------------------------------------------- scenarios

struct System {
    fs::path root;     // drive C
    // A path on the disk. Commands name the same places from drive C: root / "TEXT" / "BIG.TXT" is
    // passed to fx as C:\TEXT\BIG.TXT, and fxCommand tells fx where root lies.
    fs::path systemDir;
    fs::path netmail;
};

// Lays out drive C with the mailer's folders and SETUP.WG; `lower` gives the
// folders lower-case names on the disk (the configuration names them in upper
// case, as always).
System makeSystem(const Options& o, const fs::path& root, bool lower, const char* logLevels)
{
    System s;
    s.root = root;
    s.systemDir = root / (lower ? "wg" : "WG");
    s.netmail = s.systemDir / (lower ? "netmail" : "NETMAIL");
    // Also makes root and the system folder on the way, so SETUP.WG has a place to go before
    // fxsetup runs.
    fs::create_directories(s.netmail);
    Command setup;
    // The configured paths stay in upper case even when `lower` made the folders wg/netmail. That
    // difference is what P6 measures.
    setup.argv = {o.fxsetup, "init", (s.systemDir / "SETUP.WG").string(), "--netmail",
                  "C:\\WG\\NETMAIL", "--system", "C:\\WG", "--log", "C:\\WG\\WG.LOG",
                  "--log-levels", logLevels, "--address", "2:270/17", "--force"};
    Sample ignored;
    if (!runCommand(setup, ignored))
        die("fxsetup failed");
    return s;
}

Command fxCommand(const Options& o, const System& s, std::vector<std::string> args)
{
    Command c;
    c.argv = {o.fx};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.cwd = s.root.string();
    // A fresh environment instead of the inherited one, so settings in the caller's shell do not
    // reach fx and change the result. PATH and TZ are passed on below, but only if they are set.
    c.env = {"FERROX_DRIVE_C=" + s.root.string(), "WHARFGATE=C:\\WG"};
    if (const char* path = std::getenv("PATH"))
        c.env.push_back(std::string("PATH=") + path);
    if (const char* tz = std::getenv("TZ"))
        c.env.push_back(std::string("TZ=") + tz);
    return c;
}

uint32_t msgNumber(const std::string& name)
{
    // strtoul stops at the dot: "12.MSG" gives 12. A name that starts with no number gives 0, and
    // messagesAbove leaves it out because it asks for a number greater than `above`.
    return static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
}

// The N.MSG files of a folder numbered above `above`, in the order of their
// numbers.
std::vector<fs::path> messagesAbove(const fs::path& folder, uint32_t above)
{
    std::vector<std::pair<uint32_t, fs::path>> found;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.size() > 4 && name.ends_with(".MSG") && msgNumber(name) > above)
            found.emplace_back(msgNumber(name), e.path());
    }
    // Sorted as numbers: by name, 10.MSG would come before 2.MSG, and the baseline would create
    // the files in another order than their numbers.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> paths;
    for (auto& f : found)
        paths.push_back(f.second);
    return paths;
}

void removeMessagesAbove(const fs::path& folder, uint32_t above)
{
    // The list is complete before the first file is removed, so the folder does not change while
    // it is being read. Files numbered up to `above` stay, which lets the large folder be reused.
    for (const fs::path& p : messagesAbove(folder, above))
        fs::remove(p);
}

void put32(std::string& out, uint32_t v)
{
    // The four bytes go out in the machine's own order, which is how the two baseline programs
    // copy them back in.
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// The kinds of the records of a plan (see create_files.cpp).
constexpr uint32_t PLAN_FILE = 1;
constexpr uint32_t PLAN_LOG_LINE = 2;
constexpr uint32_t PLAN_LOG_CLOSE = 3;

// The plan's record of the message `m` that fx wrote: the same name in
// `target`, the same bytes, in three writes: the 190-byte header, the control
// lines, the closing NUL (fx writes a message without text in one).
void putMessage(std::string& plan, const fs::path& m, const fs::path& target)
{
    std::string bytes = readFile(m);
    if (bytes.size() < 191 || bytes.back() != '\0')
        die("unexpected message " + m.string());
    std::string path = (target / m.filename()).string();
    put32(plan, PLAN_FILE);
    put32(plan, static_cast<uint32_t>(path.size()));
    plan += path;
    put32(plan, 3);
    put32(plan, 190);
    put32(plan, static_cast<uint32_t>(bytes.size() - 191));
    put32(plan, 1);
    plan += bytes;
}

// The baseline's plan for the messages that fx wrote.
std::string planFor(const std::vector<fs::path>& messages, const fs::path& target)
{
    std::string plan;
    for (const fs::path& m : messages)
        putMessage(plan, m, target);
    return plan;
}

// The plan for the messages of a script that fx wrote with the log on, and
// for `log`, the log that it left: each command line's block of the log (its
// dashed header in one write, then its lines, each one write) is opened by
// its first line and closed after its last; each "Created" line follows its
// message, as in fx's run.
std::string planWithLog(const std::vector<fs::path>& messages, const fs::path& target,
                        const std::string& log)
{
    std::string plan;
    auto logWrite = [&](const std::string& bytes) {
        put32(plan, PLAN_LOG_LINE);
        put32(plan, static_cast<uint32_t>(bytes.size()));
        plan += bytes;
    };
    size_t next = 0;
    bool open = false;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        if (end == std::string::npos)
            die("the log ends in the middle of a line");
        std::string line = log.substr(at, end + 2 - at);
        at = end + 2;
        if (line == "\r\n" && log.compare(at, 10, "----------") == 0) {
            size_t headerEnd = log.find("\r\n", at);
            if (headerEnd == std::string::npos)
                die("the log ends in a header line");
            if (open)
                put32(plan, PLAN_LOG_CLOSE);
            logWrite(line + log.substr(at, headerEnd + 2 - at));
            at = headerEnd + 2;
            open = true;
            continue;
        }
        if (line.find("  Created ") != std::string::npos) {
            if (next == messages.size())
                die("the log has more messages than the netmail folder");
            putMessage(plan, messages[next++], target);
        }
        logWrite(line);
    }
    if (open)
        put32(plan, PLAN_LOG_CLOSE);
    if (next != messages.size())
        die("the log has fewer messages than the netmail folder");
    return plan;
}

// Lines of 60 recipients each, `polls` in all (the last line holds the rest).
// A line is read up to 254 characters, so the recipients are the nine
// shortest forms /R1 ... /R9 (2:270/1 ... 2:270/9) in turn: "POLL /NL" and 60
// times " /Rn" make 248 characters.
std::string pollScript(int polls, bool noLog)
{
    std::string script;
    // The inner loop does the counting, so this one has no step of its own. For 1,000 polls it
    // makes 16 full lines (960 polls) and a 17th with the remaining 40.
    for (int done = 0; done < polls;) {
        std::string line = noLog ? "POLL /NL" : "POLL";
        for (int r = 0; r < 60 && done < polls; ++r, ++done)
            line += " /R" + std::to_string(r % 9 + 1);
        // Guards the length worked out above, should the number of recipients or their form be
        // changed.
        if (line.size() > 254)
            die("script line too long");
        script += line + "\r\n";
    }
    return script;
}

constexpr int P1_LINES = 100;
constexpr int P1_MESSAGES = P1_LINES * 60;
// P1 and P1+log are measured at these sizes; P6 and the P1 cost rows at 6,000.
constexpr int P1_SIZES[] = {1000, P1_MESSAGES};

// create_files on `plan`, making each file the way fx does (an unnamed file
// linked to its name) unless `extra` asks otherwise (see create_files.cpp).
Command baselineCommand(const Options& o, const fs::path& plan,
                        const std::vector<std::string>& extra = {})
{
    Command c;
    c.argv = {o.createFiles};
    c.argv.insert(c.argv.end(), extra.begin(), extra.end());
    c.argv.push_back(plan.string());
    return c;
}

void checkCount(const std::vector<fs::path>& messages, size_t expected, const char* scenario)
{
    // The plan is built from the messages found, so with too few of them the baseline would be
    // given less work than fx was asked to do.
    if (messages.size() != expected)
        die(std::string(scenario) + ": fx wrote " + std::to_string(messages.size()) +
            " messages, expected " + std::to_string(expected));
}

// Thousands as "6,000".
std::string withCommas(int n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

// P1 and P1 with logging: the script of `polls` polls; P6: that of 6,000.
void scenarioP1(const Options& o, bool withLog, bool upperOnLower, int polls = P1_MESSAGES)
{
    fs::path root = gWork / ((upperOnLower ? "p6" : withLog ? "p1log-" : "p1-") +
                             (upperOnLower ? std::string() : std::to_string(polls)));
    System s = makeSystem(o, root, false, withLog ? "24" : "0");
    writeFile(root / "JOBS.TXT", pollScript(polls, !withLog));
    Side fx{[&] {
                emptyFolder(s.netmail);
                fs::remove(s.systemDir / "WG.LOG");
            },
            fxCommand(o, s, {"@JOBS.TXT"})};

    if (upperOnLower) {
        // P6 compares fx on lower-case folders with fx on P1's upper-case ones.
        System lower = makeSystem(o, gWork / "p6lower", true, "0");
        writeFile(lower.root / "JOBS.TXT", pollScript(P1_MESSAGES, true));
        Side fxLower{[&] { emptyFolder(lower.netmail); }, fxCommand(o, lower, {"@JOBS.TXT"})};
        fxLower.prepare();
        Sample warm;
        if (!runCommand(fxLower.command, warm))
            die("P6: fx failed");
        checkCount(messagesAbove(lower.netmail, 0), P1_MESSAGES, "P6");
        Row row{"P6 upper-case names, lower on disk", "fx P1", alternate(fxLower, fx, o.runs), 1.1,
                0, "baseline: fx running P1's script on upper-case folders"};
        printRow(row);
        gRows.push_back(row);
        return;
    }

    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm))
        die("P1: fx failed");
    std::vector<fs::path> messages = messagesAbove(s.netmail, 0);
    checkCount(messages, static_cast<size_t>(polls), "P1");
    fs::path plan = root / "plan.bin";
    const fs::path log = s.systemDir / "WG.LOG";
    writeFile(plan, withLog ? planWithLog(messages, s.netmail, readFile(log))
                            : planFor(messages, s.netmail));
    Side base{[&] {
                  emptyFolder(s.netmail);
                  fs::remove(log);
              },
              baselineCommand(o, plan, withLog ? std::vector<std::string>{"--log", log.string()}
                                               : std::vector<std::string>{})};
    const std::string lines = std::to_string((polls + 59) / 60) + "-line script";
    Row row{withLog ? "P1+log " + withCommas(polls) + " polls, log + and -"
                    : "P1 " + withCommas(polls) + " polls, " + lines,
            "create", alternate(fx, base, o.runs), withLog ? 1.5 : 1.15, 0,
            withLog ? "baseline: as P1's, with the same log lines, each one write, the log "
                      "opened for each script line and synced once before its close"
                    : "baseline: each file unnamed (O_TMPFILE), written, linked to its name"};
    printRow(row);
    gRows.push_back(row);
}

// P7 and P8: a binkd outbound with one node, 2:270/5, for fx to write into.
struct Outbound {
    fs::path folder;  // the domain's outbound
    fs::path config;  // binkd.conf
    // The name is net and node in four hexadecimal digits each: 270 is 010e and 5 is 0005. The
    // flow file and the busy flag share it, so the three belong to the same node.
    fs::path packet() const { return folder / "010e0005.out"; }
    fs::path flow() const { return folder / "010e0005.flo"; }
    fs::path flag() const { return folder / "010e0005.bsy"; }
};

Outbound makeOutbound(const fs::path& root)
{
    Outbound b;
    b.folder = root / "outb";
    b.config = root / "binkd.conf";
    fs::create_directories(b.folder);
    // The address repeats the one makeSystem gives fxsetup, and the node is the one the P7 and P8
    // commands send to; the three places have to agree.
    writeFile(b.config, "domain fidonet " + b.folder.string() + " 2\n"
                        "address 2:270/17@fidonet\n"
                        "node 2:270/5@fidonet - -\n");
    return b;
}

// The packed messages of a packet, each as its bytes, read as a tosser reads
// them: the 34 fixed bytes, then four texts each ended by a NUL.
std::vector<std::string> packedMessages(const std::string& packet)
{
    std::vector<std::string> messages;
    // The messages start after the packet's 58-byte header. Two zero bytes where a message would
    // begin end the list, and so does a packet with fewer than two bytes left.
    size_t at = 58;
    while (at + 2 <= packet.size() && (packet[at] != 0 || packet[at + 1] != 0)) {
        // The fixed part is skipped without a search, since its binary fields may hold zero bytes.
        // If the four texts with their NULs take 8 bytes, a message at 58 is 42 bytes long and the
        // next one starts at 100.
        size_t end = at + 34;
        for (int text = 0; text < 4; ++text) {
            end = packet.find('\0', end);
            if (end == std::string::npos)
                die("a packet of fx's could not be read");
            ++end;
        }
        messages.push_back(packet.substr(at, end - at));
        at = end;
    }
    return messages;
}

void putOperation(std::string& plan, const fs::path& path, uint32_t mode, const std::string& bytes)
{
    // Same field order as append_outbound reads: path length, path, mode, size, bytes. The caller
    // must have put the record's number of operations in front of its first operation.
    put32(plan, static_cast<uint32_t>(path.string().size()));
    plan += path.string();
    put32(plan, mode);
    put32(plan, static_cast<uint32_t>(bytes.size()));
    plan += bytes;
}

Command withBinkd(Command c, const Outbound& b)
{
    // Meant for a command whose environment is already filled, as fxCommand's is. On an empty list
    // this one entry would become the whole environment and PATH would be lost.
    c.env.push_back("FERROX_BINKD=" + b.config.string());
    return c;
}

// Runs `fx` against its baseline: the operations of `plan` done by the
// appending program under the node's flag, each time into an empty outbound
// that holds only the header of `packet` (as fx wrote it) and its end.
void compareWithAppends(const Options& o, const fs::path& root, const Outbound& b,
                        const std::string& packet, const std::string& plan, Side& fx,
                        const std::string& name, const std::string& note)
{
    writeFile(root / "plan.bin", plan);
    // 58 header bytes and two zero bytes make a file of 60. append_outbound writes a packet's
    // message at size - 2, here 58, so the first message lands right behind the header.
    const std::string empty = packet.substr(0, 58) + std::string(2, '\0');
    Command append;
    append.argv = {o.appendOutbound, b.flag().string(), (root / "plan.bin").string()};
    Side base{[&] {
                  emptyFolder(b.folder);
                  // The packet must be there before the first append, because its place is
                  // reckoned from the end of the file. The flow file needs no such start:
                  // append_outbound makes it when it opens it.
                  writeFile(b.packet(), empty);
              },
              append};
    Row row{name, "append", alternate(fx, base, o.runs), 1.5, 0, note};
    printRow(row);
    gRows.push_back(row);
}

// P7: `count` TEXT messages to one node by a script of as many lines, against
// appending the same packed messages to one packet, each under a flag of its own.
void scenarioP7(const Options& o, int count)
{
    // main calls this with two counts; the count in the name keeps the second run out of the first
    // one's folder.
    fs::path root = gWork / ("p7-" + std::to_string(count));
    System s = makeSystem(o, root, false, "0");
    Outbound b = makeOutbound(root);
    writeFile(root / "T.TXT", "A line of the message.\r\nAnd another one.\r\n");
    std::string script;
    for (int i = 0; i < count; ++i)
        script += "TEXT /R2:270/5 /FC:\\T.TXT /TMessage" + std::to_string(i) + " /NL\r\n";
    writeFile(root / "JOBS.TXT", script);
    Side fx{[&] { emptyFolder(b.folder); }, withBinkd(fxCommand(o, s, {"@JOBS.TXT"}), b)};
    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm))
        die("P7: fx failed");
    // Must be read now: each later prepare, fx's as well as the baseline's, empties the outbound.
    const std::string packet = readFile(b.packet());
    std::vector<std::string> messages = packedMessages(packet);
    if (messages.size() != static_cast<size_t>(count))
        die("P7: fx packed " + std::to_string(messages.size()) + " messages");
    std::string plan;
    for (const std::string& m : messages) {
        // One operation per record, so the flag is made and removed once for each message.
        put32(plan, 1);
        putOperation(plan, b.packet(), 0, m);
    }
    compareWithAppends(o, root, b, packet, plan, fx, "P7 " + std::to_string(count) + " TEXT to one node, script",
                       "baseline: each packed message appended to one packet under an O_EXCL flag");
}

// P8: `count` attaches to one node, against appending the same flow lines and
// packed messages, each attach under a flag of its own.
void scenarioP8(const Options& o, int count)
{
    fs::path root = gWork / ("p8-" + std::to_string(count));
    System s = makeSystem(o, root, false, "0");
    Outbound b = makeOutbound(root);
    fs::create_directories(root / "OUT");
    for (int i = 0; i < count; ++i) {
        char name[32];
        // Five digits keep the names to eight characters and a three-letter ending: F00000.DAT to
        // F09999.DAT for 10,000 files.
        std::snprintf(name, sizeof name, "F%05d.DAT", i);
        writeFile(root / "OUT" / name, "x");
    }
    Side fx{[&] { emptyFolder(b.folder); },
            withBinkd(fxCommand(o, s, {"SEND", "/R2:270/5", "/FC:\\OUT\\*.DAT", "/NL"}), b)};
    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm))
        die("P8: fx failed");
    const std::string packet = readFile(b.packet());
    std::vector<std::string> messages = packedMessages(packet);
    const std::string flow = readFile(b.flow());
    std::vector<std::string> lines;
    for (size_t at = 0; at < flow.size();) {
        size_t end = flow.find('\n', at);
        // The line keeps its line end, since append_outbound writes the bytes just as the plan
        // gives them.
        lines.push_back(flow.substr(at, end + 1 - at));
        at = end + 1;
    }
    // Lines and messages are paired by position below, so their numbers have to be equal before
    // messages[i] may be used.
    if (messages.size() != static_cast<size_t>(count) || lines.size() != messages.size())
        die("P8: fx wrote " + std::to_string(lines.size()) + " lines and " +
            std::to_string(messages.size()) + " messages");
    std::string plan;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Two operations under one flag, the flow line first and then the message, so an attach
        // costs the baseline one flag and two opened files.
        put32(plan, 2);
        putOperation(plan, b.flow(), 1, lines[i]);
        putOperation(plan, b.packet(), 0, messages[i]);
    }
    compareWithAppends(o, root, b, packet, plan, fx, "P8 " + std::to_string(count) + " attaches to one node",
                       "baseline: each flow line and attach message appended under an O_EXCL flag");
}

// What the baseline's calls cost per message: create_files with `with` against
// create_files with `without`, on the plan of P1's 6,000 messages.
struct CostRow {
    std::string name;
    Measured m;
};

// Kept apart from gRows, so these comparisons stay out of the detail and growth summaries; main
// still counts their failures in the exit status.
std::vector<CostRow> gCosts;

void printCostRow(const CostRow& c, int messages)
{
    if (!c.m.ok || c.m.a.empty() || c.m.b.empty()) {
        std::printf("%-44s  failed, see the messages above\n", c.name.c_str());
        std::fflush(stdout);
        return;
    }
    double with = medianWall(c.m.a);
    double without = medianWall(c.m.b);
    // With 0.150 s against 0.120 s over 6,000 messages the last column shows +5.00 us. The sign is
    // printed as well, because noise can make a cheap call come out negative.
    std::printf("%-44s %9.3f s %9.3f s %7.2f  %+6.2f us a message\n", c.name.c_str(), with,
                without, without > 0 ? with / without : 0, (with - without) / messages * 1e6);
    std::fflush(stdout);
}

// P1W and P1G: the baseline's own ways of writing on P1's plan. P1W is the
// cost of the whole-or-nothing write (an unnamed file linked into place)
// against a plain exclusive create; P1G adds, one at a time, each call that
// fx's guard makes per message to the unnamed baseline.
void scenarioBaselineCosts(const Options& o, bool whole, bool guard)
{
    fs::path root = gWork / "p1costs";
    System s = makeSystem(o, root, false, "0");
    writeFile(root / "JOBS.TXT", pollScript(P1_MESSAGES, true));
    // fx runs once here, just to supply the messages for the plan; both sides of the comparisons
    // below are create_files.
    Command fx = fxCommand(o, s, {"@JOBS.TXT"});
    emptyFolder(s.netmail);
    Sample warm;
    if (!runCommand(fx, warm))
        die("P1 costs: fx failed");
    std::vector<fs::path> messages = messagesAbove(s.netmail, 0);
    checkCount(messages, P1_MESSAGES, "P1 costs");
    fs::path plan = root / "plan.bin";
    writeFile(plan, planFor(messages, s.netmail));
    auto side = [&](std::vector<std::string> extra) {
        // The command takes its own copy of the options, so the Side holds just s by reference,
        // and s outlives the comparisons.
        return Side{[&] { emptyFolder(s.netmail); }, baselineCommand(o, plan, extra)};
    };
    std::printf("\n%-44s %11s %11s %7s  %s\n", "baseline calls on P1's 6,000 files", "with",
                "without", "ratio", "difference");
    if (whole) {
        Side unnamed = side({});
        Side exclusive = side({"--exclusive"});
        CostRow c{"P1W whole-or-nothing: unnamed+link vs O_EXCL", alternate(unnamed, exclusive, o.runs)};
        printCostRow(c, P1_MESSAGES);
        gCosts.push_back(c);
    }
    if (guard) {
        const std::pair<const char*, const char*> calls[] = {
            {"P1G + inotify read before each link", "--notify"},
            {"P1G + stat of the folder before each link", "--stat-folder"},
            {"P1G + fstat of the file after its link", "--fstat"},
        };
        for (const auto& [name, option] : calls) {
            Side with = side({option});
            // The plain baseline is timed anew for each option, so the two sides of a pair
            // alternate under the same conditions instead of being set against an older
            // measurement.
            Side without = side({});
            CostRow c{name, alternate(with, without, o.runs)};
            printCostRow(c, P1_MESSAGES);
            gCosts.push_back(c);
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

// P2 and P3 share one netmail folder of p2Files messages.
struct BigFolder {
    System s;
    bool made = false;
};

BigFolder gBig;

System& bigFolder(const Options& o)
{
    // Built by whichever of P2, P3 and P3b runs first, so a selection without them does not pay
    // for it. The files are numbered 1 to p2Files, and each user removes what fx added above that
    // before it returns.
    if (!gBig.made) {
        gBig.s = makeSystem(o, gWork / "big", false, "0");
        // The files are empty: they are there for their names and numbers. planFor would refuse
        // them, so plans are made just from messages above p2Files.
        makeEmptyFiles(gBig.s.netmail, o.p2Files,
                       [](int i) { return std::to_string(i) + ".MSG"; });
        gBig.made = true;
    }
    return gBig.s;
}

void scenarioP2(const Options& o)
{
    System& s = bigFolder(o);
    const uint32_t top = static_cast<uint32_t>(o.p2Files);
    // Removing all above the top number puts the folder back to exactly p2Files messages, so fx
    // finds the same work in each run.
    Side fx{[&] { removeMessagesAbove(s.netmail, top); }, fxCommand(o, s, {"POLL", "/NL", "/R1"})};
    Command ls;
    // -f lists without sorting, so the baseline is close to a bare reading of the folder.
    ls.argv = {"ls", "-f", s.netmail.string()};
    Side base{[] {}, ls};
    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm))
        die("P2: fx failed");
    checkCount(messagesAbove(s.netmail, top), 1, "P2");
    Row row{"P2 numbering in " + std::to_string(o.p2Files) + " files", "ls -f",
            alternate(fx, base, o.runs), 2.0, 0, ""};
    removeMessagesAbove(s.netmail, top);
    printRow(row);
    gRows.push_back(row);
}

// P3: the 17-line script of 1,000 polls into the folder of p2Files messages,
// against the same script into an empty folder.
void scenarioP3(const Options& o)
{
    System& s = bigFolder(o);
    const uint32_t top = static_cast<uint32_t>(o.p2Files);
    const std::string script = pollScript(o.p3Messages, true);
    writeFile(s.root / "P3JOBS.TXT", script);
    // A second drive with the same script, so the two sides differ in how full the netmail folder
    // is and not in what fx is asked to do.
    System empty = makeSystem(o, gWork / "p3script", false, "0");
    writeFile(empty.root / "P3JOBS.TXT", script);
    Side fx{[&] { removeMessagesAbove(s.netmail, top); }, fxCommand(o, s, {"@P3JOBS.TXT"})};
    Side base{[&] { emptyFolder(empty.netmail); }, fxCommand(o, empty, {"@P3JOBS.TXT"})};
    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm))
        die("P3: fx failed");
    checkCount(messagesAbove(s.netmail, top), static_cast<size_t>(o.p3Messages), "P3");
    size_t lines = static_cast<size_t>(std::count(script.begin(), script.end(), '\n'));
    Row row{"P3 " + std::to_string(lines) + "-line script into " + std::to_string(o.p2Files),
            "fx empty", alternate(fx, base, o.runs), 2.0, 0,
            "baseline: fx running the same " + std::to_string(o.p3Messages) +
                " polls into an empty folder"};
    removeMessagesAbove(s.netmail, top);
    printRow(row);
    gRows.push_back(row);
}

// P3b: one SEND command of p3Messages attaches into the same large folder,
// against the baseline's same messages into an empty folder.
void scenarioP3b(const Options& o)
{
    System& s = bigFolder(o);
    const uint32_t top = static_cast<uint32_t>(o.p2Files);
    fs::path out = s.root / "P3";
    // makeEmptyFiles refuses a name that already exists, so the attachments are made just when
    // their folder is missing.
    if (!fs::exists(out))
        makeEmptyFiles(out, o.p3Messages, [](int i) {
            char name[32];
            std::snprintf(name, sizeof name, "A%05d.ZIP", i);
            return std::string(name);
        });
    Side fx{[&] { removeMessagesAbove(s.netmail, top); },
            fxCommand(o, s, {"SEND", "/NL", "/R1", "/FC:\\P3\\*.*"})};
    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm))
        die("P3b: fx failed");
    std::vector<fs::path> messages = messagesAbove(s.netmail, top);
    checkCount(messages, static_cast<size_t>(o.p3Messages), "P3b");
    // The plan keeps the messages' names but puts them into another folder, so the baseline does
    // not carry the cost of the full one. The folder first comes into being in the Side's prepare.
    fs::path empty = gWork / "p3empty";
    fs::path plan = gWork / "p3plan.bin";
    writeFile(plan, planFor(messages, empty));
    Side base{[&] { emptyFolder(empty); }, baselineCommand(o, plan)};
    Row row{"P3b " + std::to_string(o.p3Messages) + " attaches into " +
                std::to_string(o.p2Files) + " files",
            "create", alternate(fx, base, o.runs), 0.0, 0,
            "one SEND command; baseline: the same messages into an empty folder; no target"};
    removeMessagesAbove(s.netmail, top);
    printRow(row);
    gRows.push_back(row);
}

// Lines of printable ASCII of 1 to 79 characters, each ended by CR LF, until
// the file holds at least `bytes` bytes.
void makeTextFile(const fs::path& path, size_t bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The fixed start gives the same text on each call, so results can be compared between runs of
    // the benchmark. It must not be zero: shifts and exclusive-ors of zero stay zero.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string chunk;
    size_t done = 0;
    while (done < bytes) {
        chunk.clear();
        // Text is gathered to about 1 MiB before it is written. Both limits are tested before a
        // line is added, so the file may pass `bytes` by up to 80: the last line can start one
        // byte short and is at most 81 long.
        while (chunk.size() < (1u << 20) && done + chunk.size() < bytes) {
            size_t length = 1 + next() % 79;
            // next() % 95 runs from 0 to 94, which gives the codes 32 (space) to 126 (~).
            for (size_t i = 0; i < length; ++i)
                chunk += static_cast<char>(' ' + next() % 95);
            chunk += "\r\n";
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        done += chunk.size();
    }
    if (!out)
        die("cannot write " + path.string());
}

// True when the text part of fx's message equals tr's output.
bool sameText(const fs::path& message, const fs::path& trOutput)
{
    std::ifstream a(message, std::ios::binary);
    std::ifstream b(trOutput, std::ios::binary);
    uintmax_t msgSize = fs::file_size(message);
    uintmax_t textSize = fs::file_size(trOutput);
    // The message must hold at least the 190-byte header, the text and the closing NUL; this also
    // keeps the offset below from going negative.
    if (msgSize < textSize + 191)
        return false;
    // The text is found from the end, so the length of the control lines does not matter. For a
    // message of 1,260 bytes and a text of 1,000 it starts at 259, ends at 1258, and the NUL is at
    // 1259.
    a.seekg(static_cast<std::streamoff>(msgSize - 1 - textSize));
    std::vector<char> x(1 << 20), y(1 << 20);
    uintmax_t left = textSize;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<uintmax_t>(left, x.size()));
        a.read(x.data(), static_cast<std::streamsize>(n));
        b.read(y.data(), static_cast<std::streamsize>(n));
        if (!a || !b || std::memcmp(x.data(), y.data(), n) != 0)
            return false;
        left -= n;
    }
    // Starts as something other than NUL, so a read that delivers nothing cannot pass for the
    // closing byte.
    char last = 1;
    a.read(&last, 1);
    return a && last == '\0';
}

void scenarioP4(const Options& o)
{
    fs::path root = gWork / "p4";
    System s = makeSystem(o, root, false, "0");
    fs::path text = root / "TEXT" / "BIG.TXT";
    fs::create_directories(text.parent_path());
    makeTextFile(text, static_cast<size_t>(o.p4Mib) << 20);
    fs::path trOut = root / "TR.OUT";
    Side fx{[&] { emptyFolder(s.netmail); },
            fxCommand(o, s, {"TEXT", "/NL", "/R1", "/FC:\\TEXT\\BIG.TXT", "/TBig_text"})};
    Command tr;
    // In octal, the ranges leave out tab (011) and carriage return (015) but take in line feed
    // (012): "ab" CR LF becomes "ab" CR.
    tr.argv = {"tr", "-d", "\\000-\\010\\012-\\014\\016-\\037"};
    tr.in = text.string();
    tr.out = trOut.string();
    // The old output is removed, so tr writes a new file in each run just as fx makes a new
    // message.
    Side base{[&] { fs::remove(trOut); }, tr};
    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm) || !runCommand(tr, warm))
        die("P4: a first run failed");
    std::vector<fs::path> messages = messagesAbove(s.netmail, 0);
    checkCount(messages, 1, "P4");
    // Has to happen before the comparison, whose prepares delete both files. A difference is
    // reported in the row's note and does not make the benchmark fail.
    std::string check = sameText(messages[0], trOut) ? "fx's message text equals tr's output"
                                                     : "fx's message text DIFFERS from tr's output";
    Row row{"P4 TEXT of " + std::to_string(o.p4Mib) + " MiB", "tr -d", alternate(fx, base, o.runs),
            1.0, 4096, check};
    // Frees the space of the two large files before the next scenario.
    emptyFolder(s.netmail);
    fs::remove(trOut);
    printRow(row);
    gRows.push_back(row);
}

void scenarioP5(const Options& o)
{
    fs::path root = gWork / "p5";
    System s = makeSystem(o, root, false, "0");
    makeEmptyFiles(root / "OUT", o.p5Files, [](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%06d.ZIP", i);
        return std::string(name);
    });
    Side fx{[&] { emptyFolder(s.netmail); },
            fxCommand(o, s, {"SEND", "/NL", "/R1", "/R2", "/FC:\\OUT\\*.*"})};
    fx.prepare();
    Sample warm;
    if (!runCommand(fx.command, warm))
        die("P5: fx failed");
    std::vector<fs::path> messages = messagesAbove(s.netmail, 0);
    // Two recipients get one message each for every file: 50,000 files make 100,000 messages.
    checkCount(messages, static_cast<size_t>(o.p5Files) * 2, "P5");
    fs::path plan = root / "plan.bin";
    writeFile(plan, planFor(messages, s.netmail));
    Side base{[&] { emptyFolder(s.netmail); }, baselineCommand(o, plan)};
    Row row{"P5 SEND " + std::to_string(o.p5Files) + " files to 2", "create",
            alternate(fx, base, o.runs), 1.5, 0, ""};
    emptyFolder(s.netmail);
    printRow(row);
    gRows.push_back(row);
}

bool wanted(const Options& o, const char* name)
{
    return o.only.empty() || o.only.count(name) != 0;
}

void printMachine(const Options& o)
{
    struct utsname u;
    uname(&u);
    std::string cpu = firstLineWith("/proc/cpuinfo", "model name");
    std::string memory = firstLineWith("/proc/meminfo", "MemTotal");
    // Read before any scenario runs, so it shows what else kept the machine busy and not the
    // benchmark's own load.
    std::string load = readFile("/proc/loadavg");
    if (!load.empty() && load.back() == '\n')
        load.pop_back();
    std::printf("Machine: %ld cores, %s, %s memory, Linux %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                cpu.empty() ? "unknown CPU" : cpu.c_str(), memory.c_str(), u.release);
    std::printf("Load average at the start: %s\n", load.c_str());
    std::printf("Temporary folder: %s on %s\n", gWork.c_str(), fileSystemOf(gWork).c_str());
    std::printf("fx: %s\n", o.fx.c_str());
    std::printf("Runs: %d of each side after one warm-up, alternating; wall-clock medians\n\n",
                o.runs);
    std::printf("%-34s %11s %11s %7s  %-7s %-7s %s\n", "scenario", "fx", "baseline", "ratio",
                "target", "", "fx peak memory");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o = parseOptions(argc, argv);
    gMeasure = o.measure;
    gWork = makeWorkFolder(o);
    printMachine(o);
    for (int polls : P1_SIZES) {
        if (wanted(o, "P1"))
            scenarioP1(o, false, false, polls);
        if (wanted(o, "P1LOG"))
            scenarioP1(o, true, false, polls);
    }
    if (wanted(o, "P2"))
        scenarioP2(o);
    if (wanted(o, "P3"))
        scenarioP3(o);
    if (wanted(o, "P3B"))
        scenarioP3b(o);
    if (wanted(o, "P4"))
        scenarioP4(o);
    if (wanted(o, "P5"))
        scenarioP5(o);
    if (wanted(o, "P6"))
        scenarioP1(o, false, true);
    for (int count : {1000, 10000}) {
        if (wanted(o, "P7"))
            scenarioP7(o, count);
        if (wanted(o, "P8"))
            scenarioP8(o, count);
    }
    printGrowth(o);
    if (wanted(o, "P1W") || wanted(o, "P1G"))
        scenarioBaselineCosts(o, wanted(o, "P1W"), wanted(o, "P1G"));
    printDetails();
    bool ok = true;
    for (const Row& r : gRows)
        ok = ok && r.m.ok;
    for (const CostRow& c : gCosts)
        ok = ok && c.m.ok;
    if (!o.keep)
        fs::remove_all(gWork);
    else
        std::printf("\nKept %s\n", gWork.c_str());
    return ok ? 0 : 1;
}
