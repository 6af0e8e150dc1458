// The rule that says when a walk's reads wait, so that workers look ahead
// of it: fed what the walk's own timed looks saw.

#include "repair/look/ahead/LookWaitRule.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pelmark {
namespace {

TEST(LookWaitRule, EngagesOnlyWhenReadsWait)
{
    struct Case {
        const char* what;
        std::function<bool(int)> waited;  // the nth sample's answer
        int engagedAtSample;              // -1: never, within 200 samples
    };
    const std::vector<Case> cases = {
        {"a share: every look waits", [](int) { return true; }, 8},
        {"a warm cache", [](int) { return false; }, -1},
        {"one look in four waits", [](int n) { return n % 4 == 0; }, -1},
        {"a cold part after a warm one", [](int n) { return n >= 40; }, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LookWaitRule rule;
        int engagedAt = -1;
        for (int sample = 1; sample <= 200 && engagedAt < 0; ++sample) {
            rule.sampled(c.waited(sample));
            if (rule.engaged())
                engagedAt = sample;
        }
        EXPECT_EQ(engagedAt, c.engagedAtSample);
    }
}

TEST(LookWaitRule, TimesEveryFourthLookThenEvery128th)
{
    LookWaitRule rule;
    std::vector<int> sampled;
    for (int look = 0; look < 600; ++look)
        if (rule.sampleNext())
            sampled.push_back(look);
    ASSERT_EQ(sampled.size(), 16u + 4u);
    EXPECT_EQ(sampled[1], 4);
    EXPECT_EQ(sampled[15], 60);
    EXPECT_EQ(sampled[16], 128);
    EXPECT_EQ(sampled[19], 512);
}

}  // namespace
}  // namespace pelmark
