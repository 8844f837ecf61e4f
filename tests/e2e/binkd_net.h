// A small network of binkd nodes on 127.0.0.1, for mail that travels through
// more than one system: each node lives in a folder of its own below the
// net's root (its outbound `outb`, inbound `in`), listens on a free port of
// 127.0.0.1 only when it is called, and may have crashmail as its tosser,
// with a NETMAIL area of *.msg files and a BAD area. Every program runs under
// the bench's time limit and is ended by its PID.
#pragma once

#include <string>
#include <vector>

#include "e2e/binkd_bench.h"
#include "msg/msg_decode.h"

class BinkdNet {
public:
    // Lays out the folders of the nodes `names` below `root` (which must
    // exist) and gives each a port.
    BinkdNet(const std::string& root, const std::vector<std::string>& names);

    std::string dir(const std::string& node) const { return base + "/" + node; }
    std::string config(const std::string& node) const { return dir(node) + "/binkd.conf"; }
    std::string outbound(const std::string& node) const { return dir(node) + "/outb"; }
    std::string inbound(const std::string& node) const { return dir(node) + "/in"; }
    std::string netmailArea(const std::string& node) const { return dir(node) + "/netmail"; }
    std::string badArea(const std::string& node) const { return dir(node) + "/bad"; }
    // "127.0.0.1:PORT", where the node listens when it is called.
    std::string peer(const std::string& node) const;
    int port(const std::string& node) const;

    // The bench's common lines of a binkd configuration for `node`: its
    // names, log, inbound, port, one call at a time, and the domain fidonet
    // (zone 2) in its `outb`.
    std::string commonBinkd(const std::string& node) const;
    // Writes the node's binkd.conf: the common lines, then `lines` (its
    // addresses, node lines ...).
    void writeBinkd(const std::string& node, const std::string& lines);
    // Writes the node's crashmail settings: its folders, the NETMAIL and BAD
    // areas of its address `aka`, then `lines` (AKA, NODE, ROUTE ...).
    void writeCrashmail(const std::string& node, const std::string& aka, const std::string& lines);

    // `client` calls `server` (`binkd -p -P poll`) while the server's binkd
    // listens; the client's run.
    BenchRun call(const std::string& client, const std::string& server, const std::string& poll);
    // crashmail TOSS on `node` (which routes the netmail it has ROUTE lines for).
    BenchRun toss(const std::string& node);
    std::string binkdLog(const std::string& node) const;
    std::string crashmailLog(const std::string& node) const;

    // The messages of the node's NETMAIL area, in the order of their numbers,
    // each decoded (a damaged one fails the test).
    std::vector<DecodedMsg> netmails(const std::string& node) const;

private:
    std::string base;
    std::vector<std::pair<std::string, int>> ports;
};
