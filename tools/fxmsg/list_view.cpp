// fxmsg list: the messages of a netmail folder in number order, as a table
// of aligned columns or as JSON.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "base/text.h"
#include "common/tool_support.h"
#include "fxmsg/views.h"
#include "msg/msg_decode.h"
#include "platform/companion_files.h"

namespace {

// One row of a listing: the fields of a whole message, or the reason a file
// gives none.
struct ListRow {
    std::string number;  // the file's number, without leading zeros
    std::string file;    // the file's name
    std::string problem; // "damaged: ..." or "unreadable: ..."; empty for a message
    std::string date;
    std::string from;
    std::string to;
    std::string origin;
    std::string destination;
    std::vector<std::string> attributes;
    std::vector<std::string> flags;
    std::string subject;
    bool unreadable = false;  // the host refused to read the file
};

// An address with its zone. Netmail without an INTL line stays within the
// zone it comes from, so a destination without a zone takes the origin's;
// "?" stands for a zone that neither gives.
std::string fullAddress(const MsgAddress& address, const MsgAddress& origin)
{
    MsgAddress full = address;
    std::string zone = "?:";
    if (!full.zoneKnown && origin.zoneKnown) {
        full.address.zone = origin.address.zone;
        full.zoneKnown = true;
    }
    return full.zoneKnown ? msgAddressText(full) : zone + msgAddressText(full);
}

std::vector<std::string> splitWords(const std::string& text)
{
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

// The row of one message file; one that cannot be read is said on stderr.
ListRow rowOf(const Folder& folder, const MsgFile& file)
{
    ListRow row;
    row.number = file.digits;
    row.file = file.name;
    Result<MessageBytes> read = readMessage(folder.hostFile(file.name));
    if (!read.ok()) {
        toolError(PROGRAM, "cannot read " + folder.describedFile(file.name),
                  hostErrorText(read.status()));
        row.problem = "unreadable: " + hostErrorText(read.status());
        row.unreadable = true;
        return row;
    }
    DecodedMsg msg;
    std::string damage;
    if (read->tooLarge)
        damage = tooLargeText(read->size);
    else
        damage = decodeMessage(read->bytes, msg).item();
    if (!damage.empty()) {
        row.problem = "damaged: " + damage;
        return row;
    }
    row.date = msg.dateTime;
    row.from = msg.fromUserName;
    row.to = msg.toUserName;
    row.origin = fullAddress(msg.origin, msg.origin);
    row.destination = fullAddress(msg.destination, msg.origin);
    row.attributes = splitWords(attributeNames(msg.attribute));
    row.flags = msg.flags;
    row.subject = msg.subject;
    return row;
}

// The rows as a table: a header row, then one row a message, the columns
// aligned and two blanks apart; a file without a message gives its reason
// after its number.
void printTable(const std::vector<ListRow>& rows)
{
    enum { NUMBER, DATE, FROM, TO, ORIGIN, DESTINATION, ATTRIBUTES, SUBJECT, COLUMNS };
    const char* const heads[COLUMNS] = {"MSG",    "DATE",        "FROM",       "TO",
                                        "ORIGIN", "DESTINATION", "ATTRIBUTES", "SUBJECT"};
    std::vector<std::array<std::string, COLUMNS>> cells;
    std::array<size_t, COLUMNS> widths = {};
    for (int c = 0; c < COLUMNS; ++c)
        widths[c] = std::string(heads[c]).size();
    for (const ListRow& row : rows) {
        std::array<std::string, COLUMNS> cell;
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
            for (int c = 0; c < COLUMNS; ++c)
                widths[c] = std::max(widths[c], cell[c].size());
        } else {
            widths[NUMBER] = std::max(widths[NUMBER], cell[NUMBER].size());
            cell[DATE] = row.problem;
        }
        cells.push_back(cell);
    }
    auto print = [&](const std::array<std::string, COLUMNS>& cell, int last) {
        std::string text;
        for (int c = 0; c <= last; ++c) {
            text += cell[c];
            if (c < last)
                text += std::string(widths[c] - cell[c].size() + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        printOut(text + "\n");
    };
    std::array<std::string, COLUMNS> head;
    for (int c = 0; c < COLUMNS; ++c)
        head[c] = heads[c];
    print(head, SUBJECT);
    for (size_t i = 0; i < cells.size(); ++i)
        print(cells[i], rows[i].problem.empty() ? SUBJECT : DATE);
}

// The rows as a JSON array of objects, one a line.
void printJson(const std::vector<ListRow>& rows)
{
    printOut("[");
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListRow& row = rows[i];
        std::string object = "{\"number\": " + row.number + ", \"file\": " + jsonString(row.file);
        if (!row.problem.empty()) {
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

}  // namespace

int runList(const Folder& folder, bool json)
{
    Result<std::vector<MsgFile>> files = collectMessages(folder);
    if (!files.ok())
        return TOOL_EXIT_FAILED;
    int status = TOOL_EXIT_OK;
    std::vector<ListRow> rows;
    for (const MsgFile& file : *files) {
        rows.push_back(rowOf(folder, file));
        if (rows.back().unreadable)
            status = TOOL_EXIT_FAILED;
    }
    if (json)
        printJson(rows);
    else if (rows.empty())
        printOut("No messages in " + folder.described() + ".\n");
    else
        printTable(rows);
    return status;
}
