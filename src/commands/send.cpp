// SEND: one file-attach message for each recipient and each file found, and
// the frame that TEXT shares with it.
#include "address/address.h"
#include "cmdline/run_options.h"
#include "commands/commands.h"
#include "commands/found_files.h"
#include "commands/request_scan.h"
#include "config/config.h"
#include "log/report.h"
#include "msg/msg_file.h"
#include "run/globals.h"
#include "run/helpers.h"

unsigned fileSearchAttributes()
{
    unsigned attributes = PF_ATTR_READONLY | PF_ATTR_ARCHIVED;
    if (runOptions.switches & KeepSysHidden)
        attributes |= PF_ATTR_HIDDEN | PF_ATTR_SYSTEM;
    return attributes;
}

namespace {

bool olderThanLimit(uint16_t writeDate)
{
    int32_t n = runOptions.maxAgeDays;
    if (n == 0)
        return false;
    int32_t fileDay = dayNumber(1980 + (writeDate >> 9), (writeDate >> 5) & 0x0F, writeDate & 0x1F);
    return static_cast<int32_t>(runOptions.today) - fileDay > n;
}

// One message for one found file; false when the command must stop.
bool sendOneFile(FoundFileCommand command, MsgHeader& header, unsigned aka, unsigned recipient,
                 const std::string& fullPath)
{
    std::string textFile = runOptions.textArg;
    if (command == FoundFileCommand::Send)
        header.setSubject(fullPath);
    else
        textFile = fullPath;
    std::string msgPath;
    if (!writeMessage(header, aka, recipient, textFile, WriteFailureForm::Indented, msgPath))
        return false;
    report(' ', 1, "    %s", command == FoundFileCommand::Send ? header.subject : fullPath.c_str());
    ++messagesCreated;
    return true;
}

}  // namespace

bool directoryForSpec(const std::string& spec, const std::string& attachPath, std::string& dir)
{
    if (!attachPath.empty()) {
        dir = attachPath;
        return true;
    }
    // Both slashes and backslashes separate the folders of a specification,
    // so that out/*.zip and C:/out/*.zip name their files' real folders.
    std::string normalized = spec;
    replaceChar(normalized, '/', '\\');
    splitPath(normalized, &dir, nullptr);
    if (!dir.empty() && dir[0] == '\\' && (dir.size() == 1 || dir[1] != '\\')) {
        if (startDir.empty())
            return false;
        dir = startDir.substr(0, 2) + dir;
    } else if (dir.empty()) {
        if (startDir.empty())
            return false;
        dir = startDir;
    } else if (dir.size() == 2 && dir[1] == ':' && !startDir.empty() &&
               upperChar(dir[0]) == startDir[0]) {
        dir = startDir;
    } else if (startDir.empty() && dir[0] != '\\' && (dir.size() < 2 || dir[1] != ':')) {
        // A relative folder would name files below a current directory
        // that no drive holds, which no path of ours can name.
        return false;
    } else if (dir.back() != '\\') {
        dir += '\\';
    }
    return true;
}

void sendFoundFiles(FoundFileCommand command)
{
    bool abort = false;
    const std::string attachPath = command == FoundFileCommand::Send ? runOptions.attachPath : "";
    for (unsigned r = 0; r < runOptions.recipientCount && !abort; ++r) {
        MsgHeader header;
        unsigned aka = 0;
        buildHeader(header, r, aka);
        report('+', 1, "Sending to %s (using %s)",
               formatAddress(runOptions.recipients[r].address).c_str(),
               formatAddress(config.address(aka)).c_str());
        for (unsigned s = 0; s < runOptions.fileSpecCount && !abort; ++s) {
            const std::string& spec = runOptions.fileSpecs[s];
            report('-', 1, "  File: %s", spec.c_str());
            std::string dir;
            if (!directoryForSpec(spec, attachPath, dir)) {
                report('?', 1, "    %s: No drive holds the current directory", spec.c_str());
                continue;
            }
            DirSearch search;
            DirEntry entry;
            for (int rc = os().findFirst(spec, fileSearchAttributes(), search, entry);
                 rc == 0 && !abort; rc = os().findNext(search, entry)) {
                std::string fullPath = joinPath(dir, entry.name);
                if (fullPath.size() > FOUND_PATH_MAX) {
                    report('?', 1, "    %s: Path too long", fullPath.c_str());
                    continue;
                }
                if (olderThanLimit(entry.writeDate)) {
                    report(0, 1, "    %s older than %u day(s)", fullPath.c_str(),
                           static_cast<unsigned>(runOptions.maxAgeDays));
                    continue;
                }
                if (!sendOneFile(command, header, aka, r, fullPath))
                    abort = true;
            }
            os().findClose(search);
        }
    }
}

void cmdSend()
{
    report(0, 2, "SEND");
    if (runOptions.switches & (ScanNormal | ScanSecure)) {
        if (!saveRequestNames())
            return;
        if (!scanRequestables()) {
            freeRequestNames(true);
            return;
        }
        if (runOptions.fileSpecCount == 0) {
            report(' ', 1, "Nothing to send");
            return;
        }
    }
    sendFoundFiles(FoundFileCommand::Send);
}
