// Recipients from /R: an address with an optional name, a key of the names
// file NAMES.WG, or a recipient list file.
#pragma once

#include <string>

#include "address/net_address.h"

constexpr const char* DEFAULT_NAME = "SysOp";

// Handles the value of one /R switch (`argument` is the whole switch for
// messages); 1 on success, 0 after reporting (or silently for "/R@").
int addRecipients(const std::string& value, const std::string& argument);
// Looks a key up in NAMES.WG; 1 when found with a valid address. A leading
// '*' of the key is skipped. `name` may be null.
int lookupName(const std::string& key, NetAddress& address, std::string* name);
// Reads a recipient list "file" or "file@label"; 1 on success.
int readRecipientList(const std::string& text);
