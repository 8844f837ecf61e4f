// fxsetup: writes, changes and decodes the mailer configuration file SETUP.WG
// that fx reads, for systems that have no mailer setup program at hand, and
// explains the set-up that fx sees from here (doctor).
// Exit status: 0 success, 1 a failure (file exists, unreadable, too short,
// refused by fx), 2 a usage error (unknown option, a value out of its limits).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/address_text.h"
#include "config/config.h"
#include "config/config_image.h"
#include "msg/msg_decode.h"
#include "platform/host_file.h"
#include "platform/interrupts.h"
#include "platform/posix_platform.h"
#include "platform/standard_files.h"
#include "setup_doctor.h"
#include "setup_refusals.h"
#include "tool_support.h"

namespace {

const char* const PROGRAM = "fxsetup";
constexpr int EXIT_OK = TOOL_EXIT_OK;
constexpr int EXIT_FAILED = TOOL_EXIT_FAILED;
constexpr int EXIT_USAGE = TOOL_EXIT_USAGE;

// Chosen once in runCommand. It decides which options parseArguments accepts and which function
// does the work.
enum class Command { INIT, SHOW, SET, DOCTOR };

const char* commandName(Command command)
{
    switch (command) {
    case Command::INIT:
        return "init";
    case Command::SHOW:
        return "show";
    case Command::SET:
        return "set";
    case Command::DOCTOR:
        return "doctor";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks switches can point out a command added without a name.
    return "";
}

// The parsed command line of one subcommand.
struct Request {
    // Holds just the fields named on the command line. A field without an option stays unset,
    // which is how runInit finds what is missing.
    ConfigSpec spec;
    std::string file;
    // Kept apart from the text of file because an empty argument also counts as a FILE given.
    bool fileGiven = false;
    bool force = false;
    bool createFolders = false;
    bool reseal = false;
    bool help = false;
    // Set by takeOption for a field option of any kind. runSet needs it to tell a run that changes
    // something from one that names no field.
    bool anyField = false;
};

// Says "fxsetup: what: why" for a message already worded "what: why".
void fail(const std::string& text)
{
    toolNote(PROGRAM, text);
}

// A text option with a control character would reach the control lines of
// every message fx writes (a CR ends a line there, ^A begins a new one).
bool checkPlainText(const std::string& option, const std::string& value)
{
    for (char c : value) {
        // Plain char may be signed, and then a byte such as 0xE9 would be negative and compare
        // below 0x20. The cast keeps accented letters from being refused as control characters.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", u);
            fail(option + ": " + quoted(visibleText(value)) + " holds the control character " +
                 code + "; fx would copy it into the messages it writes");
            return false;
        }
    }
    return true;
}

// A decimal number of at most `max`; digits only.
bool readNumber(const std::string& text, unsigned long max, unsigned long& value)
{
    // Leading zeros count towards the ten characters: 0000000001 is read as 1, but one more zero
    // in front is refused. On a false return value may be untouched or hold part of the number, so
    // callers use it only after true.
    if (text.empty() || text.size() > 10)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value <= max;
}

// One to four hexadecimal digits, with or without a leading 0x.
bool readHex16(const std::string& text, uint16_t& value)
{
    std::string digits = text;
    // The prefix goes only when something follows it. A bare "0x" keeps its x and fails in the
    // loop, while "0x0027" becomes "0027" and gives 39.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // Counted after the prefix is gone. Four digits reach at most 0xFFFF, so the cast to 16 bits
    // at the end loses nothing.
    if (digits.empty() || digits.size() > 4)
        return false;
    unsigned v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    value = static_cast<uint16_t>(v);
    return true;
}

// Splits the text at its first colon and first equals sign: "2:5020=3" gives zone 2, net 5020 and
// the stored index 2, and "2:*=1" gives net 0 and index 0. The entry is written only when all
// three parts are valid.
bool parseAkaMatch(const std::string& text, AkaMatchEntry& entry)
{
    size_t colon = text.find(':');
    size_t equals = text.find('=');
    // The order matters as well as the presence of both signs. With the equals sign first, as in
    // "2=5:1", the length of the net part worked out below would wrap round.
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
        fail("--aka-match: " + quoted(text) + " is not of the form ZONE:NET=NUMBER");
        return false;
    }
    std::string zoneText = text.substr(0, colon);
    std::string netText = text.substr(colon + 1, equals - colon - 1);
    std::string indexText = text.substr(equals + 1);
    unsigned long zone, net, index;
    if (!readNumber(zoneText, 0xFFFF, zone) || zone == 0) {
        fail("--aka-match: zone " + quoted(zoneText) + " is not a number from 1 to 65535");
        return false;
    }
    // Rewritten before the number is read, because readNumber takes digits only. Both spellings of
    // the whole zone are therefore stored as net 0.
    if (netText == "*")
        netText = "0";
    if (!readNumber(netText, 0xFFFF, net)) {
        fail("--aka-match: net " + quoted(netText) +
             " is not a number from 0 to 65535 (0 or * for the whole zone)");
        return false;
    }
    // Addresses are numbered from 1, the main address, as fx's /O and
    // fxsetup show number them; the file holds the number less one.
    if (!readNumber(indexText, CFG_ADDRESS_COUNT, index) || index == 0) {
        fail("--aka-match: address number " + quoted(indexText) +
             " is out of range; it must be a number from 1 (the main address) to " +
             std::to_string(CFG_ADDRESS_COUNT) + ", as for fx's /O");
        return false;
    }
    // The checks above make the casts exact: zone and net are at most 65535, and index is at least
    // 1, so taking one off cannot wrap.
    entry = AkaMatchEntry{static_cast<uint16_t>(zone), static_cast<uint16_t>(net),
                          static_cast<uint16_t>(index - 1)};
    return true;
}

