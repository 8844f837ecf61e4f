// Where a node's files lie in a Binkley-style outbound, as binkd reads it:
// the domain's folder, the zone's folder, the node's (or point's) base name,
// and the extension of each kind of file for each flavour.
#pragma once

#include <cstdint>
#include <string>

#include "base/net_address.h"
#include "base/status.h"
#include "outbound/binkd_config.h"

// The flavours in the order binkd sends them.
enum class Flavour { Immediate, Crash, Direct, Normal, Hold };
constexpr int FLAVOUR_COUNT = 5;

// The kinds of a node's files: a netmail packet and a flow file of each
// flavour, and one request file, one busy flag and one record of its last
// packet's time (outbound/packet.h) for all flavours.
enum class NodeFile { Packet, Flow, Request, BusyFlag, PacketTime };

// The flavour of a message's bits (msg/msg_bits.h): Immediate, Crash, Hold,
// Direct, the first of them that the bits hold; else Normal.
Flavour flavourOfBits(uint32_t bits);
// The extension of a node's file of kind `kind` and, for a packet and a flow
// file, of `flavour`: packets "iut", "cut", "dut", "out", "hut", flow files
// "ilo", "clo", "dlo", "flo", "hlo"; "req", "bsy" and "pkttime" (a name
// binkd passes over) whatever the flavour.
const char* nodeFileExtension(NodeFile kind, Flavour flavour = Flavour::Normal);
// The same for a packet and for a flow file.
const char* packetExtension(Flavour flavour);
const char* flowExtension(Flavour flavour);
// The flavour's name as binkd's documents say it ("crash").
const char* flavourName(Flavour flavour);

// The files of one node (or point) in the outbound: `folder` holds them,
// each named `base` + "." + extension.
struct BsoNode {
    std::string domain;  // the domain the address went to
    std::string folder;
    std::string base;    // eight lower-case hex digits

    // The host path of the node's file with extension `extension`.
    std::string file(const std::string& extension) const
    {
        return folder + "/" + base + "." + extension;
    }
    // The host path of the node's file of kind `kind` (and `flavour`).
    std::string file(NodeFile kind, Flavour flavour = Flavour::Normal) const
    {
        return file(nodeFileExtension(kind, flavour));
    }
};

// The domain of `address`: `domainName` when given (an alias counts), else
// the domain of binkd's `node` line for the address, else the domain whose
// default zone is the address's zone, else the first.
// nullptr when `domainName` names no domain or there is none at all.
const BinkdDomain* domainOf(const BinkdConfig& config, const NetAddress& address,
                            const std::string& domainName);

// The place of the files of `address` in `domain`: PATH for the default
// zone, PATH.zzz (three lower-case hex digits) for another; NNNNnnnn for a
// node, NNNNnnnn.pnt/0000pppp for a point. ST_INVALID_DATA about the
// address for one that no name binkd reads can hold: OUT_STEP_ZONE_ZERO,
// OUT_STEP_ZONE_TOO_HIGH (outbound/outbound.h).
Result<BsoNode> bsoNode(const BinkdDomain& domain, const NetAddress& address);

// The zone folder of `address` in `domain` (the point folder's parent).
std::string zoneFolder(const BinkdDomain& domain, const NetAddress& address);

// True for a name binkd reads in an outbound folder: eight hex digits, a
// dot and three characters (letters or digits).
bool binkdReadsName(const std::string& name);
