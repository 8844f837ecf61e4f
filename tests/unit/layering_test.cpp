// The layering of src/: every folder is a layer, and a file includes only
// files of its own layer or of one below it; no unit (a header and its
// source) includes one that includes it back, directly or through others;
// only the platform layer includes the headers that reach the host; and
// outside it no file calls the C library's functions that reach the host or
// the process's state (getenv, time, exit, fopen, signal), the few pure ones
// named in ALLOWED_CALLS aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers from the bottom up, as docs/ARCHITECTURE.md describes them.
const std::vector<std::string> LAYERS = {
    "base",    "platform", "clock",   "textfile", "config",   "log", "request",
    "address", "msg",      "outbound", "context",  "cmdline", "commands", "run",
};

// Headers through which a file would reach the host past the platform.
const std::vector<std::string> HOST_HEADERS = {
    "<unistd.h>", "<dirent.h>", "<fcntl.h>", "<sys/", "<filesystem>", "<fstream>", "<csignal>",
    "<signal.h>",
};

// Headers of the C library that hold pure helpers beside calls that reach
// the host. Outside the platform a file includes one of them only for a call
// of ALLOWED_CALLS; the ".h" forms and <ctime>, which has no such call, not
// at all.
const std::vector<std::string> C_LIBRARY_HEADERS = {
    "<cstdio>", "<cstdlib>", "<ctime>", "<stdio.h>", "<stdlib.h>", "<time.h>",
};

// The functions of those headers that files outside the platform may call,
// with the reason each one is safe there.
struct AllowedCall {
    const char* name;
    const char* header;
    const char* reason;
};
const AllowedCall ALLOWED_CALLS[] = {
    {"snprintf", "<cstdio>",
     "formats numbers and texts into the caller's buffer, bounded by its size; no stream, file "
     "or environment is touched"},
    {"vsnprintf", "<cstdio>", "the same for the reporter's texts given with their arguments"},
    {"strtol", "<cstdlib>", "reads a decimal number from text in memory"},
};

// The functions of <cstdio>, <cstdlib>, <ctime> and <csignal> (with the
// POSIX additions to them), of which a call outside the platform fails the
// test unless ALLOWED_CALLS names it. std::getline is not the C one and is
// left out.
const std::set<std::string> C_LIBRARY_CALLS = {
    // <cstdio>
    "remove", "rename", "tmpfile", "tmpnam", "fclose", "fflush", "fopen", "freopen", "fdopen",
    "popen", "pclose", "fileno", "setbuf", "setvbuf", "fprintf", "fscanf", "printf", "scanf",
    "snprintf", "sprintf", "sscanf", "vfprintf", "vfscanf", "vprintf", "vscanf", "vsnprintf",
    "vsprintf", "vsscanf", "dprintf", "fgetc", "fgets", "fputc", "fputs", "getc", "getchar",
    "putc", "putchar", "puts", "ungetc", "fread", "fwrite", "fgetpos", "fseek", "fsetpos",
    "ftell", "rewind", "clearerr", "feof", "ferror", "perror",
    // <cstdlib>
    "atof", "atoi", "atol", "atoll", "strtod", "strtof", "strtold", "strtol", "strtoll",
    "strtoul", "strtoull", "rand", "srand", "aligned_alloc", "calloc", "free", "malloc",
    "realloc", "abort", "atexit", "at_quick_exit", "exit", "_Exit", "quick_exit", "getenv",
    "secure_getenv", "setenv", "unsetenv", "putenv", "system", "bsearch", "qsort", "abs", "labs",
    "llabs", "div", "ldiv", "lldiv", "mblen", "mbtowc", "wctomb", "mbstowcs", "wcstombs",
    "mkstemp", "mkdtemp", "realpath",
    // <ctime>
    "clock", "difftime", "mktime", "time", "timespec_get", "asctime", "ctime", "gmtime",
    "localtime", "gmtime_r", "localtime_r", "strftime", "tzset", "nanosleep", "clock_gettime",
    // <csignal>
    "signal", "raise", "kill", "sigaction",
};

