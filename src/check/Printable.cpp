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
    for (size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        const size_t length = Utf8SequenceAt(bytes, at);
        const bool c1Control = c == 0xC2 && length == 2 && static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
        if (length == 0 || c1Control || (length == 1 && IsControl(c))) {
            const size_t escaped = length == 0 ? 1 : length;
            for (size_t k = 0; k < escaped; ++k)
                AppendEscaped(out, static_cast<unsigned char>(bytes[at + k]));
            at += escaped;
            continue;
        }
        if (c == '\\')
            out += '\\';
        out.append(bytes.substr(at, length));
        at += length;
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
