// The answer netmail of a session.
#include "fxfreq/freq_netmail.h"

#include "address/recipient.h"
#include "base/address_text.h"
#include "base/path.h"
#include "base/tzutc.h"
#include "config/config_image.h"
#include "clock/clock.h"
#include "msg/control_lines.h"
#include "msg/msgid_serials.h"
#include "outbound/bso_names.h"
#include "outbound/session_packet.h"
#include "platform/companion_files.h"

namespace {

// An answer lists this many lines at most; a list of a thousand refused
// names would be a netmail no one reads.
constexpr size_t ANSWER_LINES_MAX = 100;

// Lines end in a bare carriage return, as is usual in the text of a FidoNet message.
std::string answerText(const std::string& from, const std::vector<std::string>& unsent,
                       size_t sentFiles, uint64_t sentBytes)
{
    std::string text = "Of what you requested from " + from + " in this session, this is not "
                       "sent:\r\r";
    // With 130 names the first 100 are listed and the line after them says "... and 30 more"; with
    // exactly 100 that line is left out.
    for (size_t i = 0; i < unsent.size() && i < ANSWER_LINES_MAX; ++i)
        text += "  " + unsent[i] + "\r";
    if (unsent.size() > ANSWER_LINES_MAX)
        text += "  ... and " + std::to_string(unsent.size() - ANSWER_LINES_MAX) + " more\r";
    text += "\rThis session sends you " + std::to_string(sentFiles) + " files, " +
            std::to_string(sentBytes) + " bytes.\r";
    return text;
}

}  // namespace

// Finds the link of the caller in binkd's configuration. The result is empty when there is no
// configuration, no matching domain or no such node, and the packet is then written with an empty
// password.
std::string callerPacketPassword(const std::optional<BinkdConfig>& binkd,
                                 const std::string& caller, const NetAddress& address)
{
    if (!binkd)
        return {};
    // The domain is what follows the "@" of the caller's address; without one an empty name goes
    // to domainOf along with the address.
    const size_t at = caller.find('@');
    const std::string domainName = at == std::string::npos ? std::string() : caller.substr(at + 1);
    const BinkdDomain* domain = domainOf(*binkd, address, domainName);
    if (!domain)
        return {};
    // The node is looked up under the name of the domain that was found, not under the caller's
    // wording of it.
    const BinkdNode* link = binkd->findNode(address, domain->name);
    return link ? packetPasswordOf(link->passwords).text : std::string();
}

// SETUP.WG wins whenever it was accepted. Otherwise an image is built from binkd's own addresses,
// so that the answer goes through the same header and control line code in both cases.
std::optional<MailerConfig> answerConfig(const std::optional<MailerConfig>& setup,
                                         const std::optional<BinkdConfig>& binkd)
{
    if (setup)
        return setup;
    if (!binkd || binkd->addresses.empty())
        return std::nullopt;
    ConfigSpec spec;
    std::vector<NetAddress> addresses;
    std::vector<AkaMatchEntry> matches;
    std::vector<DomainEntry> domains;
    for (const BinkdAddress& own : binkd->addresses) {
        // The image has room for a fixed number of addresses; they are taken in binkd's order and
        // the rest are left out.
        if (addresses.size() == CFG_ADDRESS_COUNT)
            break;
        const NetAddress& a = own.address;
        bool zoneSeen = false;
        for (const NetAddress& earlier : addresses)
            zoneSeen = zoneSeen || earlier.zone == a.zone;
        // The first address of each zone answers for that zone. The entry holds its index, which
        // is the size of the list before the address is added: 2:250/16, 2:250/17 and 3:640/1 give
        // index 0 for zone 2 and index 2 for zone 3.
        if (!zoneSeen && matches.size() < CFG_AKA_MATCH_COUNT) {
            matches.push_back({a.zone, 0, static_cast<uint16_t>(addresses.size())});
            // A domain name too long for the image is left out, but its address and zone match
            // stay.
            if (!own.domain.empty() && own.domain.size() <= CI_DOMAIN_NAME_MAX)
                domains.push_back({a.zone, own.domain});
        }
        // Added only after the tests above, which need the list as it was before this address.
        addresses.push_back(a);
    }
    spec.addresses = addresses;
    spec.akaMatch = matches;
    spec.domains = domains;
    MailerConfig image;
    if (!makeImage(spec, image).ok())
        return std::nullopt;
    return image;
}

