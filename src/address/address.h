// The choice of the originating address by the configuration's AKA
// matching; address texts themselves are in base/address_text.h.
#pragma once

#include "base/address_text.h"
#include "config/config.h"

// The index in the configured addresses to use for a destination, by the
// configuration's AKA matching table.
unsigned matchAka(const MailerConfig& config, uint16_t zone, uint16_t net);
