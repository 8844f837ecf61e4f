// What every command puts into a message besides its subject and text.
#pragma once

#include <cstdint>
#include <string>

#include "address/recipient.h"
#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "msg/control_lines.h"
#include "msg/msg_header.h"

// The index of the address a message to `recipient` comes from: the one /O
// chose; on a node that runs binkd alone, the first of ours in the
// recipient's domain (the one it was given in, else binkd's for it) and zone,
// else the main address; otherwise by SETUP.WG's AKA matching.
unsigned chooseOrigin(const RunContext& run, const RunOptions& options, const Recipient& recipient);

// The control lines of the next message to `recipient` from address
// `akaIndex`, dated `stampTime`, with the run's next MSGID serial.
std::string controlLinesFor(RunContext& run, const RunOptions& options, unsigned akaIndex,
                            const Recipient& recipient, uint32_t stampTime);
// The same for one of many messages to a recipient, whose other lines
// `lines` holds.
std::string controlLinesFor(RunContext& run, const RecipientLines& lines, uint32_t stampTime);

// All of the bits of a message with `header`: its attribute word and the
// bits above it that the command line sets.
uint32_t messageBits(const MsgHeader& header, const RunOptions& options);
