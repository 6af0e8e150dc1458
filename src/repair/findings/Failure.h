#pragma once
// How the check of one file tells its own failure, and whether that failure
// is the check's own trouble or a state the file is in.

#include "platform/ErrorCodes.h"

#include <exception>
#include <string>

namespace pelmark {

// "Ошибка: ", the error's kind name, a blank and its text.
std::string GuardMessage(const std::exception& error);

// A failure of the check or the repair of one file, told in the guard's
// words, and whether it is the check's own trouble (a file or a journal
// that could not be read or written) rather than a state the file is in
// (in use, not this user's to write, refused as a twin, a header that
// cannot be judged).
struct Failure {
    std::string message;
    bool operational = true;
    ErrorCode code = ErrorCode::Other;  // its stable name, for scripts
};

// What the check was doing: while taking or writing the file, "File access
// denied" means that this user may not write it (a state of the file).
enum class FailedWhile { Reading, Writing };

Failure FailureOf(const std::exception& error, FailedWhile step);

}  // namespace pelmark
