// What a command line can come to besides its run options: the problems
// found in it or in the lists it names, each a Status whose step says what
// it is and whose item (and detail) name what it concerns. The parser and
// the list readers only find them; the run flow tells each once, in the
// order found (run/line_report.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/status.h"

// The steps of a problem, in the family of a command line's problems.
constexpr int LINE_QUIET = STEPS_LINE + 1;                // rejected, with nothing to tell ("/F@")
constexpr int LINE_INVALID_FORMAT = STEPS_LINE + 2;       // item: the switch as given
constexpr int LINE_UNKNOWN_WORD = STEPS_LINE + 3;         // item: a word that is no switch
constexpr int LINE_TOO_MANY_SPECS = STEPS_LINE + 4;       // more than 200 file specifications
constexpr int LINE_TOO_MANY_RECIPIENTS = STEPS_LINE + 5;  // more than 60 recipients
constexpr int LINE_INVALID_ADDRESS = STEPS_LINE + 6;      // item: the address as given
constexpr int LINE_NO_FILES = STEPS_LINE + 7;             // SEND or GET without a file specification
constexpr int LINE_NO_RECIPIENTS = STEPS_LINE + 8;        // no recipient at all
// A list (or script) that cannot be opened: item the file; with the code
// ST_LABEL_MISSING, detail the label that it does not hold.
constexpr int LINE_LIST_UNOPENED = STEPS_LINE + 9;
constexpr int LINE_LIST_UNREAD = STEPS_LINE + 10;     // item: the file; the code of the read
constexpr int LINE_NAMES_UNOPENED = STEPS_LINE + 11;  // item: the names file
// A list line cut by the line limit or by a NUL: item the file, detail the
// line as read.
constexpr int LINE_CUT_LONG = STEPS_LINE + 12;
constexpr int LINE_CUT_NUL = STEPS_LINE + 13;
// A names-file key that the file does not hold, or holds without a valid
// address: item the names file, detail the key.
constexpr int LINE_KEY_MISSING = STEPS_LINE + 14;
constexpr int LINE_KEY_NO_ADDRESS = STEPS_LINE + 15;
// Not a problem: a switch of an unknown letter, passed over with a note
// (item: the switch). The line is still taken.
constexpr int LINE_UNKNOWN_SWITCH = STEPS_LINE + 16;
// An address in a network binkd's configuration does not name: item the
// address as given, detail the domain. Its mail would go to another network.
constexpr int LINE_UNKNOWN_DOMAIN = STEPS_LINE + 17;
// A node that runs binkd alone has no file that the line needs: item the
// variable that names one, detail the line that says so.
constexpr int LINE_NEEDS_VARIABLE = STEPS_LINE + 18;

// The problems of one command line, in the order found; none when it was
// taken.
using LineProblems = std::vector<Status>;

// A problem of kind `step` about `item`.
inline Status lineProblem(int step, std::string item = {})
{
    return Status(ST_INVALID_DATA, std::move(item), step);
}
