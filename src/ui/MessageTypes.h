#pragma once
// The vocabulary of the program's message boxes.

#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"

namespace pelmark {

enum class MsgIcon { None = 0x00, Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };
enum class MsgButtons { Ok = 0, YesNo = 4 };

inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

}  // namespace pelmark