// Names of those headers' types and streams, refused outside the platform
// wherever they stand.
const std::set<std::string> C_LIBRARY_NAMES = {
    "FILE", "stdin", "stdout", "stderr", "time_t", "clock_t", "sig_atomic_t", "environ",
};

struct Include {
    std::string text;  // what stands between the quotes or brackets, with them
    int line;
};

struct SourceFile {
    std::string relative;  // "msg/msg_file.cpp"
    std::vector<Include> includes;
    std::string code;  // the whole text with comments and literals blanked out
};

// `text` with every comment and every string and character literal turned
// into spaces, line ends kept, so that a name in them is not taken for code.
std::string blankCommentsAndLiterals(const std::string& text)
{
    std::string out = text;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            size_t end = text.find('\n', i);
            end = end == std::string::npos ? text.size() : end;
            blank(i, end);
            i = end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? text.size() : end + 2;
            blank(i, end);
            i = end;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                text[i - 1] == '_'))) {
            size_t open = text.find('(', i + 2);
            if (open == std::string::npos)
                break;
            std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            size_t end = text.find(close, open);
            end = end == std::string::npos ? text.size() : end + close.size();
            blank(i + 1, end);
            i = end;
        } else if (c == '"' || (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(
                                                             text[i - 1]))))) {
            // A ' after a digit or letter separates digits (1'000) or ends
            // a prefix (u8'a' is not used here), so only a lone one opens.
            size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

struct Token {
    std::string text;  // an identifier, "::", "->" or one other character
    int line;
};

std::vector<Token> tokensOf(const std::string& code)
{
    std::vector<Token> tokens;
    int line = 1;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < code.size();) {
        char c = code[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (isWord(c)) {
            size_t end = i;
            while (end < code.size() && isWord(code[end]))
                ++end;
            tokens.push_back({code.substr(i, end - i), line});
            i = end;
        } else if ((c == ':' || c == '-') && i + 1 < code.size() &&
                   code[i + 1] == (c == ':' ? ':' : '>')) {
            tokens.push_back({code.substr(i, 2), line});
            i += 2;
        } else {
            tokens.push_back({std::string(1, c), line});
            ++i;
        }
    }
    return tokens;
}

bool isIdentifier(const std::string& token)
{
    return !token.empty() &&
           (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_');
}

// The index of the token that opens the group closed at `close`, or -1.
int openerOf(const std::vector<Token>& tokens, int close)
{
    const std::string closer = tokens[close].text;
    const std::string opener = closer == ")" ? "(" : closer == "]" ? "[" : "{";
    int depth = 0;
    for (int k = close; k >= 0; --k) {
        if (tokens[k].text == closer)
            ++depth;
        else if (tokens[k].text == opener && --depth == 0)
            return k;
    }
    return -1;
}

// True when the ':' at `colon` is the one of a conditional expression: a '?'
// comes before it in the same statement and the same parentheses.
bool isConditionalColon(const std::vector<Token>& tokens, int colon)
{
    for (int k = colon - 1; k >= 0; --k) {
        const std::string& t = tokens[k].text;
        if (t == "?")
            return true;
        if (t == ";" || t == "{" || t == "}" || t == "(" || t == "[")
            return false;
        if (t == ")" || t == "]") {
            k = openerOf(tokens, k);
            if (k < 0)
                return false;
        }
    }
    return false;
}

// True when the name at `at` begins an entry of a constructor's list of
// member initialisers ("Foo::Foo(Platform& os) : os(os), clock(os)"): only
// entries stand between it and a ':' that follows the parameters.
bool startsMemberInitialiser(const std::vector<Token>& tokens, int at)
{
    int k = at - 1;
    while (k >= 0 && tokens[k].text == ",") {
        int close = k - 1;
        if (close < 0 || (tokens[close].text != ")" && tokens[close].text != "}"))
            return false;
        int open = openerOf(tokens, close);
        if (open < 1 || !isIdentifier(tokens[open - 1].text))
            return false;
        k = open - 2;
    }
    if (k < 1 || tokens[k].text != ":")
        return false;
    return (tokens[k - 1].text == ")" || tokens[k - 1].text == "noexcept") &&
           !isConditionalColon(tokens, k);
}

// The number of arguments of the call whose '(' is at `open`.
int argumentCount(const std::vector<Token>& tokens, int open)
{
    int depth = 0;
    int count = 0;
    for (size_t k = open; k < tokens.size(); ++k) {
        const std::string& t = tokens[k].text;
        if (t == "(" || t == "[" || t == "{") {
            if (depth++ == 0 && k + 1 < tokens.size() && tokens[k + 1].text != ")")
                count = 1;
        } else if (t == ")" || t == "]" || t == "}") {
            if (--depth == 0)
                break;
        } else if (t == "," && depth == 1) {
            ++count;
        }
    }
    return count;
}

// Words after which a name followed by '(' is called rather than declared.
const std::set<std::string> WORDS_BEFORE_A_CALL = {
    "return", "else", "do", "case", "throw", "co_return", "co_await", "co_yield",
    "sizeof", "decltype", "not", "and", "or", "new", "delete",
};

struct LibraryUse {
    std::string name;
    int line;
};

// The calls of C_LIBRARY_CALLS and the uses of C_LIBRARY_NAMES in `code`
// (comments and literals blanked): a name called unqualified, as "::name"
// or as "std::name", but not a member ("clock.now()", "os.getenv(...)"), a
// name of our own ("LocalClock::time()"), a declaration ("LocalDateTime
// time() const;"), a member initialiser, or the algorithm std::remove.
std::vector<LibraryUse> libraryUses(const std::string& code)
{
    std::vector<LibraryUse> uses;
    const std::vector<Token> tokens = tokensOf(code);
    for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
        const std::string& name = tokens[i].text;
        const std::string before = i > 0 ? tokens[i - 1].text : "";
        if (before == "." || before == "->")
            continue;
        // "Ours::time(" is a name of our own; "std::time(" and "::time(" are the library's.
        if (before == "::" && i > 1 && isIdentifier(tokens[i - 2].text) &&
            tokens[i - 2].text != "std")
            continue;
        if (C_LIBRARY_NAMES.count(name)) {
            uses.push_back({name, tokens[i].line});
            continue;
        }
        if (!C_LIBRARY_CALLS.count(name) || i + 1 >= static_cast<int>(tokens.size()) ||
            tokens[i + 1].text != "(")
            continue;
        if (isIdentifier(before) && !WORDS_BEFORE_A_CALL.count(before))
            continue;
        if ((before == "," || before == ":") && startsMemberInitialiser(tokens, i))
            continue;
        if (name == "remove" && argumentCount(tokens, i + 1) > 1)
            continue;
        uses.push_back({name, tokens[i].line});
    }
    return uses;
}

const AllowedCall* allowedCall(const std::string& name)
{
    for (const AllowedCall& call : ALLOWED_CALLS)
        if (name == call.name)
            return &call;
    return nullptr;
}

std::vector<SourceFile> sourceFiles()
{
    std::vector<SourceFile> files;
    const fs::path src = fs::path(FERROX_SOURCE_DIR) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file())
            continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        SourceFile file;
        file.relative = fs::relative(entry.path(), src).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            file.code += line + "\n";
            ++number;
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, 8, "#include") != 0)
                continue;
            size_t open = line.find_first_of("\"<", start + 8);
            if (open == std::string::npos)
                continue;
            size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
            if (close == std::string::npos)
                continue;
            file.includes.push_back({line.substr(open, close - open + 1), number});
        }
        file.code = blankCommentsAndLiterals(file.code);
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    return files;
}

