// fxmsg: lists the stored messages of a netmail folder and shows one of them
// in full. Without a folder it reads the folder from the configuration that
// fx would use, through the platform's drive mapping and case folding. With
// FERROX_BINKD set, list without a folder shows binkd's queue instead.
#include <string>
#include <vector>

#include "common/tool_support.h"
#include "fxmsg/views.h"
#include "platform/posix_platform.h"
#include "platform/standard_files.h"

namespace {

// The exit codes promised here are part of the interface: scripts may test them, so a change to
// the values returned below needs a change to this text.
const char PROGRAM_HELP[] =
    "Usage: fxmsg COMMAND [OPTIONS]\n"
    "Lists and shows the stored messages (N.MSG) of a netmail folder.\n"
    "\n"
    "Commands:\n"
    "  list [FOLDER]   a table of the messages, in number order (--json: JSON);\n"
    "                  with FERROX_BINKD set and no folder, binkd's queue by node\n"
    "  show N|FILE     one message in full\n"
    "\n"
    "Without a folder, fxmsg reads the netmail folder from the configuration\n"
    "that fx uses: SETUP.WG in the folder named by WHARFGATE, else WG, else the\n"
    "current folder, with drives mapped by FERROX_DRIVE_A ... FERROX_DRIVE_Z.\n"
    "\n"
    "Options:\n"
    "  -h, --help      this text; 'fxmsg COMMAND --help' describes a command\n"
    "  --version       the program's version\n"
    "\n"
    "Command words are taken without regard to case. Only regular files are read,\n"
    "and a message file larger than 16777216 bytes is listed as damaged, unread.\n"
    "\n"
    "Exit status: 0 done, 1 a folder, file or configuration could not be read,\n"
    "2 wrong command line, 3 'show' found the message damaged.\n";

// The field names given for --json are the keys that printJson writes. "damaged" and "unreadable"
// are the words before the first ": " of ListRow::problem, so changing either prefix in rowOf
// changes the JSON and makes this text wrong.
const char LIST_HELP[] =
    "Usage: fxmsg list [--json] [FOLDER]\n"
    "       fxmsg list [--json] --folder FOLDER\n"
    "Lists the messages of a netmail folder in number order: a header row, then\n"
    "one row a message in aligned columns: MSG (its number), DATE, FROM, TO,\n"
    "ORIGIN, DESTINATION, ATTRIBUTES (attribute bits and FLAGS words), SUBJECT.\n"
    "Addresses are given with their zone: a destination without one is in the\n"
    "origin's zone, as for all netmail without an INTL line; '?' stands for a\n"
    "zone that the message does not tell at all. A file that is no valid stored\n"
    "message gives its number and the reason. A folder without messages is said\n"
    "to be so. FOLDER is a folder of this system; without it the configured\n"
    "netmail folder is listed.\n"
    "\n"
    "Options:\n"
    "  --folder FOLDER   the folder to list, as FOLDER above\n"
    "  --json            a JSON array instead, one object a message with the\n"
    "                    fields number, file, date, from, to, origin,\n"
    "                    destination, attributes, flags and subject, or number,\n"
    "                    file and damaged or unreadable; bytes above 0x7F are\n"
    "                    the code points U+0080 to U+00FF of the same value\n"
    "\n"
    "With FERROX_BINKD set and no folder given, list shows binkd's queue\n"
    "instead, node by node: packets (and the final destinations of netmails\n"
    "routed on through the node), files to send, polls, requests, busy flags,\n"
    "the time a node is held until (.hld) and its failed calls (.try). With\n"
    "--json, one object a line of it: node, domain, folder, kind (netmail,\n"
    "file, poll, request, busy, held, tried, linked, unreadable), flavour,\n"
    "file, and the kind's own fields; a file that is a symbolic link is not\n"
    "read (linked).\n";

const char SHOW_HELP[] =
    "Usage: fxmsg show [--folder FOLDER] N\n"
    "       fxmsg show FILE\n"
    "Shows one message: the header field by field, the origin and destination,\n"
    "every control line (0x01 shown as ^A), the FLAGS words and the text with\n"
    "its line ends as line breaks and other control bytes shown as ^X.\n"
    "N is a message number in the configured netmail folder, or in FOLDER;\n"
    "any other argument is the path of a message file (write ./5 for a file\n"
    "named 5). A *.pkt file or an outbound's packet (*.out, *.cut, *.hut,\n"
    "*.dut, *.iut) is shown message by message, with whether its header holds\n"
    "a packet password (never the password itself).\n"
    "\n"
    "Options:\n"
    "  --folder FOLDER   look N up in this folder instead\n"
    "  -h, --help        this text\n";

bool isHelp(const std::string& arg)
{
    return arg == "-h" || arg == "--help";
}


// The arguments of one command: its positional arguments and --folder.
struct CommandArgs {
    // Arguments that are not options, in the order given. How many are allowed is left to each
    // command, as the parser is shared.
    std::vector<std::string> positional;
    // Set only once a folder that is not empty has been taken, so true means that folder can be
    // used.
    bool hasFolder = false;
    std::string folder;
    bool help = false;
    bool json = false;
};

// Takes --folder FOLDER or --folder=FOLDER at argv[i]; fails with why.
Status takeFolder(int argc, char** argv, int& i, CommandArgs& args)
{
    // The caller passes only "--folder" itself or a word that starts with "--folder=", so anything
    // but the bare word has the prefix.
    const std::string arg = argv[i];
    if (args.hasFolder)
        return Status(ST_INVALID_DATA, "given twice");
    if (arg == "--folder") {
        if (i + 1 >= argc)
            return Status(ST_INVALID_DATA, "a folder is missing");
        // i is the caller's loop index, so stepping it here keeps the value from being parsed
        // again. For "list --folder /mail --json", i goes from 2 to 3 here, and the loop goes on
        // with --json at 4.
        args.folder = argv[++i];
    } else {
        // "--folder=" is nine characters long, so "--folder=/mail" gives "/mail" and a bare
        // "--folder=" gives an empty string, refused below.
        args.folder = arg.substr(9);
    }
    if (args.folder.empty())
        return Status(ST_INVALID_DATA, "a folder is missing");
    args.hasFolder = true;
    return Status();
}

// Reads the arguments after the command word; fails after saying why.
Result<CommandArgs> parseCommandArgs(int argc, char** argv)
{
    CommandArgs args;
    bool optionsDone = false;
    // Starts after the program name and the command word. runCommand has checked that argv[1]
    // exists; with nothing after it the loop does not run.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument and a lone "-" count as positional, and so does everything after "--":
        // "list -- --json" names a folder called --json.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            args.positional.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (isHelp(arg)) {
            // Parsing goes on after a help option, so a wrong option later on the line still ends
            // in a usage error instead of the help text.
            args.help = true;
        } else if (arg == "--json") {
            args.json = true;
        } else if (arg == "--folder" || arg.rfind("--folder=", 0) == 0) {
            // takeFolder only returns the reason; it is printed here, once, together with the
            // option's name.
            if (Status taken = takeFolder(argc, argv, i, args); !taken.ok()) {
                toolUsageError(PROGRAM, "--folder", taken.item());
                return taken;
            }
        } else {
            toolUsageError(PROGRAM, arg, "unknown option");
            return Status(ST_INVALID_DATA, arg);
        }
    }
    return args;
}

