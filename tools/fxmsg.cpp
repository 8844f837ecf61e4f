// fxmsg: lists the stored messages of a netmail folder and shows one of them
// in full. Without a folder it reads the folder from the configuration that
// fx would use, through the platform's drive mapping and case folding.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "msg/msg_decode.h"
#include "platform/host_file.h"
#include "base/text.h"
#include "platform/platform.h"
#include "platform/posix_platform.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;   // a folder, file or configuration could not be read
constexpr int EXIT_USAGE = 2;    // the command line is wrong
constexpr int EXIT_DAMAGED = 3;  // show: the message is damaged

constexpr size_t READ_CHUNK = 65536;

const char PROGRAM_HELP[] =
    "Usage: fxmsg COMMAND [OPTIONS]\n"
    "Lists and shows the stored messages (N.MSG) of a netmail folder.\n"
    "\n"
    "Commands:\n"
    "  list [FOLDER]   one line per message, in number order\n"
    "  show N|FILE     one message in full\n"
    "\n"
    "Without a folder, fxmsg reads the netmail folder from the configuration\n"
    "that fx uses: SETUP.WG in the folder named by WHARFGATE, else WG, else the\n"
    "current folder, with drives mapped by FERROX_DRIVE_A ... FERROX_DRIVE_Z.\n"
    "\n"
    "Options:\n"
    "  -h, --help      this text; 'fxmsg COMMAND --help' describes a command\n"
    "\n"
    "Exit status: 0 done, 1 a folder, file or configuration could not be read,\n"
    "2 wrong command line, 3 'show' found the message damaged.\n";

const char LIST_HELP[] =
    "Usage: fxmsg list [FOLDER]\n"
    "       fxmsg list --folder FOLDER\n"
    "Lists the messages of a netmail folder, one line each, in number order:\n"
    "number, attributes and FLAGS words, from -> to, origin -> destination,\n"
    "subject, date. A zone that the message does not give is left out.\n"
    "A file that is no valid stored message is listed as damaged, with the\n"
    "reason. FOLDER is a folder of this system; without it the configured\n"
    "netmail folder is listed.\n"
    "\n"
    "Options:\n"
    "  --folder FOLDER   the folder to list, as FOLDER above\n"
    "  -h, --help        this text\n";

const char SHOW_HELP[] =
    "Usage: fxmsg show [--folder FOLDER] N\n"
    "       fxmsg show FILE\n"
    "Shows one message: the header field by field, the origin and destination,\n"
    "every control line (0x01 shown as ^A), the FLAGS words and the text with\n"
    "its line ends as line breaks and other control bytes shown as ^X.\n"
    "N is a message number in the configured netmail folder, or in FOLDER;\n"
    "any other argument is the path of a message file (write ./5 for a file\n"
    "named 5).\n"
    "\n"
    "Options:\n"
    "  --folder FOLDER   look N up in this folder instead\n"
    "  -h, --help        this text\n";

