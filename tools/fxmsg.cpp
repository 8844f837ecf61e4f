// fxmsg: lists the stored messages of a netmail folder and shows one of them
// in full. Without a folder it reads the folder from the configuration that
// fx would use, through the platform's drive mapping and case folding.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_image.h"
#include "base/address_text.h"
#include "base/bytes.h"
#include "msg/msg_decode.h"
#include "msg/msg_header.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/packet_format.h"
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "platform/posix_platform.h"
#include "platform/standard_files.h"
#include "base/text.h"
#include "tool_support.h"

namespace {

// Reads stored messages, packets and binkd's outbound and prints them, changing none of them. main
// hands the arguments to runCommand, which picks one of three paths: runList collects names,
// decodes each file into a ListRow and prints the rows as a table or JSON; runShow prints one
// message, or a packet message by message; runQueue walks the outbound folders. The first two
// share a Folder, which holds the host path to read from and the configured name to display.
// Failures are told where they happen and travel back to main as exit codes.
const char* const PROGRAM = "fxmsg";
constexpr int EXIT_OK = TOOL_EXIT_OK;
constexpr int EXIT_FAILED = TOOL_EXIT_FAILED;  // a folder, file or configuration could not be read
constexpr int EXIT_DAMAGED = 3;                // show: the message is damaged

// The largest message file that fxmsg reads; a larger one is listed as
// damaged with its size. Stored netmail is far smaller; the cap keeps a
// sparse or endless file from taking the memory.
constexpr uint64_t MSG_SIZE_CAP = 16 * 1024 * 1024;

// The 16777216 in the text is MSG_SIZE_CAP written out, so a change of the cap has to be made here
// too.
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

// The column names are the heads in printTable and the field names are the keys in printJson; a
// change in one place belongs in the other as well.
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
    "  -h, --help        this text\n";

// The packet extensions named here are those that isPacketName tests.
const char SHOW_HELP[] =
    "Usage: fxmsg show [--folder FOLDER] N\n"
    "       fxmsg show FILE\n"
    "Shows one message: the header field by field, the origin and destination,\n"
    "every control line (0x01 shown as ^A), the FLAGS words and the text with\n"
    "its line ends as line breaks and other control bytes shown as ^X.\n"
    "N is a message number in the configured netmail folder, or in FOLDER;\n"
    "any other argument is the path of a message file (write ./5 for a file\n"
    "named 5). A *.pkt file or an outbound's packet (*.out, *.cut, *.hut,\n"
    "*.dut, *.iut) is shown message by message.\n"
    "\n"
    "Options:\n"
    "  --folder FOLDER   look N up in this folder instead\n"
    "  -h, --help        this text\n";

// Decides in runShow between a message number and a path. Empty text, a sign or a dot makes it a
// path: "5" is a number, "./5" and "5.MSG" are files.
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
    // Kept as text so that a number of any length fits without overflow.
    std::string digits;  // without leading zeros; "0" for a number 0
};

// Message files are *.MSG names (any case) that begin with a digit.
bool messageFile(const std::string& name, MsgFile& file)
{
    // Five characters are the shortest match, one digit and ".MSG". Testing the size first also
    // keeps size() - 4 from wrapping on a short name.
    if (name.size() < 5 || name[0] < '0' || name[0] > '9' ||
        !equalsNoCase(name.substr(name.size() - 4), ".MSG"))
        return false;
    // The number is the leading digits alone, so 12AB.MSG is a message file with the number 12.
    size_t end = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    size_t start = 0;
    // Stops one short of the end so that 000.MSG keeps a single "0", while 007.MSG gives "7".
    while (start + 1 < end && name[start] == '0')
        ++start;
    file.name = name;
    file.digits = name.substr(start, end - start);
    return true;
}

// Number order: compared as numbers of any length, then by name.
bool numberOrder(const MsgFile& a, const MsgFile& b)
{
    // Without leading zeros the longer run of digits is the larger number, and runs of equal
    // length compare correctly as text: 9 comes before 10, and 10 before 11.
    if (a.digits.size() != b.digits.size())
        return a.digits.size() < b.digits.size();
    if (a.digits != b.digits)
        return a.digits < b.digits;
    // 007.MSG and 7.MSG have equal digits; the name settles their order, so the listing does not
    // depend on how the folder returns them.
    return a.name < b.name;
}

std::string stemOf(const std::string& name)
{
    // Needs a name of four characters or more, which messageFile has made sure of for the names in
    // a listing.
    return name.substr(0, name.size() - 4);
}

// Where the messages are: a host folder, named as the user gave it or as the
// configuration names it in Ferrox's form.
struct Folder {
    std::string host;     // the host folder
    std::string ferrox;   // the configured folder with its separator; empty for a host folder

    std::string hostFile(const std::string& name) const
    {
        // A separator is added where host lacks one, so the root gives "/5.MSG" and not "//5.MSG".
        if (!host.empty() && host.back() == '/')
            return host + name;
        return host + "/" + name;
    }
    // A message file as the output names it.
    std::string shownFile(const std::string& name) const
    {
        return ferrox.empty() ? hostFile(name) : ferrox + name;
    }
    // A message file as an error names it: with the host path tried.
    std::string describedFile(const std::string& name) const
    {
        return ferrox.empty() ? hostFile(name)
                              : ferrox + name + " (host path " + hostFile(name) + ")";
    }
    // Worded to follow "cannot read", "not in" and "No messages in".
    std::string described() const
    {
        return ferrox.empty() ? "the folder " + host
                              : "the netmail folder " + ferrox + " (host path " + host + ")";
    }
};