// Only the first equals sign divides the text, so a name may hold further ones. The name is taken
// as it stands, even when empty. Control characters have been refused by takeOption before it
// calls this.
bool parseDomain(const std::string& text, DomainEntry& entry)
{
    size_t equals = text.find('=');
    if (equals == std::string::npos) {
        fail("--domain: " + quoted(text) + " is not of the form ZONE=NAME");
        return false;
    }
    std::string zoneText = text.substr(0, equals);
    unsigned long zone;
    if (!readNumber(zoneText, 0xFFFF, zone) || zone == 0) {
        fail("--domain: zone " + quoted(zoneText) + " is not a number from 1 to 65535");
        return false;
    }
    entry.zone = static_cast<uint16_t>(zone);
    entry.name = text.substr(equals + 1);
    return true;
}

// fxsetup's option words for the fields of SETUP.WG that it writes.
struct FieldOption {
    const char* word;
    ConfigFieldId field;
    bool adds = false;  // adds an entry to the file's table instead of replacing it
};

// Words are compared exactly, including case. --address and --add-address name the same field and
// differ only in the adds flag, which sends their values to different lists of the spec. A field
// with no line here cannot be set from the command line.
const FieldOption FIELD_OPTIONS[] = {
    {"--netmail", ConfigFieldId::NETMAIL},
    {"--system", ConfigFieldId::SYSTEM},
    {"--semaphore", ConfigFieldId::SEMAPHORE},
    {"--log", ConfigFieldId::LOG},
    {"--log-levels", ConfigFieldId::LOG_LEVELS},
    {"--default-attr", ConfigFieldId::DEFAULT_ATTR},
    {"--address", ConfigFieldId::ADDRESSES},
    {"--add-address", ConfigFieldId::ADDRESSES, true},
    {"--user", ConfigFieldId::USERS},
    {"--aka-match", ConfigFieldId::AKA_MATCH},
    {"--domain", ConfigFieldId::DOMAINS},
    {"--request-list", ConfigFieldId::REQUEST_LIST},
    {"--request-alias", ConfigFieldId::REQUEST_ALIAS},
    {"--secure-request-list", ConfigFieldId::SECURE_REQUEST_LIST},
    {"--secure-request-alias", ConfigFieldId::SECURE_REQUEST_ALIAS},
};

// The option of a word, or nullptr when it sets no field.
const FieldOption* fieldOption(const std::string& word)
{
    for (const FieldOption& o : FIELD_OPTIONS)
        if (word == o.word)
            return &o;
    return nullptr;
}

// The option word that sets `field`.
std::string optionOfField(const ConfigField& field)
{
    // Entries that add are passed over, so a refusal about the address table is worded with
    // --address. A field that no option sets falls back on its own name.
    for (const FieldOption& o : FIELD_OPTIONS)
        if (o.field == field.id && !o.adds)
            return o.word;
    return field.name;
}

// Says why a spec was refused, in the words of the option that set the field.
void failSpec(const SpecRefusal& refusal)
{
    // The refusal's field is dereferenced, so this may be called only for a check that failed.
    fail(optionOfField(*refusal.field) + ": " + specRefusalText(refusal));
}

// Options of these kinds may be repeated, each one adding an entry to a list. takeOption refuses a
// second use of an option of another kind.
bool isTable(const ConfigField& field)
{
    return field.kind == ConfigFieldKind::ADDRESSES || field.kind == ConfigFieldKind::USERS ||
           field.kind == ConfigFieldKind::AKA_MATCHES || field.kind == ConfigFieldKind::DOMAINS;
}

