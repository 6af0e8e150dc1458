#include "platform/Errors.h"
#include "repair/findings/Failure.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

// A file's failure is told in the guard's words, and sorted into the
// program's own trouble (an error to act on) or a state the file is in
// (a warning): the terminal program's exit status and the journal's
// priority follow it.

namespace pelmark {
namespace {

TEST(Failure, ErrorKindAndText)
{
    EXPECT_EQ(GuardMessage(EInOutError(32)), "Ошибка: EInOutError I/O error 32");
    EXPECT_EQ(GuardMessage(EDivByZero()), "Ошибка: EDivByZero Division by zero");
    EXPECT_EQ(GuardMessage(std::bad_alloc()), "Ошибка: EOutOfMemory Out of memory");
    EXPECT_EQ(GuardMessage(std::runtime_error("odd")), "Ошибка: Exception odd");
}

TEST(Failure, OwnTroubleOrTheFilesState)
{
    struct Case {
        const char* what;
        std::function<void()> raise;
        FailedWhile step;
        bool operational;
    };
    const Case cases[] = {
        {"a read that failed", [] { throw EInOutError(io_code::kShortRead); }, FailedWhile::Reading, true},
        {"a table in use", [] { throw EInOutError(io_code::kSharingViolation); }, FailedWhile::Reading, false},
        {"denied while reading", [] { throw EInOutError(io_code::kAccessDenied); }, FailedWhile::Reading, true},
        {"denied while writing: not this user's", [] { throw EInOutError(io_code::kAccessDenied); },
         FailedWhile::Writing, false},
        {"a record length of zero", [] { throw EDivByZero(); }, FailedWhile::Reading, false},
        {"refused as a twin", [] { throw ERepairRefused("twin", ErrorCode::Twin); }, FailedWhile::Writing, false},
        {"a journal that cannot be written",
         [] { throw ERepairRefused("journal", ErrorCode::ReportUnwritable, RefusedFor::OwnTrouble); }, FailedWhile::Writing, true},
        {"out of memory", [] { throw std::bad_alloc(); }, FailedWhile::Reading, true},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& e) {
            EXPECT_EQ(FailureOf(e, c.step).operational, c.operational) << c.what;
            EXPECT_EQ(FailureOf(e, c.step).message, GuardMessage(e)) << c.what;
        }
    }
}

}  // namespace
}  // namespace pelmark
