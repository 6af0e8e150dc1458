#pragma once
// Text from file names, made safe to put on a terminal: a name may hold a
// line break (which would split a line meant to be one) or an escape
// sequence (which the terminal would obey).

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmark::check {

// Control bytes (below 20 and 7F) as \xNN; every other byte as it is.
std::string EscapeControls(std::string_view bytes);

// As EscapeControls, and each byte that is not part of valid UTF-8 as '?',
// so that the result is whole characters that can be counted.
std::string TerminalText(std::string_view bytes);

// Characters (not bytes) in valid UTF-8 text.
size_t CharacterCount(std::string_view text);

// The last `columns` characters of valid UTF-8 text, the first of them
// replaced by "…" when some were cut off.
std::string TailColumns(std::string_view text, size_t columns);

}  // namespace pelmark::check
