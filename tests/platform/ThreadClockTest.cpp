#include "platform/ThreadClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The look-ahead engages only where reads block: a thread that sleeps is
// blocked for that long, one that computes is not.

namespace pelmark {
namespace {

TEST(ThreadClock, CountsSleepNotWork)
{
    ThreadClock clock;
    const int64_t start = clock.blockedNs();
    if (start < 0)
        GTEST_SKIP() << "the kernel keeps no schedstat for threads";

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t afterSleep = clock.blockedNs();
    EXPECT_GE(afterSleep - start, 40'000'000);

    // Work is not blocking: however busy the machine, some of the time
    // below is spent running, and that part is not counted.
    volatile uint64_t sum = 0;
    const auto begun = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < begun + std::chrono::milliseconds(100))
        for (int i = 0; i < 1000; ++i)
            sum = sum + static_cast<uint64_t>(i);
    const auto worked = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begun);
    EXPECT_LT(clock.blockedNs() - afterSleep, worked.count());
}

}  // namespace
}  // namespace pelmark
