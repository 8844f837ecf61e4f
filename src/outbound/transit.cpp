// A netmail on its way; see transit.h.
#include "outbound/transit.h"

#include <cstdio>

#include "base/address_text.h"
#include "base/dates.h"
#include "base/product.h"

// Breaks the seconds into UTC calendar fields, zero-pads them into a stamp, and joins address,
// stamp and program into one CR-ended control line.
std::string viaLine(const NetAddress& ours, int64_t unixSeconds)
{
    const UtcTime t = utcTimeOf(unixSeconds);
    char when[48];
    std::snprintf(when, sizeof when, "%04lld%02u%02u.%02u%02u%02u", static_cast<long long>(t.year),
                  t.month, t.day, t.hour, t.minute, t.second);
    // The hex escape ends before `V`, which is no hex digit, so the line starts with the single
    // byte 1.
    return "\x01Via " + fullAddressText(ours) + " @" + when + ".UTC " + PRODUCT_ID + "\r";
}
