// The look-ahead's queue, without threads: it hands out looks in the walk's
// order within a budget.

#include "repair/look/ahead/LookQueue.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace pelmark {
namespace {

using test::TempDir;

std::shared_ptr<const FolderLook> Listed(const std::string& path)
{
    return LookAtFolder(AT_FDCWD, path, path + "/", std::nullopt, FollowLink::Yes, LookPolicy{});
}

std::shared_ptr<const FolderLook> Child(const FolderLook& parent, size_t index)
{
    const std::string name(parent.entries.at(index).name);
    return LookAtFolder(parent.fd(), name, parent.path + name + "/", std::nullopt, FollowLink::No, LookPolicy{});
}

size_t IndexOf(const FolderLook& folder, const std::string& name)
{
    for (size_t i = 0; i < folder.entries.size(); ++i)
        if (folder.entries.at(i).name == name)
            return i;
    ADD_FAILURE() << name << " not listed";
    return 0;
}

class LookQueueTest : public ::testing::Test {
protected:
    TempDir dir;
    Dropped dropped;

    LookQueue started(size_t budget, LookPolicy policy = {})
    {
        LookQueue queue(budget);
        queue.startWalk(std::make_shared<const LookPolicy>(std::move(policy)), ExcludeWalkFrom(dir.path() + "/"), dropped);
        return queue;
    }
};

// With every folder found added as soon as it is looked at (as workers
// do), the queue hands out the entries in the walk's own depth-first order.
TEST_F(LookQueueTest, HandsOutLooksInTheWalksOrder)
{
    for (const char* folder : {"a", "a/b", "c"})
        dir.makeDir(folder);
    for (const char* name : {"T1.DBF", "a/T2.DBF", "a/b/T3.DBF", "a/T4.DBF", "c/T5.DBF", "T6.DBF", "notes.txt"})
        test::WriteFile(dir / name, "x");
    dir.makeDir("empty");
    const auto root = Listed(dir.path());

    // The walk's order: depth-first, each folder's entries as listed.
    std::vector<std::string> expected;
    std::function<void(const FolderLook&)> walk = [&](const FolderLook& folder) {
        for (size_t i = 0; i < folder.entries.size(); ++i) {
            const ListingEntry entry = folder.entries.at(i);
            if (IsFolderToEnter(entry)) {
                expected.push_back(folder.path + std::string(entry.name) + "/");
                walk(*Child(folder, i));
            } else if (IsTableToCheck(entry, "*.DBF")) {
                expected.push_back(folder.path + std::string(entry.name));
            }
        }
    };
    walk(*root);

    LookQueue queue = started(100);
    queue.addRoot(root);
    std::vector<std::string> handedOut;
    while (std::optional<LookTask> task = queue.next(nullptr, 0)) {
        const ListingEntry entry = task->folder->entries.at(task->index);
        LookResult result;
        if (IsFolderToEnter(entry)) {
            result.folder = Child(*task->folder, task->index);
            handedOut.push_back(result.folder->path);
        } else {
            handedOut.push_back(task->folder->path + std::string(entry.name));
        }
        EXPECT_TRUE(queue.done(task->folder.get(), task->index, std::move(result), dropped));
    }
    EXPECT_EQ(handedOut, expected);
    EXPECT_EQ(queue.outstanding(), expected.size());  // all done, none taken
}

// Never more looks out or waiting than the budget, except the one the walk
// waits for; taking a look makes room.
TEST_F(LookQueueTest, KeepsWithinItsBudget)
{
    for (int i = 0; i < 6; ++i)
        test::WriteFile(dir / ("T" + std::to_string(i) + ".DBF"), "x");
    const auto root = Listed(dir.path());
    LookQueue queue = started(2);
    queue.addRoot(root);

    const std::optional<LookTask> first = queue.next(nullptr, 0);
    const std::optional<LookTask> second = queue.next(nullptr, 0);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(queue.hasNext(nullptr, 0));
    EXPECT_FALSE(queue.next(nullptr, 0));

    // The walk waits for the third: it starts, budget or not.
    std::optional<LookTask> wanted;
    for (size_t i = 0; i < root->entries.size() && !wanted; ++i)
        if (i != first->index && i != second->index && IsTableToCheck(root->entries.at(i), "*.DBF"))
            wanted = queue.next(root.get(), i);
    ASSERT_TRUE(wanted);
    EXPECT_EQ(queue.outstanding(), 3u);

    // Done is not yet room: the look waits for the walk. Taken, it is.
    EXPECT_TRUE(queue.done(root.get(), first->index, LookResult{}, dropped));
    EXPECT_FALSE(queue.hasNext(nullptr, 0));
    EXPECT_TRUE(queue.take(root.get(), first->index));
    EXPECT_FALSE(queue.take(root.get(), first->index));  // once
    EXPECT_TRUE(queue.done(root.get(), second->index, LookResult{}, dropped));
    EXPECT_TRUE(queue.take(root.get(), second->index));
    EXPECT_TRUE(queue.hasNext(nullptr, 0));
}

// Leaving a folder drops it, its looks not taken, and every folder below
// it that a look found; a look still running comes back to nobody.
TEST_F(LookQueueTest, LeavingAFolderDropsItsSubtree)
{
    dir.makeDir("d");
    dir.makeDir("d/e");
    test::WriteFile(dir / "d/e/T.DBF", "x");
    test::WriteFile(dir / "OTHER.DBF", "x");
    const auto root = Listed(dir.path());
    LookQueue queue = started(100);
    queue.addRoot(root);

    const size_t dIndex = IndexOf(*root, "d");
    ASSERT_TRUE(queue.next(root.get(), dIndex));
    const auto d = Child(*root, dIndex);
    ASSERT_TRUE(queue.done(root.get(), dIndex, LookResult{d, {}}, dropped));
    const size_t eIndex = IndexOf(*d, "e");
    ASSERT_TRUE(queue.next(d.get(), eIndex));
    const auto e = Child(*d, eIndex);
    ASSERT_TRUE(queue.done(d.get(), eIndex, LookResult{e, {}}, dropped));
    const std::optional<LookTask> running = queue.next(e.get(), IndexOf(*e, "T.DBF"));
    ASSERT_TRUE(running);
    ASSERT_TRUE(queue.holds(e.get()));

    // The walk took d's look itself and left it without entering e.
    ASSERT_TRUE(queue.take(root.get(), dIndex));
    queue.left(d.get(), dropped);
    EXPECT_FALSE(queue.holds(d.get()));
    EXPECT_FALSE(queue.holds(e.get()));
    EXPECT_TRUE(queue.holds(root.get()));
    EXPECT_EQ(dropped.folders.size(), 2u);
    EXPECT_EQ(dropped.results.size(), 1u);  // e's look, never taken

    EXPECT_FALSE(queue.done(e.get(), running->index, LookResult{}, dropped));
    EXPECT_EQ(dropped.results.size(), 2u);
    EXPECT_EQ(queue.outstanding(), 0u);
}

// What the walk will not ask about is never looked at: files not named
// like a table, links, and what --exclude leaves out.
TEST_F(LookQueueTest, HandsOutOnlyWhatTheWalkWillAskFor)
{
    dir.makeDir("arh");
    dir.makeDir("keep");
    for (const char* name : {"KEEP.DBF", "notes.txt", "arh/OLD.DBF", "keep/NEW.DBF"})
        test::WriteFile(dir / name, "x");
    ASSERT_EQ(::symlink("KEEP.DBF", (dir / "LINK.DBF").c_str()), 0);
    const auto root = Listed(dir.path());
    LookPolicy policy;
    policy.excludes = std::make_shared<const ExcludeRules>(std::vector<std::string>{"arh"});
    LookQueue queue = started(100, policy);
    queue.addRoot(root);

    std::vector<std::string> names;
    while (std::optional<LookTask> task = queue.next(nullptr, 0))
        names.emplace_back(task->folder->entries.at(task->index).name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KEEP.DBF", "keep"}));
    EXPECT_TRUE(queue.passedOver(root.get(), IndexOf(*root, "arh")));
}

}  // namespace
}  // namespace pelmark