// Takes the value of one option into the request; false after a message.
bool takeOption(const std::string& name, const FieldOption& option, const std::string& value,
                Request& request, std::vector<std::string>& seen)
{
    ConfigSpec& spec = request.spec;
    const ConfigField& field = configField(option.field);
    if (!isTable(field)) {
        // Compares the option word without its value, so "--log A --log=B" counts as given twice
        // although the two are written differently.
        for (const std::string& s : seen) {
            if (s == name) {
                fail(name + ": given more than once");
                return false;
            }
        }
        seen.push_back(name);
    }
    request.anyField = true;

    // This check comes before anything is stored, for the kinds whose value is kept as text.
    // Numbers, attribute bits and addresses go through parsers of their own in the second switch.
    switch (field.kind) {
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT:
    case ConfigFieldKind::USERS:
    case ConfigFieldKind::DOMAINS:
        if (!checkPlainText(name, value))
            return false;
        break;
    default:
        break;
    }

    switch (field.kind) {
    case ConfigFieldKind::PATH:
    case ConfigFieldKind::OPEN_TEXT:
        // field.text is a pointer to a member of ConfigSpec, so this one line fills the right
        // member for each path and text option. field.bits does the same for the two hexadecimal
        // kinds below.
        spec.*field.text = value;
        return true;
    case ConfigFieldKind::LOG_LEVELS:
    case ConfigFieldKind::ATTRIBUTES: {
        uint16_t bits;
        if (!readHex16(value, bits)) {
            fail(name + ": " + quoted(value) + " is not a hexadecimal number from 0 to FFFF");
            return false;
        }
        spec.*field.bits = bits;
        return true;
    }
    case ConfigFieldKind::ADDRESSES: {
        Result<NetAddress> address = parseFullAddress(value);
        if (!address.ok()) {
            fail(name + ": " + quoted(value) +
                 " is not a full address zone:net/node[.point] (numbers up to 65535, zone and "
                 "net not 0)");
            return false;
        }
        // Replacing and adding go to separate lists, because runSet must know whether the whole
        // table is being replaced in order to report the old addresses.
        std::optional<std::vector<NetAddress>>& list =
            option.adds ? spec.addedAddresses : spec.addresses;
        // The list comes into being with its first entry. Until then the optional is empty, which
        // means that the option was not given, not that the table is to be cleared.
        if (!list)
            list.emplace();
        list->push_back(*address);
        return true;
    }
    case ConfigFieldKind::USERS:
        if (!spec.users)
            spec.users.emplace();
        spec.users->push_back(value);
        return true;
    case ConfigFieldKind::AKA_MATCHES: {
        // Parsed into a local first, so that a refused value creates no list and adds no entry to
        // the spec.
        AkaMatchEntry entry;
        if (!parseAkaMatch(value, entry))
            return false;
        if (!spec.akaMatch)
            spec.akaMatch.emplace();
        spec.akaMatch->push_back(entry);
        return true;
    }
    case ConfigFieldKind::DOMAINS: {
        DomainEntry entry;
        if (!parseDomain(value, entry))
            return false;
        if (!spec.domains)
            spec.domains.emplace();
        spec.domains->push_back(entry);
        return true;
    }
    // A kind without a case in this switch counts as taken although nothing is stored, so a new
    // kind needs a case of its own.
    default:
        return true;
    }
}

// Reads the arguments after the subcommand; false after a message.
bool parseArguments(Command command, int argc, char** argv, Request& request)
{
    std::vector<std::string> seen;
    bool optionsEnded = false;
    // Starts at 2 because argv[0] is the program and argv[1] the command word, which runCommand
    // has already read.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Only the first "--" is a marker. Later arguments are taken as FILE whatever they begin
        // with, which allows a file named "-x" to be given as "-- -x".
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The length test makes a lone "-" and an empty argument a FILE rather than an option.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (command == Command::DOCTOR) {
                fail(quoted(arg) + ": doctor takes no FILE; it reads SETUP.WG where fx does "
                     "(see fxsetup doctor --help)");
                return false;
            }
            if (request.fileGiven) {
                fail(quoted(arg) + ": only one FILE may be given (" + quoted(request.file) +
                     " came first)");
                return false;
            }
            request.file = arg;
            request.fileGiven = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        // Only words with two dashes are split, and at the first equals sign:
        // "--aka-match=2:5020=3" gives the name "--aka-match" and the value "2:5020=3". An
        // argument such as "-h=1" stays whole and is then unknown.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        // Sets a flag and reads on. An error in another argument therefore still ends the run with
        // its message and the usage status, and the help is not printed.
        if (name == "--help" || name == "-h") {
            request.help = true;
            continue;
        }
        // The command is part of the test, so for set, show and doctor these words fall through to
        // the unknown option message below.
        if ((name == "--force" || name == "--create-folders") && command == Command::INIT) {
            if (inlineValue) {
                fail(name + ": takes no value");
                return false;
            }
            (name == "--force" ? request.force : request.createFolders) = true;
            continue;
        }
        if (name == "--reseal" && command == Command::SET) {
            if (inlineValue) {
                fail(name + ": takes no value");
                return false;
            }
            request.reseal = true;
            continue;
        }
        const FieldOption* option = fieldOption(name);
        // show and doctor refuse even the words in the table, since they change no field. This
        // check also makes sure that option is not null where it is dereferenced for takeOption.
        if (command == Command::SHOW || command == Command::DOCTOR || option == nullptr) {
            fail(name + ": unknown option (see fxsetup " + commandName(command) + " --help)");
            return false;
        }
        // Without an equals sign the next argument is the value, whatever it looks like: "--log
        // --netmail" makes "--netmail" the log path. An empty value can be given as
        // "--semaphore=", because inlineValue, not the text, tells whether one is there.
        if (!inlineValue) {
            if (i + 1 >= argc) {
                fail(name + ": a value is missing");
                return false;
            }
            value = argv[++i];
        }
        if (!takeOption(name, *option, value, request, seen))
            return false;
    }
    return true;
}

