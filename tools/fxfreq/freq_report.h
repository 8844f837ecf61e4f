// How fxfreq tells a session's answer: one line for the session, a line for
// each request and each file it found, and one for what was sent, on the
// console and, for the levels the log takes, in fx's log.
#pragma once

#include <string>

#include "log/reporter.h"
#include "request/freq_session.h"
#include "request/srif.h"

// A request as the log shows it: its name, " !***" for a password (never the
// password itself) and its update part.
std::string requestText(const FileRequest& request);

// Tells what became of every request of `answer`, and what stopped the
// look-up.
void tellAnswer(Reporter& out, Platform& os, const FreqAnswer& answer, const FreqLimits& limits);
