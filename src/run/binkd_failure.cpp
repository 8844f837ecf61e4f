// The words of binkd configuration failures; see binkd_failure.h.
#include "run/binkd_failure.h"

#include "outbound/binkd_config.h"
#include "run/refusal_words.h"

namespace {

// Turns a failed read of binkd's configuration into one line of text. A status other than
// ST_INVALID_DATA gives its item alone, and the caller adds the system's reason. Steps whose words
// hold the detail in their middle are built by hand in binkdConfigFailureText; the others are
// looked up here by step, and a row marked true puts the detail, cut to a showable length, before
// its reason. A step with neither a branch nor a row falls back to the bare item, so a new step
// needs one of them to be explained.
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
    {BC_NOT_FULL_ADDRESS, true, "must be at least a 4D address"},
    {BC_MISSING_NODE_ADDRESS, false, "missing node address"},
    {BC_ONE_ARGUMENT, false, "1 argument(s) required"},
    {BC_NOT_AN_INTERVAL, true, "expecting a time interval"},
    {BC_INCLUDES_TOO_DEEP, true, "too many nested include commands"},
    {BC_UNKNOWN_KEYWORD, true, "unknown keyword"},
    {BC_TWO_ARGUMENTS, false, "2 argument(s) required"},
    {BC_ADDRESS_SYNTAX, true, "the address cannot be parsed"},
    {BC_INCORRECT_VALUE, true, "incorrect value"},
    {BC_PATH_EXTENSION, false, "there should be no extension for the base outbound name"},
    {BC_NO_ADDRESS, false, "your address should be defined"},
    {BC_INCLUDE_LOOP, true,
     "an include loop: the file is being read already (binkd: too many nested include "
     "commands)"},
    {BC_RELATIVE_PATH, true,
     "a relative outbound path, which binkd reads from the folder it is started in: write it "
     "in full"},
    {BC_TOO_MANY_INCLUDES, true, "more than 256 files included: fx reads no more"},
    {BC_UNKNOWN_OPTION, true, "unknown option for `node' keyword"},
    // binkd's own words, its spelling kept, so that they can be found in its log.
    {BC_TOO_MANY_FIELDS, false, "too many argumets for `node' keyword"},
    {BC_EMPTY_PASSWORD, false, "empty password"},
    {BC_INCORRECT_FLAVOUR, true, "incorrect flavour"},
};

// A word of the file as a failure shows it: one of any length (a line of
// junk) is cut, so that the report stays a line.
constexpr size_t SHOWN_WORD_MAX = 60;

// The limit counts bytes without the dots: a word of 60 is shown whole, one of 61 becomes its
// first 60 and "...", 63 in all.
std::string shownWord(const std::string& word)
{
    if (word.size() <= SHOWN_WORD_MAX)
        return word;
    return word.substr(0, SHOWN_WORD_MAX) + "...";
}

}  // namespace

std::string binkdConfigFailureText(const Status& failure)
{
    // This test has to come first: the steps below are read only for ST_INVALID_DATA.
    if (!failure.is(ST_INVALID_DATA))
        return failure.item();
    // binkd names the keyword within its words.
    if (failure.step() == BC_NO_ARGUMENTS)
        return failure.item() + ": the syntax is incorrect for '" + failure.detail() + "'";
    if (failure.step() == BC_OPTION_WITHOUT_VALUE)
        return failure.item() + ": `" + failure.detail() + "' option requires parameter";
    if (failure.step() == BC_NO_OUTBOX || failure.step() == BC_NO_INBOX) {
        // The detail carries two values in one string, parted by a NUL: the folder, then the link.
        // "/out", NUL, "2:5020/1" gives "Outbox for /out does not exist (link 2:5020/1)". It must
        // stay a std::string, as c_str() would end at the NUL and lose the link. Without a NUL the
        // whole detail is the folder and the link is left empty.
        const std::string& detail = failure.detail();
        const size_t split = detail.find('\0');
        return failure.item() + ": " + (failure.step() == BC_NO_OUTBOX ? "Outbox" : "Inbox") +
               " for " + detail.substr(0, split) + " does not exist (link " +
               (split == std::string::npos ? std::string() : detail.substr(split + 1)) + ")";
    }
    return refusalText(REFUSALS, failure, shownWord(failure.detail())).value_or(failure.item());
}
