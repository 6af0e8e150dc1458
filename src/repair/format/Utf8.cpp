/*
 * Reads the lead byte to fix the sequence's length and the second byte's allowed range, then
 * requires the whole sequence within the view and each later byte in 80–BF.
 */
#include "repair/format/Utf8.h"

namespace pelmark {

size_t Utf8SequenceAt(std::string_view s, size_t at)
{
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // E0 and F0 raise the floor against overlong forms; ED and F4 lower the ceiling against
        // surrogates and code points past U+10FFFF.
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

}  // namespace pelmark