// Builds the whole netmail in memory and writes no packet. The one error it returns is a caller's
// address that does not parse; trouble with the MSGID serial travels in the answer instead.
Result<AnswerNetmail> composeAnswer(PosixPlatform& os, const MailerConfig& config,
                                    const std::string& systemFolder, const std::string& caller,
                                    const std::string& callerName,
                                    const std::vector<std::string>& unsent, size_t sentFiles,
                                    uint64_t sentBytes)
{
    Result<NetAddress> to = parseAddress(caller);
    if (!to.ok())
        return to.status();
    AnswerNetmail answer;
    MessageOptions options;
    // The packet's own fields give no zones.
    options.addressing.set(Addressing::ForceIntl);
    if (!config.userName(1).empty())
        options.userIndex = 1;
    // Chosen once and used for the header, the control lines and `from`, so that all of them name
    // the same address of this node.
    const unsigned aka = chooseAka(config, options, *to);
    // A name longer than the message field is cut; a caller without a name is addressed by the
    // default one.
    const Recipient recipient{*to, callerName.empty() ? DEFAULT_NAME
                                                      : callerName.substr(0, NAME_MAX_LENGTH)};
    const uint32_t stampTime = localTimeNow(os);
    answer.header = buildHeader(config, options, recipient, aka, stampTime);
    answer.header.setSubject("Your file request");
    MsgidSerials serials;
    // Without a system folder no state file is set for the serials. sendAnswer passes an empty
    // folder when the configuration came from binkd.
    if (!systemFolder.empty())
        serials.useStateFile(joinPath(systemFolder, MSGID_STATE_FILE));
    serials.startLine(ticksSinceMidnight(os));
    MsgidSerial serial = serials.next(os, stampTime);
    // A failure of the state file is reported before damage in it. Neither stops the answer, which
    // goes out with the serial that was given.
    answer.serialTrouble = !serial.stateFailure.ok() ? serial.stateFailure : serial.stateDamage;
    std::string tzutc;
    // An unset or unacceptable TZUTC leaves the text empty, and composing goes on.
    if (std::optional<std::string> raw = os.envValue("TZUTC"))
        tzutc = tzutcValue(*raw).value_or("");
    answer.controlLines = buildControlLines(config, options, aka, *to, tzutc, serial.serial);
    answer.from = config.address(aka);
    answer.to = *to;
    answer.text = answerText(formatAddress(answer.from), unsent, sentFiles, sentBytes);
    return answer;
}

// Every obstacle is told through `out` and ends in nullopt, not in an error. Whether an answer is
// wanted is for the caller to settle: neither `setup.answer` nor an empty `unsent` is tested here.
std::optional<std::string> sendAnswer(PosixPlatform& os, Reporter& out, const FreqSetup& setup,
                                      const SrifFile& srif,
                                      const std::vector<std::string>& unsent, size_t sentFiles,
                                      uint64_t sentBytes)
{
    if (srif.akas.empty()) {
        out.skip("No answer netmail: the SRIF file names no address of the caller");
        return std::nullopt;
    }
    std::optional<MailerConfig> config = answerConfig(setup.config, setup.binkd);
    if (!config) {
        out.skip("No answer netmail: neither SETUP.WG nor binkd's configuration (FERROX_BINKD) "
                 "gives an address of this node");
        return std::nullopt;
    }
    Result<AnswerNetmail> made =
        composeAnswer(os, *config, setup.config ? config->systemPath() : std::string(),
                      srif.akas.front(), srif.sysop, unsent, sentFiles, sentBytes);
    // composeAnswer fails only on the caller's address, which is why the message can name that as
    // the reason.
    if (!made.ok()) {
        out.skip("No answer netmail: the caller's address %s is no address",
                 srif.akas.front().c_str());
        return std::nullopt;
    }
    if (!made->serialTrouble.ok())
        out.skip("%s; the answer's MSGID serial may repeat one of another run",
                 osErrorText(os, made->serialTrouble.item(), made->serialTrouble.code()).c_str());
    HostFiles& files = os.hostFiles();
    // The process number is mixed in so that two sessions ending in the same second get different
    // seeds, unless the low 12 bits of their numbers agree. The shift drops the higher bits:
    // process 0x1234 contributes 0x23400000.
    const uint32_t seed = static_cast<uint32_t>(files.unixTime()) ^
                          (static_cast<uint32_t>(files.processId()) << 20);
    // The packet goes into the folder of the SRIF response list. Its password is looked up for the
    // same first address that the answer is made out to.
    Result<std::string> written =
        writeSessionPacket(files, hostFolderOf(srif.responseList), made->header,
                           made->controlLines, made->text, made->from, made->to,
                           os.localDateTime(),
                           callerPacketPassword(setup.binkd, srif.akas.front(), made->to), seed);
    if (!written.ok()) {
        out.skip("No answer netmail: %s: %s", written.status().item().c_str(),
                 hostErrorText(written.status()).c_str());
        return std::nullopt;
    }
    out.done("Answer netmail to %s, from %s, on %zu requests and files not sent: %s",
             formatAddress(made->to).c_str(), formatAddress(made->from).c_str(), unsent.size(),
             written->c_str());
    return *written;
}
