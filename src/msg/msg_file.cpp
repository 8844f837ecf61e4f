// Stored message files.
#include "msg/msg_file.h"

#include <cerrno>

#include "base/text.h"
#include "msg/msg_text.h"
#include "platform/interrupts.h"

namespace {

constexpr const char* SHORT_WRITE_TEXT = "Write incomplete";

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
        return -1;  // a short write has no code of its own
    return rc;
}

}  // namespace

uint32_t highestMsgNumber(Platform& os, const std::string& netmailPath)
{
    // A folder that cannot be read to its end numbers on from what it gave.
    int error = 0;
    return highestMsgNumber(os, netmailPath, error);
}

uint32_t highestMsgNumber(Platform& os, const std::string& netmailPath, int& error)
{
    uint32_t highest = 0;
    error = os.highestMsgNumber(netmailPath, highest);
    if (error == ENOENT)
        error = 0;
    return highest;
}

MsgWriter::MsgWriter(Platform& platform, Reporter& reporter, const std::string& netmail,
                     uint32_t firstNumber, bool keepSoftCrs)
    : os(platform), out(reporter), netmailPath(netmail), msgNumber(firstNumber),
      keepSoftCr(keepSoftCrs)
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

FileHandle MsgWriter::createMsgFile(std::string& path)
{
    // A number guessed in a folder that could not be read could stand
    // beside a message of the same number in another case, or below others.
    if (numberingError != 0) {
        path = netmailPath + std::to_string(msgNumber) + ".MSG";
        out.report('?', 1, "%s", osErrorText(os, netmailPath, numberingError).c_str());
        return NO_FILE;
    }
    // Every number is tried once at the most.
    for (uint32_t tried = 1;; ++tried) {
        path = netmailPath + std::to_string(msgNumber) + ".MSG";
        FileHandle file = NO_FILE;
        int rc = os.createNew(path, file);
        if (rc == 0)
            return file;
        if (rc != EEXIST || tried == UINT32_MAX) {
            out.report('?', 1, "%s", osErrorText(os, path, rc).c_str());
            return NO_FILE;
        }
        msgNumber = nextNumber(msgNumber);
    }
}

int MsgWriter::writeMessage(const MsgHeader& header, const std::string& lines,
                            const std::string& textFile, WriteFailureForm form)
{
    // After an interrupt no new message is begun.
    if (pendingInterrupt() != 0)
        return 0;
    msgNumber = nextNumber(msgNumber);
    std::string msgPath;
    FileHandle file = createMsgFile(msgPath);
    if (file == NO_FILE) {
        ++failures;
        return 0;
    }

    int rc = writeAll(os, file, &header, sizeof header);
    if (rc == 0)
        rc = writeAll(os, file, lines.data(), lines.size());
    bool textFailed = false;
    if (rc == 0 && !textFile.empty() &&
        !appendMsgText(os, out, file, textFile, msgPath, keepSoftCr))
        textFailed = true;
    if (rc == 0 && !textFailed) {
        const char nul = 0;
        rc = writeAll(os, file, &nul, 1);
    }
    // The message gets its name only now that it is whole; a failed one is
    // dropped without a name, so no other file is ever touched.
    if (rc == 0 && !textFailed) {
        rc = publishMsgFile(file, msgPath);
        if (rc == 0)
            return 1;
    } else {
        os.discardNew(file);
    }

    // A write that an interrupt cut short is no failure of the message.
    if (rc == EINTR && pendingInterrupt() != 0)
        return 0;
    if (!textFailed) {
        // A short write comes back without a code; the text for code 0 would
        // read "Success", so it is named for what happened.
        std::string text = rc < 0 ? cutText(msgPath + " --> " + SHORT_WRITE_TEXT, OS_ERROR_TEXT_MAX)
                                  : osErrorText(os, msgPath, rc);
        out.report('?', 1, form == WriteFailureForm::Indented ? "    %s" : "%s", text.c_str());
    }
    ++failures;
    return 0;
}
