// fxmsg show: one stored message in full, or every message of a packet,
// each shown as a stored message is.
#include <cstdio>
#include <cstring>

#include "base/address_text.h"
#include "base/bytes.h"
#include "base/text.h"
#include "common/tool_support.h"
#include "fxmsg/views.h"
#include "msg/msg_decode.h"
#include "msg/msg_header.h"
#include "outbound/packet_format.h"
#include "platform/companion_files.h"
#include "platform/posix_platform.h"

namespace {

// Shows one message file; `shown` names it in the output, `described` in an error.
int showFile(const std::string& hostPath, const std::string& shown, const std::string& described)
{
    // An oversized file comes back as a successful read with tooLarge set. So there are three ways
    // on: a read error ends here, an oversized file is reported as damaged without decoding, and
    // the rest is decoded.
    Result<MessageBytes> read = readMessage(hostPath);
    if (!read.ok()) {
        toolError(PROGRAM, "cannot read " + described, hostErrorText(read.status()));
        return TOOL_EXIT_FAILED;
    }
    DecodedMsg msg;
    std::string damage;
    // Stays false on the oversized path, which skips the decoder, so that path also ends in
    // EXIT_DAMAGED.
    bool whole = false;
    if (read->tooLarge) {
        damage = tooLargeText(read->size);
    } else {
        // A failed decode does not end the view: whatever msg holds is still formatted, together
        // with the damage text taken from the status.
        Status decoded = decodeMessage(read->bytes, msg);
        whole = decoded.ok();
        damage = decoded.item();
    }
    printOut("file          " + visibleText(shown) + "\n" +
             (read->tooLarge ? "damaged: " + damage + "\n" : formatShowView(msg, damage)));
    return whole ? TOOL_EXIT_OK : EXIT_DAMAGED;
}

// True for the name of a netmail packet: a received *.pkt or an outbound's
// packet of any flavour.
bool isPacketName(const std::string& path)
{
    // The dot counts only when it comes after the last slash. In "spool.out/12" the dot belongs to
    // the folder, so the name has no extension and is not a packet.
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    // Folds ASCII capitals only, whatever the locale, so "0001002A.CUT" gives "cut" and matches.
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* known : {"pkt", "out", "cut", "hut", "dut", "iut"})
        if (ext == known)
            return true;
    return false;
}

// Shows every message of a packet, each as a stored message is shown.
int showPacket(const std::string& hostPath, const std::string& shown)
{
    Result<MessageBytes> read = readMessage(hostPath);
    if (!read.ok()) {
        toolError(PROGRAM, "cannot read " + shown, hostErrorText(read.status()));
        return TOOL_EXIT_FAILED;
    }
    if (read->tooLarge) {
        printOut("file          " + visibleText(shown) + "\ndamaged: " + tooLargeText(read->size) +
                 "\n");
        return EXIT_DAMAGED;
    }
    DecodedPacket packet = decodePacket(read->bytes);
    std::string out = "file          " + visibleText(shown) + "\n";
    // A file shorter than a packet header has no addresses to show, so this part is left out. Of
    // the password only its presence is printed.
    if (read->bytes.size() >= PKT_HEADER_SIZE)
        out += "packet        from " + formatAddress(packetOrigin(packet.header)) + " to " +
               formatAddress(packetDestination(packet.header)) +
               (isType2Plus(packet.header) ? ", type 2+" : ", type 2") + ", " +
               std::to_string(packet.messages.size()) + " message(s)\n" +
               "password      " + (packet.header.password.empty() ? "none" : "set (not shown)") +
               "\n";
    for (size_t i = 0; i < packet.messages.size(); ++i) {
        DecodedMsg msg;
        // Each packed message is first turned into the bytes of a stored one, so the decoder and
        // view of showFile serve here too.
        std::string damage = decodeMessage(storedBytesOf(packet.messages[i]), msg).item();
        out += "\nmessage       " + std::to_string(i + 1) + "\n" + formatShowView(msg, damage);
    }
    if (!packet.whole)
        out += "damaged: " + packet.damage + "\n";
    printOut(out);
    return packet.whole ? TOOL_EXIT_OK : EXIT_DAMAGED;
}

}  // namespace

int runShow(PosixPlatform& os, const std::string& target, const Folder* given)
{
    // Digits alone mean a message number. A file with such a name can still be shown by a path
    // such as "./12", which is not all digits.
    if (!allDecimalDigits(target)) {
        if (given)
            return toolUsageError(PROGRAM, "--folder", "goes with a message number, not with a file");
        if (isPacketName(target))
            return showPacket(target, target);
        return showFile(target, target, target);
    }

    size_t start = 0;
    // Stops before the last digit, so "007" becomes "7" and "000" becomes "0" rather than an empty
    // string.
    while (start + 1 < target.size() && target[start] == '0')
        ++start;
    std::string digits = target.substr(start);

    Result<Folder> folder = given ? Result<Folder>(*given) : configuredFolder(os);
    if (!folder.ok())
        return TOOL_EXIT_FAILED;
    Result<std::string> name = findNumbered(*folder, digits);
    if (!name.ok())
        return TOOL_EXIT_FAILED;
    return showFile(folder->hostFile(*name), folder->shownFile(*name),
                    folder->describedFile(*name));
}