// The limits are filled in from constants, matched to the %zu marks by position alone. A line
// added with a limit needs its argument at the same place in the list, and of type size_t.
void printFieldOptions(bool forSet)
{
    std::printf(
        "Options (a value may also be given as --option=VALUE):\n"
        "  --netmail PATH              netmail directory, at most %zu characters; a\n"
        "                              trailing backslash is added when the path does\n"
        "                              not end in '\\', ':' or '/', because fx refuses\n"
        "                              a netmail path without one\n"
        "  --system PATH               the mailer's system directory (holds NAMES.WG)\n"
        "  --semaphore PATH            directory of the rescan semaphores; empty: the\n"
        "                              system directory\n"
        "  --log PATH                  the mailer's log file\n"
        "  --log-levels HEX            log level bits, 0 to FFFF (0027: ! ? + -)\n"
        "  --default-attr HEX          default attribute bits of new netmail, 0 to FFFF\n"
        "  --address ADDR              own address zone:net/node[.point]; repeat for\n"
        "                              further addresses, at most %zu; the first is the\n"
        "                              main address (address 1, as fx's /O counts)\n"
        "  --add-address ADDR          adds an address in the first slot not in use and\n"
        "                              keeps the others where they are; repeatable\n"
        "  --user NAME                 user name, at most %zu characters; repeat for\n"
        "                              slots 1 to %zu in order\n"
        "  --aka-match ZONE:NET=NUMBER mail to ZONE:NET goes out from address NUMBER\n"
        "                              (1, the main address, to %zu, as for fx's /O);\n"
        "                              NET 0 or * stands for the whole zone; repeat, at\n"
        "                              most %zu\n"
        "  --domain ZONE=NAME          domain name of a zone, at most %zu characters;\n"
        "                              repeat, at most %zu\n"
        "  --request-list PATH         list of requestable directories (%zu characters)\n"
        "  --request-alias PATH        request alias file (%zu characters)\n"
        "  --secure-request-list PATH  the same for secure requests (%zu characters)\n"
        "  --secure-request-alias PATH the same for secure requests (%zu characters)\n",
        CI_PATH_MAX, CFG_ADDRESS_COUNT, CI_USER_NAME_MAX, CFG_USER_COUNT, CFG_ADDRESS_COUNT,
        CFG_AKA_MATCH_COUNT, CI_DOMAIN_NAME_MAX, CFG_DOMAIN_COUNT, CI_PATH_MAX,
        CI_REQUEST_ALIAS_MAX, CI_SECURE_REQUEST_LIST_MAX, CI_SECURE_REQUEST_ALIAS_MAX);
    // These notes hold only for a file that already has contents, so init's help leaves them out.
    if (forSet)
        std::printf(
            "A repeatable option replaces the whole table: --address, --user, --aka-match\n"
            "and --domain list every entry that the table is to hold; set says which\n"
            "addresses --address replaced.\n"
            "  --reseal                    take a file whose CRC values do not match its\n"
            "                              contents as it is: seal it with new ones and\n"
            "                              list what fx will read (set refuses such a\n"
            "                              file without it)\n");
}

// The stream is a parameter because the text goes to standard output when help was asked for, and
// to standard error when the command is missing.
void printHelp(FILE* out)
{
    std::fprintf(out,
        "fxsetup: writes, changes and decodes SETUP.WG, the mailer configuration that fx reads\n"
        "\n"
        "Usage:\n"
        "  fxsetup init FILE [options]  write a new configuration file that fx accepts\n"
        "  fxsetup show FILE            decode every field and tell whether fx accepts it\n"
        "  fxsetup set FILE options     change the named fields, keep every other byte\n"
        "  fxsetup doctor               explain the set-up fx sees from here, with advice\n"
        "  fxsetup COMMAND --help       the options of one command\n"
        "  fxsetup --version            the program's version\n"
        "\n"
        "FILE is a path of this system, not a path with a drive letter. Command words\n"
        "are taken without regard to case.\n"
        "Exit status: 0 success, 1 failure, 2 bad command line.\n");
}

void printInitHelp()
{
    // The options called required here are those that runInit checks for, so the two must be
    // changed together.
    std::printf(
        "Usage: fxsetup init FILE [options]\n"
        "\n"
        "Writes a new configuration file: every byte that fx does not read is 0, the\n"
        "fingerprint, the revision and both CRC values are set. --netmail, --system,\n"
        "--log and --address are required; every one missing is named. An existing\n"
        "FILE is kept unless --force is given. A configured folder that does not\n"
        "exist yet is named on standard error; --create-folders makes it. On success\n"
        "init says what it wrote and prints the export lines that let fx find FILE.\n"
        "\n");
    printFieldOptions(false);
    std::printf("  --force                     replace an existing FILE\n"
                "  --create-folders            make the folder of FILE, the netmail, system and\n"
                "                              semaphore folders and the log's folder where\n"
                "                              they are missing\n");
}

