#pragma once
// Puts a function of the test's own in place of one entry of the system
// call table for as long as the scope lasts, so a test can make one call of
// the real code fail the way the disk or the kernel would.

#include "platform/SystemCalls.h"

#include <cerrno>

namespace pelmark::test {

template <class Fn>
class ScopedCall {
public:
    ScopedCall(Fn SystemCalls::*entry, Fn replacement) : entry_(entry), saved_(Sys().*entry)
    {
        Sys().*entry_ = replacement;
    }
    ~ScopedCall() { Sys().*entry_ = saved_; }
    ScopedCall(const ScopedCall&) = delete;
    ScopedCall& operator=(const ScopedCall&) = delete;

private:
    Fn SystemCalls::*entry_;
    Fn saved_;
};

template <class Fn>
ScopedCall(Fn SystemCalls::*, Fn) -> ScopedCall<Fn>;

// The errno that the failing entries below set; 0 lets the call through.
inline int& FailWith()
{
    static int err = 0;
    return err;
}

// renameat that fails with FailWith() when it is set.
inline int FailingRenameAt(int fromDir, const char* from, int toDir, const char* to)
{
    if (FailWith() != 0) {
        errno = FailWith();
        return -1;
    }
    return RealSystemCalls().renameat(fromDir, from, toDir, to);
}

// renameat2 that fails with FailWith() when it is set.
inline int FailingRenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (FailWith() != 0) {
        errno = FailWith();
        return -1;
    }
    return RealSystemCalls().renameat2(fromDir, from, toDir, to, flags);
}

// fcntl for leases on a file system that keeps none: a repair then checks
// other programs' locks alone, as it does on a network share.
inline int LeasesNotKept(int, int, int)
{
    errno = EINVAL;
    return -1;
}

}  // namespace pelmark::test
