// JSON texts.
#include "base/json_text.h"

#include <cstdio>

std::string jsonString(std::string_view bytes)
{
    std::string text = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

JsonRecord& JsonRecord::member(std::string_view key, const std::string& value)
{
    if (body.size() > 1)
        body += ", ";
    body += jsonString(key) + ": " + value;
    return *this;
}

JsonRecord& JsonRecord::text(std::string_view key, std::string_view value)
{
    return member(key, jsonString(value));
}

JsonRecord& JsonRecord::textOrNull(std::string_view key, std::string_view value)
{
    return member(key, value.empty() ? std::string("null") : jsonString(value));
}

JsonRecord& JsonRecord::flag(std::string_view key, bool value)
{
    return member(key, value ? "true" : "false");
}
