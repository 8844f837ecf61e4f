// fxmsg list with FERROX_BINKD: what waits in binkd's outbound, node by node
// (and point by point), in each domain's folder and its other zones', as a
// table or as JSON: packets (with the netmails they carry on to other
// nodes), files to send, polls, requests, busy flags, and the hold and try
// files binkd keeps for a node it calls.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/address_text.h"
#include "base/dates.h"
#include "base/text.h"
#include "common/outbound_nodes.h"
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
    for (std::string_view line : textLines(bytes))
        lines.emplace_back(line);
    return lines;
}

// One line of the queue: its label ("normal", "request", "held" ...), its
// text, and the same as JSON fields (each value JSON already).
struct QueueLine {
    std::string label;
    std::string text;
    std::vector<std::pair<std::string, std::string>> fields;
};

// A line of `kind` about the file `file`, labelled by its flavour when it
// has one (packets, flow files), else by its kind.
QueueLine queueLine(const std::string& kind, const std::string& flavour, const std::string& file,
                    std::string text)
{
    QueueLine line{flavour.empty() ? kind : flavour, std::move(text), {{"kind", jsonString(kind)}}};
    if (!flavour.empty())
        line.fields.emplace_back("flavour", jsonString(flavour));
    line.fields.emplace_back("file", jsonString(file));
    return line;
}

// The lines of a flow file: each file still to be sent, or a poll when
// there is none.
void flowLines(const std::string& flavour, const std::string& name, const std::string& bytes,
               std::vector<QueueLine>& out)
{
    bool anyFile = false;
    for (const std::string& line : linesOf(bytes)) {
        if (line.empty() || line[0] == '~')
            continue;  // sent already
        anyFile = true;
        std::string file = line[0] == '^' || line[0] == '#' ? line.substr(1) : line;
        bool exists = hostFileExists(file).valueOr(false);
        QueueLine q = queueLine("file", flavour, name,
                                "file " + visibleText(line) + (exists ? "" : " (missing)"));
        q.fields.emplace_back("line", jsonString(line));
        q.fields.emplace_back("missing", exists ? "false" : "true");
        out.push_back(std::move(q));
    }
    if (!anyFile)
        out.push_back(queueLine("poll", flavour, name, "poll (" + name + ")"));
}

// The final destinations of the netmails of a packet to `node` that go on
// from there, in the packet's order.
std::vector<std::string> routedOn(const DecodedPacket& packet, const NetAddress& node)
{
    std::vector<std::string> routed;
    for (const PackedMessage& m : packet.messages) {
        DecodedMsg msg;
        (void)decodeMessage(storedBytesOf(m), msg);
        const NetAddress& to = msg.destination.address;
        if ((msg.destination.zoneKnown && to.zone != node.zone) || to.net != node.net ||
            to.node != node.node || to.point != node.point)
            routed.push_back(msgAddressText(msg.destination));
    }
    return routed;
}

// "2:5030/1, 2:5030/5 (2)": each destination once, with its count.
std::string destinationsText(const std::vector<std::string>& destinations)
{
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& d : destinations) {
        auto known = std::find_if(counted.begin(), counted.end(),
                                  [&](const auto& c) { return c.first == d; });
        if (known == counted.end())
            counted.emplace_back(d, 1);
        else
            ++known->second;
    }
    std::string text;
    for (const auto& [d, n] : counted)
        text += (text.empty() ? "" : ", ") + d + (n > 1 ? " (" + std::to_string(n) + ")" : "");
    return text;
}

// The line of one packet for `node`, read as `read`.
void packetLines(const std::string& flavour, const std::string& name, const std::string& bytes,
                 const NetAddress& node, std::vector<QueueLine>& out)
{
    DecodedPacket packet = decodePacket(bytes);
    const std::vector<std::string> routed = routedOn(packet, node);
    QueueLine q = queueLine("netmail", flavour, name,
                            std::to_string(packet.messages.size()) + " netmail(s), " +
                                std::to_string(bytes.size()) + " bytes in " + name +
                                (packet.whole ? ""
                                              : " (damaged: " + packet.damage +
                                                    "; fx adds nothing to it: move it aside)"));
    if (!routed.empty())
        q.text += "\n            routed on to " + destinationsText(routed);
    q.fields.emplace_back("netmails", std::to_string(packet.messages.size()));
    q.fields.emplace_back("bytes", std::to_string(bytes.size()));
    q.fields.emplace_back("damaged", packet.whole ? "null" : jsonString(packet.damage));
    q.fields.emplace_back("routed", jsonArray(routed));
    out.push_back(std::move(q));
}

