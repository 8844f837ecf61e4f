// The one output operation: every message is printed on the console and,
// when its level is enabled and the log is open, appended to the log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "log/log_file.h"

// The text of a report holds at most 383 characters; a longer one is cut
// there. A log line has room for 273, so a longer text goes to the log as
// several consecutive lines: the console and the log show the same text.
constexpr size_t REPORT_TEXT_MAX = 383;

// Levels: '!' ends the run, '?' skips an item or stops a command, '+' action
// done, '-' detail, ' ' note, 0 console only.
void report(char level, int newlines, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Creates the run's log on the configured path; 1 on success, else 0.
int openLog();
// Closes and discards the log; may be called when none is open.
void closeLog();
// The level characters of the set bits of `logLevels`, in table order.
std::string enabledLevelsFor(uint16_t logLevels);

extern std::unique_ptr<LogFile> theLog;
extern bool logEnabled;
extern char enabledLevels[12];

constexpr const char* PROGRAM_TAG = "Ferrox 3.00 (OS/2)";
