// The record of one command line: the command, its switches and message
// bits, the file specifications and recipients, and the counters that the
// message writers advance while the command runs.
#pragma once

#include <cstdint>
#include <string>

#include "address/net_address.h"

constexpr unsigned MAX_FILE_SPECS = 200;
constexpr unsigned MAX_RECIPIENTS = 60;
constexpr size_t NAME_MAX_LENGTH = 35;
constexpr size_t ARG_TEXT_MAX = 199;  // /A and /T values

enum CommandCode : uint32_t { CMD_NONE = 0, CMD_SEND = 1, CMD_GET = 2, CMD_TEXT = 3, CMD_POLL = 4 };

// Flags of `switches`.
constexpr uint32_t NoLog = 0x01;
constexpr uint32_t NoRescan = 0x04;
constexpr uint32_t UpdateRequest = 0x08;
constexpr uint32_t KeepSysHidden = 0x10;
constexpr uint32_t ScanNormal = 0x20;
constexpr uint32_t ScanSecure = 0x40;

// Flags of `addressing`.
constexpr uint32_t ForceIntl = 0x01;
constexpr uint32_t NoIscr = 0x02;

struct Recipient {
    NetAddress address;
    std::string name;  // at most 35 characters
};

struct RunOptions {
    CommandCode command = CMD_NONE;
    uint32_t originAka = 0;
    uint32_t userIndex = 0;
    int32_t maxAgeDays = 0;
    uint32_t switches = 0;
    uint32_t addressing = 0;
    uint32_t today = 0;
    uint32_t attrSet = 0;
    uint32_t attrReset = 0;
    std::string fileSpecs[MAX_FILE_SPECS];
    std::string attachPath;
    std::string textArg;
    Recipient recipients[MAX_RECIPIENTS];
    uint32_t fileSpecCount = 0;
    uint32_t recipientCount = 0;
    uint32_t msgNumber = 0;
    uint32_t stampTime = 0;
    uint32_t msgidSerial = 0;
};

extern RunOptions runOptions;

// Sets every field to 0 or empty and releases the file specifications.
void resetRunOptions();
// Appends a copy of `text`; an empty text is accepted and not stored.
// 0 when 200 specifications are held already.
int addFileSpec(const std::string& text);
// Releases every file specification, the last first.
void releaseFileSpecs();
