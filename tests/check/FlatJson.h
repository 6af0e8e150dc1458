#pragma once
// Just enough JSON to read pelmark-check --json lines: one object of
// strings, numbers, true and false, and arrays of those or of such flat
// objects (kept as their text). Strict about the rest, so a bad escape or a
// stray byte fails the parse.

#include <map>
#include <optional>
#include <string>

namespace pelmark::test {

// Key -> value: strings decoded (to UTF-8), numbers and literals as written.
using FlatObject = std::map<std::string, std::string>;

std::optional<FlatObject> ParseFlatObject(const std::string& line);

// Whether text is well-formed UTF-8 (by iconv, not by the program's code).
bool IsUtf8(const std::string& text);

// The bytes base64 text stands for; none for text that is not base64.
std::optional<std::string> DecodeBase64(const std::string& text);

// JSON lines with the summary's start time and duration taken out, so that
// two runs' lines can be compared.
std::string WithoutRunTimes(const std::string& jsonLines);

}  // namespace pelmark::test
