// FidoNet addresses as text: formatting, completion of short forms against
// the main address, and reading, in the forms a user, a file and the
// configuration give them.
#pragma once

#include <optional>
#include <string>

#include "base/net_address.h"
#include "base/status.h"

// The longest full address text, 65535:65535/65535.65535.
constexpr size_t ADDRESS_TEXT_MAX = 23;

// "zone:net/node[.point]", or "net/node[.point]" when the zone is 0.
std::string formatAddress(uint16_t zone, uint16_t net, uint16_t node, uint16_t point);
std::string formatAddress(const NetAddress& address);
// "zone:net/node", with ".point" when the point is not 0; the zone is
// written even when it is 0.
std::string fullAddressText(const NetAddress& address);
// Rewrites a short form into a full address text relative to the main
// address `main` (".5", "17", "17.5", "280/3"). A text of more than 23
// characters, given or after completion, is made empty: it is no valid
// address.
void completeAddress(std::string& text, const NetAddress& main);
// The address part of a text: blanks and tabs around it taken off, and a
// trailing "@domain" (as 5D addresses are written) split off and checked.
// Nothing when a domain is there but not made of domain characters.
std::optional<std::string> addressPart(const std::string& text);
// Reads a full address text zone:net/node or zone:net/node.point: decimal
// digits only, each number 0 to 65535, zone and net not 0, nothing else but
// blanks and tabs around it and a trailing "@domain" (letters, digits, '.',
// '-', '_'), which is ignored. The node may be empty ("2:270/" is node 0).
// A text that is no such address fails with ST_INVALID_DATA and the text.
Result<NetAddress> parseAddress(const std::string& text);
// The address a user or a file gives: blanks and the domain taken off,
// completeAddress on the rest, then parseAddress. Failures as for
// parseAddress, with the text as given.
Result<NetAddress> readAddress(const std::string& text, const NetAddress& main);
// Reads exactly zone:net/node[.point], as the configuration's own addresses
// are written: no blanks, no domain, zone and net not 0, every number within
// 16 bits. Failures as for parseAddress.
Result<NetAddress> parseFullAddress(const std::string& text);
