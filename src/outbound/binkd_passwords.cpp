// A link's passwords as binkd reads them; see binkd_passwords.h.
#include "outbound/binkd_passwords.h"

#include "base/text.h"

namespace {

// Only a lone "-" means none; "-x" is kept as a password.
std::string orNone(std::string_view password)
{
    return password == "-" ? std::string() : std::string(password);
}

}  // namespace

LinkPasswords readPasswordField(std::string_view field)
{
    LinkPasswords passwords;
    const size_t firstComma = field.find(',');
    // Without a comma, the npos length takes the whole field.
    passwords.in = orNone(field.substr(0, firstComma));
    // INPWD is set as the default for both others first, so the parts below only override it:
    // "a,,c" gives a, a, c, and "-,p" gives none, p, none.
    passwords.packet = passwords.in;
    passwords.out = passwords.in;
    if (firstComma == std::string_view::npos)
        return passwords;
    std::string_view rest = field.substr(firstComma + 1);
    const size_t secondComma = rest.find(',');
    // An empty part keeps the default, while "-" clears it.
    if (std::string_view packet = rest.substr(0, secondComma); !packet.empty())
        passwords.packet = orNone(packet);
    // The rest is not split again, so "a,b,c,d" makes OUTPWD "c,d".
    if (secondComma != std::string_view::npos)
        if (std::string_view out = rest.substr(secondComma + 1); !out.empty())
            passwords.out = orNone(out);
    return passwords;
}

std::vector<PasswordsFileLine> passwordsFileLines(std::string_view text)
{
    std::vector<PasswordsFileLine> lines;
    int lineNumber = 0;
    for (std::string_view line : textLines(text)) {
        // Counted before any line is passed over, so the numbers match the file.
        ++lineNumber;
        std::vector<std::string_view> words = blankSeparatedWords(line);
        // "password X" alone has no field after its address and is dropped.
        size_t first = !words.empty() && equalsNoCase(words[0], "password") ? 1 : 0;
        if (words.size() < first + 2)
            continue;
        lines.push_back({lineNumber, std::string(words[first]), std::string(words[first + 1])});
    }
    return lines;
}

PacketPassword packetPasswordOf(const LinkPasswords& passwords)
{
    PacketPassword packet;
    packet.text = passwords.packet.substr(0, PKT_PASSWORD_MAX);
    // Nine characters are cut to eight; exactly eight are not reported as cut.
    packet.cut = passwords.packet.size() > PKT_PASSWORD_MAX;
    return packet;
}