void printSetHelp()
{
    // The 1 MiB in this text is written out by hand and has to follow CONFIG_FILE_MAX when that
    // changes.
    std::printf(
        "Usage: fxsetup set FILE options\n"
        "\n"
        "Changes the fields named by the options, keeps every other byte of FILE as it\n"
        "was, recomputes both CRC values and replaces FILE in one step, so that an\n"
        "interrupted run leaves the old file in place. A symbolic link is followed\n"
        "and its target replaced; the owner, group and mode stay. Concurrent runs\n"
        "take turns, so that every change is kept. A file whose CRC values do not\n"
        "match its contents is refused unless --reseal is given; a file of more than\n"
        "1 MiB is refused before anything is copied.\n"
        "\n");
    printFieldOptions(true);
}

void printShowHelp()
{
    std::printf(
        "Usage: fxsetup show FILE\n"
        "\n"
        "Decodes every field that fx reads (addresses as zone:net/node.point, log level\n"
        "bits as level characters, attribute bits by name), then gives the verdict fx\n"
        "would reach. Exit status 0 only when fx accepts the file.\n");
}

void printDoctorHelp()
{
    std::printf(
        "Usage: fxsetup doctor\n"
        "\n"
        "Explains the set-up that fx sees when run from the current folder with this\n"
        "environment: WHARFGATE and WG, the drive map (FERROX_DRIVE_A ... Z; C is / by\n"
        "default), where SETUP.WG is on this host and the verdict fx reaches on it, and\n"
        "for each path of the configuration (netmail, system, semaphore, log, request\n"
        "lists and aliases, names file) the host path it leads to, whether it is there,\n"
        "whether it is what fx needs and whether this user may write where fx writes.\n"
        "Each problem is given on a line of its own with what to do.\n"
        "Exit status 0 only when fx could write a message.\n");
}

// Why a configuration file cannot be changed, for the rewrite to pass back.
constexpr int SET_TOO_SHORT = -100;
// These codes are negative so that they cannot be confused with the positive errno values that
// rewriteHostFileLocked may return through the same int.
constexpr int SET_REFUSED = -101;
constexpr int SET_TOO_LARGE = -102;
constexpr int SET_UNSEALED = -103;

// The largest file that set takes for a configuration file. The mailer's
// own file is the 14699-byte image and a few kilobytes more; a file far
// larger is something else (or a sparse file that a copy would make dense),
// and is refused before anything is copied.
constexpr uint64_t CONFIG_FILE_MAX = 1024 * 1024;

// The exit status of a run ended by signal N, as fx has it.
constexpr int EXIT_SIGNAL_BASE = 128;

// Says that an interrupt stopped the write of `file` before it took the new
// contents, and gives the exit status of the signal.
int interruptedBefore(const std::string& file, const char* left)
{
    // The signal number is read once and used for both the message and the status: SIGINT, number
    // 2, gives 130. The caller says in `left` what state the file is in, since this function
    // cannot know it.
    int signal = pendingInterrupt();
    toolError(PROGRAM, file, "interrupted by signal " + std::to_string(signal) + "; " + left);
    return EXIT_SIGNAL_BASE + signal;
}

// Prints warnings only and changes no exit status. runInit calls it before the write and runSet
// after the rewrite, so a questionable path is pointed out but does not stop either.
void warnAboutPaths(PosixPlatform& os, const ConfigSpec& spec)
{
    for (const PathWarning& w : pathOptionWarnings(os, spec))
        toolWarning(PROGRAM, w.what, w.why);
}

