/*
 * Copies a name's bytes to shown text one UTF-8 sequence at a time, escaping or replacing controls
 * and invalid bytes according to the style.
 */
#include "repair/findings/NameText.h"

#include "repair/format/Utf8.h"

namespace pelmark {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

std::string ShownName(std::string_view bytes, NameStyle style)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        const size_t length = Utf8SequenceAt(bytes, at);
        // C1 controls U+0080 to U+009F are encoded as C2 followed by 80 to 9F, so a two-byte
        // sequence led by C2 whose second byte is at most 9F is one.
        const bool c1Control = c == 0xC2 && length == 2 && static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
        if (length == 0 || c1Control || (length == 1 && IsControl(c))) {
            // An invalid byte (length 0) is taken alone; Terminal escapes every byte, Window
            // writes one replacement per sequence: \xC2\x9B becomes "\xC2\x9B" or a single mark.
            const size_t odd = length == 0 ? 1 : length;
            for (size_t k = 0; k < odd; ++k) {
                if (style == NameStyle::Terminal)
                    AppendEscaped(out, static_cast<unsigned char>(bytes[at + k]));
                else if (k == 0)
                    out.append(kReplacement);
            }
            at += odd;
            continue;
        }
        // Doubling the backslash keeps a literal "\x41" in a name apart from an escaped byte.
        if (c == '\\' && style == NameStyle::Terminal)
            out += '\\';
        out.append(bytes.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace pelmark
