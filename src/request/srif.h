// What a mailer hands a request processor (FSC-0086): the SRIF file, which
// names the request list, the response list and the caller, and the request
// list itself, one FTS-0006 request a line. Both are read from text the
// caller has read, so that nothing here waits on a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keywords of an SRIF file that a request processor reads; the others
// are passed over. Keywords are compared without regard to ASCII case, and
// a keyword given twice counts the first time (AKA every time).
struct SrifFile {
    std::string requestList;   // RequestList: the path of the request list
    std::string responseList;  // ResponseList: where the answer's files are listed
    // RemoteStatus PROTECTED: the session had a password. Any other value,
    // or none, is an unprotected session.
    bool protectedSession = false;
    std::vector<std::string> akas;  // AKA: the caller's addresses, in order
    std::string sysop;              // Sysop: the name of the caller's sysop
};

// Reads the lines of an SRIF file: a keyword, blanks, and its value up to
// the end of the line (CR, LF or both) without trailing blanks. A line
// without a value gives nothing.
SrifFile parseSrif(std::string_view text);

// What an update request asks for: a file newer than its time (+T), or one
// older (-T), in Unix seconds.
enum class UpdateKind { None, Newer, Older };

// One request line, "NAME [!PASSWORD] [+TIME|-TIME]".
struct FileRequest {
    std::string name;  // a file name or a pattern with '*' and '?'
    bool hasPassword = false;
    std::string password;  // without its '!'; may be empty ("NAME !")
    UpdateKind update = UpdateKind::None;
    int64_t since = 0;
    // The line had an update part that is no number ("+SOON"): the request
    // is taken as a plain one.
    bool updateUnreadable = false;
};

// Reads one request line; words are separated by blanks and TABs. After the
// name, a word beginning with '!' is the password and one beginning with '+'
// or '-' the update part (the first of each counts); other words are passed
// over. Nothing for a line without a name.
std::optional<FileRequest> parseRequestLine(std::string_view line);

// The requests of a request list, in order, at most `limit` of them.
struct RequestList {
    std::vector<FileRequest> requests;
    size_t notRead = 0;  // request lines past `limit`, counted but not kept
};

// Reads a request list: lines end with CR, LF or both; lines without a name
// are passed over.
RequestList parseRequestList(std::string_view text, size_t limit);

// Why a requested name is not looked up at all: it would reach beyond the
// requestable directories, or could not name a file there.
enum class NameRefusal {
    None,
    AbsolutePath,  // begins with '/' or '\'
    Drive,         // holds ':', as a drive does ("C:NAME")
    ParentFolder,  // holds ".."
    FolderPart,    // holds '/' or '\', or is "."
    ControlCharacter,
};

// Whether `name` may be looked up in the requestable directories.
NameRefusal refusalOf(std::string_view name);
// The reason in words, as the log and the answer give it: "it names a drive".
const char* refusalText(NameRefusal refusal);