// The outcome of reading one message file: its bytes, or why there are none.
struct MsgRead {
    int error = 0;          // 0, or the code of hostErrorText
    bool tooLarge = false;  // larger than MSG_SIZE_CAP: not read
    // When tooLarge is set, the larger of the reported size and the bytes read, for use by
    // tooLargeText.
    uint64_t size = 0;
    std::string bytes;
};

// Callers test error first, then tooLarge, and use bytes only when neither is set.
MsgRead readMessage(const std::string& hostPath)
{
    MsgRead result;
    // One byte past the cap tells a file that grew past it while it was read.
    result.error = readHostFilePrefix(hostPath, MSG_SIZE_CAP + 1, result.bytes, result.size);
    // The reported size catches a file that is too large from the start, the byte count one that
    // reports too small a size. A file of exactly 16777216 bytes still passes.
    if (result.error == 0 && (result.size > MSG_SIZE_CAP || result.bytes.size() > MSG_SIZE_CAP)) {
        result.tooLarge = true;
        result.size = result.size > result.bytes.size() ? result.size : result.bytes.size();
        // Frees the partial content, so that no caller decodes a message cut off at the cap.
        result.bytes.clear();
    }
    return result;
}

std::string tooLargeText(uint64_t size)
{
    return std::to_string(size) + " bytes, more than the " + std::to_string(MSG_SIZE_CAP) +
           " bytes fxmsg reads";
}

// How an error names a Ferrox path: with the host path it leads to, or with
// the reason there is none.
std::string describedFerroxPath(PosixPlatform& os, const std::string& path, std::string& host,
                                int& rc)
{
    // One call both resolves the path and prepares the text for an error: host and rc are results
    // as much as the returned string, and host is of use only when rc is 0.
    host.clear();
    rc = os.hostPath(path, host);
    // Trailing slashes go, but the root keeps its own: "/net/mail/" becomes "/net/mail" and "/"
    // stays.
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    if (rc == 0)
        return path + " (host path " + host + ")";
    FerroxPath parsed;
    // With a drive letter the text can name the variable to set, FERROX_DRIVE_D for drive D.
    // Without one it speaks of the current folder instead.
    if (parseFerroxPath(path, parsed) == 0 && parsed.drive != 0) {
        std::string letter(1, parsed.drive);
        return path + " (drive " + letter + ": is not mapped: FERROX_DRIVE_" + letter +
               " names no folder)";
    }
    return path + " (no mapped drive holds the current folder)";
}

// Takes the netmail folder from the configuration fx would load; 1, or 0
// after saying on stderr why not.
int configuredFolder(PosixPlatform& os, Folder& folder)
{
    // Each step needs the one before: find the file, map it to the host, read it, take the folder
    // name from it, map that folder. A late failure can leave folder partly filled, so it may be
    // used only after a 1.
    Result<std::string> found = configFilePath(os);
    if (!found.ok()) {
        toolError(PROGRAM, "WHARFGATE or WG", "the folder is longer than 199 characters");
        return 0;
    }
    const std::string& path = found.value();
    std::string host;
    int rc = 0;
    std::string described = describedFerroxPath(os, path, host, rc);
    if (rc != 0) {
        toolError(PROGRAM, "cannot read the configuration file " + described,
                  hostErrorText(rc));
        return 0;
    }
    std::string bytes;
    uint64_t size = 0;
    if (rc = readHostFilePrefix(host, CFG_IMAGE_SIZE, bytes, size); rc != 0) {
        toolError(PROGRAM, "cannot read the configuration file " + described,
                  hostErrorText(rc));
        return 0;
    }
    // CFG_IMAGE_SIZE is both the most that is read and the least that is accepted, so the copy
    // below moves exactly that many bytes and leaves no part of the image unfilled.
    if (bytes.size() < CFG_IMAGE_SIZE) {
        toolError(PROGRAM, "cannot read the configuration file " + described,
                  std::to_string(bytes.size()) + " bytes, shorter than the " +
                      std::to_string(CFG_IMAGE_SIZE) + " bytes fx reads");
        return 0;
    }
    MailerConfig image;
    std::copy(bytes.begin(), bytes.end(), image.image);
    image = loadedImage(image);
    // Asked of the image that loadedImage returned, not of the raw bytes, to get the folder as
    // loaded.
    folder.ferrox = image.netmailPath();
    if (folder.ferrox.empty()) {
        toolError(PROGRAM, "the configuration file " + described, "it names no netmail folder");
        return 0;
    }
    // A failed check gives a warning and no more: the folder's name is known by now, and its
    // messages can be read all the same.
    if (Status checked = checkImage(image); !checked.ok())
        toolWarning(PROGRAM, "the configuration file " + described,
                    "fx rejects it (" + checked.item() + ")");
    // This call also fills folder.host, which completes the folder for reading.
    std::string folderDescribed = describedFerroxPath(os, folder.ferrox, folder.host, rc);
    if (rc != 0) {
        toolError(PROGRAM, "cannot read the netmail folder " + folderDescribed,
                  hostErrorText(rc));
        return 0;
    }
    return 1;
}

