// Stored message files.
#include "msg/msg_file.h"

#include <cerrno>

#include "msg/msg_text.h"

namespace {

// The number after `n`: after the largest the search goes on from 1, so
// that no 0.MSG is ever made.
uint32_t nextNumber(uint32_t n)
{
    return n == UINT32_MAX ? 1 : n + 1;
}

}  // namespace

MsgNumbering readMsgNumbering(Platform& os, const std::string& netmailPath)
{
    FolderNumbering counted = os.numberingOf(netmailPath);
    MsgNumbering numbering;
    numbering.highest = counted.highest;
    if (!counted.end.is(ENOENT))
        numbering.unread = std::move(counted.end);
    return numbering;
}

MsgWriter::MsgWriter(Platform& platform, const std::string& netmail, uint32_t firstNumber,
                     bool keepSoftCrs)
    : os(platform), netmailPath(netmail), msgNumber(firstNumber), keepSoftCr(keepSoftCrs)
{
}

std::string MsgWriter::msgPath() const
{
    return netmailPath + std::to_string(msgNumber) + ".MSG";
}

Status MsgWriter::publishMsgFile(PendingFile& file)
{
    // Every number is tried once at the most; a file that no number takes
    // is dropped as it goes.
    for (uint32_t tried = 1;; ++tried) {
        Status published = file.publish(msgPath());
        if (!published.is(EEXIST) || tried == UINT32_MAX)
            return published;
        msgNumber = nextNumber(msgNumber);
    }
}

Result<PendingFile> MsgWriter::createMsgFile()
{
    // A number guessed in a folder that could not be read could stand
    // beside a message of the same number in another case, or below others.
    if (!numberingFailure.ok())
        return numberingFailure;
    // Every number is tried once at the most.
    for (uint32_t tried = 1;; ++tried) {
        Result<PendingFile> created = os.beginNew(msgPath());
        if (created.ok() || !created.status().is(EEXIST) || tried == UINT32_MAX)
            return created;
        msgNumber = nextNumber(msgNumber);
    }
}

Status MsgWriter::writeMessage(const MsgHeader& header, const std::string& lines,
                               const std::string& textFile)
{
    // After an interrupt no new message is begun.
    if (os.interrupted())
        return Status(ST_INTERRUPTED);
    msgNumber = nextNumber(msgNumber);
    Result<PendingFile> created = createMsgFile();
    if (!created.ok())
        return Status(created.code(), created.status().item(), MSG_STEP_CREATE);
    // Until it is published, the file is dropped without a name whenever
    // this returns: no other file is ever touched.
    PendingFile& file = *created;

    // The header and the control lines go in one write, and so does the
    // closing NUL when no text comes between: a message without text costs
    // one write.
    const bool withText = !textFile.empty();
    firstWrite.assign(reinterpret_cast<const char*>(&header), sizeof header);
    firstWrite += lines;
    if (!withText)
        firstWrite += '\0';
    Status wrote = file.write(firstWrite.data(), firstWrite.size());
    if (wrote.ok() && withText) {
        if (Status copied = appendMsgText(os, file, textFile, msgPath(), keepSoftCr); !copied.ok())
            return copied;
        const char nul = 0;
        wrote = file.write(&nul, 1);
    }
    // The message gets its name only now that it is whole.
    if (wrote.ok())
        wrote = publishMsgFile(file);
    if (wrote.ok() || wrote.is(ST_INTERRUPTED))
        return wrote;
    return Status(wrote.code(), msgPath(), MSG_STEP_WRITE);
}
