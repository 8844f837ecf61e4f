// The binkd outbound as the place mail goes; see bso_outbound.h.
#include "outbound/bso_outbound.h"

#include <cerrno>

#include "base/bytes.h"
#include "base/msg_bits.h"
#include "msg/control_lines.h"
#include "msg/msg_text.h"
#include "outbound/outbound.h"

namespace {

// The INTL line a packed netmail needs when its control lines have none:
// the packet's own fields give no zones.
std::string withIntl(const std::string& lines, const NetAddress& from, const NetAddress& to)
{
    if (lines.find("\x01INTL ") != std::string::npos)
        return lines;
    return intlLine(to, from) + lines;
}

// The name of a file without its folders, for the subject of an attach.
std::string fileNameOf(const std::string& hostPath)
{
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// A request as written: its name and the password given after a blank (a
// '!' before it is the request line's own and is not doubled).
void splitRequest(const std::string& spec, std::string& name, std::string& password)
{
    size_t blank = spec.find_first_of(" \t");
    name = spec.substr(0, blank);
    password.clear();
    if (blank == std::string::npos)
        return;
    size_t start = spec.find_first_not_of(" \t", blank);
    if (start == std::string::npos)
        return;
    password = spec.substr(start);
    if (!password.empty() && password[0] == '!')
        password.erase(0, 1);
}

// What held a busy flag, as OUT_STEP_BUSY's detail says it.
std::string busyDetail(const BusyNote& note)
{
    switch (note.kind) {
    case HostKind::Link: return OUT_BUSY_LINK;
    case HostKind::Directory: return OUT_BUSY_DIRECTORY;
    case HostKind::Fifo: return OUT_BUSY_FIFO;
    case HostKind::Device: return OUT_BUSY_DEVICE;
    case HostKind::Socket: return OUT_BUSY_SOCKET;
    case HostKind::None:
    case HostKind::Regular: break;
    }
    return note.holder != 0 ? std::to_string(note.holder) : "";
}

}  // namespace

// The time given to the last packet of the node whose record is `record`
// (the time of that empty file); 0 when there is none.
Result<int64_t> lastPacketTime(HostFiles& files, const std::string& record)
{
    Result<HostLook> seen = files.look(record, 0);
    if (!seen.ok())
        return seen.status();
    return seen->kind == HostKind::Regular ? seen->modified : 0;
}

// Records `time` as the time given to the node's last packet.
Status recordPacketTime(HostFiles& files, const std::string& record, int64_t time)
{
    Result<OutboundFile> file = files.openUpdate(record);
    if (!file.ok() && file.status().is(ENOENT))
        file = files.createExclusive(record);
    if (!file.ok())
        return file.status();
    Status timed = file->setModified(time);
    Status closed = file->close();
    return timed.ok() ? closed : timed;
}

struct BsoOutbound::OpenNode {
    OpenNode(HostFiles& files, BsoNode node, BusyFlag flag)
        : files(files), node(std::move(node)), flag(std::move(flag))
    {
    }

    HostFiles& files;
    BsoNode node;
    BusyFlag flag;
    std::optional<PacketFile> packets[FLAVOUR_COUNT];
    std::optional<LineFile> flows[FLAVOUR_COUNT];
    std::optional<LineFile> requests;

    std::string key() const { return node.folder + "/" + node.base; }

