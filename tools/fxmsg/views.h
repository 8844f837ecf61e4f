// fxmsg's views: the list of a folder's messages (a table or JSON), one
// message or packet in full, and binkd's queue node by node.
#pragma once

#include <string>

#include "fxmsg/messages.h"

class PosixPlatform;

int runList(const Folder& folder, bool json);

// `target` is a message number, looked up in `given` (or the configured
// folder when it is nullptr), or the path of a message file or packet.
int runShow(PosixPlatform& os, const std::string& target, const Folder* given);

// The queue of binkd's outbound that the configuration at `configPath`
// describes, as a table or as JSON, one object a line of the table.
int runQueue(PosixPlatform& os, const std::string& configPath, bool json);
