#pragma once
// Paths are bytes; what is shown and written as text is UTF-8. This tells
// where a well-formed sequence stands.

#include <string_view>

namespace pelmark {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not
// well-formed.
size_t Utf8SequenceAt(std::string_view bytes, size_t at);

}  // namespace pelmark
