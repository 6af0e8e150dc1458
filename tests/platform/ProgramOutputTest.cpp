// Another program's output: what it prints when it succeeds in time, and
// nothing at all when it fails, cannot start, or is late (it is killed).

#include "platform/ProgramOutput.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pelmark {
namespace {

using namespace std::chrono_literals;

TEST(ProgramOutput, OnlyASuccessInTimeIsAnAnswer)
{
    EXPECT_EQ(ProgramOutput("/bin/sh", {"-c", "printf 'a b'; echo \"$PATH\" >&2"}, 5s), "a b");
    // Its environment is its own, not ours.
    EXPECT_EQ(ProgramOutput("/bin/sh", {"-c", "printf %s \"$HOME\""}, 5s), "");
    EXPECT_EQ(ProgramOutput("/bin/sh", {"-c", "echo partial; exit 3"}, 5s), std::nullopt);
    EXPECT_EQ(ProgramOutput("/no/such/program", {}, 5s), std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProgramOutput("/bin/sh", {"-c", "echo early; sleep 30"}, 200ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace pelmark