std::string folderOf(const std::string& relative)
{
    return relative.substr(0, relative.find('/'));
}

int layerOf(const std::string& folder)
{
    auto it = std::find(LAYERS.begin(), LAYERS.end(), folder);
    return it == LAYERS.end() ? -1 : static_cast<int>(it - LAYERS.begin());
}

// "msg/msg_file.cpp" and "msg/msg_file.h" are the unit "msg/msg_file".
std::string unitOf(const std::string& relative)
{
    return relative.substr(0, relative.rfind('.'));
}

}  // namespace

TEST(Layering, EveryFolderIsALayer)
{
    for (const SourceFile& file : sourceFiles())
        EXPECT_NE(-1, layerOf(folderOf(file.relative))) << file.relative;
}

TEST(Layering, IncludesOnlyRunDown)
{
    for (const SourceFile& file : sourceFiles()) {
        int own = layerOf(folderOf(file.relative));
        for (const Include& inc : file.includes) {
            if (inc.text[0] != '"')
                continue;
            std::string target = inc.text.substr(1, inc.text.size() - 2);
            int layer = layerOf(folderOf(target));
            EXPECT_NE(-1, layer) << file.relative << ":" << inc.line << " includes " << target
                                 << ", which is in no layer";
            EXPECT_LE(layer, own) << file.relative << ":" << inc.line << " includes " << target
                                  << " of a higher layer";
        }
    }
}

