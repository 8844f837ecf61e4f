// The words of a refused line of a file fx reads (binkd's configuration,
// the route file), by the reason its reader gives.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/status.h"

// Why a line is refused, by its reason; a reason that concerns a word says
// it first ("2x: invalid zone").
struct RefusalWords {
    int reason;
    bool namesWord;
    const char* why;
};

// "WHERE: WORD: WHY" (or "WHERE: WHY") for the failure, whose item says
// where, when `table` words its step; `word` is the failure's word as it is
// to be shown. Nothing for a step the table does not word.
inline std::optional<std::string> refusalText(std::span<const RefusalWords> table,
                                              const Status& failure, const std::string& word)
{
    for (const RefusalWords& r : table)
        if (r.reason == failure.step())
            return failure.item() + ": " + (r.namesWord ? word + ": " : "") + r.why;
    return std::nullopt;
}
