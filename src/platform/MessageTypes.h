#pragma once
// The message box vocabulary shared by the table check (which asks) and the
// window layer (which shows).

#include <initializer_list>
#include <string>

namespace pelmark {

enum class MsgIcon { None = 0x00, Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };
enum class MsgButtons { Ok = 0, YesNo = 4 };

inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message lines are joined by CR LF; the last line has no break after it.
inline std::string JoinLines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty() || &line != lines.begin())
            text += "\r\n";
        text += line;
    }
    return text;
}

}  // namespace pelmark