// A text in single quotes for a shell.
std::string shellQuoted(const std::string& text)
{
    std::string word = "'";
    // Nothing can be escaped inside single quotes in a shell, so each quote in the text closes the
    // word, adds an escaped quote and opens the word again: it's becomes 'it'\''s'.
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The lines a shell needs so that fx, run there, finds the file `file`: the
// folder that holds it in the drive form of this environment's drive map.
void printExports(PosixPlatform& os, const std::string& file)
{
    // runInit calls this after the write, so the path can be resolved from a file that is there.
    // The folder is taken from the resolved path, not from FILE as typed.
    const std::string folder = hostFolderOf(hostRealPath(file));
    std::string form = driveFormHere(os, folder);
    std::string lines = "For fx to find it, export in the shell that runs fx:\n";
    // An empty form means that no drive of the map leads to the folder. Drive W is then proposed
    // for it, and since the folder is the root of that drive, WHARFGATE becomes "W:\".
    if (form.empty()) {
        lines += "  export FERROX_DRIVE_W=" + shellQuoted(folder) + "\n";
        form = "W:\\";
    } else if (form[0] != 'C') {
        // The mapping exists in this environment, but the shell that runs fx may lack it, so it is
        // printed as well. A form that begins with D, for example, brings out FERROX_DRIVE_D with
        // its present value.
        std::string mapped;
        os.getEnv(std::string("FERROX_DRIVE_") + form[0], mapped);
        lines += "  export FERROX_DRIVE_" + std::string(1, form[0]) + "=" + shellQuoted(mapped) + "\n";
    } else if (std::string mapped; os.getEnv("FERROX_DRIVE_C", mapped)) {
        // C has a default mapping, so it needs a line only when this environment sets it to
        // something.
        lines += "  export FERROX_DRIVE_C=" + shellQuoted(mapped) + "\n";
    }
    lines += "  export WHARFGATE=" + shellQuoted(form) + "\n";
    printOut(lines);
}

// The order keeps a bad command line away from the disk: missing options and refused values end
// the run before the first look at FILE. Folders are made and the file is written only after the
// check for an existing one.
int runInit(PosixPlatform& os, const Request& request)
{
    const ConfigSpec& spec = request.spec;
    // Every option that is missing is named at once.
    std::vector<std::string> missing;
    if (!spec.netmail)
        missing.push_back("--netmail");
    if (!spec.system)
        missing.push_back("--system");
    if (!spec.log)
        missing.push_back("--log");
    // Either option will do here, since with no earlier table to keep, --add-address also supplies
    // an address.
    if (!spec.addresses && !spec.addedAddresses)
        missing.push_back("--address");
    if (!missing.empty()) {
        std::string names;
        // Joins the names as in a sentence. With three missing, the first gets no separator, the
        // second a comma and the last " and ": "--netmail, --system and --log".
        for (size_t i = 0; i < missing.size(); ++i)
            names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        fail("init: " + names + (missing.size() == 1 ? " is" : " are") +
             " required (fx refuses a configuration without " +
             (missing.size() == 1 ? "it" : "them") + ")");
        return EXIT_USAGE;
    }
    MailerConfig image;
    // The whole image is built in memory first. A refusal is a usage error because the value at
    // fault came from the command line.
    if (SpecCheck made = makeImage(spec, image); !made.ok()) {
        failSpec(made.refusal());
        return EXIT_USAGE;
    }
    bool exists = false;
    if (int rc = hostFileExists(request.file, exists); rc != 0) {
        toolError(PROGRAM, request.file, hostErrorText(rc));
        return EXIT_FAILED;
    }
    // The result is needed again later: after an interrupt it decides whether the old file was
    // kept or none was written.
    if (exists && !request.force) {
        toolError(PROGRAM, request.file, "the file exists; give --force to replace it");
        return EXIT_FAILED;
    }
    warnAboutPaths(os, spec);
    // Only the folder that is to hold FILE is made at this point, because the write below needs
    // it. The configured folders are handled by missingFolders once the file is in place.
    if (request.createFolders) {
        std::string folder = hostFolderOf(request.file);
        bool there = false;
        hostFileExists(folder, there);
        if (!there) {
            if (int rc = makeHostFolders(folder); rc != 0) {
                toolError(PROGRAM, "cannot make the folder " + folder, hostErrorText(rc));
                return EXIT_FAILED;
            }
            printOut("made the folder " + folder + "\n");
        }
    }
    // The length is given explicitly because the image holds zero bytes, at which a string built
    // from the pointer alone would end.
    std::string bytes(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE);
    if (int rc = writeHostFileAtomic(request.file, bytes); rc != 0) {
        // EINTR is reported as an interrupt only when a signal has really been noted. Otherwise
        // there would be no signal number to name, and the error gets its ordinary text.
        if (rc == EINTR && pendingInterrupt() != 0)
            return interruptedBefore(request.file, exists ? "the file is left as it was"
                                                          : "the file was not written");
        toolError(PROGRAM, "cannot write " + request.file, hostErrorText(rc));
        return EXIT_FAILED;
    }
    // The values are read back from the image rather than from the request, so the line shows what
    // was stored, for instance a netmail path with the backslash that was added to it.
    printOut("wrote " + hostRealPath(request.file) + ", which fx accepts: main address " +
             fullAddressText(image.address(0)) + ", netmail " + image.netmailPath() + ", system " +
             image.systemPath() + ", log " + image.logPath() + "\n");
    // The file is already written here and stays, whatever this returns. The status is held back
    // until the export lines are printed.
    int status = missingFolders(os, spec, request.createFolders);
    printExports(os, request.file);
    return status;
}

// The fields of an image as show lists them, one to a line.
void printFields(const std::vector<ImageField>& fields)
{
    size_t width = 0;
    // Finds the longest name, so the values line up in a column. The colon takes the extra place
    // added below: with "log" and "netmail" the width is 7 and each label is padded to 8.
    for (const ImageField& f : fields)
        width = f.name.size() > width ? f.name.size() : width;
    for (const ImageField& f : fields)
        std::printf("  %-*s  %s\n", static_cast<int>(width + 1), (f.name + ":").c_str(),
                    f.value.c_str());
}

// The change itself is made by the function passed to rewriteHostFileLocked. It works on a copy of
// the image and returns one of the SET_ codes to refuse, or 0 after it has put the new bytes into
// prefix. What the messages need is carried out in the variables declared before it, and the
// printing follows when the call has returned.
int runSet(PosixPlatform& os, const Request& request)
{
    // --reseal is enough by itself: the contents then stay as they are and only the check values
    // are renewed.
    if (!request.anyField && !request.reseal) {
        fail("set: no field to change (see fxsetup set --help)");
        return EXIT_USAGE;
    }
    SpecCheck refusal;
    uint64_t fileSize = 0;
    std::string item;
    std::vector<NetAddress> replaced;
    std::vector<ImageField> accepted;
    // The change is made while the file is locked, on the bytes it holds
    // then; bytes past the image are not read by fx and stay as they were.
    int rc = rewriteHostFileLocked(request.file, CFG_IMAGE_SIZE,
                                   [&](std::string& prefix, uint64_t size) {
        // Noted before the first refusal, because the messages for a file too large or too short
        // both quote the size.
        fileSize = size;
        if (size > CONFIG_FILE_MAX)
            return SET_TOO_LARGE;
        // Must come before the copy below, which takes CFG_IMAGE_SIZE bytes from prefix and would
        // otherwise read past its end.
        if (prefix.size() < CFG_IMAGE_SIZE)
            return SET_TOO_SHORT;
        MailerConfig image;
        std::memcpy(image.image, prefix.data(), CFG_IMAGE_SIZE);
        // New check values over contents that did not match the old ones
        // would make a damaged file look sound: only on request.
        if (!request.reseal && !checkValuesMatch(image))
            return SET_UNSEALED;
        // The old addresses have to be collected before applySpec overwrites them. A slot whose
        // net is 0 is not in use and is left out. With --add-address alone nothing is replaced, so
        // nothing is collected.
        if (request.spec.addresses)
            for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i)
                if (image.address(i).net != 0)
                    replaced.push_back(image.address(i));
        refusal = applySpec(image, request.spec);
        if (!refusal.ok())
            return SET_REFUSED;
        // Sealing follows the last change, since the check values are worked out from the
        // contents. It precedes the copy into prefix, so that the file gets the new values too.
        sealImage(image);
        prefix.assign(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE);
        // Taken after sealing, so that the verdict is on the bytes about to be written. It does
        // not stop the rewrite: a file that fx still refuses for some other reason is written and
        // gets a warning at the end.
        item = imageVerdict(image).item();
        // The listing is made here because the image is gone once this function returns.
        if (request.reseal)
            accepted = describeImage(image);
        return 0;
    });
    if (rc == SET_REFUSED) {
        // The refusal was filled in by applySpec, and has a field to name only under this code.
        failSpec(refusal.refusal());
        return EXIT_USAGE;
    }
    if (rc == SET_UNSEALED) {
        toolError(PROGRAM, request.file,
                  "its CRC values do not match its contents (the file is damaged, or was changed "
                  "by other means), and set does not make such a file valid again; nothing was "
                  "changed. fxsetup show " + request.file + " shows what it holds; fxsetup set " +
                      request.file + " --reseal [options] takes the contents as they are, "
                      "seals them with new CRC values and lists what fx will read");
        return EXIT_FAILED;
    }
    if (rc == SET_TOO_SHORT) {
        toolError(PROGRAM, request.file,
                  "the file is " + std::to_string(fileSize) +
                      " bytes long; a configuration file has at least " +
                      std::to_string(CFG_IMAGE_SIZE) + " bytes");
        return EXIT_FAILED;
    }
    if (rc == SET_TOO_LARGE) {
        toolError(PROGRAM, request.file,
                  "the file is " + std::to_string(fileSize) +
                      " bytes long, far more than a configuration file holds (at most " +
                      std::to_string(CONFIG_FILE_MAX) + " bytes are taken); nothing was changed");
        return EXIT_FAILED;
    }
    // Checked after the SET_ codes. What remains here is an error of the rewrite itself, with an
    // interrupt told apart from the rest in the same way as in runInit.
    if (rc == EINTR && pendingInterrupt() != 0)
        return interruptedBefore(request.file, "the file is left as it was");
    if (rc != 0) {
        toolError(PROGRAM, request.file, hostErrorText(rc));
        return EXIT_FAILED;
    }
    // Entries are collected only when --address was given, so the addresses can be dereferenced
    // below without a test of their own.
    if (!replaced.empty()) {
        std::string old;
        for (size_t i = 0; i < replaced.size(); ++i)
            old += (i == 0 ? "" : i + 1 == replaced.size() ? " and " : ", ") +
                   fullAddressText(replaced[i]);
        std::string now;
        for (size_t i = 0; i < request.spec.addresses->size(); ++i)
            now += (i == 0 ? "" : i + 1 == request.spec.addresses->size() ? " and " : ", ") +
                   fullAddressText((*request.spec.addresses)[i]);
        // The ending depends on the number of old addresses: one gives "the address", two or more
        // give "the addresses". The new ones are listed from the request, in the order given.
        printOut("--address replaced the address" + std::string(replaced.size() == 1 ? " " : "es ") +
                 old + " with " + now + " (--add-address adds one and keeps the others)\n");
    }
    if (request.reseal) {
        printOut("sealed " + request.file + " with new CRC values; fx will read:\n");
        printFields(accepted);
    }
    warnAboutPaths(os, request.spec);
    // Empty means that the verdict named nothing. Otherwise this is only a warning and the status
    // stays 0, because the change that was asked for is in the file.
    if (!item.empty())
        toolWarning(PROGRAM, request.file, "fx still refuses it (" + item + ")");
    return EXIT_OK;
}

