// Workers that look ahead hand the walk what it would have looked at
// itself, in its order; they start only where reads wait, and stop when
// asked.

#include "platform/HostFiles.h"
#include "repair/look/ahead/LookAheadPool.h"

#include "support/CallTable.h"
#include "support/LookerWalk.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace pelmark {
namespace {

using Lines = std::vector<std::string>;

LookAheadSettings Workers(int count)
{
    LookAheadSettings settings;
    settings.workers = count;
    return settings;
}

// Every open waits, as on a network share: the walk's own timed looks see
// it, and the workers start.
int OpenLikeAShare(int dirFd, const char* name, int flags, mode_t mode)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return RealSystemCalls().openat(dirFd, name, flags, mode);
}

class LookAheadPoolTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string root = dir.path() + "/";

    void SetUp() override
    {
        for (const char* folder : {"a", "a/deep", "b", "c"}) {
            dir.makeDir(folder);
            for (int i = 0; i < 12; ++i) {
                const std::string name = std::string(folder) + "/T" + std::to_string(i) + ".DBF";
                test::WriteFile(dir / name, i % 5 == 0 ? test::DamagedTable() : test::RepairedTable());
            }
        }
        test::WriteFile(dir / "c/SHORT.DBF", "x");
    }

    Lines walkedAlone()
    {
        PosixHostFiles host;
        LookWhenAsked alone(host);
        return test::WalkThrough(alone, root, LookPolicy{});
    }
};

TEST_F(LookAheadPoolTest, AWarmTreeIsWalkedWithoutWorkers)
{
    LookAheadPool pool(Workers(4));
    EXPECT_EQ(test::WalkThrough(pool, root, LookPolicy{}), walkedAlone());
    EXPECT_FALSE(pool.lookingAhead());
    EXPECT_TRUE(pool.stop(std::chrono::seconds(10)));
}

TEST_F(LookAheadPoolTest, WorkersOnAShareHandTheWalkWhatItWouldHaveSeen)
{
    const Lines expected = walkedAlone();
    const test::ScopedCall share(&SystemCalls::openat, OpenLikeAShare);
    LookAheadPool pool(Workers(4));
    EXPECT_EQ(test::WalkThrough(pool, root, LookPolicy{}), expected);
    EXPECT_TRUE(pool.lookingAhead());
    EXPECT_TRUE(pool.stop(std::chrono::seconds(10)));  // a generous limit: nothing is stuck
}

// Once a stop is asked for, the walk's remaining asks come back at once
// (a look taken ahead, or nothing), and every worker ends.
TEST_F(LookAheadPoolTest, AStopEndsTheWalksWaitAndTheWorkers)
{
    for (const char* folder : {"a", "b", "c"})
        for (int i = 12; i < 40; ++i)
            test::WriteFile(dir / (std::string(folder) + "/U" + std::to_string(i) + ".DBF"), test::RepairedTable());
    const test::ScopedCall share(&SystemCalls::openat, OpenLikeAShare);
    bool stop = false;
    LookAheadSettings settings = Workers(2);
    settings.stopAsked = [&] { return stop; };
    LookAheadPool pool(settings);
    size_t looked = 0, emptyAfterStop = 0;
    std::function<void(const std::shared_ptr<const FolderLook>&)> walk =
        [&](const std::shared_ptr<const FolderLook>& folder) {
            for (size_t i = 0; i < folder->entries.size(); ++i) {
                const ListingEntry entry = folder->entries.at(i);
                if (IsFolderToEnter(entry)) {
                    walk(pool.folder(folder, i));
                } else if (IsTableToCheck(entry, "*.DBF")) {
                    stop = stop || ++looked == 60;  // the workers run by then
                    if (pool.table(folder, i).outcome == TableLook::Outcome::NotATable && stop)
                        ++emptyAfterStop;
                }
            }
            pool.left(*folder);
        };
    walk(pool.root(root, test::Looking()));
    EXPECT_TRUE(pool.lookingAhead());
    EXPECT_GT(emptyAfterStop, 0u);
    EXPECT_TRUE(pool.stop(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace pelmark