// Collects the message files of a folder in number order; 1, or 0 after
// saying on stderr why the folder could not be read.
int collectMessages(const Folder& folder, std::vector<MsgFile>& files)
{
    // Names that are no message files are passed over silently. An empty list with a result of 1
    // therefore means a folder without messages, which runList tells apart from a failure.
    files.clear();
    std::vector<std::string> names;
    if (int rc = listHostDir(folder.host, names); rc != 0) {
        toolError(PROGRAM, "cannot read " + folder.described(), hostErrorText(rc));
        return 0;
    }
    for (const std::string& name : names) {
        MsgFile file;
        if (messageFile(name, file))
            files.push_back(file);
    }
    std::sort(files.begin(), files.end(), numberOrder);
    return 1;
}

// One row of a listing: the fields of a whole message, or the reason a file
// gives none.
struct ListRow {
    std::string number;  // the file's number, without leading zeros
    std::string file;    // the file's name
    // The form is a word, a colon, a blank and the reason; printJson depends on it to make a key
    // and a value.
    std::string problem; // "damaged: ..." or "unreadable: ..."; empty for a message
    std::string date;
    std::string from;
    std::string to;
    std::string origin;
    std::string destination;
    // From the bits in the header, while flags holds the FLAGS words. The table joins both in one
    // column, JSON keeps them apart.
    std::vector<std::string> attributes;
    std::vector<std::string> flags;
    std::string subject;
};

// An address with its zone. Netmail without an INTL line stays within the
// zone it comes from, so a destination without a zone takes the origin's;
// "?" stands for a zone that neither gives.
std::string fullAddress(const MsgAddress& address, const MsgAddress& origin)
{
    MsgAddress full = address;
    std::string zone = "?:";
    // With an origin in zone 2, a destination without a zone is shown in zone 2. For the origin
    // itself both arguments are the same, so an unknown zone stays unknown and gets the "?:".
    if (!full.zoneKnown && origin.zoneKnown) {
        full.address.zone = origin.address.zone;
        full.zoneKnown = true;
    }
    return full.zoneKnown ? msgAddressText(full) : zone + msgAddressText(full);
}