int runShow(const Request& request)
{
    std::string bytes;
    uint64_t size = 0;
    // Only the image is read, whatever the file's size.
    if (int rc = readHostFilePrefix(request.file, CFG_IMAGE_SIZE, bytes, size); rc != 0) {
        toolError(PROGRAM, request.file, hostErrorText(rc));
        return EXIT_FAILED;
    }
    // A file this short was read to its end, so the length of bytes is the size of the file. There
    // is no whole image to decode, and the verdict is given without one.
    if (bytes.size() < CFG_IMAGE_SIZE) {
        std::printf("%s: %zu bytes, shorter than the %zu bytes fx reads\n", request.file.c_str(),
                    bytes.size(), CFG_IMAGE_SIZE);
        std::printf("Verdict: refused: Unable to retrieve Wharfgate configuration file\n");
        return EXIT_FAILED;
    }
    MailerConfig image;
    std::memcpy(image.image, bytes.data(), CFG_IMAGE_SIZE);
    // The size is that of the whole file, not of the part read. It is cast because uint64_t is not
    // the same type on every platform, and %llu needs exactly unsigned long long.
    std::printf("%s: %llu bytes%s\n", request.file.c_str(), static_cast<unsigned long long>(size),
                size > CFG_IMAGE_SIZE ? " (fx reads the first 14699)" : "");
    printFields(describeImage(image));
    // The fields are listed before the verdict, so a refused file can still be inspected. The
    // verdict alone decides the exit status here.
    Status verdict = imageVerdict(image);
    if (verdict.ok()) {
        std::printf("Verdict: accepted by fx\n");
        return EXIT_OK;
    }
    std::printf("Verdict: refused: Insufficient or missing data in SETUP.WG (%s)\n",
                verdict.item().c_str());
    return EXIT_FAILED;
}

