// fxsetup: writes, changes and decodes the mailer configuration file SETUP.WG
// that fx reads, for systems that have no mailer setup program at hand.
// Exit status: 0 success, 1 a failure (file exists, unreadable, too short,
// refused by fx), 2 a usage error (unknown option, a value out of its limits).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_image.h"
#include "platform/host_file.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

enum class Command { INIT, SHOW, SET };

// The parsed command line of one subcommand.
struct Request {
    ConfigSpec spec;
    std::string file;
    bool fileGiven = false;
    bool force = false;
    bool help = false;
    bool anyField = false;
};

void fail(const std::string& text)
{
    std::fprintf(stderr, "fxsetup: %s\n", text.c_str());
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A decimal number of at most `max`; digits only.
bool readNumber(const std::string& text, unsigned long max, unsigned long& value)
{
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
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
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

bool parseAkaMatch(const std::string& text, AkaMatchEntry& entry)
{
    size_t colon = text.find(':');
    size_t equals = text.find('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
        fail("--aka-match: " + quoted(text) + " is not of the form ZONE:NET=INDEX");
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
    if (netText == "*")
        netText = "0";
    if (!readNumber(netText, 0xFFFF, net)) {
        fail("--aka-match: net " + quoted(netText) +
             " is not a number from 0 to 65535 (0 or * for the whole zone)");
        return false;
    }
    if (!readNumber(indexText, CFG_ADDRESS_COUNT - 1, index)) {
        fail("--aka-match: address index " + quoted(indexText) + " is out of range; it must be a number from 0 to " +
             std::to_string(CFG_ADDRESS_COUNT - 1));
        return false;
    }
    entry = AkaMatchEntry{static_cast<uint16_t>(zone), static_cast<uint16_t>(net),
                          static_cast<uint16_t>(index)};
    return true;
}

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

// Takes the value of one option into the request; false after a message.
bool takeOption(const std::string& name, const std::string& value, Request& request,
                std::vector<std::string>& seen)
{
    ConfigSpec& spec = request.spec;
    bool repeatable = name == "--address" || name == "--user" || name == "--aka-match" ||
                      name == "--domain";
    if (!repeatable) {
        for (const std::string& s : seen) {
            if (s == name) {
                fail(name + ": given more than once");
                return false;
            }
        }
        seen.push_back(name);
    }
    request.anyField = true;

    if (name == "--netmail")
        spec.netmail = value;
    else if (name == "--system")
        spec.system = value;
    else if (name == "--semaphore")
        spec.semaphore = value;
    else if (name == "--log")
        spec.log = value;
    else if (name == "--request-list")
        spec.requestList = value;
    else if (name == "--request-alias")
        spec.requestAlias = value;
    else if (name == "--secure-request-list")
        spec.secureRequestList = value;
    else if (name == "--secure-request-alias")
        spec.secureRequestAlias = value;
    else if (name == "--log-levels" || name == "--default-attr") {
        uint16_t bits;
        if (!readHex16(value, bits)) {
            fail(name + ": " + quoted(value) + " is not a hexadecimal number from 0 to FFFF");
            return false;
        }
        (name == "--log-levels" ? spec.logLevels : spec.defaultAttr) = bits;
    } else if (name == "--address") {
        NetAddress address;
        if (!parseFullAddress(value, address)) {
            fail("--address: " + quoted(value) +
                 " is not a full address zone:net/node[.point] (numbers up to 65535, zone and "
                 "net not 0)");
            return false;
        }
        if (!spec.addresses)
            spec.addresses.emplace();
        spec.addresses->push_back(address);
    } else if (name == "--user") {
        if (!spec.users)
            spec.users.emplace();
        spec.users->push_back(value);
    } else if (name == "--aka-match") {
        AkaMatchEntry entry;
        if (!parseAkaMatch(value, entry))
            return false;
        if (!spec.akaMatch)
            spec.akaMatch.emplace();
        spec.akaMatch->push_back(entry);
    } else if (name == "--domain") {
        DomainEntry entry;
        if (!parseDomain(value, entry))
            return false;
        if (!spec.domains)
            spec.domains.emplace();
        spec.domains->push_back(entry);
    }
    return true;
}

bool isFieldOption(const std::string& name)
{
    static const char* const names[] = {
        "--netmail",     "--system",        "--semaphore",       "--log",
        "--log-levels",  "--default-attr",  "--address",         "--user",
        "--aka-match",   "--domain",        "--request-list",    "--request-alias",
        "--secure-request-list", "--secure-request-alias",
    };
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// Reads the arguments after the subcommand; false after a message.
bool parseArguments(Command command, int argc, char** argv, Request& request)
{
    std::vector<std::string> seen;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (request.fileGiven) {
                fail("only one FILE may be given (" + quoted(request.file) + " and " + quoted(arg) +
                     ")");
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
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        if (name == "--help" || name == "-h") {
            request.help = true;
            continue;
        }
        if (name == "--force" && command == Command::INIT) {
            if (inlineValue) {
                fail("--force takes no value");
                return false;
            }
            request.force = true;
            continue;
        }
        if (command == Command::SHOW || !isFieldOption(name)) {
            fail("unknown option " + quoted(name) + " (see fxsetup " +
                 (command == Command::INIT ? "init" : command == Command::SET ? "set" : "show") +
                 " --help)");
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                fail(name + ": a value is missing");
                return false;
            }
            value = argv[++i];
        }
        if (!takeOption(name, value, request, seen))
            return false;
    }
    return true;
}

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
        "                              main address\n"
        "  --user NAME                 user name, at most %zu characters; repeat for\n"
        "                              slots 1 to %zu in order\n"
        "  --aka-match ZONE:NET=INDEX  mail to ZONE:NET goes out from address INDEX\n"
        "                              (0 to %zu); NET 0 or * stands for the whole zone;\n"
        "                              repeat, at most %zu\n"
        "  --domain ZONE=NAME          domain name of a zone, at most %zu characters;\n"
        "                              repeat, at most %zu\n"
        "  --request-list PATH         list of requestable directories (%zu characters)\n"
        "  --request-alias PATH        request alias file (%zu characters)\n"
        "  --secure-request-list PATH  the same for secure requests (%zu characters)\n"
        "  --secure-request-alias PATH the same for secure requests (%zu characters)\n",
        CI_PATH_MAX, CFG_ADDRESS_COUNT, CI_USER_NAME_MAX, CFG_USER_COUNT, CFG_ADDRESS_COUNT - 1,
        CFG_AKA_MATCH_COUNT, CI_DOMAIN_NAME_MAX, CFG_DOMAIN_COUNT, CI_PATH_MAX,
        CI_REQUEST_ALIAS_MAX, CI_SECURE_REQUEST_LIST_MAX, CI_SECURE_REQUEST_ALIAS_MAX);
    if (forSet)
        std::printf(
            "A repeatable option replaces the whole table: --address, --user, --aka-match\n"
            "and --domain list every entry that the table is to hold.\n");
}

void printHelp(FILE* out)
{
    std::fprintf(out,
        "fxsetup: writes, changes and decodes SETUP.WG, the mailer configuration that fx reads\n"
        "\n"
        "Usage:\n"
        "  fxsetup init FILE [options]  write a new configuration file that fx accepts\n"
        "  fxsetup show FILE            decode every field and tell whether fx accepts it\n"
        "  fxsetup set FILE options     change the named fields, keep every other byte\n"
        "  fxsetup COMMAND --help       the options of one command\n"
        "\n"
        "FILE is a path of this system, not a path with a drive letter.\n"
        "Exit status: 0 success, 1 failure, 2 bad command line.\n");
}

void printInitHelp()
{
    std::printf(
        "Usage: fxsetup init FILE [options]\n"
        "\n"
        "Writes a new configuration file: every byte that fx does not read is 0, the\n"
        "fingerprint, the revision and both CRC values are set. --netmail, --system,\n"
        "--log and --address are required. An existing FILE is kept unless --force\n"
        "is given.\n"
        "\n");
    printFieldOptions(false);
    std::printf("  --force                     replace an existing FILE\n");
}

void printSetHelp()
{
    std::printf(
        "Usage: fxsetup set FILE options\n"
        "\n"
        "Changes the fields named by the options, keeps every other byte of FILE as it\n"
        "was, recomputes both CRC values and replaces FILE in one step, so that an\n"
        "interrupted run leaves the old file in place.\n"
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

// Reads the whole file; false after a message.
bool readConfigFile(const std::string& path, std::string& bytes)
{
    if (int rc = readHostFile(path, bytes); rc != 0) {
        fail(path + ": " + std::strerror(rc));
        return false;
    }
    if (bytes.size() < CFG_IMAGE_SIZE) {
        fail(path + ": the file is " + std::to_string(bytes.size()) +
             " bytes long; a configuration file has at least " + std::to_string(CFG_IMAGE_SIZE) +
             " bytes");
        return false;
    }
    return true;
}

bool writeConfigFile(const std::string& path, const std::string& bytes)
{
    if (int rc = writeHostFileAtomic(path, bytes); rc != 0) {
        fail(path + ": " + std::strerror(rc));
        return false;
    }
    return true;
}

std::string imageBytes(const MailerConfig& image)
{
    return std::string(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE);
}

int runInit(const Request& request)
{
    const ConfigSpec& spec = request.spec;
    const char* missing = !spec.netmail ? "--netmail"
                          : !spec.system ? "--system"
                          : !spec.log ? "--log"
                          : !spec.addresses ? "--address"
                                            : nullptr;
    if (missing) {
        fail(std::string("init: ") + missing + " is required (fx refuses a configuration without it)");
        return EXIT_USAGE;
    }
    MailerConfig image;
    std::string error;
    if (!makeImage(spec, image, error)) {
        fail(error);
        return EXIT_USAGE;
    }
    bool exists = false;
    if (int rc = hostFileExists(request.file, exists); rc != 0) {
        fail(request.file + ": " + std::strerror(rc));
        return EXIT_FAILED;
    }
    if (exists && !request.force) {
        fail(request.file + ": the file exists; give --force to replace it");
        return EXIT_FAILED;
    }
    return writeConfigFile(request.file, imageBytes(image)) ? EXIT_OK : EXIT_FAILED;
}

int runSet(const Request& request)
{
    if (!request.anyField) {
        fail("set: no field to change (see fxsetup set --help)");
        return EXIT_USAGE;
    }
    std::string bytes;
    if (!readConfigFile(request.file, bytes))
        return EXIT_FAILED;
    MailerConfig image;
    std::memcpy(image.image, bytes.data(), CFG_IMAGE_SIZE);
    std::string error;
    if (!applySpec(image, request.spec, error)) {
        fail(error);
        return EXIT_USAGE;
    }
    sealImage(image);
    // Bytes past the image are not read by fx; they stay as they were.
    bytes.replace(0, CFG_IMAGE_SIZE, imageBytes(image));
    if (!writeConfigFile(request.file, bytes))
        return EXIT_FAILED;
    std::string item;
    if (!imageVerdict(image, item))
        std::fprintf(stderr, "fxsetup: note: fx still refuses %s (%s)\n", request.file.c_str(),
                     item.c_str());
    return EXIT_OK;
}

int runShow(const Request& request)
{
    std::string bytes;
    if (int rc = readHostFile(request.file, bytes); rc != 0) {
        fail(request.file + ": " + std::strerror(rc));
        return EXIT_FAILED;
    }
    if (bytes.size() < CFG_IMAGE_SIZE) {
        std::printf("%s: %zu bytes, shorter than the %zu bytes fx reads\n", request.file.c_str(),
                    bytes.size(), CFG_IMAGE_SIZE);
        std::printf("Verdict: refused: Unable to retrieve Wharfgate configuration file\n");
        return EXIT_FAILED;
    }
    MailerConfig image;
    std::memcpy(image.image, bytes.data(), CFG_IMAGE_SIZE);
    std::printf("%s: %zu bytes%s\n", request.file.c_str(), bytes.size(),
                bytes.size() > CFG_IMAGE_SIZE ? " (fx reads the first 14699)" : "");
    size_t width = 0;
    std::vector<ImageField> fields = describeImage(image);
    for (const ImageField& f : fields)
        width = f.name.size() > width ? f.name.size() : width;
    for (const ImageField& f : fields)
        std::printf("  %-*s  %s\n", static_cast<int>(width + 1), (f.name + ":").c_str(),
                    f.value.c_str());
    std::string item;
    if (imageVerdict(image, item)) {
        std::printf("Verdict: accepted by fx\n");
        return EXIT_OK;
    }
    std::printf("Verdict: refused: Insufficient or missing data in SETUP.WG (%s)\n", item.c_str());
    return EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return EXIT_USAGE;
    }
    std::string word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        printHelp(stdout);
        return EXIT_OK;
    }
    Command command;
    if (word == "init")
        command = Command::INIT;
    else if (word == "show")
        command = Command::SHOW;
    else if (word == "set")
        command = Command::SET;
    else {
        fail("unknown command " + quoted(word) + " (see fxsetup --help)");
        return EXIT_USAGE;
    }
    Request request;
    if (!parseArguments(command, argc, argv, request))
        return EXIT_USAGE;
    if (request.help) {
        if (command == Command::INIT)
            printInitHelp();
        else if (command == Command::SET)
            printSetHelp();
        else
            printShowHelp();
        return EXIT_OK;
    }
    if (!request.fileGiven) {
        fail(std::string(word) + ": FILE is missing (see fxsetup " + word + " --help)");
        return EXIT_USAGE;
    }
    switch (command) {
    case Command::INIT:
        return runInit(request);
    case Command::SET:
        return runSet(request);
    case Command::SHOW:
        return runShow(request);
    }
    return EXIT_USAGE;
}