std::vector<std::string> splitWords(const std::string& text)
{
    // Empty pieces are dropped, so two blanks in a row separate two words just as one does, and
    // text of blanks alone gives an empty list.
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string joinWords(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Reads the message files of `files` into rows; `status` becomes EXIT_FAILED
// when one could not be read (after saying why on stderr).
std::vector<ListRow> readRows(const Folder& folder, const std::vector<MsgFile>& files,
                              int& status)
{
    // A file that fails still gets its row, so one bad file does not hide the others, and rows
    // keep the number order of files.
    std::vector<ListRow> rows;
    for (const MsgFile& file : files) {
        ListRow row;
        row.number = file.digits;
        row.file = file.name;
        MsgRead read = readMessage(folder.hostFile(file.name));
        if (read.error != 0) {
            toolError(PROGRAM, "cannot read " + folder.describedFile(file.name),
                      hostErrorText(read.error));
            row.problem = "unreadable: " + hostErrorText(read.error);
            // Only an unreadable file changes the status; a damaged one is listed and leaves it as
            // it was.
            status = EXIT_FAILED;
            rows.push_back(row);
            continue;
        }
        DecodedMsg msg;
        std::string damage;
        // A file over the cap is not decoded, yet it is told in the same "damaged" form. For a
        // decoded file, an empty item means a whole message.
        if (read.tooLarge)
            damage = tooLargeText(read.size);
        else
            damage = decodeMessage(read.bytes, msg).item();
        if (!damage.empty()) {
            row.problem = "damaged: " + damage;
            rows.push_back(row);
            continue;
        }
        row.date = msg.dateTime;
        row.from = msg.fromUserName;
        row.to = msg.toUserName;
        row.origin = fullAddress(msg.origin, msg.origin);
        row.destination = fullAddress(msg.destination, msg.origin);
        row.attributes = splitWords(attributeNames(msg.attribute));
        row.flags = msg.flags;
        row.subject = msg.subject;
        rows.push_back(row);
    }
    return rows;
}

// The rows as a table: a header row, then one row a message, the columns
// aligned and two blanks apart; a file without a message gives its reason
// after its number.
void printTable(const std::vector<ListRow>& rows)
{
    // The values index the cells, with COLUMNS as their count: a new column goes before COLUMNS
    // and needs its head at the same place in heads.
    enum { NUMBER, DATE, FROM, TO, ORIGIN, DESTINATION, ATTRIBUTES, SUBJECT, COLUMNS };
    const char* const heads[COLUMNS] = {"MSG",    "DATE",        "FROM",       "TO",
                                        "ORIGIN", "DESTINATION", "ATTRIBUTES", "SUBJECT"};
    std::vector<std::array<std::string, COLUMNS>> cells;
    std::array<size_t, COLUMNS> widths = {};
    // Starting from the heads keeps a column from getting narrower than its title, even when all
    // its cells are short.
    for (int c = 0; c < COLUMNS; ++c)
        widths[c] = std::string(heads[c]).size();
    for (const ListRow& row : rows) {
        std::array<std::string, COLUMNS> cell;
        // The table shows the number as the file name spells it, JSON its value: 007.MSG is 007
        // here and 7 there.
        cell[NUMBER] = visibleText(stemOf(row.file));
        if (row.problem.empty()) {
            std::vector<std::string> words = row.attributes;
            words.insert(words.end(), row.flags.begin(), row.flags.end());
            cell[DATE] = visibleText(row.date);
            cell[FROM] = visibleText(row.from);
            cell[TO] = visibleText(row.to);
            cell[ORIGIN] = row.origin;
            cell[DESTINATION] = row.destination;
            cell[ATTRIBUTES] = words.empty() ? std::string("-") : visibleText(joinWords(words));
            cell[SUBJECT] = visibleText(row.subject);
            // Measured after visibleText, since the padding has to fit the text that is printed.
            for (int c = 0; c < COLUMNS; ++c)
                widths[c] = std::max(widths[c], cell[c].size());
        } else {
            // Only the number of such a row counts. A long reason in the DATE width would push the
            // columns of the whole messages far to the right.
            widths[NUMBER] = std::max(widths[NUMBER], cell[NUMBER].size());
            cell[DATE] = row.problem;
        }
        cells.push_back(cell);
    }
    // Pads each cell but the last to its column's width and two blanks more: 3 characters in a
    // column of 5 get 4 blanks. The subtraction must not go below zero, so a reason, which may
    // exceed its width, has to be the last cell.
    auto print = [&](const std::array<std::string, COLUMNS>& cell, int last) {
        std::string text;
        for (int c = 0; c <= last; ++c) {
            text += cell[c];
            if (c < last)
                text += std::string(widths[c] - cell[c].size() + 2, ' ');
        }
        // An empty subject would otherwise leave the padding of the column before it at the end of
        // the line.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        printOut(text + "\n");
    };
    std::array<std::string, COLUMNS> head;
    for (int c = 0; c < COLUMNS; ++c)
        head[c] = heads[c];
    print(head, SUBJECT);
    // cells and rows run in step, so rows[i] tells whether the line goes on to SUBJECT or ends
    // with the reason under DATE.
    for (size_t i = 0; i < cells.size(); ++i)
        print(cells[i], rows[i].problem.empty() ? SUBJECT : DATE);
}

// A JSON string of message bytes: control bytes and '"', '\' escaped; a byte
// above 0x7F is the code point of the same value, so every byte is kept.
std::string jsonString(const std::string& bytes)
{
    std::string text = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // A backslash, the u, four digits and the end byte take 7 of the 8 bytes. With 0x7F
            // escaped too, the output is plain ASCII.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

std::string jsonArray(const std::vector<std::string>& words)
{
    // An empty list gives "[]", so a reader finds an array even for a message without flags.
    std::string text = "[";
    for (size_t i = 0; i < words.size(); ++i)
        text += (i ? ", " : "") + jsonString(words[i]);
    return text + "]";
}

// The rows as a JSON array of objects, one a line.
void printJson(const std::vector<ListRow>& rows)
{
    // The line break comes before each object rather than after it, which lets an empty listing
    // close as "[]" on one line.
    printOut("[");
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListRow& row = rows[i];
        // The number is written without quotes. JSON allows no leading zeros in a number, which is
        // why the digits have to come stripped from messageFile.
        std::string object = "{\"number\": " + row.number + ", \"file\": " + jsonString(row.file);
        if (!row.problem.empty()) {
            // Splits at the first ": ", so "damaged: too short" gives the key damaged, and a later
            // colon stays in the value. readRows puts this separator in each problem it sets.
            size_t colon = row.problem.find(": ");
            object += ", " + jsonString(row.problem.substr(0, colon)) + ": " +
                      jsonString(row.problem.substr(colon + 2));
        } else {
            object += ", \"date\": " + jsonString(row.date) +
                      ", \"from\": " + jsonString(row.from) + ", \"to\": " + jsonString(row.to) +
                      ", \"origin\": " + jsonString(row.origin) +
                      ", \"destination\": " + jsonString(row.destination) +
                      ", \"attributes\": " + jsonArray(row.attributes) +
                      ", \"flags\": " + jsonArray(row.flags) +
                      ", \"subject\": " + jsonString(row.subject);
        }
        printOut(std::string(i ? ",\n " : "\n ") + object + "}");
    }
    printOut(rows.empty() ? "]\n" : "\n]\n");
}

int runList(const Folder& folder, bool json)
{
    std::vector<MsgFile> files;
    if (!collectMessages(folder, files))
        return EXIT_FAILED;
    // Stays EXIT_OK unless readRows meets an unreadable file; the other rows are printed in either
    // case.
    int status = EXIT_OK;
    std::vector<ListRow> rows = readRows(folder, files, status);
    // Tested before the empty case so that a program reading JSON gets an empty array and not a
    // sentence.
    if (json)
        printJson(rows);
    else if (rows.empty())
        printOut("No messages in " + folder.described() + ".\n");
    else
        printTable(rows);
    return status;
}

// Finds message number `digits` in a folder: the name "<number>.MSG" in any
// case, the byte-wise smallest such name.
int findNumbered(const Folder& folder, const std::string& digits, std::string& name)
{
    std::string wanted = digits + ".MSG";
    std::vector<std::string> names;
    if (int rc = listHostDir(folder.host, names); rc != 0) {
        toolError(PROGRAM, "cannot read " + folder.described(), hostErrorText(rc));
        return 0;
    }
    for (const std::string& candidate : names) {
        // The whole name is compared as text with letter case set aside, so 5 finds 5.MSG and
        // 5.msg but not 15.MSG. The first match in the list ends the search.
        if (equalsNoCase(candidate, wanted)) {
            name = candidate;
            return 1;
        }
    }
    toolError(PROGRAM, "message " + digits, "not in " + folder.described());
    return 0;
}

// Shows one message file; `shown` names it in the output, `described` in an error.
int showFile(const std::string& hostPath, const std::string& shown, const std::string& described)
{
    MsgRead read = readMessage(hostPath);
    if (read.error != 0) {
        toolError(PROGRAM, "cannot read " + described, hostErrorText(read.error));
        return EXIT_FAILED;
    }
    DecodedMsg msg;
    std::string damage;
    // Stays false when nothing is decoded, so a file over the cap ends with EXIT_DAMAGED like a
    // message that fails to decode.
    bool whole = false;
    if (read.tooLarge) {
        damage = tooLargeText(read.size);
    } else {
        Status decoded = decodeMessage(read.bytes, msg);
        whole = decoded.ok();
        damage = decoded.item();
    }
    // A damaged message still goes to formatShowView, with the reason beside it. A file over the
    // cap has no decoded fields to show and gives its reason alone.
    printOut("file          " + visibleText(shown) + "\n" +
             (read.tooLarge ? "damaged: " + damage + "\n" : formatShowView(msg, damage)));
    return whole ? EXIT_OK : EXIT_DAMAGED;
}

// True for the name of a netmail packet: a received *.pkt or an outbound's
// packet of any flavour.
bool isPacketName(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/mail.pkt/5x" has no extension. With
    // several dots the last one counts, so "a.pkt.bak" is no packet.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* known : {"pkt", "out", "cut", "hut", "dut", "iut"})
        if (ext == known)
            return true;
    return false;
}

// The stored message a packed message stands for: its header fields and
// text, so that it is shown as any stored message is.
std::string storedBytesOf(const PackedMessage& m)
{
    MsgHeader h;
    // Clears the fields that are not set below, and the bytes behind each name that snprintf
    // leaves untouched.
    std::memset(&h, 0, sizeof h);
    // A text longer than its field is cut to leave room for the end byte. Going through "%s" keeps
    // a percent sign in the text from being read as a format.
    std::snprintf(h.fromUserName, sizeof h.fromUserName, "%s", m.fromName.c_str());
    std::snprintf(h.toUserName, sizeof h.toUserName, "%s", m.toName.c_str());
    std::snprintf(h.subject, sizeof h.subject, "%s", m.subject.c_str());
    std::snprintf(h.dateTime, sizeof h.dateTime, "%s", m.dateTime.c_str());
    writeU16(h.origNode, m.origNode);
    writeU16(h.destNode, m.destNode);
    writeU16(h.origNet, m.origNet);
    writeU16(h.destNet, m.destNet);
    writeU16(h.attribute, m.attribute);
    writeU16(h.cost, m.cost);
    // The struct's bytes serve as the file's header, so its layout has to be that of a stored
    // message. The text and a closing zero byte follow, as decodeMessage expects them.
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    bytes += m.text;
    bytes += '\0';
    return bytes;
}

// Shows every message of a packet, each as a stored message is shown.
int showPacket(const std::string& hostPath, const std::string& shown)
{
    MsgRead read = readMessage(hostPath);
    if (read.error != 0) {
        toolError(PROGRAM, "cannot read " + shown, hostErrorText(read.error));
        return EXIT_FAILED;
    }
    if (read.tooLarge) {
        printOut("file          " + visibleText(shown) + "\ndamaged: " + tooLargeText(read.size) +
                 "\n");
        return EXIT_DAMAGED;
    }
    DecodedPacket packet = decodePacket(read.bytes);
    // The view is gathered here and printed in one piece at the end.
    std::string out = "file          " + visibleText(shown) + "\n";
    // With fewer bytes than a packet header there are no addresses to tell, so the line is left
    // out.
    if (read.bytes.size() >= PKT_HEADER_SIZE)
        out += "packet        from " + formatAddress(packetOrigin(packet.header)) + " to " +
               formatAddress(packetDestination(packet.header)) +
               (isType2Plus(packet.header) ? ", type 2+" : ", type 2") + ", " +
               std::to_string(packet.messages.size()) + " message(s)\n";
    // Damage in a single message is shown in its view but does not change the exit code, which
    // rests on packet.whole.
    for (size_t i = 0; i < packet.messages.size(); ++i) {
        DecodedMsg msg;
        std::string damage = decodeMessage(storedBytesOf(packet.messages[i]), msg).item();
        out += "\nmessage       " + std::to_string(i + 1) + "\n" + formatShowView(msg, damage);
    }
    // Follows the messages, so that what could be taken from a damaged packet is still shown.
    if (!packet.whole)
        out += "damaged: " + packet.damage + "\n";
    printOut(out);
    return packet.whole ? EXIT_OK : EXIT_DAMAGED;
}

// given is null when no --folder was named. A path is opened as it stands, without the
// configuration; a number needs a folder, the given one or else the configured one.
int runShow(PosixPlatform& os, const std::string& target, const Folder* given)
{
    if (!isDigits(target)) {
        if (given)
            return toolUsageError(PROGRAM, "--folder", "goes with a message number, not with a file");
        // The name alone decides: a message file called x.out is read as a packet.
        if (isPacketName(target))
            return showPacket(target, target);
        return showFile(target, target, target);
    }

    size_t start = 0;
    // Same rule as in messageFile: 007 becomes 7, and 000 keeps one 0.
    while (start + 1 < target.size() && target[start] == '0')
        ++start;
    std::string digits = target.substr(start);

    Folder folder;
    if (given)
        folder = *given;
    else if (!configuredFolder(os, folder))
        return EXIT_FAILED;
    std::string name;
    if (!findNumbered(folder, digits, name))
        return EXIT_FAILED;
    // One file in three forms: the path to open, the name for the output, and the name with its
    // host path for an error.
    return showFile(folder.hostFile(name), folder.shownFile(name), folder.describedFile(name));
}

// The flavour of an outbound file's extension, and what kind of file it is.
struct QueueKind {
    // Lower case and without the dot, as queueOfNode compares it.
    const char* ext;
    // Printed in a field of ten characters; "immediate" has nine, and a word of more than ten
    // would be cut.
    const char* flavour;
    char kind;  // 'p' packet, 'f' flow file
};
// Each flavour has two rows, one for its packet and one for its flow file. bsy, csy and req are
// handled in queueOfNode before this table is searched, and other extensions give no line.
constexpr QueueKind QUEUE_KINDS[] = {
    {"iut", "immediate", 'p'}, {"cut", "crash", 'p'},  {"dut", "direct", 'p'},
    {"out", "normal", 'p'},    {"hut", "hold", 'p'},   {"ilo", "immediate", 'f'},
    {"clo", "crash", 'f'},     {"dlo", "direct", 'f'}, {"flo", "normal", 'f'},
    {"hlo", "hold", 'f'},
};

std::string lowerText(std::string text)
{
    // Folds A to Z alone and leaves bytes above 0x7F as they are, whatever the locale.
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

unsigned long hexValue(const std::string& digits)
{
    // Does not check its input, which has to be hexadecimal. "0118" runs through 0, 1 and 17 to 17
    // * 16 + 8 = 280.
    unsigned long value = 0;
    for (char c : digits)
        value = value * 16 + static_cast<unsigned long>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    return value;
}

bool allHex(const std::string& text)
{
    // Setting bit 0x20 turns 'A' into 'a', so both cases pass. Empty text skips the loop and fails
    // at the end.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')))
            return false;
    return !text.empty();
}

// The lines of one node's (or point's) files in `folder`, whose names start
// with `base`; empty when it has none.
std::string queueOfNode(const std::string& folder, const std::string& base,
                        const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names) {
        // base has to be eight characters in lower case, because it is compared with the lowered
        // start of the name.
        if (!binkdReadsName(name) || lowerText(name.substr(0, 8)) != base)
            continue;
        const std::string path = folder + "/" + name;
        // Skips the eight characters of the base and the dot. substr throws on a name shorter than
        // nine, so this relies on the test above.
        const std::string ext = lowerText(name.substr(9));
        std::string bytes;
        // A failure does not end the step here: each kind of file below deals with rc in its own
        // way.
        int rc = readHostFile(path, bytes);
        if (ext == "bsy" || ext == "csy") {
            // An unreadable flag counts as one without a holder. The node is told as busy either
            // way, since the flag file is there.
            long holder = rc == 0 ? busyFlagHolder(bytes) : 0;
            out += "  busy      " + name +
                   (holder ? " held by process " + std::to_string(holder) : std::string()) + "\n";
            continue;
        }
        if (ext == "req") {
            size_t start = 0;
            // After a failed read the loop does not start, so an unreadable request list adds no
            // line.
            while (rc == 0 && start < bytes.size()) {
                size_t end = bytes.find('\n', start);
                // On a last line without a newline, end is npos, which substr takes as the rest of
                // the text, so that line is not lost.
                std::string line = bytes.substr(start, end == std::string::npos ? end : end - start);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty())
                    out += "  request   " + visibleText(line) + "\n";
                start = end == std::string::npos ? bytes.size() : end + 1;
            }
            continue;
        }
        for (const QueueKind& k : QUEUE_KINDS) {
            if (ext != k.ext)
                continue;
            std::string flavour = k.flavour;
            flavour.resize(10, ' ');
            if (rc != 0) {
                out += "  " + flavour + name + ": " + hostErrorText(rc) + "\n";
                break;
            }
            if (k.kind == 'p') {
                DecodedPacket packet = decodePacket(bytes);
                // A damaged packet is counted by the messages decoded from it, with the reason
                // behind the name.
                out += "  " + flavour + std::to_string(packet.messages.size()) + " netmail(s), " +
                       std::to_string(bytes.size()) + " bytes in " + name +
                       (packet.whole ? "" : " (damaged: " + packet.damage + ")") + "\n";
                break;
            }
            // Turns true at the first line still to be sent. A flow file that is empty, or whose
            // lines are all marked as sent, is told as a poll.
            bool anyFile = false;
            size_t start = 0;
            while (start < bytes.size()) {
                size_t end = bytes.find('\n', start);
                std::string line = bytes.substr(start, end == std::string::npos ? end : end - start);
                // Moved on before the line is examined, because the continue below skips the rest
                // of the body; otherwise a sent line would be read again without end.
                start = end == std::string::npos ? bytes.size() : end + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.empty() || line[0] == '~')
                    continue;  // sent already
                anyFile = true;
                // A leading ^ or # is a mark and no part of the path: "^/out/a.zip" is looked for
                // as "/out/a.zip", but shown with its mark.
                std::string file = line[0] == '^' || line[0] == '#' ? line.substr(1) : line;
                bool exists = false;
                hostFileExists(file, exists);
                out += "  " + flavour + "file " + visibleText(line) +
                       (exists ? "" : " (missing)") + "\n";
            }
            if (!anyFile)
                out += "  " + flavour + "poll (" + name + ")\n";
            break;
        }
    }
    return out;
}

