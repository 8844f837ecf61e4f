// The words of route file failures; see route_failure.h.
#include "run/route_failure.h"

#include "outbound/route_table.h"
#include "run/refusal_words.h"

namespace {

// Words the failures of reading a route file: a refused line is looked up here by its step, and
// the flag says whether the refused word is shown before the reason. Any other failure gives its
// item alone, for the caller to complete.
constexpr RefusalWords REFUSALS[] = {
    {RT_FLAVOUR_MISSING, false, "flavour missing (normal, hold, crash, direct or immediate)"},
    {RT_NOT_A_FLAVOUR, true, "not a flavour (normal, hold, crash, direct or immediate)"},
    {RT_TARGET_MISSING, false, "target missing (an address, noroute, host or boss)"},
    {RT_NOT_A_TARGET, true, "not an address (zone:net/node), noroute, host or boss"},
    {RT_HUB_TARGET, false,
     "hub: the hub of a node is known from a nodelist only: name the hub's address"},
    {RT_PATTERN_MISSING, false, "no address pattern"},
    {RT_NOT_A_PATTERN, true, "not an address pattern (such as 2:5020/*)"},
};

}  // namespace

std::string routeFileFailureText(const Status& failure)
{
    if (!failure.is(ST_INVALID_DATA))
        return failure.item();
    // The word is shown at its full length. A step without a row gives only the place of the line.
    return refusalText(REFUSALS, failure, failure.detail()).value_or(failure.item());
}
