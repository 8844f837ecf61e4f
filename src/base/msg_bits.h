// The message bits: the low 16 bits are the header's attribute bits, bits 16
// to 23 the words of the FLAGS control line. One table gives each bit its
// /M letter, its name on the MSGBITS screen and in fxsetup show, its FLAGS
// word for the high bits and its short name in the decoder's listings for
// the low ones; the parser, the screen, the control lines, the decoder and
// fxsetup all read it.
#pragma once

#include <cstdint>

constexpr uint32_t MSG_PRIVATE = 0x00000001;
constexpr uint32_t MSG_CRASH = 0x00000002;
constexpr uint32_t MSG_RECEIVED = 0x00000004;
constexpr uint32_t MSG_SENT = 0x00000008;
constexpr uint32_t MSG_FILE_ATTACH = 0x00000010;
constexpr uint32_t MSG_IN_TRANSIT = 0x00000020;
constexpr uint32_t MSG_ORPHAN = 0x00000040;
constexpr uint32_t MSG_KILL_SENT = 0x00000080;
constexpr uint32_t MSG_LOCAL = 0x00000100;
constexpr uint32_t MSG_HOLD = 0x00000200;
constexpr uint32_t MSG_FILE_REQUEST = 0x00000800;
constexpr uint32_t MSG_UPDATE_REQUEST = 0x00008000;
constexpr uint32_t MSG_IMM = 0x00010000;
constexpr uint32_t MSG_CFM = 0x00020000;
constexpr uint32_t MSG_RRQ = 0x00040000;
constexpr uint32_t MSG_FPU = 0x00080000;
constexpr uint32_t MSG_FAX = 0x00100000;
constexpr uint32_t MSG_DIR = 0x00200000;
constexpr uint32_t MSG_KFS = 0x00400000;
constexpr uint32_t MSG_TFS = 0x00800000;

// The bits taken out of the bits to set for every command but SEND.
constexpr uint32_t MSG_NOT_FOR_NON_SEND = 0x00D0887C;
constexpr uint32_t MSG_INITIAL_SET = MSG_PRIVATE | MSG_KILL_SENT | MSG_LOCAL;

struct MsgBit {
    uint32_t bit;
    char letter;            // the /M letter, or 0 for an attribute bit /M does not set
    const char* name;       // as the MSGBITS screen and fxsetup show name it
    const char* flag;       // the FLAGS word, or nullptr for attribute bits
    const char* shortName;  // as the decoder lists an attribute bit ("Pvt"), or nullptr
    bool keptSet;           // /M cannot take it out (marked on the MSGBITS screen)
};

// Every bit, the attribute bits in bit order, then the FLAGS bits.
extern const MsgBit MSG_BITS[];
extern const unsigned MSG_BIT_COUNT;

// The bit of a /M letter (either case), or 0 when the letter has none.
uint32_t msgBitForLetter(char letter);

// The FLAGS words in the order they are written: FAX comes last although its
// bit lies between FPU and DIR.
extern const uint32_t FLAGS_ORDER[8];
const char* flagWord(uint32_t bit);

