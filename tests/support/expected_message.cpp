// Expected message bytes for the tests.
#include "support/expected_message.h"

#include <cstdio>

std::string controlLine(const std::string& line)
{
    return "\x01" + line + "\r";
}

std::string expectedMsgidLine(const std::string& address, uint32_t serial)
{
    // Room for the blank, eight digits and the NUL, ten bytes in all.
    char number[16];
    std::snprintf(number, sizeof number, " %08x", serial);
    return controlLine("MSGID: " + address + number);
}

// Built at program start, so initialisers of globals in other files must not use it.
const std::string PID_LINE = controlLine("PID: Ferrox-OS2 3");

std::string expectedMessage(const ExpectedHeader& header, const std::string& lines,
                            const std::string& text, bool textsMayFillFields)
{
    // A "\0" literal would append nothing here.
    return expectedHeaderBytes(header, textsMayFillFields) + lines + text + std::string(1, '\0');
}
