/*
 * Builds one-line JSON objects by appending to a string that starts with "{" and is closed only by
 * str(). Each adder writes its key through addKey and then its value. Strings pass through
 * JsonString, which escapes but does not check UTF-8, so addText and addPath make the text valid
 * first.
 */
#include "check/JsonWriter.h"

#include "check/JsonText.h"

#include <cstdio>

namespace pelmark::check {

std::string JsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Bytes at or above 0x80 are copied as they are, which is why the text must already be valid
    // UTF-8.
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

void JsonObject::addKey(std::string_view key)
{
    // body_ holds only "{" until the first key, so the comma goes before every key but the first.
    if (body_.size() > 1)
        body_ += ',';
    body_ += JsonString(key);
    body_ += ':';
}

JsonObject& JsonObject::addText(std::string_view key, std::string_view text)
{
    addKey(key);
    body_ += JsonString(ValidUtf8(text));
    return *this;
}

JsonObject& JsonObject::addPath(std::string_view key, std::string_view bytes)
{
    if (IsValidUtf8(bytes)) {
        addKey(key);
        body_ += JsonString(bytes);
        return *this;
    }
    addText(key, bytes);
    // For example, with the key "path", "path" gets the readable text and "path_base64" gets the
    // exact bytes.
    addKey(std::string(key) + "_base64");
    body_ += JsonString(Base64(bytes));
    return *this;
}

JsonObject& JsonObject::addNumber(std::string_view key, int64_t value)
{
    addKey(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::addSeconds(std::string_view key, double seconds)
{
    addKey(key);
    char text[32];
    // A negative duration is written as 0.000.
    std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
    body_ += text;
    return *this;
}

JsonObject& JsonObject::addBool(std::string_view key, bool value)
{
    addKey(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::addArray(std::string_view key, const std::vector<std::string>& elements)
{
    addKey(key);
    body_ += '[';
    for (size_t i = 0; i < elements.size(); ++i)
        body_.append(i == 0 ? "" : ",").append(elements[i]);
    body_ += ']';
    return *this;
}

}  // namespace pelmark::check
