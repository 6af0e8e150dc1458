#include "platform/ThreadClock.h"

#include "platform/FileIo.h"

#include <fcntl.h>
#include <time.h>

#include <cstdlib>

namespace pelmark {

int64_t ThreadClock::blockedNs()
{
    if (unavailable_)
        return -1;
    if (!stats_.valid()) {
        // Opened by this thread, the file stays its own: "thread-self" is
        // resolved once, at the open.
        stats_ = OpenAt(AT_FDCWD, "/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (!stats_.valid()) {
            unavailable_ = true;
            return -1;
        }
    }
    char text[96];
    const ssize_t n = ReadSome(stats_.get(), text, sizeof text - 1, 0);
    if (n <= 0) {
        unavailable_ = true;
        return -1;
    }
    text[n] = '\0';
    // Its fields: time run, time queued for a processor, time slices. The
    // first is brought up to date only when the thread leaves a processor;
    // the thread's CPU clock is exact. The time queued changes only when the
    // thread gets a processor, so it is exact while the thread runs.
    char* afterRun = nullptr;
    std::strtoull(text, &afterRun, 10);
    char* afterQueued = nullptr;
    const unsigned long long queuedNs = std::strtoull(afterRun, &afterQueued, 10);
    if (afterQueued == afterRun) {
        unavailable_ = true;
        return -1;
    }
    struct timespec wall {}, cpu {};
    ::clock_gettime(CLOCK_MONOTONIC, &wall);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    // What the thread's life was not spent on: running, or queued for a
    // processor. Its start is a constant that cancels out between two reads.
    return ns(wall) - ns(cpu) - static_cast<int64_t>(queuedNs);
}

}  // namespace pelmark
