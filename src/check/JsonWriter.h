#pragma once
// One flat JSON object, built key by key and written as one line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark::check {

class JsonObject {
public:
    // Text that should be UTF-8; a stray byte that is not becomes U+FFFD.
    JsonObject& addText(std::string_view key, std::string_view text);
    // A path is bytes and must survive whole. Valid UTF-8 goes in as it is;
    // otherwise `key` holds the U+FFFD-marked text for people to read and
    // `key`_base64 the exact bytes.
    JsonObject& addPath(std::string_view key, std::string_view bytes);
    JsonObject& addNumber(std::string_view key, int64_t value);
    // Seconds to the millisecond: 12.345.
    JsonObject& addSeconds(std::string_view key, double seconds);
    JsonObject& addBool(std::string_view key, bool value);
    // An array of values already written as JSON (objects from str(), say).
    JsonObject& addArray(std::string_view key, const std::vector<std::string>& elements);

    // "{...}" without a line break.
    std::string str() const { return body_ + "}"; }

private:
    void addKey(std::string_view key);
    std::string body_ = "{";
};

// A JSON string literal, quotes included, of valid UTF-8 text.
std::string JsonString(std::string_view text);

}  // namespace pelmark::check
