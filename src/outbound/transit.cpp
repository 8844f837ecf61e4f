// A netmail on its way; see transit.h.
#include "outbound/transit.h"

#include <cstdio>

#include "base/address_text.h"
#include "base/product.h"

namespace {

// The civil date of a day counted from 1 January 1970 (proleptic Gregorian).
void civilDate(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string viaLine(const NetAddress& ours, int64_t unixSeconds)
{
    int64_t days = unixSeconds / 86400;
    int64_t seconds = unixSeconds % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilDate(days, year, month, day);
    char when[48];
    std::snprintf(when, sizeof when, "%04lld%02u%02u.%02u%02u%02u", static_cast<long long>(year),
                  month, day, static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    return "\x01Via " + fullAddressText(ours) + " @" + when + ".UTC " + PRODUCT_ID + "\r";
}
