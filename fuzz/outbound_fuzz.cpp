// The binkd outbound's readers: a binkd configuration and a netmail packet.
//
// Input: a choice byte, then the text or bytes. An even choice byte reads the
// rest as a binkd configuration (includes find no file: no host file is
// read); an odd one decodes it as a packet.
//
// Checked, configuration: a refused configuration names its line (the file
// alone when it has no address line), or the include or passwords file that
// could not be read; an accepted one has an address, an outbound path that
// is not empty and a zone above 0 for each domain, a path with a backslash or
// a control character kept as unusable (and no other; a usable one starts at
// the root and has no extension in its last name), every alias leads to a
// domain, every address has a domain (empty only where a domain line names
// the empty domain, as binkd allows), and each link is one node; no word of a
// line holds a NUL. Packet: the decoder and the streaming end
// finder that adding to a packet uses agree on whether it is whole and where
// it ends; a whole packet whose texts fit their fields is written back to the
// same bytes; damage is named exactly when it is not whole.
#include <cerrno>
#include <string>

#include "base/status.h"
#include "fuzz_support.h"
#include "outbound/binkd_config.h"
#include "outbound/packet.h"
#include "outbound/packet_format.h"

namespace {

// Host files that hold nothing: every include is missing.
class NoHostFiles : public PosixHostFiles {
protected:
    int hostReadWhole(const std::string&, std::string& bytes) override
    {
        bytes.clear();
        return ENOENT;
    }
};

void checkConfig(const std::string& text)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        for (const std::string& word : splitBinkdWords(line))
            fuzzCheck(word.find('\0') == std::string::npos, "no word holds a NUL");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    NoHostFiles files;
    Result<BinkdConfig> read = parseBinkdConfig(files, "fuzz.conf", text);
    if (!read.ok()) {
        const std::string& item = read.status().item();
        if (read.code() == ST_INVALID_DATA && read.status().step() == BC_NO_ADDRESS)
            fuzzCheck(item == "fuzz.conf", "a file without an address is named");
        else if (read.code() == ST_INVALID_DATA)
            fuzzCheck(item.rfind("fuzz.conf: line ", 0) == 0, "a refused line is named");
        else
            fuzzCheck(read.code() == ENOENT && (item.find(": include ") != std::string::npos ||
                                                item.find(": passwords ") != std::string::npos),
                      "only a missing include or passwords file fails otherwise, named with "
                      "its line");
        return;
    }
    fuzzCheck(!read->addresses.empty(), "an accepted configuration has an address");
    for (const BinkdDomain& d : read->domains) {
        fuzzCheck(!d.path.empty(), "an outbound path is not empty");
        fuzzCheck(d.defaultZone > 0, "a default zone is above 0");
        bool plain = true;
        for (char c : d.path)
            plain = plain && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
        fuzzCheck(plain == (d.unusable == 0),
                  "an outbound path with a backslash or control character is unusable, and only "
                  "such a one");
        if (!d.unusable) {
            fuzzCheck(d.path[0] == '/', "a usable outbound path starts at the root");
            fuzzCheck(d.path.find('.', d.path.find_last_of('/') + 1) == std::string::npos,
                      "a usable outbound's last name has no extension");
        }
    }
    for (const auto& alias : read->aliases)
        fuzzCheck(read->findDomain(alias.first) != nullptr, "an alias leads to a domain");
    for (const BinkdAddress& a : read->addresses)
        // binkd takes a domain line whose name is empty ("" or an escaped
        // NUL), and the addresses of that domain have it.
        fuzzCheck(!a.domain.empty() || read->findDomain("") != nullptr,
                  "an address has a domain, an empty one only where a domain is named so");
    for (size_t i = 0; i < read->nodes.size(); ++i)
        for (size_t j = i + 1; j < read->nodes.size(); ++j)
            fuzzCheck(!(read->nodes[i].address == read->nodes[j].address &&
                        read->nodes[i].domain == read->nodes[j].domain),
                      "one node a link");
}

void checkPacket(const std::string& bytes)
{
    DecodedPacket packet = decodePacket(bytes);
    std::optional<uint64_t> end = packetEnd(bytes);
    fuzzCheck(end.has_value() == packet.whole, "the decoder and the end finder agree");
    fuzzCheck(packet.whole == packet.damage.empty(), "damage is named exactly when there is some");
    if (!packet.whole)
        return;
    fuzzCheck(*end + 2 + packet.trailingBytes == bytes.size(), "both find the same end");
    std::string again = bytes.substr(0, PKT_HEADER_SIZE);
    bool fits = true;
    for (const PackedMessage& m : packet.messages) {
        fits = fits && m.dateTime.size() < PKT_DATE_SIZE && m.toName.size() < PKT_NAME_SIZE &&
               m.fromName.size() < PKT_NAME_SIZE && m.subject.size() < PKT_SUBJECT_SIZE;
        again += encodePackedMessage(m);
    }
    again.append(2, '\0');
    // The date field's bytes after its NUL are not kept, so only packets
    // whose date fields end in NULs come back byte for byte.
    if (fits) {
        fuzzCheck(again.size() == *end + 2, "a whole packet is written back to its size");
        bool datesClean = true;
        size_t pos = PKT_HEADER_SIZE;
        for (const PackedMessage& m : packet.messages) {
            for (size_t i = m.dateTime.size(); i < PKT_DATE_SIZE; ++i)
                datesClean = datesClean && bytes[pos + 14 + i] == '\0';
            pos += encodePackedMessage(m).size();
        }
        if (datesClean)
            fuzzCheck(again == bytes.substr(0, again.size()), "a whole packet is written back the same");
    }
    fuzzCheck(encodePacketHeader(packet.header).size() == PKT_HEADER_SIZE, "a header is 58 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        checkConfig(rest);
    else
        checkPacket(rest);
    return 0;
}
