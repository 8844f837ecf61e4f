// fxsetup set: changes the named fields of a configuration file, keeps every
// other byte, and replaces the file in one step under a lock.
#include <cerrno>
#include <cstring>

#include "base/address_text.h"
#include "common/tool_support.h"
#include "fxsetup/verbs.h"
#include "platform/companion_files.h"
#include "platform/interrupts.h"

namespace {

// The largest file that set takes for a configuration file. The mailer's
// own file is the 14699-byte image and a few kilobytes more; a file far
// larger is something else (or a sparse file that a copy would make dense),
// and is refused before anything is copied.
constexpr uint64_t CONFIG_FILE_MAX = 1024 * 1024;

// Why set leaves a configuration file as it was, the file itself being
// readable.
enum class Kept { NOT_KEPT, TOO_SHORT, TOO_LARGE, UNSEALED, REFUSED };

// The change of one file, made while it is locked, on the bytes it holds
// then, and what it found there.
struct Change {
    explicit Change(const Request& request) : request(request) {}

    const Request& request;
    Kept kept = Kept::NOT_KEPT;
    SpecCheck refusal;
    uint64_t fileSize = 0;
    std::string item;                 // why fx still refuses the new image
    std::vector<NetAddress> replaced;  // the addresses --address replaced
    std::vector<ImageField> accepted;  // what fx reads of a resealed image

    // Edits the image in `prefix`; fails with ST_INVALID_DATA when it keeps
    // the file as it was, `kept` telling why.
    Status apply(std::string& prefix, uint64_t size)
    {
        fileSize = size;
        if (size > CONFIG_FILE_MAX)
            return keep(Kept::TOO_LARGE);
        if (prefix.size() < CFG_IMAGE_SIZE)
            return keep(Kept::TOO_SHORT);
        MailerConfig image;
        std::memcpy(image.image, prefix.data(), CFG_IMAGE_SIZE);
        // New check values over contents that did not match the old ones
        // would make a damaged file look sound: only on request.
        if (!request.reseal && !checkValuesMatch(image))
            return keep(Kept::UNSEALED);
        if (request.spec.addresses)
            for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i)
                if (image.address(i).net != 0)
                    replaced.push_back(image.address(i));
        refusal = applySpec(image, request.spec);
        if (!refusal.ok())
            return keep(Kept::REFUSED);
        sealImage(image);
        prefix.assign(reinterpret_cast<const char*>(image.image), CFG_IMAGE_SIZE);
        item = imageVerdict(image).item();
        if (request.reseal)
            accepted = describeImage(image);
        return Status();
    }

    Status keep(Kept why)
    {
        kept = why;
        return Status(ST_INVALID_DATA, request.file);
    }
};

// Says why the file was kept as it was; the exit status.
int sayKept(const Change& change)
{
    const std::string& file = change.request.file;
    switch (change.kept) {
    case Kept::REFUSED:
        failSpec(change.refusal.refusal());
        return TOOL_EXIT_USAGE;
    case Kept::UNSEALED:
        toolError(PROGRAM, file,
                  "its CRC values do not match its contents (the file is damaged, or was changed "
                  "by other means), and set does not make such a file valid again; nothing was "
                  "changed. fxsetup show " + file + " shows what it holds; fxsetup set " + file +
                      " --reseal [options] takes the contents as they are, seals them with new "
                      "CRC values and lists what fx will read");
        return TOOL_EXIT_FAILED;
    case Kept::TOO_SHORT:
        toolError(PROGRAM, file,
                  "the file is " + std::to_string(change.fileSize) +
                      " bytes long; a configuration file has at least " +
                      std::to_string(CFG_IMAGE_SIZE) + " bytes");
        return TOOL_EXIT_FAILED;
    case Kept::TOO_LARGE:
        toolError(PROGRAM, file,
                  "the file is " + std::to_string(change.fileSize) +
                      " bytes long, far more than a configuration file holds (at most " +
                      std::to_string(CONFIG_FILE_MAX) + " bytes are taken); nothing was changed");
        return TOOL_EXIT_FAILED;
    case Kept::NOT_KEPT:
        break;
    }
    return TOOL_EXIT_OK;
}

std::string addressList(const std::vector<NetAddress>& addresses)
{
    std::vector<std::string> texts;
    for (const NetAddress& a : addresses)
        texts.push_back(fullAddressText(a));
    return listedText(texts);
}

// Tells what the change did beyond the fields named.
void sayChanged(PosixPlatform& os, const Change& change)
{
    const Request& request = change.request;
    if (!change.replaced.empty())
        printOut("--address replaced the address" +
                 std::string(change.replaced.size() == 1 ? " " : "es ") +
                 addressList(change.replaced) + " with " + addressList(*request.spec.addresses) +
                 " (--add-address adds one and keeps the others)\n");
    if (request.reseal) {
        printOut("sealed " + request.file + " with new CRC values; fx will read:\n");
        printFields(change.accepted);
    }
    warnAboutPaths(os, request.spec);
    if (!change.item.empty())
        toolWarning(PROGRAM, request.file, "fx still refuses it (" + change.item + ")");
}

}  // namespace

int runSet(PosixPlatform& os, const Request& request)
{
    if (!request.anyField && !request.reseal) {
        fail("set: no field to change (see fxsetup set --help)");
        return TOOL_EXIT_USAGE;
    }
    // Bytes past the image are not read by fx and stay as they were.
    Change change(request);
    Status rewritten = rewriteHostFileLocked(
        request.file, CFG_IMAGE_SIZE,
        [&](std::string& prefix, uint64_t size) { return change.apply(prefix, size); });
    if (change.kept != Kept::NOT_KEPT)
        return sayKept(change);
    if (rewritten.is(EINTR) && pendingInterrupt() != 0)
        return interruptedBefore(request.file, "the file is left as it was");
    if (!rewritten.ok()) {
        toolError(PROGRAM, request.file, hostErrorText(rewritten));
        return TOOL_EXIT_FAILED;
    }
    sayChanged(os, change);
    return TOOL_EXIT_OK;
}