    // Writes the packets through to the disk, gives each a time that binkd's
    // receiver cannot take for an earlier packet of the node's (see
    // packetTimeAfter), and closes them; the first failure.
    Status closePackets()
    {
        Status first;
        auto note = [&first](const Status& s) {
            if (!s.ok() && first.ok())
                first = s;
        };
        std::optional<int64_t> given[FLAVOUR_COUNT];
        int64_t last = -1;
        // A run whose flag another process took over leaves the record and
        // the times to that one.
        bool timing = flag.isHeld();
        for (int f = 0; f < FLAVOUR_COUNT; ++f) {
            std::optional<PacketFile>& packet = packets[f];
            if (!packet || !packet->isOpen())
                continue;
            Status synced = packet->sync();
            if (!timing) {
                note(synced);
                continue;
            }
            Result<int64_t> written =
                synced.ok() ? packet->modified() : Result<int64_t>(synced);
            if (!written.ok()) {
                note(written.status());
                continue;
            }
            if (last < 0) {
                Result<int64_t> before = lastPacketTime(files, node.file(NodeFile::PacketTime));
                if (!before.ok()) {
                    note(before.status());
                    timing = false;
                    continue;
                }
                last = *before;
            }
            last = packetTimeAfter(*written, last);
            given[f] = last;
        }
        // Recorded before any packet has its time, so that a run cut short
        // in between never gives one step twice.
        if (last > 0 && first.ok())
            note(recordPacketTime(files, node.file(NodeFile::PacketTime), last));
        for (int f = 0; f < FLAVOUR_COUNT; ++f)
            if (packets[f])
                note(packets[f]->close(first.ok() ? given[f] : std::nullopt));
        return first;
    }

