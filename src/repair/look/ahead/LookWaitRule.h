#pragma once
// Whether the walk's reads wait, and so whether workers that look ahead of
// it pay. On a warm cache a look costs less than handing it between
// threads, and the walk is fastest taking its looks itself; on a cold disk
// or a network share each look waits, and looks taken ahead, side by side,
// save that wait. The rule is fed the walk's own looks, timed alone, each
// as "it waited" or "it did not".

#include <cstdint>

namespace pelmark {

// A look waited when it spent this long blocked: a read from a disk or a
// share, not a moment's lock in a busy kernel.
inline constexpr int64_t kLookWaitedNs = 50'000;

class LookWaitRule {
public:
    // The workers are to look ahead from now on (it never goes back: a walk
    // that met a share once will meet it again).
    bool engaged() const { return engaged_; }

    // Whether the walk's next own look is to be timed: every fourth of the
    // first looks, then every 128th (a walk that comes to a cold part of the
    // tree later); timing costs a little of its own.
    bool sampleNext();

    // The answer of a timed look. Engages once, of the last eight or so
    // sampled, half or more waited.
    void sampled(bool waited);

private:
    bool engaged_ = false;
    int looks_ = 0;
    int samples_ = 0;
    double waitedShare_ = 0;  // of the sampled looks, a running average
};

}  // namespace pelmark
