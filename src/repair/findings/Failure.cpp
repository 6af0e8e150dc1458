/*
 * Turns a caught exception into the guard's message and a Failure, deciding from the exception's
 * type, and for I/O errors from the step, whether it is the check's own trouble or a state the
 * file is in.
 */
#include "repair/findings/Failure.h"

#include "platform/Errors.h"

#include <new>

namespace pelmark {

std::string GuardMessage(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return "Ошибка: " + own->kindName() + " " + own->text();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Ошибка: EOutOfMemory Out of memory";
    return std::string("Ошибка: Exception ") + error.what();
}

Failure FailureOf(const std::exception& error, FailedWhile step)
{
    // Every failure starts as operational; only a refused repair, a division by zero or an I/O
    // error can turn that off.
    Failure failure{GuardMessage(error), true, ErrorCodeOf(error)};
    if (const auto* refused = dynamic_cast<const ERepairRefused*>(&error))
        failure.operational = refused->operational();
    else if (dynamic_cast<const EDivByZero*>(&error))
        failure.operational = false;
    else if (const auto* io = dynamic_cast<const EInOutError*>(&error))
        failure.operational = !(io->errorCode() == io_code::kSharingViolation ||
                                (step == FailedWhile::Writing && io->errorCode() == io_code::kAccessDenied));
    return failure;
}

}  // namespace pelmark
