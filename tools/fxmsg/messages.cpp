// The stored messages of a netmail folder as fxmsg finds them; see
// messages.h.
#include "fxmsg/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "base/text.h"
#include "common/tool_support.h"
#include "config/config.h"
#include "config/config_image.h"
#include "msg/msg_header.h"
#include "outbound/packet_format.h"
#include "platform/companion_files.h"
#include "platform/host_path.h"
#include "platform/posix_platform.h"

namespace {

// Message files are *.MSG names (any case) that begin with a digit.
std::optional<MsgFile> messageFile(const std::string& name)
{
    // The shortest name accepted has five characters, one digit and the extension, so the substr
    // start cannot wrap below zero.
    if (name.size() < 5 || name[0] < '0' || name[0] > '9' ||
        !equalsNoCase(name.substr(name.size() - 4), ".MSG"))
        return std::nullopt;
    // The digits need not reach the dot: "12ab.MSG" is taken too, with the number 12.
    size_t end = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    // The last digit is kept even when it is a zero, so "007.MSG" gives "7" and "000.MSG" gives
    // "0". numberOrder relies on the zeros being gone.
    size_t start = 0;
    while (start + 1 < end && name[start] == '0')
        ++start;
    return MsgFile{name, name.substr(start, end - start)};
}

// Number order: compared as numbers of any length, then by name.
bool numberOrder(const MsgFile& a, const MsgFile& b)
{
    // Without leading zeros, fewer digits mean a smaller number: "9" sorts before "10". Nothing is
    // converted, so a long run of digits cannot overflow.
    if (a.digits.size() != b.digits.size())
        return a.digits.size() < b.digits.size();
    if (a.digits != b.digits)
        return a.digits < b.digits;
    // "007.MSG" and "7.MSG" have equal digits; the name settles their order, so the sorted list
    // does not depend on the order of the listing.
    return a.name < b.name;
}

// A Ferrox path as an error names it: with the host path it leads to, or
// with the reason there is none.
struct FerroxPlace {
    // Left at its default, which counts as ok, when a host path was found; otherwise it holds the
    // failure and `host` stays empty.
    Status placed;
    std::string host;
    std::string described;
};

// Does not fail or print by itself: a caller must test `placed` before it uses `host`, and can put
// `described` in its message either way.
FerroxPlace placeFerroxPath(PosixPlatform& os, const std::string& path)
{
    FerroxPlace place;
    if (Result<std::string> host = os.hostPathOf(path); host.ok())
        place.host = std::move(host).value();
    else
        place.placed = host.status();
    // "/mail/net/" becomes "/mail/net", but a lone "/" stays, since stripping it would leave an
    // empty path.
    while (place.host.size() > 1 && place.host.back() == '/')
        place.host.pop_back();
    if (place.placed.ok()) {
        place.described = path + " (host path " + place.host + ")";
        return place;
    }
    // A path with a drive letter failed on that drive's mapping; one without a letter depends on
    // the current folder, so the reason given differs.
    if (Result<FerroxPath> parsed = parseFerroxPath(path); parsed.ok() && parsed->drive != 0) {
        std::string letter(1, parsed->drive);
        place.described = path + " (drive " + letter + ": is not mapped: FERROX_DRIVE_" + letter +
                          " names no folder)";
    } else {
        place.described = path + " (no mapped drive holds the current folder)";
    }
    return place;
}

// The image of the configuration file at `place`; fails after saying why
// it cannot be read.
Result<MailerConfig> readConfiguration(const FerroxPlace& place)
{
    const std::string what = "cannot read the configuration file " + place.described;
    if (!place.placed.ok()) {
        toolError(PROGRAM, what, hostErrorText(place.placed));
        return place.placed;
    }
    // At most CFG_IMAGE_SIZE bytes are asked for, so a longer file is accepted and its tail
    // ignored. The same limit keeps the copy below within the image.
    Result<HostFilePrefix> read = readHostFilePrefix(place.host, CFG_IMAGE_SIZE);
    if (!read.ok()) {
        toolError(PROGRAM, what, hostErrorText(read.status()));
        return read.status();
    }
    if (read->bytes.size() < CFG_IMAGE_SIZE) {
        toolError(PROGRAM, what,
                  std::to_string(read->bytes.size()) + " bytes, shorter than the " +
                      std::to_string(CFG_IMAGE_SIZE) + " bytes fx reads");
        return Status(ST_INVALID_DATA, place.host);
    }
    MailerConfig image;
    std::copy(read->bytes.begin(), read->bytes.end(), image.image);
    return loadedImage(image);
}

}  // namespace

std::string stemOf(const std::string& name)
{
    // Takes off four characters without looking at them, so the name must already be known to end
    // in ".MSG". Zeros stay: "007.MSG" gives "007", unlike MsgFile::digits.
    return name.substr(0, name.size() - 4);
}

std::string Folder::hostFile(const std::string& name) const
{
    // The root folder keeps its slash, and adding another would give "//12.MSG".
    if (!host.empty() && host.back() == '/')
        return host + name;
    return host + "/" + name;
}

std::string Folder::shownFile(const std::string& name) const
{
    // `ferrox` ends in its own separator, so the name is simply appended.
    return ferrox.empty() ? hostFile(name) : ferrox + name;
}

std::string Folder::describedFile(const std::string& name) const
{
    return ferrox.empty() ? hostFile(name) : ferrox + name + " (host path " + hostFile(name) + ")";
}

std::string Folder::described() const
{
    return ferrox.empty() ? "the folder " + host
                          : "the netmail folder " + ferrox + " (host path " + host + ")";
}