int runListCommand(PosixPlatform& os, const CommandArgs& args)
{
    // Help comes before the check of the arguments, so "list a b --help" prints the text and does
    // not complain about two folders.
    if (args.help) {
        printOut(LIST_HELP);
        return TOOL_EXIT_OK;
    }
    // A folder may be given by position or by --folder, but not both, so below there is only one
    // to choose from.
    if (args.positional.size() > 1 || (args.hasFolder && !args.positional.empty()))
        return toolUsageError(PROGRAM, "list", "takes one folder at most");
    if (args.hasFolder || !args.positional.empty()) {
        Folder folder;
        folder.host = args.hasFolder ? args.folder : args.positional[0];
        return runList(folder, args.json);
    }
    // Reached only when no folder was named: an explicit folder takes precedence over the binkd
    // queue, and the queue over the configured folder.
    if (std::optional<std::string> binkdConfig = os.envValue("FERROX_BINKD"))
        return runQueue(os, *binkdConfig, args.json);
    Result<Folder> folder = configuredFolder(os);
    if (!folder.ok())
        return TOOL_EXIT_FAILED;
    return runList(*folder, args.json);
}

int runShowCommand(PosixPlatform& os, const CommandArgs& args)
{
    if (args.help) {
        printOut(SHOW_HELP);
        return TOOL_EXIT_OK;
    }
    // The shared parser accepts --json for both commands, so show has to refuse it itself.
    if (args.json)
        return toolUsageError(PROGRAM, "--json", "goes with list");
    if (args.positional.size() != 1)
        return toolUsageError(PROGRAM, "show", "takes one message number or file");
    Folder given;
    // Without --folder this is an empty string; the null pointer below then tells runShow that no
    // folder was given.
    given.host = args.folder;
    // given is a local object, so the pointer is good only until runShow returns and must not be
    // kept.
    return runShow(os, args.positional[0], args.hasFolder ? &given : nullptr);
}

int runCommand(PosixPlatform& os, int argc, char** argv)
{
    if (argc < 2)
        return toolUsageError(PROGRAM, "a command is missing", "give list or show");
    // The converted word is used for comparing only; the error for an unknown command quotes
    // argv[1] as it was typed.
    std::string command = commandWord(argv[1]);
    // Help and version are answered before the remaining arguments are parsed, so whatever follows
    // them is ignored.
    if (isHelp(command)) {
        printOut(PROGRAM_HELP);
        return TOOL_EXIT_OK;
    }
    if (command == "--version") {
        printVersion(PROGRAM);
        return TOOL_EXIT_OK;
    }
    if (command != "list" && command != "show")
        return toolUsageError(PROGRAM, argv[1], "unknown command");
    Result<CommandArgs> args = parseCommandArgs(argc, argv);
    // parseCommandArgs has already printed the reason, so only the exit status is left to give.
    if (!args.ok())
        return TOOL_EXIT_USAGE;
    return command == "list" ? runListCommand(os, *args) : runShowCommand(os, *args);
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the platform object and any command, as both printing and error messages need
    // the standard streams.
    if (!openStandardFiles())
        return 1;
    PosixPlatform os;
    // The command runs to its end before finishOutput is entered, as its status is an argument.
    // The process exits with what finishOutput returns, not directly with the command's status.
    return finishOutput(PROGRAM, runCommand(os, argc, argv));
}
