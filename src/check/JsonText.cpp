/*
 * Checks and repairs byte strings as UTF-8 and base64-encodes raw bytes, so that paths can be put
 * into JSON. Both UTF-8 functions walk the input one sequence at a time with Utf8SequenceAt, which
 * gives a sequence's length, or 0 where none starts; empty input is valid and yields empty output.
 */
#include "check/JsonText.h"

#include "repair/format/Utf8.h"

#include <cstdint>

namespace pelmark {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = Utf8SequenceAt(bytes, at);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

std::string ValidUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = Utf8SequenceAt(bytes, at);
        // Only one byte is skipped for each bad byte, so each gets its own replacement and the
        // next byte is tried as a fresh start.
        if (n == 0) {
            text.append(kReplacement);
            at += 1;
        } else {
            text.append(bytes.substr(at, n));
            at += n;
        }
    }
    return text;
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // This is the exact output size, because every started group of three bytes gives four
    // characters; for example, 4 bytes give 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const uint32_t v = static_cast<unsigned char>(bytes[at]) << 16 |
                           static_cast<unsigned char>(bytes[at + 1]) << 8 | static_cast<unsigned char>(bytes[at + 2]);
        text += kDigits[v >> 18 & 63];
        text += kDigits[v >> 12 & 63];
        text += kDigits[v >> 6 & 63];
        text += kDigits[v & 63];
    }
    const size_t left = bytes.size() - at;
    // The last one or two bytes are padded with zero bits: one byte yields two digits and "==",
    // two bytes yield three digits and "=".
    if (left > 0) {
        uint32_t v = static_cast<unsigned char>(bytes[at]) << 16;
        if (left == 2)
            v |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        text += kDigits[v >> 18 & 63];
        text += kDigits[v >> 12 & 63];
        text += left == 2 ? kDigits[v >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

}  // namespace pelmark
