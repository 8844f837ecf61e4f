// fxmsg list with FERROX_BINKD: what waits in binkd's outbound, node by node
// (and point by point), in each domain's folder and its other zones'.
#include <algorithm>
#include <vector>

#include "base/address_text.h"
#include "base/text.h"
#include "common/tool_support.h"
#include "fxmsg/views.h"
#include "msg/msg_decode.h"
#include "outbound/binkd_config.h"
#include "outbound/bso_names.h"
#include "outbound/busy_flag.h"
#include "outbound/packet_format.h"
#include "platform/companion_files.h"
#include "platform/posix_platform.h"
#include "run/binkd_failure.h"

namespace {

// The flavour of an outbound file's extension, and what kind of file it is.
struct QueueKind {
    const char* ext;
    const char* flavour;
    char kind;  // 'p' packet, 'f' flow file
};
constexpr QueueKind QUEUE_KINDS[] = {
    {"iut", "immediate", 'p'}, {"cut", "crash", 'p'},  {"dut", "direct", 'p'},
    {"out", "normal", 'p'},    {"hut", "hold", 'p'},   {"ilo", "immediate", 'f'},
    {"clo", "crash", 'f'},     {"dlo", "direct", 'f'}, {"flo", "normal", 'f'},
    {"hlo", "hold", 'f'},
};

std::string lowerText(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// The lines of a text file, without their line ends; an empty last line
// is none.
std::vector<std::string> linesOf(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? bytes.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The lines of a flow file: each file still to be sent, or a poll when
// there is none.
std::string flowLines(const std::string& flavour, const std::string& name,
                      const std::string& bytes)
{
    std::string out;
    bool anyFile = false;
    for (const std::string& line : linesOf(bytes)) {
        if (line.empty() || line[0] == '~')
            continue;  // sent already
        anyFile = true;
        std::string file = line[0] == '^' || line[0] == '#' ? line.substr(1) : line;
        bool exists = hostFileExists(file).valueOr(false);
        out += "  " + flavour + "file " + visibleText(line) + (exists ? "" : " (missing)") + "\n";
    }
    if (!anyFile)
        out += "  " + flavour + "poll (" + name + ")\n";
    return out;
}

// The lines of one packet or flow file of kind `k`, read as `read`.
std::string queuedLines(const QueueKind& k, const std::string& name,
                        const Result<std::string>& read)
{
    std::string flavour = k.flavour;
    flavour.resize(10, ' ');
    if (!read.ok())
        return "  " + flavour + name + ": " + hostErrorText(read.status()) + "\n";
    if (k.kind == 'f')
        return flowLines(flavour, name, *read);
    DecodedPacket packet = decodePacket(*read);
    return "  " + flavour + std::to_string(packet.messages.size()) + " netmail(s), " +
           std::to_string(read->size()) + " bytes in " + name +
           (packet.whole ? ""
                           : " (damaged: " + packet.damage +
                                 "; fx adds nothing to it: move it aside)") + "\n";
}

// The lines of one file of a node's in the outbound.
std::string fileLines(const std::string& folder, const std::string& name)
{
    const std::string ext = lowerText(name.substr(9));
    Result<std::string> read = readHostFile(folder + "/" + name);
    if (ext == "bsy" || ext == "csy") {
        long holder = read.ok() ? busyFlagHolder(*read) : 0;
        return "  busy      " + name +
               (holder ? " held by process " + std::to_string(holder) : std::string()) + "\n";
    }
    if (ext == "req") {
        std::string out;
        for (const std::string& line : linesOf(read.valueOr(std::string())))
            if (!line.empty())
                out += "  request   " + visibleText(line) + "\n";
        return out;
    }
    for (const QueueKind& k : QUEUE_KINDS) {
        if (ext == k.ext)
            return queuedLines(k, name, read);
    }
    return std::string();
}

// The lines of one node's (or point's) files in `folder`, whose names start
// with `base`; empty when it has none.
std::string queueOfNode(const std::string& folder, const std::string& base,
                        const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names) {
        if (binkdReadsName(name) && lowerText(name.substr(0, 8)) == base)
            out += fileLines(folder, name);
    }
    return out;
}

// The distinct bases of the names that `takes`, in the order of `names`.
template <typename Takes>
std::vector<std::string> basesOf(const std::vector<std::string>& names, Takes takes)
{
    std::vector<std::string> bases;
    for (const std::string& name : names) {
        std::string base = lowerText(name.substr(0, 8));
        if (takes(name, base) && std::find(bases.begin(), bases.end(), base) == bases.end())
            bases.push_back(base);
    }
    return bases;
}

// Lists what waits for the points of one node in its point folder, whose
// names are `pointNames`.
void listPointQueue(const std::string& points, std::vector<std::string> pointNames,
                    uint16_t zone, unsigned long node, const std::string& domain,
                    std::string& out)
{
    std::sort(pointNames.begin(), pointNames.end());
    auto takes = [](const std::string& name, const std::string&) { return binkdReadsName(name); };
    for (const std::string& pb : basesOf(pointNames, takes)) {
        std::string pointLines = queueOfNode(points, pb, pointNames);
        if (pointLines.empty())
            continue;
        out += formatAddress(zone, static_cast<uint16_t>(node >> 16),
                             static_cast<uint16_t>(node & 0xFFFF),
                             static_cast<uint16_t>(hexNumber(pb).value_or(0))) +
               "@" + domain + "  " + points + "\n" + pointLines;
    }
}

// Lists what waits in each node's files of one zone folder, and in its
// points' folders.
void listZoneQueue(const std::string& folder, uint16_t zone, const std::string& domain,
                   std::string& out)
{
    Result<std::vector<std::string>> listed = listHostDir(folder);
    if (!listed.ok())
        return;
    std::vector<std::string>& names = *listed;
    std::sort(names.begin(), names.end());
    auto takes = [](const std::string& name, const std::string& base) {
        return (binkdReadsName(name) || (name.size() == 12 && lowerText(name.substr(8)) == ".pnt")) &&
               hexNumber(base).has_value();
    };
    for (const std::string& base : basesOf(names, takes)) {
        unsigned long value = hexNumber(base).value_or(0);
        const std::string node = formatAddress(zone, static_cast<uint16_t>(value >> 16),
                                               static_cast<uint16_t>(value & 0xFFFF), 0);
        std::string lines = queueOfNode(folder, base, names);
        if (!lines.empty())
            out += node + "@" + domain + "  " + folder + "\n" + lines;
        const std::string points = folder + "/" + base + ".pnt";
        if (Result<std::vector<std::string>> pointNames = listHostDir(points); pointNames.ok())
            listPointQueue(points, std::move(*pointNames), zone, value, domain, out);
    }
}

// Lists the queue of one domain: its own folder, then the folders of its
// other zones beside it (PATH.zzz).
void listDomainQueue(const BinkdDomain& domain, std::string& out)
{
    listZoneQueue(domain.path, static_cast<uint16_t>(domain.defaultZone), domain.name, out);
    const std::string parent = hostFolderOf(domain.path);
    const std::string leaf = domain.path.substr(domain.path.find_last_of('/') + 1);
    Result<std::vector<std::string>> siblings = listHostDir(parent.empty() ? "/" : parent);
    if (!siblings.ok())
        return;
    std::sort(siblings->begin(), siblings->end());
    for (const std::string& name : *siblings) {
        if (name.size() != leaf.size() + 4 || name.compare(0, leaf.size(), leaf) != 0 ||
            name[leaf.size()] != '.')
            continue;
        std::optional<unsigned long> zone = hexNumber(name.substr(leaf.size() + 1));
        if (!zone)
            continue;
        if (*zone == domain.defaultZone)
            continue;  // binkd does not read a folder named for the default zone
        listZoneQueue(parent + "/" + name, static_cast<uint16_t>(*zone), domain.name, out);
    }
}

}  // namespace

int runQueue(PosixPlatform& os, const std::string& configPath)
{
    Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), configPath);
    if (!read.ok()) {
        const Status& failure = read.status();
        const std::string said = binkdConfigFailureText(failure);
        toolError(PROGRAM, "FERROX_BINKD " + configPath,
                  failure.is(ST_INVALID_DATA) ? said : said + ": " + hostErrorText(failure));
        return TOOL_EXIT_FAILED;
    }
    std::string out;
    for (const BinkdDomain& domain : read->domains)
        listDomainQueue(domain, out);
    printOut(out.empty() ? "The outbound is empty.\n" : out);
    return TOOL_EXIT_OK;
}
