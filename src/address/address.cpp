// FidoNet addresses as text.
#include "address/address.h"

#include <cstdio>
#include <cstdlib>

#include "config/config.h"

std::string formatAddress(uint16_t zone, uint16_t net, uint16_t node, uint16_t point)
{
    char text[48];
    int n = zone ? std::snprintf(text, sizeof text, "%u:%u/%u", zone, net, node)
                 : std::snprintf(text, sizeof text, "%u/%u", net, node);
    if (point)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%u", point);
    return text;
}

std::string formatAddress(const NetAddress& a)
{
    return formatAddress(a.zone, a.net, a.node, a.point);
}

void completeAddress(std::string& text, const NetAddress& main)
{
    if (text.empty())
        return;
    if (text.size() > ADDRESS_TEXT_MAX) {
        text.clear();
        return;
    }
    if (text[0] == '.') {
        text = formatAddress(main.zone, main.net, main.node, 0) + text;
    } else {
        if (text.find('/') == std::string::npos)
            text = std::to_string(main.zone) + ":" + std::to_string(main.net) + "/" + text;
        if (text.find(':') == std::string::npos)
            text = std::to_string(main.zone) + ":" + text;
    }
    if (text.size() > ADDRESS_TEXT_MAX)
        text.clear();
}

namespace {

// The C runtime's decimal conversion, stored modulo 65536.
uint16_t readNumber(const std::string& segment)
{
    long value = std::strtol(segment.c_str(), nullptr, 10);
    return static_cast<uint16_t>(static_cast<unsigned long>(value) & 0xFFFF);
}

}  // namespace

int parseAddress(const std::string& text, NetAddress& a)
{
    a = NetAddress{};
    // The text is read in a copy of address size; a longer one is no address.
    if (text.size() > ADDRESS_TEXT_MAX)
        return 0;
    size_t start = 0;
    bool pointRead = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') {
            a.zone = readNumber(text.substr(start, i - start));
            start = i + 1;
        } else if (c == '/') {
            a.net = readNumber(text.substr(start, i - start));
            start = i + 1;
        } else if (c == '.') {
            a.node = readNumber(text.substr(start, i - start));
            a.point = readNumber(text.substr(i + 1));
            pointRead = true;
            break;
        }
    }
    if (!pointRead)
        a.node = readNumber(text.substr(start));
    return a.zone != 0 && a.net != 0;
}

int readAddress(const std::string& text, const NetAddress& main, NetAddress& address)
{
    std::string work = text;
    completeAddress(work, main);
    return parseAddress(work, address);
}

unsigned matchAka(const MailerConfig& config, uint16_t zone, uint16_t net)
{
    for (size_t i = 0; i < CFG_AKA_MATCH_COUNT; ++i) {
        AkaMatchEntry e = config.akaMatch(i);
        // An index beyond the ten addresses would name no address at all;
        // such an entry falls back to the main address.
        if (e.zone == zone && (e.net == net || e.net == 0))
            return e.aka < CFG_ADDRESS_COUNT ? e.aka : 0;
    }
    return 0;
}
