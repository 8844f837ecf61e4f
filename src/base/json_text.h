// JSON texts for the records that scripts read: strings of bytes as they
// stand, and one object of named values a line.
#pragma once

#include <string>
#include <string_view>

// A JSON string of `bytes`: '"' and '\' escaped, control bytes and DEL as
// \u00XX; a byte above 0x7F is the code point of the same value, so that
// every byte is kept whatever the text's character set.
std::string jsonString(std::string_view bytes);

// An object built a member at a time: {"key": value, ...}.
class JsonRecord {
public:
    JsonRecord& text(std::string_view key, std::string_view value);
    // null when `value` is empty.
    JsonRecord& textOrNull(std::string_view key, std::string_view value);
    JsonRecord& flag(std::string_view key, bool value);
    // The object's text, without a line end.
    std::string done() const { return body + "}"; }

private:
    JsonRecord& member(std::string_view key, const std::string& value);
    std::string body = "{";
};