Result<Folder> configuredFolder(PosixPlatform& os)
{
    Result<std::string> found = configFilePath(os);
    if (!found.ok()) {
        toolError(PROGRAM, "WHARFGATE or WG", "the folder is longer than 199 characters");
        return Status(ENAMETOOLONG, "WHARFGATE");
    }
    const std::string& path = found.value();
    FerroxPlace setup = placeFerroxPath(os, path);
    // readConfiguration has already told the user why it failed, so the status is only passed on
    // here.
    Result<MailerConfig> image = readConfiguration(setup);
    if (!image.ok())
        return image.status();
    Folder folder;
    folder.ferrox = image->netmailPath();
    if (folder.ferrox.empty()) {
        toolError(PROGRAM, "the configuration file " + setup.described,
                  "it names no netmail folder");
        return Status(ST_INVALID_DATA, setup.host);
    }
    // A rejected image is worth only a warning: the folder it names is known by now, and its
    // messages can still be looked for.
    if (Status checked = checkImage(*image); !checked.ok())
        toolWarning(PROGRAM, "the configuration file " + setup.described,
                    "fx rejects it (" + checked.item() + ")");
    FerroxPlace netmail = placeFerroxPath(os, folder.ferrox);
    if (!netmail.placed.ok()) {
        toolError(PROGRAM, "cannot read the netmail folder " + netmail.described,
                  hostErrorText(netmail.placed));
        return netmail.placed;
    }
    folder.host = netmail.host;
    return folder;
}

Result<std::vector<MsgFile>> collectMessages(const Folder& folder)
{
    Result<std::vector<std::string>> names = listHostDir(folder.host);
    if (!names.ok()) {
        toolError(PROGRAM, "cannot read " + folder.described(), hostErrorText(names.status()));
        return names.status();
    }
    std::vector<MsgFile> files;
    for (const std::string& name : *names) {
        // Other names in the folder are passed over silently, and a folder with no messages gives
        // an empty list, not an error.
        if (std::optional<MsgFile> file = messageFile(name))
            files.push_back(*file);
    }
    std::sort(files.begin(), files.end(), numberOrder);
    return files;
}

Result<std::string> findNumbered(const Folder& folder, const std::string& digits)
{
    // The digits are matched as written: "7" finds "7.msg" but not "007.MSG".
    std::string wanted = digits + ".MSG";
    Result<std::vector<std::string>> names = listHostDir(folder.host);
    if (!names.ok()) {
        toolError(PROGRAM, "cannot read " + folder.described(), hostErrorText(names.status()));
        return names.status();
    }
    // The first match wins, so getting the byte-wise smallest name depends on listHostDir
    // returning the names in that order.
    for (const std::string& candidate : *names) {
        if (equalsNoCase(candidate, wanted))
            return candidate;
    }
    toolError(PROGRAM, "message " + digits, "not in " + folder.described());
    return Status(ENOENT, wanted);
}

Result<MessageBytes> readMessage(const std::string& hostPath)
{
    // One byte past the cap tells a file that grew past it while it was read.
    Result<HostFilePrefix> read = readHostFilePrefix(hostPath, MSG_SIZE_CAP + 1);
    // Nothing is printed here, unlike in collectMessages and findNumbered; reporting the failure
    // is left to the caller.
    if (!read.ok())
        return read.status();
    MessageBytes message;
    message.size = read->size;
    message.bytes = std::move(read->bytes);
    // Either sign is enough: the size reported for the file, or more bytes arriving than the cap
    // allows.
    if (message.size > MSG_SIZE_CAP || message.bytes.size() > MSG_SIZE_CAP) {
        message.tooLarge = true;
        // The larger figure is kept so that the size shown exceeds the cap: a reported 100 with
        // 16777217 bytes read becomes 16777217.
        message.size = std::max<uint64_t>(message.size, message.bytes.size());
        // Empty bytes alone do not mean an empty file, so callers need to look at `tooLarge`
        // first.
        message.bytes.clear();
    }
    return message;
}

std::string tooLargeText(uint64_t size)
{
    return std::to_string(size) + " bytes, more than the " + std::to_string(MSG_SIZE_CAP) +
           " bytes fxmsg reads";
}

std::string jsonArray(const std::vector<std::string>& words)
{
    std::string text = "[";
    // The separator goes before each word but the first, so no words give "[]" and two give
    // "[\"a\", \"b\"]".
    for (size_t i = 0; i < words.size(); ++i)
        text += (i ? ", " : "") + jsonString(words[i]);
    return text + "]";
}

std::string storedBytesOf(const PackedMessage& m)
{
    MsgHeader h;
    // The header is copied out whole below, so header fields not set here and the space after
    // short names must be zero rather than leftover memory.
    std::memset(&h, 0, sizeof h);
    // A name too long for its field is cut to leave room for the ending zero byte, and "%s" keeps
    // percent signs in the mail from acting as formats.
    std::snprintf(h.fromUserName, sizeof h.fromUserName, "%s", m.fromName.c_str());
    std::snprintf(h.toUserName, sizeof h.toUserName, "%s", m.toName.c_str());
    std::snprintf(h.subject, sizeof h.subject, "%s", m.subject.c_str());
    std::snprintf(h.dateTime, sizeof h.dateTime, "%s", m.dateTime.c_str());
    writeU16(h.origNode, m.origNode);
    writeU16(h.destNode, m.destNode);
    writeU16(h.origNet, m.origNet);
    writeU16(h.destNet, m.destNet);
    writeU16(h.attribute, m.attribute);
    writeU16(h.cost, m.cost);
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    bytes += m.text;
    // The text is closed by a zero byte, so even an empty message yields one byte more than the
    // header.
    bytes += '\0';
    return bytes;
}
