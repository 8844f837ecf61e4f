// Whole stored messages as a test expects them: the header built field by
// field from the stored layout, the control lines, the text and the closing
// NUL, made apart from the program's own code.
#pragma once

#include <cstdint>
#include <string>

#include "support/expected_header.h"

// One control line: 0x01, the line, CR.
std::string controlLine(const std::string& line);
// The MSGID line of `address` with `serial` as eight lower-case hex digits.
std::string expectedMsgidLine(const std::string& address, uint32_t serial);
// The PID line of every message fx writes.
extern const std::string PID_LINE;

// A whole message file: the header's 190 bytes, the control lines, the text
// and the closing NUL. `textsMayFillFields` as for expectedHeaderBytes.
std::string expectedMessage(const ExpectedHeader& header, const std::string& lines,
                            const std::string& text = "", bool textsMayFillFields = false);
