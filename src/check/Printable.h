#pragma once
// Text from file names, made safe to put on a terminal: a name may hold a
// line break (which would split a line meant to be one), an escape sequence
// (which the terminal would obey, in its C0 or its C1 form) or bytes that
// are not UTF-8; and one name must never print as another.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmark::check {

// "\" as "\\"; C0 controls (below 20, and 7F), C1 controls (U+0080 to
// U+009F, byte by byte: \xC2\x9B) and every byte that is not part of valid
// UTF-8 as \xNN; every other character as it is. The result is ASCII and
// whole UTF-8 characters, and tells every two names apart.
std::string EscapeControls(std::string_view bytes);

// The same, for the status line, whose characters are counted.
inline std::string TerminalText(std::string_view bytes)
{
    return EscapeControls(bytes);
}

// Characters (not bytes) in valid UTF-8 text.
size_t CharacterCount(std::string_view text);

// The last `columns` characters of valid UTF-8 text, the first of them
// replaced by "…" when some were cut off.
std::string TailColumns(std::string_view text, size_t columns);

}  // namespace pelmark::check
