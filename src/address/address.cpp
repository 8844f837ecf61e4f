// The choice of the originating address.
#include "address/address.h"

#include "config/config.h"

unsigned matchAka(const MailerConfig& config, uint16_t zone, uint16_t net)
{
    for (size_t i = 0; i < CFG_AKA_MATCH_COUNT; ++i) {
        AkaMatchEntry e = config.akaMatch(i);
        // An index beyond the ten addresses would name no address at all;
        // such an entry falls back to the main address.
        if (e.zone == zone && (e.net == net || e.net == 0))
            return e.aka < CFG_ADDRESS_COUNT ? e.aka : 0;
    }
    return 0;
}