// Lists what waits in each node's files of one zone folder, and in its
// points' folders.
void listZoneQueue(const std::string& folder, uint16_t zone, const std::string& domain,
                   std::string& out)
{
    std::vector<std::string> names;
    // A folder that cannot be listed adds nothing to out, and the caller goes on with its next
    // folder.
    if (listHostDir(folder, names) != 0)
        return;
    std::sort(names.begin(), names.end());
    std::vector<std::string> bases;
    for (const std::string& name : names) {
        std::string base = lowerText(name.substr(0, 8));
        // A point folder counts as well as a file, so a node whose points alone have mail is
        // found. Twelve characters are the eight digits and ".pnt". The search in bases keeps a
        // node with several files from being listed twice.
        if ((binkdReadsName(name) || (name.size() == 12 && lowerText(name.substr(8)) == ".pnt")) &&
            allHex(base) && std::find(bases.begin(), bases.end(), base) == bases.end())
            bases.push_back(base);
    }
    for (const std::string& base : bases) {
        // The eight digits hold the net and then the node, four each: 01180001 is net 0x0118,
        // which is 280, and node 1.
        unsigned long value = hexValue(base);
        const std::string node = formatAddress(zone, static_cast<uint16_t>(value >> 16),
                                               static_cast<uint16_t>(value & 0xFFFF), 0);
        std::string lines = queueOfNode(folder, base, names);
        // A node with no lines of its own gets no heading, but its points are still looked at
        // below.
        if (!lines.empty())
            out += node + "@" + domain + "  " + folder + "\n" + lines;
        const std::string points = folder + "/" + base + ".pnt";
        std::vector<std::string> pointNames;
        // A node without a point folder ends here, which is no error.
        if (listHostDir(points, pointNames) != 0)
            continue;
        std::sort(pointNames.begin(), pointNames.end());
        std::vector<std::string> pointBases;
        for (const std::string& name : pointNames)
            if (binkdReadsName(name) &&
                std::find(pointBases.begin(), pointBases.end(), lowerText(name.substr(0, 8))) ==
                    pointBases.end())
                pointBases.push_back(lowerText(name.substr(0, 8)));
        // In a point folder the digits give the point, in their low 16 bits: 0000000a is point 10
        // of the node that the folder is named for.
        for (const std::string& pb : pointBases) {
            std::string pointLines = queueOfNode(points, pb, pointNames);
            if (pointLines.empty())
                continue;
            out += formatAddress(zone, static_cast<uint16_t>(value >> 16),
                                 static_cast<uint16_t>(value & 0xFFFF),
                                 static_cast<uint16_t>(hexValue(pb))) +
                   "@" + domain + "  " + points + "\n" + pointLines;
        }
    }
}

