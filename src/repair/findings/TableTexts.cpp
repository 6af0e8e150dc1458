/*
 * Builds the texts told about one table's check: lines joined by CR LF, a fixed caption, and the
 * guard's message for a caught exception. FailureOf wraps that message and decides whether the
 * failure is operational, starting from true and letting three error kinds change it.
 */
#include "repair/findings/TableTexts.h"

#include "platform/Errors.h"

#include <new>

namespace pelmark {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    // The separator goes before every line but the first, so {"a", "b"} gives "a\r\nb" and an
    // empty list gives an empty string.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string JoinLines(std::initializer_list<std::string> lines)
{
    return JoinLines(std::vector<std::string>(lines));
}

std::string MessageCaption()
{
    return "Сообщение";
}

std::string GuardMessage(const std::exception& error)
{
    // Tested in turn: the program's own Exception with its kind name, then std::bad_alloc, then
    // any other exception by its what() text.
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return "Ошибка: " + own->kindName() + " " + own->text();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Ошибка: EOutOfMemory Out of memory";
    return std::string("Ошибка: Exception ") + error.what();
}

Failure FailureOf(const std::exception& error, bool writing)
{
    Failure failure{GuardMessage(error), true};
    // A refused repair carries its own answer, and division by zero is never operational. An I/O
    // error is operational unless it is a sharing violation, or an access denial while writing.
    if (const auto* refused = dynamic_cast<const ERepairRefused*>(&error))
        failure.operational = refused->operational();
    else if (dynamic_cast<const EDivByZero*>(&error))
        failure.operational = false;
    else if (const auto* io = dynamic_cast<const EInOutError*>(&error))
        failure.operational = !(io->errorCode() == io_code::kSharingViolation ||
                                (writing && io->errorCode() == io_code::kAccessDenied));
    return failure;
}

}  // namespace pelmark