TEST(Layering, NoUnitIncludesOneThatIncludesItBack)
{
    std::map<std::string, std::set<std::string>> uses;
    for (const SourceFile& file : sourceFiles()) {
        std::string unit = unitOf(file.relative);
        uses[unit];
        for (const Include& inc : file.includes)
            if (inc.text[0] == '"') {
                std::string target = unitOf(inc.text.substr(1, inc.text.size() - 2));
                if (target != unit)
                    uses[unit].insert(target);
            }
    }
    // Depth-first search; a unit met again while it is on the path closes a
    // circle, which is named with the path that leads round it.
    std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        state[unit] = 1;
        path.push_back(unit);
        for (const std::string& next : uses[unit]) {
            if (state[next] == 1) {
                std::string circle;
                auto from = std::find(path.begin(), path.end(), next);
                for (auto it = from; it != path.end(); ++it)
                    circle += *it + " -> ";
                ADD_FAILURE() << "include circle: " << circle << next;
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[unit] = 2;
    };
    for (const auto& [unit, targets] : uses)
        if (state[unit] == 0)
            visit(unit);
}

TEST(Layering, OnlyThePlatformReachesTheHost)
{
    for (const SourceFile& file : sourceFiles()) {
        if (folderOf(file.relative) == "platform")
            continue;
        for (const Include& inc : file.includes)
            for (const std::string& host : HOST_HEADERS)
                EXPECT_NE(0u, inc.text.rfind(host, 0))
                    << file.relative << ":" << inc.line << " includes " << inc.text;
    }
}

TEST(Layering, TheLowerLayersIncludeOnlyWhatTheirTableRowSays)
{
    // The clock stands on the platform alone; textfile, config and log are
    // siblings over it, and only the log reads it; request reads lists
    // through textfile for the configuration's request files; address needs
    // only the configuration (docs/ARCHITECTURE.md).
    const std::map<std::string, std::set<std::string>> allowed = {
        {"base", {}},
        {"platform", {"base"}},
        {"clock", {"base", "platform"}},
        {"textfile", {"base", "platform"}},
        {"config", {"base", "platform"}},
        {"log", {"base", "platform", "clock"}},
        {"request", {"base", "platform", "textfile", "config"}},
        {"address", {"base", "config"}},
        {"msg", {"base", "platform", "clock", "config", "address"}},
    };
    for (const SourceFile& file : sourceFiles()) {
        std::string own = folderOf(file.relative);
        auto row = allowed.find(own);
        if (row == allowed.end())
            continue;
        for (const Include& inc : file.includes) {
            if (inc.text[0] != '"')
                continue;
            std::string target = folderOf(inc.text.substr(1, inc.text.size() - 2));
            if (target != own) {
                EXPECT_TRUE(row->second.count(target) != 0)
                    << file.relative << ":" << inc.line << " includes " << inc.text;
            }
        }
    }
}

TEST(Layering, TheCLibraryOutsideThePlatformOnlyForItsAllowedCalls)
{
    for (const SourceFile& file : sourceFiles()) {
        if (folderOf(file.relative) == "platform")
            continue;
        const std::vector<LibraryUse> uses = libraryUses(file.code);
        for (const LibraryUse& use : uses)
            EXPECT_NE(nullptr, allowedCall(use.name))
                << file.relative << ":" << use.line << " uses " << use.name
                << " of the C library, which reaches the host or the process's state; "
                   "ask the platform for it";
        for (const Include& inc : file.includes) {
            if (std::find(C_LIBRARY_HEADERS.begin(), C_LIBRARY_HEADERS.end(), inc.text) ==
                C_LIBRARY_HEADERS.end())
                continue;
            bool forAnAllowedCall = std::any_of(uses.begin(), uses.end(), [&](const LibraryUse& u) {
                const AllowedCall* call = allowedCall(u.name);
                return call && inc.text == call->header;
            });
            EXPECT_TRUE(forAnAllowedCall)
                << file.relative << ":" << inc.line << " includes " << inc.text
                << " for none of the calls allowed outside the platform";
        }
    }
}

TEST(Layering, NothingBelowTheCommandsReportsAndOnlyThePlatformReadsTheInterruptNote)
{
    const std::set<std::string> quiet = {"base",    "platform", "clock", "textfile", "config",
                                         "request", "address",  "msg",   "outbound"};
    const fs::path src = fs::path(FERROX_SOURCE_DIR) / "src";
    for (const SourceFile& file : sourceFiles()) {
        std::string folder = folderOf(file.relative);
        std::ifstream in(src / file.relative);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (quiet.count(folder) != 0) {
                EXPECT_EQ(std::string::npos, line.find("log/reporter.h"))
                    << file.relative << ":" << number << " reaches the reporter";
            }
            if (folder == "platform")
                continue;
            for (const char* call : {"pendingInterrupt(", "noteInterrupt("}) {
                EXPECT_EQ(std::string::npos, line.find(call))
                    << file.relative << ":" << number << " reads the interrupt note";
            }
        }
    }
}

