// The netmail folder in a dry run; see outbound.h.
#include <cerrno>

#include "msg/msg_file.h"
#include "msg/msg_text.h"
#include "outbound/bso_names.h"
#include "outbound/outbound.h"

Result<Placed> MsgFolderDryRun::plan(const OutgoingMessage& message, const char* kind)
{
    if (os.interrupted())
        return Status(ST_INTERRUPTED);
    msgNumber = msgNumber == UINT32_MAX ? 1 : msgNumber + 1;
    const std::string path = netmailPath + std::to_string(msgNumber) + ".MSG";
    // A folder that is not there takes no message; one that cannot be read
    // gives no number to write under.
    uint32_t highest = 0;
    if (int rc = os.highestMsgNumber(netmailPath, highest); rc != 0)
        return Status(rc, rc == ENOENT ? path : netmailPath, MSG_STEP_CREATE);
    // The text is read whole, as writing it would.
    if (!message.textFile.empty())
        if (Result<std::string> text = readMsgText(os, message.textFile, keepSoftCr); !text.ok())
            return text.status();
    Placed placed;
    WouldGo& would = placed.wouldGo.emplace();
    would.kind = kind;
    would.file = path;
    would.flavour = flavourName(flavourOfBits(message.bits));
    return placed;
}

Result<Placed> MsgFolderDryRun::netmail(const OutgoingMessage& message)
{
    return plan(message, "netmail");
}

Result<Placed> MsgFolderDryRun::attach(const OutgoingMessage& message, const std::string&)
{
    return plan(message, "attach");
}

Result<Placed> MsgFolderDryRun::request(const OutgoingMessage& message, const std::string&, bool)
{
    return plan(message, "request");
}

Result<Placed> MsgFolderDryRun::poll(const OutgoingMessage& message)
{
    return plan(message, "poll");
}
