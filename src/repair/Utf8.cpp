/*
 * Checks and cleans UTF-8 byte strings and encodes bytes as Base64. Utf8SequenceAt measures one
 * well-formed sequence, and both IsValidUtf8 and ValidUtf8 step through a string with it, one
 * rejecting and the other patching each bad spot.
 */
#include "repair/Utf8.h"

#include <cstdint>

namespace pelmark {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// Returns the length of the well-formed sequence starting at `at`, or 0 if there is none; `at`
// must be below the size.
size_t Utf8SequenceAt(std::string_view s, size_t at)
{
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80)
        return 1;
    size_t length = 0;
    // Narrower second-byte bounds for E0, ED, F0 and F4 reject overlong forms, surrogates and code
    // points above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as invalid.
    if (s.size() - at < length)
        return 0;
    const auto second = static_cast<unsigned char>(s[at + 1]);
    if (second < low || second > high)
        return 0;
    for (size_t k = 2; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[at + k]);
        if (next < 0x80 || next > 0xBF)
            return 0;
    }
    return length;
}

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
        // Skips only one byte, so the next byte is judged afresh: a trailing "\xE2\x82" yields two
        // replacement characters.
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
    // Four digits for each started group of three bytes, e.g. 4 bytes give 8.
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
    // One leftover byte gives two digits and "==", two give three digits and "=".
    const size_t left = bytes.size() - at;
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
