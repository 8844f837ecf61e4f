// Address texts: completeAddress and parseAddress against an arbitrary main
// address, formatAddress, and matchAka over an arbitrary AKA match table.
//
// Input: the main address (four 16-bit numbers, little-endian), a byte giving
// the number of AKA match entries (at most 20) and those entries (zone, net,
// aka as 16-bit numbers); the rest is the address text.
//
// Checked: a completed text is empty or at most 23 characters, and an empty
// text stays empty; readAddress is addressPart, completeAddress then
// parseAddress; parseAddress gives 0 with every field 0 for an address part
// over 23 characters, and a valid address has zone and net not 0 and is made
// of digits and separators only; a formatted address is at
// most 23 characters, reads back as itself and is left alone by completion;
// the short forms ".P", "F", "F.P" and "N/F" complete against the main
// address; matchAka names one of the ten addresses.
#include <optional>
#include <string>

#include "address/address.h"
#include "config/config.h"
#include "fuzz_support.h"

namespace {

// 1 with the address when `read` holds one; else 0 with every field 0.
int held(const Result<NetAddress>& read, NetAddress& address)
{
    address = read.ok() ? *read : NetAddress{};
    return read.ok() ? 1 : 0;
}

bool sameAddress(const NetAddress& a, const NetAddress& b)
{
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

void checkParse(const std::string& text, const NetAddress& main)
{
    NetAddress a{1, 2, 3, 4};
    int valid = held(parseAddress(text), a);
    fuzzCheck(valid ? a.zone != 0 && a.net != 0 : sameAddress(a, NetAddress{}),
              "parseAddress gives zone and net, or every field 0");
    std::optional<std::string> bare = addressPart(text);
    if (bare && bare->size() > ADDRESS_TEXT_MAX) {
        fuzzCheck(valid == 0, "an over-long address is no address");
        return;
    }
    if (valid) {
        // Only digits and the separators of the full form are left.
        fuzzCheck(bare && bare->find_first_not_of("0123456789:/.") == std::string::npos,
                  "a valid address is digits and separators");
    }

    std::string completed = text;
    completeAddress(completed, main);
    fuzzCheck(completed.size() <= ADDRESS_TEXT_MAX, "a completed text fits an address");
    if (text.empty())
        fuzzCheck(completed.empty(), "an empty text stays empty");
    NetAddress viaRead;
    int validRead = held(readAddress(text, main), viaRead);
    std::optional<std::string> part = addressPart(text);
    if (!part) {
        fuzzCheck(validRead == 0, "a text with a malformed domain is no address");
        return;
    }
    completeAddress(*part, main);
    NetAddress viaComplete;
    int validComplete = held(parseAddress(*part), viaComplete);
    fuzzCheck(validRead == validComplete && sameAddress(viaRead, viaComplete),
              "readAddress is addressPart, completeAddress and parseAddress");
}

// A valid address formats into a text that reads back as itself, and that
// completion leaves alone.
void checkRoundTrip(const NetAddress& a, const NetAddress& main)
{
    std::string text = formatAddress(a);
    fuzzCheck(text.size() <= ADDRESS_TEXT_MAX, "a formatted address fits 23 characters");
    fuzzCheck(formatAddress(a.zone, a.net, a.node, a.point) == text,
              "both forms of formatAddress agree");
    if (a.zone == 0 || a.net == 0)
        return;
    NetAddress back;
    fuzzCheck(held(parseAddress(text), back) == 1 && sameAddress(back, a),
              "a formatted address reads back as itself");
    std::string completed = text;
    completeAddress(completed, main);
    fuzzCheck(completed == text, "completion leaves a full address alone");
}

void checkShortForms(const NetAddress& main, uint16_t net, uint16_t node, uint16_t point)
{
    NetAddress got;
    std::string p = std::to_string(point);
    std::string f = std::to_string(node);
    std::string n = std::to_string(net);
    if (main.zone != 0 && main.net != 0) {
        fuzzCheck(held(readAddress("." + p, main), got) == 1 &&
                      sameAddress(got, NetAddress{main.zone, main.net, main.node, point}),
                  "\".P\" is a point of the main node");
        fuzzCheck(held(readAddress(f, main), got) == 1 &&
                      sameAddress(got, NetAddress{main.zone, main.net, node, 0}),
                  "\"F\" is a node of the main net");
        fuzzCheck(held(readAddress(f + "." + p, main), got) == 1 &&
                      sameAddress(got, NetAddress{main.zone, main.net, node, point}),
                  "\"F.P\" is a point in the main net");
    }
    if (main.zone != 0 && net != 0)
        fuzzCheck(held(readAddress(n + "/" + f, main), got) == 1 &&
                      sameAddress(got, NetAddress{main.zone, net, node, 0}),
                  "\"N/F\" is a node of the main zone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputCursor in(data, size);
    MailerConfig config;
    NetAddress main;
    main.zone = in.u16();
    main.net = in.u16();
    main.node = in.u16();
    main.point = in.u16();
    config.setAddress(0, main);
    size_t entries = in.byte() % (CFG_AKA_MATCH_COUNT + 1);
    for (size_t i = 0; i < entries; ++i) {
        size_t offset = CFG_AKA_MATCH + i * CFG_AKA_MATCH_SIZE;
        config.setU16(offset, in.u16());
        config.setU16(offset + 2, in.u16());
        config.setU16(offset + 4, in.u16());
    }
    std::string text = in.rest();

    checkParse(text, main);
    // Each line of the text on its own, as names files and lists hand them in.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        checkParse(text.substr(start, end - start), main);
        start = end + 1;
    }

    checkRoundTrip(main, main);
    NetAddress parsed;
    held(parseAddress(text), parsed);
    checkRoundTrip(parsed, main);
    // Numbers for the short forms, from the text's first bytes.
    InputCursor numbers(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint16_t net = numbers.u16();
    uint16_t node = numbers.u16();
    uint16_t point = numbers.u16();
    checkShortForms(main, net, node, point);

    fuzzCheck(matchAka(config, main.zone, main.net) < CFG_ADDRESS_COUNT, "matchAka names an address");
    fuzzCheck(matchAka(config, parsed.zone, parsed.net) < CFG_ADDRESS_COUNT, "matchAka names an address");
    fuzzCheck(matchAka(config, net, node) < CFG_ADDRESS_COUNT, "matchAka names an address");
    return 0;
}
