#pragma once
// A JSON text read into values, for what another program of the system
// answers in JSON (smbstatus). Strict: anything that is not JSON is no
// value at all, and a text nested deeper than a program would answer is
// refused rather than followed.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmark {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool flag = false;
    std::string text;  // a string's bytes (UTF-8), or a number as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member `key` of an object; null when there is none.
    const JsonValue* member(const std::string& key) const;
    // A string member's text, or a number member as written; empty
    // otherwise.
    std::string textOf(const std::string& key) const;
};

// None when `text` is not one JSON value.
std::optional<JsonValue> ReadJson(const std::string& text);

}  // namespace pelmark
