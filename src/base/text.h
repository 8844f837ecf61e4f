// Small text helpers shared by every layer. Case conversion follows the
// ASCII rule only: national characters keep their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

char upperChar(char c);
std::string& upperString(std::string& text);
std::string& replaceChar(std::string& text, char find, char put);
// ASCII case-insensitive comparison of two texts.
bool equalsNoCase(std::string_view a, std::string_view b);
// The value of a hexadecimal digit of either case; nothing for any other
// character.
std::optional<unsigned> hexDigitValue(char c);
// The value of a text of one to `maxDigits` hexadecimal digits of either case
// (`maxDigits` at most 8); nothing for an empty or a longer text or for any
// other character.
std::optional<uint32_t> hexNumber(std::string_view digits, size_t maxDigits = 8);
// True when `text` is one or more decimal digits and nothing else.
bool allDecimalDigits(std::string_view text);
// The value of a text of one to `maxDigits` decimal digits (`maxDigits` at
// most 19, so that no value overflows); nothing for an empty or a longer text
// or for any other character.
std::optional<uint64_t> decimalNumber(std::string_view digits, size_t maxDigits);
// Reads a decimal number the way the C runtime does: leading white space, one
// sign, digits up to the first non-digit; no digits gives 0.
long readDecimal(const char* text);
// The lines of `text`, split at each '\n', each without it and without a
// '\r' before it; a last line without '\n' is a line, and nothing after the
// last '\n' is none. The views point into `text`.
std::vector<std::string_view> textLines(std::string_view text);
// The words of `text` between runs of blanks (spaces and tabs). The views
// point into `text`.
std::vector<std::string_view> blankSeparatedWords(std::string_view text);
// Copies at most `limit` characters of `text`.
std::string cutText(const std::string& text, size_t limit);
// Fills a fixed text field of `size` bytes: at most size - 1 characters of
// `text`, then NULs to the end of the field.
void copyField(char* field, size_t size, std::string_view text);
