// binkd's own grammar of its configuration, as far as fx checks it: the
// keywords binkd has and how many words their lines take, and the form of an
// address that binkd parses. A file that breaks it makes binkd refuse to
// start; fx refuses it too.
#pragma once

#include <optional>
#include <string>

// How many words a keyword's line takes after the keyword, as binkd counts
// them: any (a reader of its own checks them), none, one or two.
enum class BinkdArguments { Any, None, One, Two };

// What the line of binkd's keyword `keyword` (in lower case) takes, for the
// keywords (1.1a) that fx passes over; nothing for one binkd does not have
// or one that fx reads itself.
std::optional<BinkdArguments> binkdKeywordArguments(const std::string& keyword);

// True when binkd parses `word` as an address: zone:net/node[.point] with an
// optional @domain (a letter, then letters, digits and ".-_%", 32 at most),
// or, where `full` is false, a short form without zone and domain (node,
// net/node, .point, node.point, net/node.point).
bool binkdParsesAddress(const std::string& word, bool full);

// What binkd makes of a word of a `node` or `defnode` line that begins with
// '-' and has more: one of its options, which may stand anywhere in the
// line (ASCII case ignored). `takesValue`: the word after it is the
// option's value, whatever it is; `valueRequired`: binkd will not start
// when the option ends the line.
struct BinkdNodeOption {
    bool takesValue = false;
    bool valueRequired = false;
};
// The option `word` is, or nothing when binkd has no such option.
std::optional<BinkdNodeOption> binkdNodeOption(const std::string& word);

// True when binkd takes `word` as a node line's flavour: `-` (none), or a
// word whose first character is one of c d f h i o in either case; binkd
// reads that character alone ("ii" is "i").
bool binkdTakesFlavour(const std::string& word);
