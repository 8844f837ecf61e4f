// The words of binkd configuration failures; see binkd_failure.h.
#include "run/binkd_failure.h"

#include "outbound/binkd_config.h"

namespace {

// Why a line is refused, by its reason; a reason that concerns a word says
// it first ("2x: invalid zone").
struct RefusalWords {
    int reason;
    bool namesWord;
    const char* why;
};
constexpr RefusalWords REFUSALS[] = {
    {BC_DOMAIN_ARGUMENTS, false, "3 or 4 arguments required"},
    {BC_INVALID_ZONE, true, "invalid zone"},
    {BC_DUPLICATE_DOMAIN, true, "duplicate domain"},
    {BC_UNDEFINED_DOMAIN, true, "undefined domain"},
    {BC_PATH_NOT_PLAIN, false,
     "outbound path with a backslash or a control character: write it with '/'"},
    {BC_EMPTY_PATH, false, "empty outbound path"},
    {BC_NO_DOMAIN_YET, false, "at least one domain must be defined first"},
    {BC_INVALID_ADDRESS, true, "invalid address"},
    {BC_NOT_FULL_ADDRESS, true, "not a full address (zone:net/node)"},
    {BC_MISSING_NODE_ADDRESS, false, "missing node address"},
    {BC_ONE_ARGUMENT, false, "one argument required"},
    {BC_NOT_AN_INTERVAL, true, "expecting a time interval"},
    {BC_INCLUDES_TOO_DEEP, true, "includes nested too deep"},
};

}  // namespace

std::string binkdConfigFailureText(const Status& failure)
{
    if (!failure.is(ST_INVALID_DATA))
        return failure.item();
    for (const RefusalWords& r : REFUSALS)
        if (r.reason == failure.step())
            return failure.item() + ": " + (r.namesWord ? failure.detail() + ": " : "") + r.why;
    return failure.item();
}