// The queue of binkd's outbound that FERROX_BINKD describes, node by node.
int runQueue(PosixPlatform& os, const std::string& configPath)
{
    Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), configPath);
    if (!read.ok()) {
        const Status& failure = read.status();
        // For invalid data the item is the whole reason; other failures need the system's text for
        // their code.
        toolError(PROGRAM, "FERROX_BINKD " + configPath,
                  failure.is(ST_INVALID_DATA) ? failure.item()
                                              : failure.item() + ": " + hostErrorText(failure.code()));
        return EXIT_FAILED;
    }
    std::string out;
    for (const BinkdDomain& domain : read->domains) {
        // The domain's own path is the folder of its default zone. Folders of other zones lie
        // beside it and are found by the search below.
        listZoneQueue(domain.path, static_cast<uint16_t>(domain.defaultZone), domain.name, out);
        const std::string parent = hostFolderOf(domain.path);
        const std::string leaf = domain.path.substr(domain.path.find_last_of('/') + 1);
        std::vector<std::string> siblings;
        // An empty parent means the root, which has to be named to be listed. If the listing
        // fails, the next domain still gets its turn.
        if (listHostDir(parent.empty() ? "/" : parent, siblings) != 0)
            continue;
        std::sort(siblings.begin(), siblings.end());
        for (const std::string& name : siblings) {
            // The four extra characters are a dot and three hex digits: beside "fido", "fido.01a"
            // is zone 26. Testing the size first keeps name[leaf.size()] inside the name.
            if (name.size() != leaf.size() + 4 || name.compare(0, leaf.size(), leaf) != 0 ||
                name[leaf.size()] != '.' || !allHex(name.substr(leaf.size() + 1)))
                continue;
            uint16_t zone = static_cast<uint16_t>(hexValue(name.substr(leaf.size() + 1)));
            if (zone == domain.defaultZone)
                continue;  // binkd does not read a folder named for the default zone
            listZoneQueue(parent + "/" + name, zone, domain.name, out);
        }
    }
    // Printed after the last domain, because only then is it known whether anything waits at all.
    printOut(out.empty() ? "The outbound is empty.\n" : out);
    return EXIT_OK;
}

