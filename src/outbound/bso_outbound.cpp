// The binkd outbound as the place mail goes; see bso_outbound.h.
#include "outbound/bso_outbound.h"

#include <algorithm>
#include <cerrno>

#include "address/address.h"
#include "base/bytes.h"
#include "base/msg_bits.h"
#include "base/text.h"
#include "msg/control_lines.h"
#include "msg/msg_text.h"
#include "outbound/binkd_passwords.h"
#include "outbound/outbound.h"
#include "outbound/transit.h"

namespace {

// A failure to open or write one of a node's files: a symbolic link in its
// place (ELOOP, as the file's open and reading say) is refused with a step of
// its own, which stops only that node's messages.
Status unlessLinked(Status failure)
{
    if (failure.is(ELOOP) && failure.step() == 0)
        return Status(ELOOP, failure.item(), OUT_STEP_LINKED_FILE);
    return failure;
}

// The INTL line a packed netmail needs when its control lines have none:
// the packet's own fields give no zones.
std::string withIntl(const std::string& lines, const NetAddress& from, const NetAddress& to)
{
    if (lines.find("\x01INTL ") != std::string::npos)
        return lines;
    return intlLine(to, from) + lines;
}

// The text of a netmail routed through other systems: a Via line of ours at
// its end, on a line of its own.
std::string withVia(std::string text, const NetAddress& ours, int64_t now)
{
    if (!text.empty() && text.back() != '\r')
        text += '\r';
    return text + viaLine(ours, now);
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
    // One '!' is removed, so "!!abc" keeps a password that itself begins with '!'.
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
    NetAddress address;  // the node's (or point's) address
    std::string domain;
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

BsoOutbound::BsoOutbound(Platform& os, const BinkdConfig& config, BusyRules rules,
                         OutboundRouting routing, bool dryRun)
    : os(os), config(config), rules(rules), routing(routing), dryRun(dryRun)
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
    // The node is dropped even when closing failed, so a second finish() returns success and does
    // not report the error again.
    current.reset();
    return s;
}

Result<const BsoOutbound::Network*> BsoOutbound::networkOf(const NetAddress& to,
                                                            const std::string& domainName)
{
    const BinkdDomain* domain = domainOf(config, to, domainName);
    if (!domain)
        return Status(ST_INVALID_DATA, domainName, OUT_STEP_NO_DOMAIN);
    if (domain->unusable != 0)
        return Status(ST_INVALID_DATA, domain->name, OUT_STEP_DOMAIN_UNUSABLE);
    std::string key = domain->name;
    upperString(key);
    if (auto known = networks.find(key); known != networks.end())
        return &known->second;
    // fx makes the folders of zones and points, never the domain's own:
    // one that is not there is not binkd's outbound.
    Result<HostEntry> entry = os.hostFiles().examine(domain->path);
    if (!entry.ok())
        return entry.status();
    if (!entry->exists || !entry->directory)
        return Status(ENOTDIR, domain->name, OUT_STEP_DOMAIN_UNUSABLE);

    // Our addresses there: binkd's of the domain, and those of SETUP.WG that
    // binkd places in it.
    Network network{domain, {}};
    HopFacts& facts = network.facts;
    auto inDomain = [this, domain](const NetAddress& a) {
        return domainOf(config, a, "") == domain;
    };
    auto addOwn = [&facts](const NetAddress& a) {
        if (std::find(facts.own.begin(), facts.own.end(), a) == facts.own.end())
            facts.own.push_back(a);
    };
    for (const BinkdAddress& own : config.addresses)
        if (equalsNoCase(own.domain, domain->name))
            addOwn(own.address);
    std::optional<NetAddress> main;
    if (routing.mailer) {
        for (size_t i = 0; i < CFG_ADDRESS_COUNT; ++i)
            if (NetAddress a = routing.mailer->address(i); a.zone != 0 && inDomain(a))
                addOwn(a);
        main = routing.mailer->address(0);
    } else if (!config.addresses.empty()) {
        main = config.addresses.front().address;
    }
    if (main && inDomain(*main))
        facts.main = main;
    for (const BinkdNode& node : config.nodes)
        if (equalsNoCase(node.domain, domain->name))
            facts.nodeLines.push_back(node.address);
    facts.routes = routing.routes;
    facts.inNetwork = inDomain;
    return &networks.emplace(key, std::move(network)).first->second;
}

Result<NextHop> BsoOutbound::hopOf(const OutgoingMessage& message, MailKind kind,
                                   const Network*& network)
{
    Result<const Network*> found = networkOf(message.to, message.domain);
    if (!found.ok())
        return found.status();
    network = *found;
    return chooseNextHop(network->facts, message.to, kind, flavourOfBits(message.bits));
}

NetAddress BsoOutbound::packetOrigin(const OutgoingMessage& message, const NextHop& hop) const
{
    if (!hop.routed || !routing.mailer)
        return message.from;
    return routing.mailer->address(matchAka(*routing.mailer, hop.node.zone, hop.node.net));
}

Result<BsoOutbound::OpenNode*> BsoOutbound::openNode(const NetAddress& to, const Network& network,
                                                     OutboundNotes& notes)
{
    // After an interrupt no new message is begun.
    if (os.interrupted())
        return Status(ST_INTERRUPTED);
    const BinkdDomain& domain = *network.domain;
    Result<BsoNode> place = bsoNode(domain, to);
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
    // binkd hands a point of ours its mail when it calls, as it does to a
    // node without a node line; only for others is that worth a word.
    if (!config.sendsTo(to, domain.name) && !ownAddressOrPoint(network.facts.own, to) &&
        warnedNodes.insert(key).second)
        notes.notCalled = to;
    const std::string flagPath = place->file(NodeFile::BusyFlag);
    if (auto known = busyNodes.find(key); known != busyNodes.end())
        return Status(EBUSY, flagPath, OUT_STEP_BUSY, known->second);
    HostFiles& files = os.hostFiles();
    // The folder binkd's configuration names may be a link, which binkd
    // follows too; the zone and point folders below it are the outbound's
    // own, and nothing is written through a link in their place.
    const std::string zone = zoneFolder(domain, to);
    for (const std::string& folder : {zone, place->folder}) {
        if (folder == domain.path && folder == zone) {
            if (Status made = files.makeFolder(folder); !made.ok())
                return made;
            continue;
        }
        // Another zone's folder stands beside the outbound, not in it: it
        // belongs to the outbound's owner all the same.
        if (Status made = files.makePlainFolder(folder, folder == zone ? domain.path : "");
            !made.ok())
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
    current->address = to;
    current->domain = domain.name;
    return current.get();
}

Result<std::optional<std::string>> BsoOutbound::messageText(const OutgoingMessage& message)
{
    if (message.textFile.empty())
        return std::optional<std::string>();
    Result<std::string> read = readMsgText(os, message.textFile, message.keepSoftCr);
    if (!read.ok())
        return read.status();
    return std::optional<std::string>(std::move(read.value()));
}

Status BsoOutbound::addToPacket(OpenNode& node, const OutgoingMessage& message,
                                const MsgHeader& header, const NextHop& hop, std::string text,
                                OutboundNotes& notes)
{
    const NetAddress from = packetOrigin(message, hop);
    if (hop.routed)
        text = withVia(std::move(text), from, os.hostFiles().unixTime());
    auto& packet = node.packets[static_cast<int>(hop.flavour)];
    if (!packet) {
        PacketPassword password;
        if (const BinkdNode* link = config.findNode(node.address, node.domain))
            password = packetPasswordOf(link->passwords);
        if (password.cut && cutPasswords.insert(node.key()).second)
            notes.passwordCut = node.address;
        const std::string path = node.node.file(NodeFile::Packet, hop.flavour);
        Result<PacketFile> opened = PacketFile::open(
            os.hostFiles(), path,
            packetHeader(from, node.address, os.localDateTime(), password.text));
        if (!opened.ok())
            return unlessLinked(opened.status());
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
            return unlessLinked(opened.status());
        flow.emplace(std::move(opened.value()));
    }
    return &*flow;
}

Result<Placed> BsoOutbound::netmail(const OutgoingMessage& message)
{
    // Every message's text is read before any file of its node is touched,
    // so that a text that cannot be read leaves nothing of its message.
    Result<std::optional<std::string>> text = messageText(message);
    if (!text.ok())
        return text.status();
    const Network* network = nullptr;
    Result<NextHop> hop = hopOf(message, MailKind::Netmail, network);
    if (!hop.ok())
        return hop.status();
    if (dryRun)
        return plan("netmail", NodeFile::Packet, *hop, *network, true);
    Placed written;
    Result<OpenNode*> node = openNode(hop->node, *network, written.notes);
    if (!node.ok())
        return node.status();
    if (Status s = addToPacket(**node, message, message.header, *hop, text->value_or(""),
                               written.notes);
        !s.ok())
        return s;
    written.file = (*node)->node.file(NodeFile::Packet, hop->flavour);
    if (hop->routed)
        written.via = hop->node;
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
    Result<std::optional<std::string>> text = messageText(message);
    if (!text.ok())
        return text.status();
    // A tosser's default settings kill a netmail without text: the message
    // names its file and its size, taken before the file is listed.
    const std::string name = fileNameOf(hostPath);
    std::string note = "File attached: " + name;
    Result<HostEntry> entry = os.hostFiles().examine(hostPath);
    if (!entry.ok())
        return entry.status();
    if (entry->exists)
        note += " (" + std::to_string(entry->size) + " bytes)";
    const Network* network = nullptr;
    Result<NextHop> hop = hopOf(message, MailKind::Attach, network);
    if (!hop.ok())
        return hop.status();
    if (dryRun)
        return plan("attach", NodeFile::Flow, *hop, *network, true);
    Placed written;
    Result<OpenNode*> node = openNode(hop->node, *network, written.notes);
    if (!node.ok())
        return node.status();
    Result<LineFile*> flow = flowFile(**node, hop->flavour);
    if (!flow.ok())
        return flow.status();
    const AfterSending after = (message.bits & MSG_KFS)   ? AfterSending::Delete
                               : (message.bits & MSG_TFS) ? AfterSending::Truncate
                                                          : AfterSending::Keep;
    Result<bool> added = (*flow)->add(flowLine(hostPath, after));
    if (!added.ok())
        return unlessLinked(added.status());
    written.file = (*flow)->path();
    // The file goes once, and so does the message that goes with it.
    if (!*added)
        return written;
    MsgHeader header = message.header;
    header.setSubject(name);
    writeU16(header.attribute, readU16(header.attribute) | MSG_FILE_ATTACH);
    if (Status s = addToPacket(**node, message, header, *hop, text->value_or(note + "\r"),
                               written.notes);
        !s.ok())
        return s;
    return written;
}

Result<Placed> BsoOutbound::request(const OutgoingMessage& message, const std::string& spec,
                                    bool update)
{
    Result<std::optional<std::string>> text = messageText(message);
    if (!text.ok())
        return text.status();
    const Network* network = nullptr;
    Result<NextHop> hop = hopOf(message, MailKind::Request, network);
    if (!hop.ok())
        return hop.status();
    if (dryRun)
        return plan("request", NodeFile::Request, *hop, *network, text->has_value());
    Placed written;
    Result<OpenNode*> node = openNode(hop->node, *network, written.notes);
    if (!node.ok())
        return node.status();
    OpenNode& open = **node;
    if (!open.requests) {
        Result<LineFile> opened = LineFile::open(os.hostFiles(), open.node.file(NodeFile::Request));
        if (!opened.ok())
            return unlessLinked(opened.status());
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
        return unlessLinked(added.status());
    // binkd calls for a flow file, never for a request file alone.
    Result<LineFile*> flow = flowFile(open, hop->flavour);
    if (!flow.ok())
        return flow.status();
    if (Result<bool> made = (*flow)->ensureExists(); !made.ok())
        return unlessLinked(made.status());
    if (*text)
        if (Status s = addToPacket(open, message, message.header, *hop, **text, written.notes);
            !s.ok())
            return s;
    written.file = open.requests->path();
    return written;
}

Result<Placed> BsoOutbound::poll(const OutgoingMessage& message)
{
    Result<std::optional<std::string>> text = messageText(message);
    if (!text.ok())
        return text.status();
    const Network* network = nullptr;
    Result<NextHop> hop = hopOf(message, MailKind::Poll, network);
    if (!hop.ok())
        return hop.status();
    if (dryRun)
        return plan("poll", NodeFile::Flow, *hop, *network, text->has_value());
    Placed written;
    Result<OpenNode*> node = openNode(hop->node, *network, written.notes);
    if (!node.ok())
        return node.status();
    Result<LineFile*> flow = flowFile(**node, hop->flavour);
    if (!flow.ok())
        return flow.status();
    if (Result<bool> made = (*flow)->ensureExists(); !made.ok())
        return unlessLinked(made.status());
    if (*text)
        if (Status s = addToPacket(**node, message, message.header, *hop, **text, written.notes);
            !s.ok())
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
