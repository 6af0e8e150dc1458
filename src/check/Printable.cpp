#include "check/Printable.h"

#include "check/Utf8.h"

namespace pelmark::check {

namespace {

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

std::string EscapeControls(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsControl(c))
            AppendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

std::string TerminalText(std::string_view bytes)
{
    // U+FFFD marks exactly the bytes that were not UTF-8; it is turned into
    // '?' so that a terminal without the glyph shows something plain.
    const std::string valid = ValidUtf8(bytes);
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(valid.size());
    for (size_t at = 0; at < valid.size();) {
        if (valid.compare(at, kReplacement.size(), kReplacement) == 0) {
            out += '?';
            at += kReplacement.size();
            continue;
        }
        const auto c = static_cast<unsigned char>(valid[at]);
        if (IsControl(c))
            AppendEscaped(out, c);
        else
            out += valid[at];
        ++at;
    }
    return out;
}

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
    for (size_t kept = 0; kept < columns - 1 && start > 0;) {
        --start;
        if (!IsContinuation(static_cast<unsigned char>(text[start])))
            ++kept;
    }
    return "…" + std::string(text.substr(start));
}

}  // namespace pelmark::check