// The arguments of one command: its positional arguments and --folder.
struct CommandArgs {
    std::vector<std::string> positional;
    // Set only with a folder name that is not empty; a second --folder is refused by it.
    bool hasFolder = false;
    std::string folder;
    bool help = false;
    bool json = false;
};

int parseCommandArgs(int argc, char** argv, CommandArgs& args, std::string& what,
                     std::string& why)
{
    bool optionsDone = false;
    // Starts behind the program's name and the command word.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument and a lone "-" are positional. After "--" everything is, so a file
        // whose name begins with "-" can be given.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            args.positional.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (isHelp(arg)) {
            // Parsing goes on, so an unknown option after --help is still refused.
            args.help = true;
        } else if (arg == "--json") {
            args.json = true;
        } else if (arg == "--folder" || arg.rfind("--folder=", 0) == 0) {
            // Set ahead of the checks, which then fill in why alone. It stays set on success, so
            // what means something only after a 0.
            what = "--folder";
            if (args.hasFolder) {
                why = "given twice";
                return 0;
            }
            if (arg == "--folder") {
                if (i + 1 >= argc) {
                    why = "a folder is missing";
                    return 0;
                }
                // Takes the next argument whatever it begins with, and moves i past it so that it
                // is not parsed again.
                args.folder = argv[++i];
            } else {
                // "--folder=" is nine characters long.
                args.folder = arg.substr(9);
            }
            if (args.folder.empty()) {
                why = "a folder is missing";
                return 0;
            }
            args.hasFolder = true;
        } else {
            what = arg;
            why = "unknown option";
            return 0;
        }
    }
    return 1;
}

