// Copies a text file into an open message as FidoNet message text.
#pragma once

#include <cstddef>
#include <string>

#include "base/status.h"
#include "platform/platform.h"

constexpr size_t MSG_TEXT_BLOCK = 8192;

// Converts one block in place and returns the number of bytes kept. `lastWasCr`
// carries whether the byte before the block was a CR, so that a CR LF split
// over two blocks still gives one CR.
size_t convertTextBlock(char* block, size_t size, bool keepSoftCr, bool& lastWasCr);
// The steps of a text copy, as the Status of a failed one names them.
constexpr int MSG_STEP_TEXT_OPEN = STEPS_MSG + 3;    // the text file could not be opened (its code)
constexpr int MSG_STEP_TEXT_SAME = STEPS_MSG + 4;    // the text file is the message itself
constexpr int MSG_STEP_TEXT_MEMORY = STEPS_MSG + 5;  // no buffer could be had
constexpr int MSG_STEP_TEXT_READ = STEPS_MSG + 6;    // reading the text file failed
constexpr int MSG_STEP_TEXT_WRITE = STEPS_MSG + 7;   // writing the message failed (about `msgPath`)

// Copies `textFile` into `msg` (the file `msgPath`) behind what is written,
// keeping soft carriage returns when `keepSoftCr`. Success when the whole
// file was copied; else the failed step about the file it concerns, or
// ST_INTERRUPTED when an interrupt stopped the copy. Reports nothing.
Status appendMsgText(Platform& os, FileBase& msg, const std::string& textFile,
                     const std::string& msgPath, bool keepSoftCr);
// The text of `textFile` as message text, read as appendMsgText copies it,
// for a message that is put together in memory. Failures as there, but for
// the steps of a message file.
Result<std::string> readMsgText(Platform& os, const std::string& textFile, bool keepSoftCr);
