#pragma once
// A file's name made into text to show: a name may hold a line break (which
// would split a line meant to be one), an escape sequence (which a
// terminal would obey, in its C0 or its C1 form) or bytes that are not
// UTF-8, and no name may pass for another.

#include <string>
#include <string_view>

namespace pelmark {

enum class NameStyle {
    // "\" as "\\"; C0 controls (below 20, and 7F), C1 controls (U+0080 to
    // U+009F, byte by byte: \xC2\x9B) and every byte that is not part of
    // valid UTF-8 as \xNN. The result is ASCII and whole UTF-8 characters,
    // and tells every two names apart.
    Terminal,
    // Controls and stray bytes as U+FFFD: what a window shows a person.
    Window,
};

std::string ShownName(std::string_view bytes, NameStyle style);

}  // namespace pelmark
