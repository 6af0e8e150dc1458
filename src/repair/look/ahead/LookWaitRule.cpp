/*
 * Picks which of the walk's own looks to time, and folds their answers into a running average that
 * engages the rule for good.
 */
#include "repair/look/ahead/LookWaitRule.h"

namespace pelmark {

bool LookWaitRule::sampleNext()
{
    const int every = looks_ < 64 ? 4 : 128;
    return looks_++ % every == 0;
}

void LookWaitRule::sampled(bool waited)
{
    constexpr int kSamplesToJudge = 8;
    // Each sample moves the share an eighth of the way toward its answer: from 0, one wait gives
    // 0.125.
    waitedShare_ += ((waited ? 1.0 : 0.0) - waitedShare_) / kSamplesToJudge;
    if (++samples_ >= kSamplesToJudge && waitedShare_ >= 0.5)
        engaged_ = true;
}

}  // namespace pelmark
