// The table of message bits.
#include "base/msg_bits.h"

#include "base/text.h"

// One table ties each message bit to its letter, name and FLAGS word, and the rest of the code
// searches or lists it. msgBitForLetter goes from a letter to a bit, flagWord from a bit to its
// word, and msgBitsScreenLines sorts the lettered entries into two columns, with screenEntry
// writing each cell. An entry with letter 0 takes no part in the letter search or the screen.
const MsgBit MSG_BITS[] = {
    {MSG_PRIVATE, 'P', "Private", nullptr, "Pvt", false},
    {MSG_CRASH, 'C', "Crash", nullptr, "Cra", false},
    {MSG_RECEIVED, 'Y', "Received", nullptr, "Rcv", false},
    {MSG_SENT, 'S', "Sent", nullptr, "Snt", false},
    {MSG_FILE_ATTACH, 'F', "File attach", nullptr, "File", false},
    {MSG_IN_TRANSIT, 'X', "In-transit", nullptr, "Trs", false},
    {MSG_ORPHAN, 'O', "Orphan", nullptr, "Orp", false},
    {MSG_KILL_SENT, 'K', "Kill/Sent", nullptr, "K/S", false},
    {MSG_LOCAL, 'L', "Local", nullptr, "Loc", true},
    {MSG_HOLD, 'H', "Hold", nullptr, "Hld", false},
    {0x00000400, 0, "(bit 10)", nullptr, "Rsv", false},
    {MSG_FILE_REQUEST, 'R', "File request", nullptr, "Req", false},
    {0x00001000, 0, "Return receipt request", nullptr, "RRq", false},
    {0x00002000, 0, "Is return receipt", nullptr, "Rrc", false},
    {0x00004000, 0, "Audit request", nullptr, "Aud", false},
    {MSG_UPDATE_REQUEST, 'U', "File update request", nullptr, "URq", false},
    {MSG_IMM, 'I', "Immediate", "IMM", nullptr, false},
    {MSG_CFM, 'J', "Confirmation receipt", "CFM", nullptr, false},
    {MSG_RRQ, 'M', "Return receipt", "RRQ", nullptr, false},
    {MSG_FPU, 'A', "Force pickup", "FPU", nullptr, false},
    {MSG_FAX, 'B', "Fax cover message", "FAX", nullptr, false},
    {MSG_DIR, 'D', "Direct", "DIR", nullptr, false},
    {MSG_KFS, 'E', "Del/Sent (file)", "KFS", nullptr, false},
    {MSG_TFS, 'G', "Trunc/Sent (file)", "TFS", nullptr, false},
};

const unsigned MSG_BIT_COUNT = sizeof MSG_BITS / sizeof MSG_BITS[0];

// Not the table's order: the fax bit comes last here, but follows MSG_FPU there.
const uint32_t FLAGS_ORDER[8] = {MSG_IMM, MSG_CFM, MSG_RRQ, MSG_FPU,
                                 MSG_DIR, MSG_KFS, MSG_TFS, MSG_FAX};

uint32_t msgBitForLetter(char letter)
{
    char upper = upperChar(letter);
    // Without the test for 0, a NUL argument could match an entry that has no letter. A result of
    // 0 means that no bit has the letter.
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i)
        if (MSG_BITS[i].letter != 0 && MSG_BITS[i].letter == upper)
            return MSG_BITS[i].bit;
    return 0;
}

// The bit must match exactly, so a combination of bits finds nothing. Null also comes back for a
// known bit without a word, such as MSG_PRIVATE, and callers must allow for it.
const char* flagWord(uint32_t bit)
{
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i)
        if (MSG_BITS[i].bit == bit)
            return MSG_BITS[i].flag;
    return nullptr;
}
