#pragma once
// The words the program says about a table, one function each, so that the
// window and pelmark-check say the very same. Lines of a text are joined by
// CR LF, the last line without a break after it.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

namespace pelmark {

std::string JoinLines(std::initializer_list<std::string> lines);
std::string JoinLines(const std::vector<std::string>& lines);

// The caption of the boxes that only tell something: "Сообщение".
std::string MessageCaption();

// How the check of one table reports its own failure: "Ошибка: ", the
// error's kind name, a blank and its text.
std::string GuardMessage(const std::exception& error);

// A failure of the check or the repair of one file, told in the guard's
// words, and whether it is the check's own trouble (a file or a journal
// that could not be read or written) rather than a state the file is in
// (in use, not this user's to write, refused as a twin, a header that
// cannot be judged).
struct Failure {
    std::string message;
    bool operational = true;
};

// `writing`: the failure came while taking or writing the file, where
// "File access denied" means that this user may not write it.
Failure FailureOf(const std::exception& error, bool writing);

}  // namespace pelmark
