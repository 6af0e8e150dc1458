/*
 * Tests for TableScanner's walk of a folder tree. Each test lays out files under the fixture's
 * temporary folder and runs ScanFolder with kTablePattern. It then checks what the fixture
 * recorded: the view's trace of step and event points, counters, questions, failures and stale
 * copies, plus the shared state's counters and the journal. expectedTrace rebuilds the expected
 * trace from readdir's own order, so no test hard-codes the system's listing order. Some tests
 * steer the run through the view's onProcessEvents hook, the host's failure setting or a
 * LookPolicy passed to a separate scanner.
 */
#include "platform/Errors.h"
#include "repair/format/NameMatch.h"
#include "repair/walk/TableScanner.h"

#include "support/ScannerFixture.h"
#include "support/TableFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pelmark {
namespace {

using Trace = std::vector<std::string>;

// Counts entries in /proc/self/fd, including "." and ".." and the descriptor opendir holds; both
// counts in a test carry the same extras, so only a change between them matters.
int OpenDescriptors()
{
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (::readdir(d))
        ++n;
    ::closedir(d);
    return n;
}

class TableScannerTest : public test::ScannerFixture {
protected:

    // Every scan uses the same mask, so expectedTrace's own MatchesMask call agrees with what the
    // scanner matched.
    void scan(const std::string& folder) { scanner.ScanFolder(folder, kTablePattern); }

    // What the walk must show for `folder`, from the system's own listing
    // order: folders Step1/Step2/walk/Step3, files Step1 and for a match
    // the counter and one more event point.
    Trace expectedTrace(const std::string& folder)
    {
        Trace t;
        DIR* d = ::opendir(folder.c_str());
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // lstat, not stat, so a link to a folder counts as a file and is not entered, as the
            // scanner is expected to do.
            struct stat st {};
            ::lstat((folder + "/" + name).c_str(), &st);
            if (S_ISDIR(st.st_mode)) {
                t.insert(t.end(), {"F1", "E"});
                // "." and ".." still show Step1 and Step3 but are never entered, which would
                // recurse without end.
                if (name != "." && name != "..") {
                    t.insert(t.end(), {"F2", "E"});
                    const Trace inner = expectedTrace(folder + "/" + name);
                    t.insert(t.end(), inner.begin(), inner.end());
                }
                t.insert(t.end(), {"F3", "E"});
            } else {
                t.insert(t.end(), {"F1", "E"});
                // A file shows Step1 always, and the counter point only when its name matches.
                if (MatchesMask(name, kTablePattern))
                    t.insert(t.end(), {"C", "E"});
            }
        }
        ::closedir(d);
        return t;
    }
};

// Only "." and ".." are listed; each is a folder that is not entered, so each gives F1,E,F3,E.
TEST_F(TableScannerTest, EmptyFolderShowsStep1AndStep3Twice)
{
    scan(dir.path());
    EXPECT_EQ(view.trace, (Trace{"F1", "E", "F3", "E", "F1", "E", "F3", "E"}));
    EXPECT_EQ(state.FCheckedCount, 0);
}