void printOut(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void printError(const std::string& text)
{
    std::string line = "fxmsg: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int usageError(const std::string& text)
{
    printError(text);
    printError("try 'fxmsg --help'");
    return EXIT_USAGE;
}

bool isDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isHelp(const std::string& arg)
{
    return arg == "-h" || arg == "--help";
}

// One message file found in a folder: its name and the leading digits that
// give its number.
struct MsgFile {
    std::string name;
    std::string digits;  // without leading zeros; "0" for a number 0
};

// Message files are *.MSG names (any case) that begin with a digit.
bool messageFile(const std::string& name, MsgFile& file)
{
    if (name.size() < 5 || name[0] < '0' || name[0] > '9' ||
        !equalsNoCase(name.substr(name.size() - 4), ".MSG"))
        return false;
    size_t end = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    size_t start = 0;
    while (start + 1 < end && name[start] == '0')
        ++start;
    file.name = name;
    file.digits = name.substr(start, end - start);
    return true;
}

// Number order: compared as numbers of any length, then by name.
bool numberOrder(const MsgFile& a, const MsgFile& b)
{
    if (a.digits.size() != b.digits.size())
        return a.digits.size() < b.digits.size();
    if (a.digits != b.digits)
        return a.digits < b.digits;
    return a.name < b.name;
}

std::string stemOf(const std::string& name)
{
    return name.substr(0, name.size() - 4);
}

// Reads a whole file through the platform; 0 or the result code.
int readFerroxFile(Platform& os, const std::string& path, std::string& bytes)
{
    bytes.clear();
    FileHandle file = NO_FILE;
    if (int rc = os.openRead(path, file); rc != 0)
        return rc;
    std::vector<char> buffer(READ_CHUNK);
    int rc = 0;
    for (;;) {
        size_t got = 0;
        rc = os.read(file, buffer.data(), buffer.size(), got);
        if (rc != 0 || got == 0)
            break;
        bytes.append(buffer.data(), got);
    }
    os.close(file);
    return rc;
}

// Where the messages are: a host folder given by the user, or the netmail
// folder of the configuration in Ferrox's own form.
struct Folder {
    bool host = false;
    std::string path;  // host folder, or Ferrox folder ending in a separator

    std::string filePath(const std::string& name) const
    {
        if (!host)
            return path + name;
        if (!path.empty() && path.back() == '/')
            return path + name;
        return path + "/" + name;
    }

    int read(Platform& os, const std::string& name, std::string& bytes) const
    {
        return host ? readHostFile(filePath(name), bytes)
                    : readFerroxFile(os, filePath(name), bytes);
    }
};

// Takes the netmail folder from the configuration fx would load; 1, or 0
// after saying on stderr why not.
int configuredFolder(Platform& os, Folder& folder)
{
    std::string path = configFilePath(os);
    if (path.empty()) {
        printError("the folder in WHARFGATE or WG is longer than 199 characters");
        return 0;
    }
    MailerConfig config;
    if (!loadConfig(os, config)) {
        // The loader only says that it failed; the open tells why.
        FileHandle file = NO_FILE;
        int rc = os.openRead(path, file);
        if (rc == 0) {
            os.close(file);
            printError("cannot read the configuration file " + path + ": shorter than " +
                       std::to_string(CFG_IMAGE_SIZE) + " bytes or unreadable");
        } else {
            printError("cannot read the configuration file " + path + ": " + os.errorText(rc));
        }
        return 0;
    }
    folder.host = false;
    folder.path = config.netmailPath();
    if (folder.path.empty()) {
        printError("the configuration file " + path + " names no netmail folder");
        return 0;
    }
    if (const char* item = checkImage(config))
        printError("warning: fx rejects the configuration file " + path + " (" + item + ")");
    return 1;
}

// True when the Ferrox folder (ending in a separator) exists; a drive's root
// is taken as existing, since it cannot be searched for by name.
bool ferroxFolderExists(Platform& os, const std::string& folder)
{
    std::string name = folder;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    if (name.empty() || name.back() == ':')
        return true;
    DirSearch search;
    DirEntry entry;
    int rc = os.findFirst(name, PF_ATTR_DIRECTORY | PF_ATTR_HIDDEN | PF_ATTR_READONLY |
                                      PF_ATTR_ARCHIVED,
                            search, entry);
    bool found = false;
    while (rc == 0 && !found) {
        found = (entry.attributes & PF_ATTR_DIRECTORY) != 0;
        rc = os.findNext(search, entry);
    }
    os.findClose(search);
    return found;
}

// Collects the message files of a folder in number order; 1, or 0 after
// saying on stderr why the folder could not be read.
int collectMessages(Platform& os, const Folder& folder, std::vector<MsgFile>& files)
{
    files.clear();
    std::vector<std::string> names;
    if (folder.host) {
        if (int rc = listHostDir(folder.path, names); rc != 0) {
            printError("cannot read the folder " + folder.path + ": " + os.errorText(rc));
            return 0;
        }
    } else {
        if (!ferroxFolderExists(os, folder.path)) {
            printError("the netmail folder " + folder.path + " does not exist");
            return 0;
        }
        // Devices and pipes (the system attribute) are left out: reading one
        // could wait for ever.
        DirSearch search;
        DirEntry entry;
        int rc = os.findFirst(folder.path + "*.MSG",
                                PF_ATTR_READONLY | PF_ATTR_HIDDEN | PF_ATTR_ARCHIVED, search,
                                entry);
        while (rc == 0) {
            names.push_back(entry.name);
            rc = os.findNext(search, entry);
        }
        os.findClose(search);
        if (rc != 0 && rc != ENOENT) {
            printError("cannot search the netmail folder " + folder.path + ": " +
                       os.errorText(rc));
            return 0;
        }
    }
    for (const std::string& name : names) {
        MsgFile file;
        if (messageFile(name, file))
            files.push_back(file);
    }
    std::sort(files.begin(), files.end(), numberOrder);
    return 1;
}

int runList(Platform& os, const Folder& folder)
{
    std::vector<MsgFile> files;
    if (!collectMessages(os, folder, files))
        return EXIT_FAILED;
    int status = EXIT_OK;
    for (const MsgFile& file : files) {
        std::string bytes;
        if (int rc = folder.read(os, file.name, bytes); rc != 0) {
            printError("cannot read " + folder.filePath(file.name) + ": " + os.errorText(rc));
            printOut(visibleText(stemOf(file.name)) + "  unreadable: " + os.errorText(rc) +
                     "\n");
            status = EXIT_FAILED;
            continue;
        }
        DecodedMsg msg;
        std::string damage;
        decodeMessage(bytes, msg, damage);
        printOut(formatListLine(stemOf(file.name), msg, damage) + "\n");
    }
    return status;
}

// Finds message number `digits` in a folder: the name "<number>.MSG" in any
// case; in a host folder the byte-wise smallest such name.
int findNumbered(Platform& os, const Folder& folder, const std::string& digits, std::string& name)
{
    std::string wanted = digits + ".MSG";
    if (!folder.host) {
        name = wanted;
        return 1;
    }
    std::vector<std::string> names;
    if (int rc = listHostDir(folder.path, names); rc != 0) {
        printError("cannot read the folder " + folder.path + ": " + os.errorText(rc));
        return 0;
    }
    for (const std::string& candidate : names) {
        if (equalsNoCase(candidate, wanted)) {
            name = candidate;
            return 1;
        }
    }
    printError("no message " + digits + " in " + folder.path);
    return 0;
}

int showBytes(const std::string& shownPath, const std::string& bytes)
{
    DecodedMsg msg;
    std::string damage;
    int whole = decodeMessage(bytes, msg, damage);
    printOut("file          " + visibleText(shownPath) + "\n" + formatShowView(msg, damage));
    return whole ? EXIT_OK : EXIT_DAMAGED;
}

int runShow(Platform& os, const std::string& target, const Folder* given)
{
    if (!isDigits(target)) {
        if (given)
            return usageError("--folder goes with a message number, not with a file");
        std::string bytes;
        if (int rc = readHostFile(target, bytes); rc != 0) {
            printError("cannot read " + target + ": " + os.errorText(rc));
            return EXIT_FAILED;
        }
        return showBytes(target, bytes);
    }

    size_t start = 0;
    while (start + 1 < target.size() && target[start] == '0')
        ++start;
    std::string digits = target.substr(start);

    Folder folder;
    if (given)
        folder = *given;
    else if (!configuredFolder(os, folder))
        return EXIT_FAILED;
    std::string name;
    if (!findNumbered(os, folder, digits, name))
        return EXIT_FAILED;
    std::string bytes;
    if (int rc = folder.read(os, name, bytes); rc != 0) {
        printError("cannot read " + folder.filePath(name) + ": " + os.errorText(rc));
        return EXIT_FAILED;
    }
    return showBytes(folder.filePath(name), bytes);
}

// The arguments of one command: its positional arguments and --folder.
struct CommandArgs {
    std::vector<std::string> positional;
    bool hasFolder = false;
    std::string folder;
    bool help = false;
};

int parseCommandArgs(int argc, char** argv, CommandArgs& args, std::string& error)
{
    bool optionsDone = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            args.positional.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (isHelp(arg)) {
            args.help = true;
        } else if (arg == "--folder" || arg.rfind("--folder=", 0) == 0) {
            if (args.hasFolder) {
                error = "--folder is given twice";
                return 0;
            }
            if (arg == "--folder") {
                if (i + 1 >= argc) {
                    error = "--folder needs a folder";
                    return 0;
                }
                args.folder = argv[++i];
            } else {
                args.folder = arg.substr(9);
            }
            if (args.folder.empty()) {
                error = "--folder needs a folder";
                return 0;
            }
            args.hasFolder = true;
        } else {
            error = "unknown option '" + arg + "'";
            return 0;
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    PosixPlatform os;
    if (argc < 2)
        return usageError("a command is missing (list or show)");
    std::string command = argv[1];
    if (isHelp(command)) {
        printOut(PROGRAM_HELP);
        return EXIT_OK;
    }
    if (command != "list" && command != "show")
        return usageError("unknown command '" + command + "'");

    CommandArgs args;
    std::string error;
    if (!parseCommandArgs(argc, argv, args, error))
        return usageError(error);

    if (command == "list") {
        if (args.help) {
            printOut(LIST_HELP);
            return EXIT_OK;
        }
        if (args.positional.size() > 1 || (args.hasFolder && !args.positional.empty()))
            return usageError("list takes one folder at most");
        Folder folder;
        if (args.hasFolder || !args.positional.empty()) {
            folder.host = true;
            folder.path = args.hasFolder ? args.folder : args.positional[0];
        } else if (!configuredFolder(os, folder)) {
            return EXIT_FAILED;
        }
        return runList(os, folder);
    }

    if (args.help) {
        printOut(SHOW_HELP);
        return EXIT_OK;
    }
    if (args.positional.size() != 1)
        return usageError("show takes one message number or file");
    Folder given;
    given.host = true;
    given.path = args.folder;
    return runShow(os, args.positional[0], args.hasFolder ? &given : nullptr);
}
