// The table of message bits.
#include "msg/msg_bits.h"

#include "base/text.h"

// Searches take the first matching row, so bits and letters must stay unique. Letters are stored
// as capitals, because msgBitForLetter compares them after upperChar. Row order is also the order
// in which attributeNames lists the names.
const MsgBit MSG_BITS[] = {
    {MSG_PRIVATE, 'P', "Private", nullptr},
    {MSG_CRASH, 'C', "Crash", nullptr},
    {MSG_RECEIVED, 'Y', "Received", nullptr},
    {MSG_SENT, 'S', "Sent", nullptr},
    {MSG_FILE_ATTACH, 'F', "File attach", nullptr},
    {MSG_IN_TRANSIT, 'X', "In-transit", nullptr},
    {MSG_ORPHAN, 'O', "Orphan", nullptr},
    {MSG_KILL_SENT, 'K', "Kill/Sent", nullptr},
    {MSG_LOCAL, 'L', "Local", nullptr},
    {MSG_HOLD, 'H', "Hold", nullptr},
    {MSG_FILE_REQUEST, 'R', "File request", nullptr},
    {MSG_UPDATE_REQUEST, 'U', "File update request", nullptr},
    {MSG_IMM, 'I', "Immediate", "IMM"},
    {MSG_CFM, 'J', "Confirmation receipt", "CFM"},
    {MSG_RRQ, 'M', "Return receipt", "RRQ"},
    {MSG_FPU, 'A', "Force pickup", "FPU"},
    {MSG_FAX, 'B', "Fax cover message", "FAX"},
    {MSG_DIR, 'D', "Direct", "DIR"},
    {MSG_KFS, 'E', "Del/Sent (file)", "KFS"},
    {MSG_TFS, 'G', "Trunc/Sent (file)", "TFS"},
};

const unsigned MSG_BIT_COUNT = sizeof MSG_BITS / sizeof MSG_BITS[0];

// The order of the words in a FLAGS line. It differs from the table: MSG_FAX comes last here.
const uint32_t FLAGS_ORDER[8] = {MSG_IMM, MSG_CFM, MSG_RRQ, MSG_FPU,
                                 MSG_DIR, MSG_KFS, MSG_TFS, MSG_FAX};

uint32_t msgBitForLetter(char letter)
{
    char upper = upperChar(letter);
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i)
        if (MSG_BITS[i].letter == upper)
            return MSG_BITS[i].bit;
    // 0 means that no row has this letter.
    return 0;
}

const char* flagWord(uint32_t bit)
{
    // The comparison is for equality, so pass one bit at a time; a combination of bits matches no
    // row. nullptr comes back for an unknown bit and also for a row whose flag is nullptr.
    for (unsigned i = 0; i < MSG_BIT_COUNT; ++i)
        if (MSG_BITS[i].bit == bit)
            return MSG_BITS[i].flag;
    return nullptr;
}
