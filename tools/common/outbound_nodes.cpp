// The nodes of a binkd outbound; see outbound_nodes.h.
#include "common/outbound_nodes.h"

#include <algorithm>
#include <optional>

#include "common/tool_support.h"
#include "outbound/bso_names.h"
#include "platform/companion_files.h"

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lowerText(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// A folder that cannot be listed gives an empty list, which callers treat like an empty folder.
// Sorting makes the order of nodes and files the same from run to run, whatever order the host
// lists them in.
std::vector<std::string> sortedNames(const std::string& folder)
{
    Result<std::vector<std::string>> listed = listHostDir(folder);
    if (!listed.ok())
        return {};
    std::sort(listed->begin(), listed->end());
    return std::move(*listed);
}

// Twelve characters are a base of eight and ".pnt" in either case. Whether the base is hexadecimal
// is not tested here; basesOf does that.
bool isPointFolder(const std::string& name)
{
    return name.size() == 12 && lowerText(name.substr(8)) == ".pnt";
}

// The names of `names` that binkd reads and whose base is `base`; a point
// folder is the points', not the node's.
std::vector<std::string> filesOf(const std::vector<std::string>& names, const std::string& base)
{
    // `base` must already be in lower case, as basesOf and addZone pass it. The names themselves
    // are kept as spelled on disk, so that they can be opened.
    std::vector<std::string> files;
    for (const std::string& name : names)
        if (binkdReadsName(name) && !isPointFolder(name) && lowerText(name.substr(0, 8)) == base)
            files.push_back(name);
    return files;
}

// The distinct bases of node files and point folders, in the order of `names`.
std::vector<std::string> basesOf(const std::vector<std::string>& names)
{
    std::vector<std::string> bases;
    for (const std::string& name : names) {
        if (!binkdReadsName(name) && !isPointFolder(name))
            continue;
        std::string base = lowerText(name.substr(0, 8));
        // Names of one node share a base, so each base is taken once: 00FA0010.req and
        // 00fa0010.out give a single 00fa0010.
        if (hexNumber(base) && std::find(bases.begin(), bases.end(), base) == bases.end())
            bases.push_back(base);
    }
    return bases;
}

// Adds one zone folder to `out`: for each base first the node's own files, then the points from
// its .pnt folder.
void addZone(const std::string& folder, uint16_t zone, std::vector<OutboundNode>& out)
{
    const std::vector<std::string> names = sortedNames(folder);
    for (const std::string& base : basesOf(names)) {
        // The base is net and node, four hexadecimal digits each: 00fa0010 is net 250 (00fa), node
        // 16 (0010). basesOf let only hexadecimal bases through, so the 0 is not reached.
        const unsigned long value = hexNumber(base).value_or(0);
        NetAddress node;
        node.zone = zone;
        node.net = static_cast<uint16_t>(value >> 16);
        node.node = static_cast<uint16_t>(value & 0xFFFF);
        // A node known only by its point folder gets no entry of its own, but its points are still
        // looked up below.
        if (std::vector<std::string> files = filesOf(names, base); !files.empty())
            out.push_back({node, folder, std::move(files)});
        const std::string points = folder + "/" + base + ".pnt";
        const std::vector<std::string> pointNames = sortedNames(points);
        std::vector<std::string> pointBases;
        for (const std::string& name : pointNames) {
            std::string pb = lowerText(name.substr(0, 8));
            if (binkdReadsName(name) && hexNumber(pb) &&
                std::find(pointBases.begin(), pointBases.end(), pb) == pointBases.end())
                pointBases.push_back(pb);
        }
        for (const std::string& pb : pointBases) {
            NetAddress point = node;
            // In a point folder the whole base is the point number: 00000005 is point 5. Zone, net
            // and node are copied from the node that owns the folder.
            point.point = static_cast<uint16_t>(hexNumber(pb).value_or(0));
            out.push_back({point, points, filesOf(pointNames, pb)});
        }
    }
}

}  // namespace

bool isMailFile(const std::string& name)
{
    if (!binkdReadsName(name))
        return false;
    // Skips the eight characters of the base and the dot. The test above has to come first, since
    // substr throws when the name is shorter than that.
    const std::string ext = lowerText(name.substr(9));
    if (ext == nodeFileExtension(NodeFile::Request))
        return true;
    for (int f = 0; f < FLAVOUR_COUNT; ++f) {
        const Flavour flavour = static_cast<Flavour>(f);
        if (ext == packetExtension(flavour) || ext == flowExtension(flavour))
            return true;
    }
    return false;
}

std::vector<OutboundNode> outboundNodes(const BinkdDomain& domain)
{
    std::vector<OutboundNode> out;
    addZone(domain.path, static_cast<uint16_t>(domain.defaultZone), out);
    const std::string parent = hostFolderOf(domain.path);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // leaf.
    const std::string leaf = domain.path.substr(domain.path.find_last_of('/') + 1);
    for (const std::string& name : sortedNames(parent.empty() ? "/" : parent)) {
        // A zone folder is the leaf, a dot and three characters. With leaf "outbound",
        // outbound.00a has 12 characters and is zone 10, as the digits are hexadecimal; the leaf
        // itself is too short and is not listed twice.
        if (name.size() != leaf.size() + 4 || name.compare(0, leaf.size(), leaf) != 0 ||
            name[leaf.size()] != '.')
            continue;
        std::optional<unsigned long> zone = hexNumber(name.substr(leaf.size() + 1));
        // binkd does not read a folder named for the default zone.
        if (!zone || *zone == domain.defaultZone)
            continue;
        addZone(parent + "/" + name, static_cast<uint16_t>(*zone), out);
    }
    return out;
}
