// Stored message files.
#include "msg/msg_file.h"

#include <cerrno>

#include "msg/msg_text.h"
#include "platform/interrupts.h"

namespace {

// The number after `n`: after the largest the search goes on from 1, so
// that no 0.MSG is ever made.
uint32_t nextNumber(uint32_t n)
{
    return n == UINT32_MAX ? 1 : n + 1;
}

int writeAll(Platform& os, FileHandle file, const void* data, size_t size)
{
    size_t written = 0;
    int rc = os.write(file, data, size, written);
    if (rc == 0 && written != size)
        return ST_SHORT_WRITE;
    return rc;
}

}  // namespace

uint32_t highestMsgNumber(Platform& os, const std::string& netmailPath)
{
    // A folder that cannot be read to its end numbers on from what it gave.
    uint32_t highest = 0;
    os.highestMsgNumber(netmailPath, highest);
    return highest;
}

MsgWriter::MsgWriter(Platform& platform, const std::string& netmail, uint32_t firstNumber,
                     bool keepSoftCrs)
    : os(platform), netmailPath(netmail), msgNumber(firstNumber), keepSoftCr(keepSoftCrs)
{
}

int MsgWriter::publishMsgFile(FileHandle file, std::string& path)
{
    // Every number is tried once at the most.
    for (uint32_t tried = 1;; ++tried) {
        int rc = os.publishNew(file, path);
        if (rc != EEXIST)
            return rc;
        if (tried == UINT32_MAX) {
            os.discardNew(file);
            return rc;
        }
        msgNumber = nextNumber(msgNumber);
        path = netmailPath + std::to_string(msgNumber) + ".MSG";
    }
}

Result<FileHandle> MsgWriter::createMsgFile(std::string& path)
{
    // Every number is tried once at the most.
    for (uint32_t tried = 1;; ++tried) {
        path = netmailPath + std::to_string(msgNumber) + ".MSG";
        FileHandle file = NO_FILE;
        int rc = os.createNew(path, file);
        if (rc == 0)
            return file;
        if (rc != EEXIST || tried == UINT32_MAX)
            return Status(rc, path, MSG_STEP_CREATE);
        msgNumber = nextNumber(msgNumber);
    }
}

Status MsgWriter::writeMessage(const MsgHeader& header, const std::string& lines,
                               const std::string& textFile)
{
    // After an interrupt no new message is begun.
    if (pendingInterrupt() != 0)
        return Status(ST_INTERRUPTED);
    msgNumber = nextNumber(msgNumber);
    std::string msgPath;
    Result<FileHandle> created = createMsgFile(msgPath);
    if (!created.ok())
        return created.status();
    FileHandle file = *created;

    int rc = writeAll(os, file, &header, sizeof header);
    if (rc == 0)
        rc = writeAll(os, file, lines.data(), lines.size());
    if (rc == 0 && !textFile.empty()) {
        if (Status copied = appendMsgText(os, file, textFile, msgPath, keepSoftCr); !copied.ok()) {
            os.discardNew(file);
            return copied;
        }
    }
    if (rc == 0) {
        const char nul = 0;
        rc = writeAll(os, file, &nul, 1);
    }
    // The message gets its name only now that it is whole; a failed one is
    // dropped without a name, so no other file is ever touched.
    if (rc == 0) {
        rc = publishMsgFile(file, msgPath);
        if (rc == 0)
            return Status::success();
    } else {
        os.discardNew(file);
    }
    // A write that an interrupt cut short is no failure of the message.
    if (rc == EINTR && pendingInterrupt() != 0)
        return Status(ST_INTERRUPTED);
    return Status(rc, std::move(msgPath), MSG_STEP_WRITE);
}
