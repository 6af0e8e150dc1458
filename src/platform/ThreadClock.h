#pragma once
// How long the calling thread has been blocked: asleep on a disk, a network
// or a lock, as opposed to running or waiting for a processor. A look that
// was answered from the cache blocks for nothing, however busy the machine
// is; one that went to a disk or a share blocks for as long as that took.

#include "platform/Fd.h"

#include <cstdint>

namespace pelmark {

class ThreadClock {
public:
    // Reads the clock of the thread that calls now() (the first call opens
    // its statistics; the object stays with that thread).
    ThreadClock() = default;

    // Nanoseconds this thread has spent blocked so far, by its own account;
    // -1 where the kernel does not keep the account (no schedstat).
    int64_t blockedNs();

private:
    Fd stats_;
    bool unavailable_ = false;
};

}  // namespace pelmark