int runCommand(PosixPlatform& os, int argc, char** argv)
{
    if (argc < 2)
        return toolUsageError(PROGRAM, "a command is missing", "give list or show");
    std::string command = commandWord(argv[1]);
    // Help and version are answered before the later arguments are parsed, so errors in those go
    // unnoticed here.
    if (isHelp(command)) {
        printOut(PROGRAM_HELP);
        return EXIT_OK;
    }
    if (command == "--version") {
        printVersion(PROGRAM);
        return EXIT_OK;
    }
    if (command != "list" && command != "show")
        return toolUsageError(PROGRAM, argv[1], "unknown command");

    CommandArgs args;
    std::string what;
    std::string why;
    if (!parseCommandArgs(argc, argv, args, what, why))
        return toolUsageError(PROGRAM, what, why);

    if (command == "list") {
        if (args.help) {
            printOut(LIST_HELP);
            return EXIT_OK;
        }
        // One folder may be given, as an argument or with --folder, but not both ways at once.
        if (args.positional.size() > 1 || (args.hasFolder && !args.positional.empty()))
            return toolUsageError(PROGRAM, "list", "takes one folder at most");
        Folder folder;
        std::string binkdConfig;
        // A folder the user names comes first, then binkd's queue when FERROX_BINKD is set, then
        // the configured folder. --json passes the queue by, since runQueue writes plain text.
        if (args.hasFolder || !args.positional.empty())
            folder.host = args.hasFolder ? args.folder : args.positional[0];
        else if (!args.json && os.getEnv("FERROX_BINKD", binkdConfig))
            return runQueue(os, binkdConfig);
        else if (!configuredFolder(os, folder))
            return EXIT_FAILED;
        return runList(folder, args.json);
    }

    // Answered before the checks below, so that "show --help" needs no message number.
    if (args.help) {
        printOut(SHOW_HELP);
        return EXIT_OK;
    }
    if (args.json)
        return toolUsageError(PROGRAM, "--json", "goes with list");
    if (args.positional.size() != 1)
        return toolUsageError(PROGRAM, "show", "takes one message number or file");
    // ferrox stays empty, which makes the output name files by their host path.
    Folder given;
    given.host = args.folder;
    return runShow(os, args.positional[0], args.hasFolder ? &given : nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    // Done before any output; on failure the exit code alone tells of it.
    if (!openStandardFiles())
        return 1;
    PosixPlatform os;
    // The command's code passes through finishOutput, whose result becomes the exit status.
    return finishOutput(PROGRAM, runCommand(os, argc, argv));
}
