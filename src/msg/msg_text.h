// Copies a text file into an open message as FidoNet message text.
#pragma once

#include <cstddef>
#include <string>

#include "log/reporter.h"
#include "platform/platform.h"

constexpr size_t MSG_TEXT_BLOCK = 8192;

// Converts one block in place and returns the number of bytes kept. `lastWasCr`
// carries whether the byte before the block was a CR, so that a CR LF split
// over two blocks still gives one CR.
size_t convertTextBlock(char* block, size_t size, bool keepSoftCr, bool& lastWasCr);
// Copies `textFile` into `msg` (the file `msgPath`) behind what is written,
// keeping soft carriage returns when `keepSoftCr`; 1 when the whole file was
// copied, else 0 after reporting the failure.
int appendMsgText(Platform& os, Reporter& out, FileHandle msg, const std::string& textFile,
                  const std::string& msgPath, bool keepSoftCr);
