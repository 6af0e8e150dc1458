/*
 * Counts and trims valid UTF-8 by characters, not bytes: every byte but a continuation byte starts
 * one character, and TailColumns keeps a text's end within a column budget.
 */
#include "check/Printable.h"

namespace pelmark::check {

namespace {

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

size_t CharacterCount(std::string_view text)
{
    size_t n = 0;
    for (const char ch : text)
        n += IsContinuation(static_cast<unsigned char>(ch)) ? 0 : 1;
    return n;
}

std::string TailColumns(std::string_view text, size_t columns)
{
    if (CharacterCount(text) <= columns)
        return std::string(text);
    if (columns == 0)
        return {};
    // Walk back over columns - 1 characters, leaving room for the ellipsis.
    size_t start = text.size();
    // With columns 3 and text "abcdef", two characters are kept from the end, giving "…ef", three
    // characters in all.
    for (size_t kept = 0; kept < columns - 1 && start > 0;) {
        --start;
        if (!IsContinuation(static_cast<unsigned char>(text[start])))
            ++kept;
    }
    return "…" + std::string(text.substr(start));
}

}  // namespace pelmark::check
