// A link's passwords as binkd reads them: the field
// INPWD[,[PKTPWD][,OUTPWD]] of a `node` line or of a line of the file that
// binkd's `passwords` keyword names, and the packet password that fx writes
// into the header of each packet to the link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Peers compare the 8 bytes of a packet header's password field.
constexpr size_t PKT_PASSWORD_MAX = 8;

// A link's passwords; an empty one is none.
struct LinkPasswords {
    std::string in;      // for sessions the link begins
    std::string packet;  // in the header of packets to the link
    std::string out;     // for sessions binkd begins

    bool any() const { return !in.empty() || !packet.empty() || !out.empty(); }
};

// The passwords of a field INPWD[,[PKTPWD][,OUTPWD]]: a PKTPWD or OUTPWD left
// out is INPWD, and `-` in place of any of them is none.
LinkPasswords readPasswordField(std::string_view field);

// A line of a passwords file that names a link: [password] ADDRESS FIELD.
struct PasswordsFileLine {
    int line = 0;
    std::string address;  // as written
    std::string field;
};

// The lines of a passwords file that name a link, as binkd reads them: words
// between blanks and tabs, an optional first word `password` (any case),
// then an address and a password field; words after them are passed over, as
// is every line without both. The caller reads the address and passes over a
// line whose address binkd could not read either.
std::vector<PasswordsFileLine> passwordsFileLines(std::string_view text);

// The packet password fx writes for a link: its PKTPWD, cut to
// PKT_PASSWORD_MAX characters; `cut` says that it was longer.
struct PacketPassword {
    std::string text;
    bool cut = false;
};
PacketPassword packetPasswordOf(const LinkPasswords& passwords);