// Everything fx shows goes through the reporter, which logs what is to be
// logged: outside the platform nothing else writes to the console.
TEST(Layering, OnlyTheReporterWritesToTheConsole)
{
    for (const SourceFile& file : sourceFiles()) {
        if (folderOf(file.relative) == "platform" || file.relative == "log/reporter.cpp")
            continue;
        size_t at = 0;
        while ((at = file.code.find("console(", at)) != std::string::npos) {
            bool call = at > 0 && (file.code[at - 1] == '.' || file.code[at - 1] == '>');
            int line = 1 + static_cast<int>(std::count(file.code.begin(),
                                                       file.code.begin() + static_cast<long>(at),
                                                       '\n'));
            EXPECT_FALSE(call) << file.relative << ":" << line
                               << " writes to the console past the reporter";
            at += 8;
        }
    }
}

TEST(Layering, FindsTheCLibraryInCodeButNotInTextMembersOrOwnNames)
{
    struct Case {
        const char* code;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"const char* home = std::getenv(\"HOME\");", {"getenv"}},
        {"if (getenv(\"WG\"))", {"getenv"}},
        {"f(a, getenv(\"WG\"));", {"getenv"}},
        {"return time(nullptr);", {"time"}},
        {"auto now = ::time(nullptr);", {"time"}},
        {"return quiet ? 0 : time(nullptr);", {"time"}},
        {"std::exit(1);", {"exit"}},
        {"std::remove(path.c_str());", {"remove"}},
        {"FILE* log = nullptr;", {"FILE"}},
        {"std::fputs(text, stderr);", {"fputs", "stderr"}},
        {"std::snprintf(number, sizeof number, \"%u\", n);", {"snprintf"}},
        {"// time() and getenv() in a comment", {}},
        {"/* exit(1); */ const char* t = \"time()\"; char c = '\"'; int n = 1'000;", {}},
        {"LocalDateTime time() const;", {}},
        {"LocalDateTime LocalClock::time() const", {}},
        {"clock.now(); os.getenv(\"WG\"); out->exit(1);", {}},
        {"LogFile::LogFile(Platform& platform) : os(platform), clock(platform) {}", {}},
        {"names.erase(std::remove(names.begin(), names.end(), ' '), names.end());", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const LibraryUse& use : libraryUses(blankCommentsAndLiterals(c.code)))
            found.push_back(use.name);
        EXPECT_EQ(c.found, found) << c.code;
    }
}