std::string utcText(int64_t unixSeconds)
{
    const UtcTime t = utcTimeOf(unixSeconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u UTC",
                  static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

// A hold file: binkd does not call the node before the Unix time it holds.
QueueLine heldLine(const std::string& name, const std::string& bytes)
{
    std::string digits = bytes;
    while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r' ||
                               digits.back() == ' '))
        digits.pop_back();
    const bool number = !digits.empty() && digits.size() <= 12 &&
                        std::all_of(digits.begin(), digits.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (!number) {
        QueueLine q = queueLine("held", "", name, "no time binkd reads (" + name + ")");
        q.fields.emplace_back("until", "null");
        return q;
    }
    const int64_t until = std::stoll(digits);
    QueueLine q = queueLine("held", "", name, "no call before " + utcText(until) + " (" + name + ")");
    q.fields.emplace_back("until", std::to_string(until));
    return q;
}

// A try file of binkd's: two 16-bit counts (the second the calls that failed
// since the last hold), then the text of the last failure, its length first.
QueueLine triedLine(const std::string& name, const std::string& bytes)
{
    const bool laidOut = bytes.size() >= 5 && bytes.size() == 5u + static_cast<unsigned char>(bytes[4]);
    if (!laidOut) {
        QueueLine q = queueLine("tried", "", name, "calls failed (" + name + ")");
        q.fields.emplace_back("failed", "null");
        q.fields.emplace_back("last", "null");
        return q;
    }
    const unsigned failed =
        static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8;
    const std::string last = bytes.substr(5);
    QueueLine q = queueLine("tried", "", name,
                            std::to_string(failed) + " failed call(s) since the last hold, the last: " +
                                visibleText(last) + " (" + name + ")");
    q.fields.emplace_back("failed", std::to_string(failed));
    q.fields.emplace_back("last", jsonString(last));
    return q;
}

// The lines of one file of a node's in the outbound.
void fileLines(const std::string& folder, const std::string& name, const NetAddress& node,
               std::vector<QueueLine>& out)
{
    const std::string ext = lowerText(name.substr(9));
    const std::string path = folder + "/" + name;
    const bool busy = ext == "bsy" || ext == "csy";
    const QueueKind* kind = nullptr;
    for (const QueueKind& k : QUEUE_KINDS)
        if (ext == k.ext)
            kind = &k;
    if (!busy && ext != "req" && ext != "hld" && ext != "try" && !kind)
        return;
    // A link in the place of a node's file is read through by neither fx nor
    // the queue: what it leads to is no file of the outbound's own.
    if (!busy && hostFileInfo(path).valueOr(HostFileInfo{}).link) {
        QueueLine q = queueLine("linked", kind ? kind->flavour : "", name,
                                name + ": a symbolic link, not read (fx writes nothing through it)");
        out.push_back(std::move(q));
        return;
    }
    Result<std::string> read = readHostFile(path);
    if (busy) {
        long holder = read.ok() ? busyFlagHolder(*read) : 0;
        QueueLine q = queueLine("busy", "", name,
                                name + (holder ? " held by process " + std::to_string(holder)
                                               : std::string()));
        q.fields.emplace_back("holder", holder ? std::to_string(holder) : "null");
        out.push_back(std::move(q));
        return;
    }
    if (!read.ok()) {
        QueueLine q = queueLine("unreadable", kind ? kind->flavour : "", name,
                                name + ": " + hostErrorText(read.status()));
        q.fields.emplace_back("why", jsonString(hostErrorText(read.status())));
        out.push_back(std::move(q));
        return;
    }
    if (ext == "req") {
        for (const std::string& line : linesOf(*read))
            if (!line.empty()) {
                QueueLine q = queueLine("request", "", name, visibleText(line));
                q.fields.emplace_back("line", jsonString(line));
                out.push_back(std::move(q));
            }
    } else if (ext == "hld") {
        out.push_back(heldLine(name, *read));
    } else if (ext == "try") {
        out.push_back(triedLine(name, *read));
    } else if (kind->kind == 'f') {
        flowLines(kind->flavour, name, *read, out);
    } else {
        packetLines(kind->flavour, name, *read, node, out);
    }
}

// What waits for one node (or point): its address, domain and folder, and
// the lines of its files.
struct QueuedNode {
    std::string address;
    std::string domain;
    std::string folder;
    std::vector<QueueLine> lines;
};

// The lines of one node's (or point's) files.
std::vector<QueueLine> queueOfNode(const OutboundNode& node)
{
    std::vector<QueueLine> out;
    for (const std::string& name : node.names)
        fileLines(node.folder, name, node.address, out);
    return out;
}

std::string queueText(const std::vector<QueuedNode>& nodes)
{
    std::string out;
    for (const QueuedNode& node : nodes) {
        out += node.address + "@" + node.domain + "  " + node.folder + "\n";
        for (const QueueLine& line : node.lines) {
            std::string label = line.label;
            label.resize(10, ' ');
            out += "  " + label + line.text + "\n";
        }
    }
    return out.empty() ? "The outbound is empty.\n" : out;
}

// One object a line of the queue, with its node's address, domain and folder.
std::string queueJson(const std::vector<QueuedNode>& nodes)
{
    std::string out = "[";
    bool first = true;
    for (const QueuedNode& node : nodes)
        for (const QueueLine& line : node.lines) {
            std::string object = "{\"node\": " + jsonString(node.address) +
                                 ", \"domain\": " + jsonString(node.domain) +
                                 ", \"folder\": " + jsonString(node.folder);
            for (const auto& [name, value] : line.fields)
                object += ", " + jsonString(name) + ": " + value;
            out += std::string(first ? "\n " : ",\n ") + object + "}";
            first = false;
        }
    return out + (first ? "]\n" : "\n]\n");
}

}  // namespace

int runQueue(PosixPlatform& os, const std::string& configPath, bool json)
{
    Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), configPath);
    if (!read.ok()) {
        const Status& failure = read.status();
        const std::string said = binkdConfigFailureText(failure);
        toolError(PROGRAM, "FERROX_BINKD " + configPath,
                  failure.is(ST_INVALID_DATA) ? said : said + ": " + hostErrorText(failure));
        return TOOL_EXIT_FAILED;
    }
    std::vector<QueuedNode> nodes;
    for (const BinkdDomain& domain : read->domains)
        for (const OutboundNode& node : outboundNodes(domain))
            if (std::vector<QueueLine> lines = queueOfNode(node); !lines.empty())
                nodes.push_back({formatAddress(node.address), domain.name, node.folder,
                                 std::move(lines)});
    printOut(json ? queueJson(nodes) : queueText(nodes));
    return TOOL_EXIT_OK;
}
