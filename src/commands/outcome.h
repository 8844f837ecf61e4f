// How a command tells of a message it set out to write and did not: each
// such message is reported once, in the system's words, and counted in the
// run here and nowhere else.
#pragma once

#include <string>

#include "base/status.h"
#include "cmdline/run_options.h"
#include "context/run_context.h"
#include "outbound/outbound.h"

// Reports `text` as a skipped item and counts one message not written.
void messageNotWritten(RunContext& run, const std::string& text);
// Reports the failure of MsgWriter::writeMessage in the words of the step
// that failed and counts the message; `margin` goes before the failure of
// writing the message file itself (SEND and TEXT indent it under their file
// name). An interrupt is neither reported nor counted: the run flow tells
// of it.
void messageWriteFailed(RunContext& run, const Status& failure, const char* margin);
// True for a failure that concerns one node of a binkd outbound alone (its
// busy flag held or lost, its zone or point folder or one of its files a
// link, its packet damaged, an address no name of binkd's holds): a command
// goes on with its other recipients' messages.
bool stopsOnlyItsNode(const Status& failure);

// Why fx cannot write into a domain of binkd's (`why` a BC_ reason of
// outbound/binkd_config.h), where its line stands: "FILE: line N: domain
// pascalnet: its outbound d:\fido is no path of this system (a backslash
// or a control character)".
std::string unusableDomainText(const BinkdDomain& domain, int why);

// Tells what a message met on its way to the outbound (a node binkd does not
// call, a packet password cut, a stale busy flag taken over), and the text
// that names where it went: `said` as today for a stored message, with
// " -> FILE" after it for an outbound file and " via NODE" for a netmail
// routed through NODE; in a dry run marked " (not written)".
std::string placedText(RunContext& run, const Placed& placed, const std::string& said);
// In a dry run, after the line of a message (`said`, as placedText took
// it): where it would go, on the console under that line, and with --json
// its record. Nothing for a message written.
void tellWouldGo(RunContext& run, const Placed& placed, CommandCode command,
                 const NetAddress& to, const std::string& said, const std::string& subject);
