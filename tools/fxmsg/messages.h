// The stored messages of a netmail folder as fxmsg finds them: the folder,
// given or configured, its message files in number order, and the bytes of
// one message file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/status.h"

class PosixPlatform;

constexpr const char* PROGRAM = "fxmsg";
constexpr int EXIT_DAMAGED = 3;  // show: the message is damaged

// The largest message file that fxmsg reads; a larger one is listed as
// damaged with its size. Stored netmail is far smaller; the cap keeps a
// sparse or endless file from taking the memory.
constexpr uint64_t MSG_SIZE_CAP = 16 * 1024 * 1024;

// One message file found in a folder: its name and the leading digits that
// give its number.
struct MsgFile {
    std::string name;
    std::string digits;  // without leading zeros; "0" for a number 0
};

// The name without its ".MSG".
std::string stemOf(const std::string& name);

// Where the messages are: a host folder, named as the user gave it or as the
// configuration names it in Ferrox's form.
struct Folder {
    std::string host;     // the host folder
    std::string ferrox;   // the configured folder with its separator; empty for a host folder

    std::string hostFile(const std::string& name) const;
    // A message file as the output names it.
    std::string shownFile(const std::string& name) const;
    // A message file as an error names it: with the host path tried.
    std::string describedFile(const std::string& name) const;
    std::string described() const;
};

// Takes the netmail folder from the configuration fx would load; fails
// after saying on stderr why it cannot.
Result<Folder> configuredFolder(PosixPlatform& os);

// The message files of a folder in number order; fails after saying on
// stderr why the folder could not be read.
Result<std::vector<MsgFile>> collectMessages(const Folder& folder);

// The name of message number `digits` in a folder: "<number>.MSG" in any
// case, the byte-wise smallest such name; fails after saying on stderr why
// there is none.
Result<std::string> findNumbered(const Folder& folder, const std::string& digits);

// The bytes of one message file, or the size of one too large to be read.
struct MessageBytes {
    bool tooLarge = false;  // larger than MSG_SIZE_CAP: not read
    uint64_t size = 0;
    std::string bytes;
};

// Reads a message file (or packet); fails when the host refuses it.
Result<MessageBytes> readMessage(const std::string& hostPath);

// What a file too large to be read is said to be.
std::string tooLargeText(uint64_t size);

// A JSON array of JSON strings (base/json_text.h).
std::string jsonArray(const std::vector<std::string>& words);

struct PackedMessage;
// The stored message a packed message stands for: its header fields and
// text, so that it is shown and decoded as any stored message is.
std::string storedBytesOf(const PackedMessage& m);
