// The record of one command line: the command, its switches and message
// options, the file specifications and the recipients. The parser fills it;
// after that it is only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "address/recipient.h"
#include "base/flags.h"
#include "base/status.h"
#include "msg/msg_options.h"

constexpr size_t MAX_FILE_SPECS = 200;
constexpr size_t MAX_RECIPIENTS = 60;
constexpr size_t ARG_TEXT_MAX = 199;  // /A and /T values

enum class CommandCode : uint32_t { None = 0, Send = 1, Get = 2, Text = 3, Poll = 4 };

enum class Switch : uint32_t {
    NoLog = 0x01,          // /NL
    NoRescan = 0x04,       // /NR
    UpdateRequest = 0x08,  // /U with GET
    KeepSysHidden = 0x10,  // /NI
    ScanNormal = 0x20,     // /ZN
    ScanSecure = 0x40,     // /ZS
};

struct RunOptions : MessageOptions {
    CommandCode command = CommandCode::None;
    int32_t maxAgeDays = 0;  // /D; 0 for no limit
    FlagSet<Switch> switches;
    uint32_t today = 0;      // day number of the local date at parse time
    std::vector<std::string> fileSpecs;  // at most 200
    std::string attachPath;  // /A with a trailing separator
    std::string textArg;     // /T, at most 199 characters
    std::vector<Recipient> recipients;   // at most 60, in the order given

    size_t fileSpecCount() const { return fileSpecs.size(); }
    size_t recipientCount() const { return recipients.size(); }
    // Appends a copy of `text`; an empty text is accepted and not stored.
    // ST_LIMIT_REACHED, storing nothing, when 200 specifications are held
    // already.
    Status addFileSpec(const std::string& text);
    // True when the /ZN or /ZS scan of the requestable directories is asked.
    bool scansRequestables() const;
};