    // Closes every file, then gives up the flag: nobody may see the flag
    // gone while a file is still being written.
    Status close()
    {
        Status first = closePackets();
        for (auto& flow : flows)
            if (flow)
                if (Status s = flow->close(); !s.ok() && first.ok())
                    first = s;
        if (requests)
            if (Status s = requests->close(); !s.ok() && first.ok())
                first = s;
        if (Status s = flag.release(); !s.ok() && first.ok())
            first = s;
        return first;
    }
};

BsoOutbound::BsoOutbound(Platform& os, const BinkdConfig& config, BusyRules rules, bool dryRun)
    : os(os), config(config), rules(rules), dryRun(dryRun)
{
    this->rules.killOldBsy = config.killOldBsy;
}

BsoOutbound::~BsoOutbound()
{
    // A run finishes its outbound itself and tells what failed; here only a
    // run cut short lets go of its files and flag.
    finish().ignore();
}

Status BsoOutbound::finish()
{
    if (!current)
        return Status();
    Status s = current->close();
    current.reset();
    return s;
}

Result<BsoOutbound::OpenNode*> BsoOutbound::openNode(const NetAddress& to, OutboundNotes& notes)
{
    // After an interrupt no new message is begun.
    if (os.interrupted())
        return Status(ST_INTERRUPTED);
    const BinkdDomain* domain = domainOf(config, to, "");
    if (!domain)
        return Status(ST_INVALID_DATA, {}, OUT_STEP_NO_DOMAIN);
    Result<BsoNode> place = bsoNode(*domain, to);
    if (!place.ok())
        return place.status();
    const std::string key = place->folder + "/" + place->base;
    if (current && current->key() == key) {
        Status fresh = current->flag.keepFresh();
        if (fresh.is(EBUSY)) {
            // Another process has the node now; its files are its own.
            busyNodes.emplace(key, "");
            finish().ignore();
            return Status(EBUSY, fresh.item(), OUT_STEP_FLAG_LOST);
        }
        if (!fresh.ok())
            return fresh;
        return current.get();
    }
    if (Status s = finish(); !s.ok())
        return s;
    if (!config.sendsTo(to, place->domain) && warnedNodes.insert(key).second)
        notes.unsentNode = true;
    const std::string flagPath = place->file(NodeFile::BusyFlag);
    if (auto known = busyNodes.find(key); known != busyNodes.end())
        return Status(EBUSY, flagPath, OUT_STEP_BUSY, known->second);
    HostFiles& files = os.hostFiles();
    // The folder binkd's configuration names may be a link, which binkd
    // follows too; the zone and point folders below it are the outbound's
    // own, and nothing is written through a link in their place.
    const std::string zone = zoneFolder(*domain, to);
    for (const std::string& folder : {zone, place->folder}) {
        if (folder == domain->path && folder == zone) {
            if (Status made = files.makeFolder(folder); !made.ok())
                return made;
            continue;
        }
        if (Status made = files.makePlainFolder(folder); !made.ok())
            return made.is(ELOOP) ? Status(ELOOP, folder, OUT_STEP_LINKED_FOLDER) : made;
    }
    // What was said so far is shown before a wait for the flag.
    os.flushConsole();
    BusyNote note;
    Result<BusyFlag> flag = BusyFlag::take(files, flagPath, rules, note);
    if (!flag.ok()) {
        if (flag.code() == EBUSY) {
            const std::string holder = busyDetail(note);
            busyNodes.emplace(key, holder);
            return Status(EBUSY, flagPath, OUT_STEP_BUSY, holder);
        }
        return flag.status();
    }
    if (note.takenOver != StaleReason::None) {
        notes.takenOver = note.takenOver;
        notes.staleHolder = note.staleHolder;
        notes.staleAfter = note.staleAfter;
        notes.byKillOldBsy = config.killOldBsy > 0 && note.staleAfter == config.killOldBsy;
        notes.flagPath = flagPath;
    }
    current = std::make_unique<OpenNode>(files, std::move(place.value()), std::move(flag.value()));
    return current.get();
}

Result<Placed> BsoOutbound::plan(const OutgoingMessage& message, const char* kind, NodeFile file)
{
    if (os.interrupted())
        return Status(ST_INTERRUPTED);
    const BinkdDomain* domain = domainOf(config, message.to, "");
    if (!domain)
        return Status(ST_INVALID_DATA, {}, OUT_STEP_NO_DOMAIN);
    Result<BsoNode> place = bsoNode(*domain, message.to);
    if (!place.ok())
        return place.status();
    Placed placed;
    if (!config.sendsTo(message.to, place->domain) &&
        warnedNodes.insert(place->folder + "/" + place->base).second)
        placed.notes.unsentNode = true;
    const Flavour flavour = flavourOfBits(message.bits);
    placed.file = place->file(file, flavour);
    WouldGo& would = placed.wouldGo.emplace();
    would.kind = kind;
    would.file = placed.file;
    would.flavour = flavourName(flavour);
    would.binkd = true;
    would.nextHop = message.to;
    would.rule = "the destination itself";
    return placed;
}

Result<std::string> BsoOutbound::messageText(const OutgoingMessage& message)
{
    if (message.textFile.empty())
        return std::string();
    return readMsgText(os, message.textFile, message.keepSoftCr);
}

Status BsoOutbound::addToPacket(OpenNode& node, const OutgoingMessage& message,
                                const MsgHeader& header, const std::string& text)
{
    const int flavour = static_cast<int>(flavourOfBits(message.bits));
    auto& packet = node.packets[flavour];
    if (!packet) {
        const std::string path = node.node.file(NodeFile::Packet, flavourOfBits(message.bits));
        Result<PacketFile> opened = PacketFile::open(
            os.hostFiles(), path, packetHeader(message.from, message.to, os.localDateTime()));
        if (!opened.ok())
            return opened.status();
        packet.emplace(std::move(opened.value()));
    }
    return packet->append(
        packedMessage(header, withIntl(message.controlLines, message.from, message.to), text));
}

Result<LineFile*> BsoOutbound::flowFile(OpenNode& node, Flavour flavour)
{
    auto& flow = node.flows[static_cast<int>(flavour)];
    if (!flow) {
        Result<LineFile> opened =
            LineFile::open(os.hostFiles(), node.node.file(NodeFile::Flow, flavour));
        if (!opened.ok())
            return opened.status();
        flow.emplace(std::move(opened.value()));
    }
    return &*flow;
}

Result<Placed> BsoOutbound::netmail(const OutgoingMessage& message)
{
    Result<std::string> text = messageText(message);
    if (!text.ok())
        return text.status();
    if (dryRun)
        return plan(message, "netmail", NodeFile::Packet);
    Placed written;
    Result<OpenNode*> node = openNode(message.to, written.notes);
    if (!node.ok())
        return node.status();
    if (Status s = addToPacket(**node, message, message.header, *text); !s.ok())
        return s;
    written.file = (*node)->node.file(NodeFile::Packet, flavourOfBits(message.bits));
    return written;
}

Result<Placed> BsoOutbound::attach(const OutgoingMessage& message, const std::string& file)
{
    // binkd reads the flow line as a path of this host.
    std::string hostPath = file;
    if (!file.empty() && file[0] != '/') {
        Result<std::string> found = os.hostPathOf(file);
        if (!found.ok())
            return found.status();
        hostPath = std::move(*found);
    }
    Result<std::string> text = messageText(message);
    if (!text.ok())
        return text.status();
    if (dryRun)
        return plan(message, "attach", NodeFile::Flow);
    Placed written;
    Result<OpenNode*> node = openNode(message.to, written.notes);
    if (!node.ok())
        return node.status();
    const Flavour flavour = flavourOfBits(message.bits);
    Result<LineFile*> flow = flowFile(**node, flavour);
    if (!flow.ok())
        return flow.status();
    const AfterSending after = (message.bits & MSG_KFS)   ? AfterSending::Delete
                               : (message.bits & MSG_TFS) ? AfterSending::Truncate
                                                          : AfterSending::Keep;
    Result<bool> added = (*flow)->add(flowLine(hostPath, after));
    if (!added.ok())
        return added.status();
    written.file = (*flow)->path();
    // The file goes once, and so does the message that goes with it.
    if (!*added)
        return written;
    MsgHeader header = message.header;
    header.setSubject(fileNameOf(hostPath));
    writeU16(header.attribute, readU16(header.attribute) | MSG_FILE_ATTACH);
    if (Status s = addToPacket(**node, message, header, *text); !s.ok())
        return s;
    return written;
}

Result<Placed> BsoOutbound::request(const OutgoingMessage& message, const std::string& spec,
                                        bool update)
{
    // The text is read before anything is written, so that a text that
    // cannot be read leaves no request behind without its message.
    Result<std::string> text = messageText(message);
    if (!text.ok())
        return text.status();
    if (dryRun)
        return plan(message, "request", NodeFile::Request);
    Placed written;
    Result<OpenNode*> node = openNode(message.to, written.notes);
    if (!node.ok())
        return node.status();
    OpenNode& open = **node;
    if (!open.requests) {
        Result<LineFile> opened = LineFile::open(os.hostFiles(), open.node.file(NodeFile::Request));
        if (!opened.ok())
            return opened.status();
        open.requests.emplace(std::move(opened.value()));
    }
    std::string name;
    std::string password;
    splitRequest(spec, name, password);
    std::optional<int64_t> newerThan;
    if (update && !config.inbound.empty())
        newerThan = updateRequestTime(os.hostFiles(), config.inbound, name);
    if (Result<bool> added = open.requests->add(requestLine(name, password, newerThan));
        !added.ok())
        return added.status();
    // binkd calls for a flow file, never for a request file alone.
    Result<LineFile*> flow = flowFile(open, flavourOfBits(message.bits));
    if (!flow.ok())
        return flow.status();
    if (Result<bool> made = (*flow)->ensureExists(); !made.ok())
        return made.status();
    if (!message.textFile.empty())
        if (Status s = addToPacket(open, message, message.header, *text); !s.ok())
            return s;
    written.file = open.requests->path();
    return written;
}

Result<Placed> BsoOutbound::poll(const OutgoingMessage& message)
{
    Result<std::string> text = messageText(message);
    if (!text.ok())
        return text.status();
    if (dryRun)
        return plan(message, "poll", NodeFile::Flow);
    Placed written;
    Result<OpenNode*> node = openNode(message.to, written.notes);
    if (!node.ok())
        return node.status();
    Result<LineFile*> flow = flowFile(**node, flavourOfBits(message.bits));
    if (!flow.ok())
        return flow.status();
    if (Result<bool> made = (*flow)->ensureExists(); !made.ok())
        return made.status();
    if (!message.textFile.empty())
        if (Status s = addToPacket(**node, message, message.header, *text); !s.ok())
            return s;
    written.file = (*flow)->path();
    return written;
}

bool binkdHasAddress(const BinkdConfig& config, const NetAddress& address)
{
    for (const BinkdAddress& own : config.addresses)
        if (own.address == address)
            return true;
    return false;
}
