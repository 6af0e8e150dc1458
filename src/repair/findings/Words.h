#pragma once
// Words both programs say the very same way. Lines of a text are joined by
// CR LF, the last line without a break after it.

#include <initializer_list>
#include <string>
#include <vector>

namespace pelmark {

std::string JoinLines(std::initializer_list<std::string> lines);
std::string JoinLines(const std::vector<std::string>& lines);

// The caption of the boxes that only tell something: "Сообщение".
std::string MessageCaption();

}  // namespace pelmark
