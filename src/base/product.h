// The names fx gives itself in messages, in the log and on the console. They
// say OS/2 because the messages must look as the mailer's own tools make them.
#pragma once

// The from-name of messages, the banner and the tag of the log's header line.
constexpr const char* PRODUCT_NAME = "Ferrox 3.00 (OS/2)";
// The PID control line's value.
constexpr const char* PRODUCT_ID = "Ferrox-OS2 3";
// The program and its version as `fx --version` prints them.
constexpr const char* PROGRAM_VERSION_TEXT = "fx 3.00";