TEST_F(TableScannerTest, FramesAndEventPointsInListingOrder)
{
    dir.makeDir("a/b");
    test::WriteFile(dir / "x.dbf", "not a table");
    test::WriteFile(dir / "a/y.txt", "text");
    test::WriteFile(dir / "a/b/Z.DBF", test::DamagedTable());
    scan(dir.path());
    EXPECT_EQ(view.trace, expectedTrace(dir.path()));
    // x.dbf and Z.DBF both match, so the counter is shown at 1 and then 2; only the damaged Z.DBF
    // leads to a question.
    EXPECT_EQ(view.checkedShown, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(view.asked.size(), 1u);
}

TEST_F(TableScannerTest, MatchingIgnoresCaseAndHiddenIsWalked)
{
    for (const char* name : {"data.dbf", "DATA.DBF", "Data.Dbf", "data.dbx", "DATA.DBF.BAK"})
        test::WriteFile(dir / name, "x");
    dir.makeDir(".hidden");
    test::WriteFile(dir / ".hidden/.T.DBF", test::DamagedTable());
    scan(dir.path());
    // Three case variants plus .hidden/.T.DBF give 4; data.dbx and DATA.DBF.BAK fail because the
    // mask covers the whole name.
    EXPECT_EQ(state.FCheckedCount, 4);
    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_EQ(view.asked[0].path, dir.path() + "/.hidden/.T.DBF");
}

TEST_F(TableScannerTest, TrailingSlashOrNotIsTheSameWalk)
{
    dir.makeDir("s");
    test::WriteFile(dir / "s/A.DBF", "x");
    scan(dir.path());
    const Trace without = view.trace;
    view.trace.clear();
    scan(dir.path() + "/");
    EXPECT_EQ(view.trace, without);
    // state is not reset between scans, so 2 means one table counted per scan.
    EXPECT_EQ(state.FCheckedCount, 2);
}

TEST_F(TableScannerTest, LinkedFolderIsNotEntered)
{
    dir.makeDir("real");
    test::WriteFile(dir / "real/T.DBF", test::DamagedTable());
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink(".", (dir / "real/loop").c_str()), 0);
    scan(dir.path());
    // Only real/T.DBF is counted: entering "link" would count it twice, and "loop" would recurse
    // endlessly.
    EXPECT_EQ(state.FCheckedCount, 1);
}

TEST_F(TableScannerTest, MissingFolderEndsQuietly)
{
    scan(dir / "missing");
    EXPECT_TRUE(view.trace.empty());
    EXPECT_TRUE(view.silent());
}

TEST_F(TableScannerTest, AbortFromEventProcessingEndsEveryLevel)
{
    dir.makeDir("1/2/3/4");
    for (const char* f : {"A.DBF", "1/B.DBF", "1/2/C.DBF", "1/2/3/D.DBF", "1/2/3/4/E.DBF"})
        test::WriteFile(dir / f, "x");
    int events = 0;
    view.onProcessEvents = [&] {
        if (++events == 12)
            state.FAbort = true;
    };
    scan(dir.path());
    // After the stop, only the unwinding folders' Step3 points may follow.
    const Trace after(view.trace.begin() + 2 * 12, view.trace.end());
    for (const std::string& step : after)
        EXPECT_TRUE(step == "F3" || step == "E") << step;
    // Five tables exist; stopping at the 12th event point must leave at least one unchecked.
    EXPECT_LT(state.FCheckedCount, 5);
}

TEST_F(TableScannerTest, AProbeErrorIsTheTablesOwnAndTheWalkGoesOn)
{
    dir.makeDir("deep/deeper");
    test::WriteFile(dir / "deep/deeper/T.DBF", test::DamagedTable());
    test::WriteFile(dir / "deep/U.DBF", test::DamagedTable());
    // Makes the host's table opens fail, so both tables report the same error.
    host.openFailsWith = 32;
    const int before = OpenDescriptors();
    scan(dir.path());
    EXPECT_EQ(view.failures(),
              (std::vector<std::string>{"Ошибка: EInOutError I/O error 32", "Ошибка: EInOutError I/O error 32"}));
    // An unchanged count shows the failing path left no folder or table descriptor open.
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(state.FCheckedCount, 2);
}