int runCommand(PosixPlatform& os, int argc, char** argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return EXIT_USAGE;
    }
    // The comparisons use the word as commandWord returns it, while the message for an unknown
    // command repeats argv[1] as it was typed.
    std::string word = commandWord(argv[1]);
    if (word == "--help" || word == "-h" || word == "help") {
        printHelp(stdout);
        return EXIT_OK;
    }
    if (word == "--version") {
        printVersion(PROGRAM);
        return EXIT_OK;
    }
    Command command;
    if (word == "init")
        command = Command::INIT;
    else if (word == "show")
        command = Command::SHOW;
    else if (word == "set")
        command = Command::SET;
    else if (word == "doctor")
        command = Command::DOCTOR;
    else
        return toolUsageError(PROGRAM, argv[1], "unknown command");
    Request request;
    if (!parseArguments(command, argc, argv, request))
        return EXIT_USAGE;
    // Comes before the test for FILE, so "fxsetup init --help" works without one.
    if (request.help) {
        switch (command) {
        case Command::INIT:
            printInitHelp();
            break;
        case Command::SET:
            printSetHelp();
            break;
        case Command::SHOW:
            printShowHelp();
            break;
        case Command::DOCTOR:
            printDoctorHelp();
            break;
        }
        return EXIT_OK;
    }
    // Handled ahead of the FILE test because doctor takes no FILE, and parseArguments has refused
    // any that was given.
    if (command == Command::DOCTOR)
        return runDoctor(os);
    if (!request.fileGiven) {
        fail(std::string(commandName(command)) + ": FILE is missing (see fxsetup " +
             commandName(command) + " --help)");
        return EXIT_USAGE;
    }
    switch (command) {
    case Command::INIT:
        return runInit(os, request);
    case Command::SET:
        return runSet(os, request);
    case Command::SHOW:
        return runShow(request);
    // Not reached, since doctor has returned above. The case is there so that the switch names
    // each command.
    case Command::DOCTOR:
        break;
    }
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    // On failure the run ends at once with status 1, before any command is read and without going
    // through finishOutput.
    if (!openStandardFiles())
        return 1;
    // As in fx: an interrupt is noted and the file under way is dropped
    // rather than left behind half-written, and a file-size limit comes back
    // from write as EFBIG instead of ending the process.
    catchInterrupts();
    PosixPlatform os;
    int status = runCommand(os, argc, argv);
    // An interrupt after the new file had its name: the work is done, but
    // the run was asked to stop and says so.
    if (int signal = pendingInterrupt(); signal != 0 && status < EXIT_SIGNAL_BASE) {
        // Statuses from 128 up come from interruptedBefore, which has already named the signal, so
        // the condition leaves them out and the interrupt is not reported twice. Otherwise the
        // status of the work gives way to that of the signal: SIGTERM, number 15, gives 143.
        toolNote(PROGRAM, "interrupted by signal " + std::to_string(signal) +
                              " after the work was done");
        status = EXIT_SIGNAL_BASE + signal;
    }
    // Comes last, after the output of the command and the note above, and its result is the exit
    // status of the process.
    return finishOutput(PROGRAM, status);
}
