// The loops over recipients, specifications and found files.
#include "commands/found_files.h"

#include <cerrno>
#include <optional>

#include "address/address.h"
#include "base/dates.h"
#include "base/path.h"
#include "base/text.h"
#include "commands/message_parts.h"
#include "commands/outcome.h"
#include "clock/clock.h"

namespace {

// An attach subject is read as a list of files separated by blanks, so a
// path with a blank or a control character in it would name other files.
bool allowedInAttach(const std::string& path)
{
    for (char c : path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    return true;
}

bool hasWildcard(const std::string& spec)
{
    size_t name = spec.find_last_of("\\/:");
    return spec.find_first_of("*?", name == std::string::npos ? 0 : name + 1) != std::string::npos;
}

// Says that `spec` found no file, and where it was looked for. A name
// without wildcards that is not there is a message not written: the user
// named one file. A pattern that matches nothing is a normal night's work.
void reportNothingFound(RunContext& run, const std::string& spec, unsigned attributes)
{
    if (!unmappedDriveOf(run.os, spec).empty()) {
        messageNotWritten(run, failureDetail(run.os, spec, 0));
        return;
    }
    const bool named = !hasWildcard(spec);
    // A named file that is there but hidden is no file missing.
    const unsigned hiddenToo = PF_ATTR_HIDDEN | PF_ATTR_SYSTEM;
    if (named && (attributes & hiddenToo) != hiddenToo &&
        !run.os.findAll(spec, attributes | hiddenToo).entries.empty()) {
        messageNotWritten(run, "    Hidden or system file, sent only with /NI");
        return;
    }
    // The finding's first line stands for the message not written of a
    // named file; for a pattern every line is a detail.
    bool first = true;
    auto tell = [&](const std::string& text) {
        if (named && first)
            messageNotWritten(run, text);
        else if (named)
            run.out.skip("%s", text.c_str());
        else
            run.out.detail("%s", text.c_str());
        first = false;
    };
    // The folder as the search took it, made full as a subject's folder is,
    // so that the host path does not depend on the current directory.
    std::string searched = spec;
    std::string name;
    std::string normalized = spec;
    replaceChar(normalized, '/', '\\');
    splitPath(normalized, nullptr, &name);
    if (std::optional<std::string> folder = directoryForSpec(spec, "", run.start.startDir))
        searched = joinPath(*folder, name);
    if (Result<std::string> host = run.os.hostPathOf(searched); host.ok())
        tell("    No file found: host path " + *host);
    else
        tell("    No file found: no host path");
    // A shell that was not kept away from the backslashes leaves C:OUT*.ZIP;
    // a host path names the file by the folders of the host, not a drive.
    const bool noSeparator = spec.find_first_of("\\/") == std::string::npos;
    if (spec.size() > 2 && spec[1] == ':' && noSeparator)
        tell("    (The shell may have removed its backslashes: quote the argument, "
             "as '/FC:\\OUT\\*.ZIP')");
    else if (spec[0] == '/' && spec.find('\\') == std::string::npos)
        tell("    (This looks like a host path: fx names files by drive, as "
             "C:\\OUT\\FILE.ZIP, each drive mapped by FERROX_DRIVE_x)");
}

bool olderThanLimit(const RunOptions& options, uint16_t writeDate)
{
    int32_t n = options.maxAgeDays;
    if (n == 0)
        return false;
    int32_t fileDay = dayNumber(1980 + (writeDate >> 9), (writeDate >> 5) & 0x0F, writeDate & 0x1F);
    return static_cast<int32_t>(options.today) - fileDay > n;
}

}  // namespace

unsigned fileSearchAttributes(const RunOptions& options)
{
    unsigned attributes = PF_ATTR_READONLY | PF_ATTR_ARCHIVED;
    if (options.switches.has(Switch::KeepSysHidden))
        attributes |= PF_ATTR_HIDDEN | PF_ATTR_SYSTEM;
    return attributes;
}

std::optional<std::string> directoryForSpec(const std::string& spec,
                                            const std::string& attachPath,
                                            const std::string& startDir)
{
    if (!attachPath.empty())
        return attachPath;
    // Both slashes and backslashes separate the folders of a specification,
    // so that out/*.zip and C:/out/*.zip name their files' real folders.
    std::string dir;
    std::string normalized = spec;
    replaceChar(normalized, '/', '\\');
    splitPath(normalized, &dir, nullptr);
    // The folder is made full: the mailer reads a relative subject against
    // its own current folder, not ours. A relative folder without a drive
    // would name files below a current directory that no drive holds when
    // there is no start directory, which no path of ours can name.
    bool hasDrive = dir.size() >= 2 && dir[1] == ':';
    bool onCurrentDrive = hasDrive && !startDir.empty() && upperChar(dir[0]) == startDir[0];
    if (!dir.empty() && dir[0] == '\\' && (dir.size() == 1 || dir[1] != '\\')) {
        if (startDir.empty())
            return std::nullopt;
        dir = startDir.substr(0, 2) + dir;
    } else if (dir.empty() || (!hasDrive && dir[0] != '\\')) {
        if (startDir.empty())
            return std::nullopt;
        dir = startDir + dir;
    } else if (hasDrive && (dir.size() == 2 || dir[2] != '\\')) {
        // A drive without a separator: the current directory on the current
        // drive, the root on any other.
        std::string rest = dir.substr(2);
        dir = onCurrentDrive ? startDir + rest : dir.substr(0, 2) + "\\" + rest;
    }
    if (!endsWithSeparator(dir))
        dir += '\\';
    return dir;
}

void sendFoundFiles(RunContext& run, const RunOptions& options,
                    const std::vector<std::string>& specs, FoundFileCommand command,
                    Outbound& outbound)
{
    const std::string attachPath = command == FoundFileCommand::Send ? options.attachPath : "";
    const unsigned attributes = fileSearchAttributes(options);
    for (const Recipient& r : options.recipients) {
        unsigned aka = chooseOrigin(run, options, r);
        uint32_t stampTime = localTimeNow(run.os);
        MsgHeader header = buildHeader(run.config, options, r, aka, stampTime);
        const RecipientLines recipientLines(run.config, options, aka, r.address, run.start.tzutc);
        if (command == FoundFileCommand::Text)
            header.setSubject(options.textArg);
        run.out.done("Sending to %s (using %s)", formatAddress(r.address).c_str(),
                       formatAddress(run.config.address(aka)).c_str());
        for (const std::string& spec : specs) {
            run.out.detail("  File: %s", spec.c_str());
            std::optional<std::string> dir = directoryForSpec(spec, attachPath, run.start.startDir);
            // A specification that no drive holds names no file the mailer
            // could find: a message not written, which a script must learn of.
            if (!dir) {
                messageNotWritten(run, "    " + spec + ": No drive holds the current directory");
                if (std::optional<std::string> setting = run.os.driveSettingForCurrentFolder())
                    run.out.skip("    Set %s, or start fx in a folder on a drive", setting->c_str());
                continue;
            }
            // Every entry is read before any message is written: a search of
            // the netmail folder itself must not find the messages it brings.
            FoundEntries found = run.os.findAll(spec, attributes);
            for (const DirEntry& entry : found.entries) {
                std::string fullPath = joinPath(*dir, entry.name);
                if (fullPath.size() > FOUND_PATH_MAX) {
                    messageNotWritten(run, "    " + fullPath + ": Path too long");
                    continue;
                }
                if (command == FoundFileCommand::Send && !allowedInAttach(fullPath)) {
                    messageNotWritten(run, "    " + fullPath + ": Name not allowed in a file attach");
                    continue;
                }
                // A cut subject would name another file, which /ME+ would
                // then delete once it is sent.
                if (command == FoundFileCommand::Send && fullPath.size() > ATTACH_PATH_MAX) {
                    messageNotWritten(run, "    " + fullPath + ": Path too long for a file attach");
                    continue;
                }
                if (olderThanLimit(options, entry.writeDate)) {
                    run.out.say("    %s older than %u day(s)", fullPath.c_str(),
                                static_cast<unsigned>(options.maxAgeDays));
                    continue;
                }
                std::string textFile = options.textArg;
                if (command == FoundFileCommand::Send)
                    header.setSubject(fullPath);
                else
                    textFile = fullPath;
                std::string lines = controlLinesFor(run, recipientLines, stampTime);
                const OutgoingMessage message{header, lines, textFile,
                                              messageBits(header, options),
                                              run.config.address(aka), r.address,
                                      options.addressing.has(Addressing::NoIscr), r.domain};
                Result<Placed> placed = command == FoundFileCommand::Send
                                            ? outbound.attach(message, fullPath)
                                            : outbound.netmail(message);
                if (!placed.ok()) {
                    messageWriteFailed(run, placed.status(), "    ");
                    // A busy node, or one whose files fx may not touch,
                    // stops only its own messages.
                    if (stopsOnlyItsNode(placed.status()))
                        continue;
                    return;
                }
                const std::string said = std::string("    ") +
                                         (command == FoundFileCommand::Send ? header.subject
                                                                            : fullPath.c_str());
                // Where a message went into a binkd outbound is a detail of
                // its sending, logged as GET's and POLL's are.
                const std::string where = placedText(run, *placed, said);
                if (placed->file.empty())
                    run.out.note("%s", where.c_str());
                else
                    run.out.detail("%s", where.c_str());
                tellWouldGo(run, *placed, options.command, r.address, said, header.subject);
                ++run.counters.messagesCreated;
            }
            // A name longer than any name can be matches nothing; a folder
            // that cannot be searched is no folder without files.
            if (found.entries.empty() && (found.end.ok() || found.end.is(ENAMETOOLONG)))
                reportNothingFound(run, spec, attributes);
            if (!found.end.ok() && !found.end.is(ENAMETOOLONG)) {
                messageNotWritten(run, "    " + osErrorText(run.os, spec, found.end.code()));
            }
        }
    }
}