TEST_F(TableScannerTest, DeepChainBeyondAnyPathLimit)
{
    // 1,000 levels of 12-byte names: a path four times PATH_MAX.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    // Each level is made and opened relative to the previous descriptor, so no long path is ever
    // handed to the system.
    for (int level = 0; level < 1000; ++level) {
        ASSERT_EQ(::mkdirat(fd, "level-folder", 0755), 0);
        const int next = ::openat(fd, "level-folder", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int t = ::openat(fd, "T.DBF", O_WRONLY | O_CREAT, 0644);
    const std::string bytes = test::DamagedTable();
    ASSERT_EQ(::write(t, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(t);
    ::close(fd);

    // One yes answer, so the single damaged table gets repaired.
    view.answers = {true};
    scan(dir.path());
    EXPECT_EQ(state.FCheckedCount, 1);
    EXPECT_EQ(view.repaired.size(), 1u);
    ASSERT_EQ(journal.size(), 1u);
    // 1,000 levels of "level-folder/" are 13,000 bytes before the base path and "/T.DBF", so the
    // journal entry carries the full path.
    EXPECT_GT(journal[0].size(), 13000u);
    EXPECT_TRUE(view.failed.empty());
}

TEST_F(TableScannerTest, NestedRunLeavesTheOuterOneAbleToGoOn)
{
    dir.makeDir("outer");
    dir.makeDir("inner");
    test::WriteFile(dir / "outer/A.DBF", "x");
    test::WriteFile(dir / "outer/B.DBF", "x");
    test::WriteFile(dir / "inner/C.DBF", "x");
    bool nested = false;
    view.onProcessEvents = [&] {
        if (!nested) {
            nested = true;
            scan(dir / "inner");
        }
    };
    scan(dir / "outer");
    // 3 counts A, B and C: the outer walk goes on after the inner scan run from its event point
    // returns.
    EXPECT_EQ(state.FCheckedCount, 3);
}

// A repair killed between its copy and the rename leaves a copy as large
// as its table; a restore killed between its claim and the removal leaves
// the backup under a claim. Every run names both once nobody has changed
// them for a while; a run that may repair removes the copies, never a
// claim, and a report changes nothing. Nothing else is either.
TEST_F(TableScannerTest, WhatKilledRepairsLeftIsNamedAndCopiesGo)
{
    const std::vector<std::string> copies = {".T.$$$.pelmark-a1B2c3", ".t.$$$.pelmark-Zz9yY8"};
    const std::string claim = ".T.$$$.pelmark-claim-a1B2c3";
    const std::vector<std::string> others = {".T.DBF.pelmark-a1B2c3", ".REPORT.TXT.pelmark-a1B2c3",
                                             ".pelmark-Zz9yY8", ".T.$$$.pelmark-abc", "T.$$$"};
    auto lay = [&] {
        for (const std::string& name : copies)
            test::WriteFile(dir / name, "x");
        test::WriteFile(dir / claim, "x");
        for (const std::string& name : others)
            test::WriteFile(dir / name, "x");
    };
    using Told = std::vector<std::pair<std::string, bool>>;
    // Claims are never reported as removed, whatever the policy; sorting drops the listing order.
    auto told = [&](bool removed) {
        Told t;
        for (const std::string& name : copies)
            t.emplace_back(dir / name, removed);
        t.emplace_back(dir / claim, false);
        std::sort(t.begin(), t.end());
        return t;
    };
    auto sorted = [](Told t) {
        std::sort(t.begin(), t.end());
        return t;
    };
    lay();
    scan(dir.path());  // fresh: a live program may still be writing them
    EXPECT_TRUE(view.staleCopies.empty());

    LookPolicy report = test::ReportPolicy();
    // An age of zero makes the files just written count as stale.
    report.staleAge = std::chrono::seconds(0);
    TableScanner reporting(state, journal, view, view, host, report);
    reporting.ScanFolder(dir.path(), kTablePattern);
    EXPECT_EQ(sorted(view.staleCopies), told(false));
    // 2 copies, 1 claim and 5 others: a report removes nothing.
    EXPECT_EQ(test::NamesIn(dir.path()).size(), copies.size() + 1 + others.size());

    view.staleCopies.clear();
    LookPolicy repairing;
    repairing.staleAge = std::chrono::seconds(0);
    TableScanner window(state, journal, view, view, host, repairing);
    window.ScanFolder(dir.path(), kTablePattern);
    EXPECT_EQ(sorted(view.staleCopies), told(true));
    std::set<std::string> left(others.begin(), others.end());
    left.insert(claim);
    // Only the copies are gone; the claim and every other name stay.
    EXPECT_EQ(test::NamesIn(dir.path()), left);
}

}  // namespace
}  // namespace pelmark
