// A small network of binkd nodes; see binkd_net.h.
#include "e2e/binkd_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace bench;

// Keeps several binkd nodes under one root folder and runs binkd and crashmail on them. The
// constructor fixes the folders and ports, and every later path, address and configuration line is
// derived from a node's name, so a name must be one the constructor was given. A test writes the
// binkd configuration of both nodes before one calls the other, and a node's crashmail settings
// before its toss. Logs and decoded netmails are then read back from the same folders.
BinkdNet::BinkdNet(const std::string& root, const std::vector<std::string>& names) : base(root)
{
    for (const std::string& name : names) {
        int port = 0;
        // The ports are only noted here, not yet listened on, so freePort may return one that an
        // earlier node already has; it is asked again until the number is new.
        do
            port = freePort();
        while (std::any_of(ports.begin(), ports.end(),
                           [&](const auto& taken) { return taken.second == port; }));
        ports.emplace_back(name, port);
        for (const char* sub : {"", "/outb", "/in", "/netmail", "/bad", "/cmtmp"})
            std::filesystem::create_directories(dir(name) + sub);
    }
}

int BinkdNet::port(const std::string& node) const
{
    for (const auto& [name, port] : ports)
        if (name == node)
            return port;
    ADD_FAILURE() << "no node " << node << " in the net";
    return 0;
}

std::string BinkdNet::peer(const std::string& node) const
{
    return "127.0.0.1:" + std::to_string(port(node));
}

std::string BinkdNet::commonBinkd(const std::string& node) const
{
    const std::string d = dir(node);
    return "sysname \"net " + node + "\"\n"
           "sysop \"Sysop " + node + "\"\n"
           "location bench\n"
           "nodeinfo 115200,TCP,BINKP\n"
           "log " + d + "/binkd.log\n"
           "loglevel 6\n"
           "conlog 0\n"
           "inbound " + d + "/in\n"
           "timeout 15s\n"
           "maxclients 1\n"
           "iport " + std::to_string(port(node)) + "\n"
           "listen " + peer(node) + "\n"
           "domain fidonet " + d + "/outb 2\n";
}

void BinkdNet::writeBinkd(const std::string& node, const std::string& lines)
{
    // The common part ends with a newline, so `lines` starts on a line of its own.
    writeText(config(node), commonBinkd(node) + lines);
}

void BinkdNet::writeCrashmail(const std::string& node, const std::string& aka,
                              const std::string& lines)
{
    const std::string d = dir(node);
    // `lines` stands before the NETMAIL line and must end with a newline, or the two would run
    // together. INBOUND and OUTBOUND are the folders named in binkd.conf, which is how mail passes
    // between the two programs.
    writeText(d + "/crashmail.prefs",
              "SYSOP \"Sysop " + node + "\"\n"
              "LOGFILE \"" + d + "/crashmail.log\"\n"
              "LOGLEVEL 6\n"
              "DUPEFILE \"" + d + "/dupes\" 200\n"
              "DUPEMODE IGNORE\n"
              "DEFAULTZONE 2\n"
              "INBOUND \"" + d + "/in\"\n"
              "OUTBOUND \"" + d + "/outb\"\n"
              "TEMPDIR \"" + d + "/cmtmp\"\n"
              "CREATEPKTDIR \"" + d + "/cmtmp\"\n"
              "PACKETDIR \"" + d + "/cmtmp\"\n"
              "STATSFILE \"" + d + "/crashmail.stats\"\n" +
                  lines +
                  "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + netmailArea(node) + "\"\n"
                  "AREA \"BAD\" " + aka + " MSG \"" + badArea(node) + "\"\n");
}

BenchRun BinkdNet::call(const std::string& client, const std::string& server,
                        const std::string& poll)
{
    return binkdSession(config(server), dir(server) + "/binkd.log", port(server), config(client),
                        dir(client) + "/binkd.out", poll);
}

BenchRun BinkdNet::toss(const std::string& node)
{
    const std::string output = dir(node) + "/crashmail.out";
    std::filesystem::remove(output);
    int pid = spawn({findProgram("crashmail"), "SETTINGS", dir(node) + "/crashmail.prefs", "TOSS"},
                    benchEnvironment({}), output);
    // A program that did not start has no process to wait for, so an empty BenchRun is returned.
    return pid < 0 ? BenchRun{} : waitBounded(pid, output);
}

std::string BinkdNet::binkdLog(const std::string& node) const
{
    return readText(dir(node) + "/binkd.log");
}

std::string BinkdNet::crashmailLog(const std::string& node) const
{
    return readText(dir(node) + "/crashmail.log");
}

std::vector<DecodedMsg> BinkdNet::netmails(const std::string& node) const
{
    std::vector<std::pair<long, std::string>> numbered;
    for (const auto& entry : std::filesystem::directory_iterator(netmailArea(node))) {
        const std::string name = entry.path().filename().string();
        // atol stops at the dot, so 2.msg sorts before 10.msg, which an order by name would
        // reverse.
        if (entry.path().extension() == ".msg")
            numbered.emplace_back(std::atol(name.c_str()), entry.path().string());
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<DecodedMsg> messages;
    for (const auto& [number, path] : numbered) {
        DecodedMsg msg;
        Status decoded = decodeMessage(readText(path), msg);
        // A damaged message fails the test but is still added, so the result has one entry for
        // each .msg file.
        EXPECT_TRUE(decoded.ok()) << path << ": " << decoded.item();
        messages.push_back(msg);
    }
    return messages;
}
