#pragma once
// Text for the terminal's status line, whose characters are counted: names
// shown as every text line shows them (repair/NameText.h), then cut to fit.

#include "repair/findings/NameText.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmark::check {

// Characters (not bytes) in valid UTF-8 text.
size_t CharacterCount(std::string_view text);

// The last `columns` characters of valid UTF-8 text, the first of them
// replaced by "…" when some were cut off.
std::string TailColumns(std::string_view text, size_t columns);

}  // namespace pelmark::check
