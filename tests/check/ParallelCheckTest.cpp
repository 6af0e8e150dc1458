// pelmark-check -j: workers look ahead of the walk, and what the user sees
// is what -j 1 shows, to the byte. The trees are made to answer like a
// network share (a preload library makes every call on them wait), so the
// workers do look ahead, as they would on a cold disk or a share.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"

#include "support/ChildProcess.h"
#include "support/ReachableCopy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace pelmark::test {
namespace {

constexpr const char* kSlowCallMicroseconds = "300";

// The mixed tree, odd names, a link and a FIFO named like tables, a damaged
// memo file, and enough folders for the workers to run ahead.
std::string BuildOddTree(const TempDir& dir, const std::string& under)
{
    const std::string root = BuildMixedTree(dir, under);
    std::vector<TreeTable> more = {
        {"new\nline.dbf", Layout(12, 10), kRepairable},
        {"tab\tand\xff.DBF", Layout(4, 4), nullptr},
        {"кириллица/ЗАКАЗЫ.DBF", Layout(9, 7), kRepairable},
        {"twins/A.DBF", Layout(6, 5), kRepairable},
        {"twins/a.dbf", Layout(3, 3), nullptr},
    };
    for (int f = 0; f < 12; ++f)
        for (int t = 0; t < 4; ++t)
            more.push_back({"many/f" + std::to_string(f) + "/T" + std::to_string(t) + ".DBF",
                            Layout(t == 1 ? 9 : 5, 5, t == 3 ? 6 : 0), nullptr});
    WriteTables(root, more);
    test::Must(::symlink("ORDERS.DBF", (root + "/LINK.DBF").c_str()), "symlink");
    test::Must(::mkfifo((root + "/PIPE.DBF").c_str(), 0644), "mkfifo");
    std::string memo(600, 'm');
    memo.replace(0, 4, std::string("\x01\x00\x00\x00", 4));  // next free block 1 of 512: inside the file
    WriteFile(root + "/HEALTHY.DBT", memo);
    return root;
}

class ParallelCheckTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir reports;

    CheckCall call(std::vector<std::string> args, const std::string& slowRoot,
                   const char* microseconds = kSlowCallMicroseconds)
    {
        CheckCall c{std::move(args), "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}};
        c.env["LD_PRELOAD"] = PELMARK_SLOW_SHARE_SHIM;
        c.env["PELMARK_SLOW_ROOT"] = slowRoot;
        c.env["PELMARK_SLOW_US"] = microseconds;
        return c;
    }
};

// Text and JSON, by root and by a user who may not read everything: the
// same lines in the same order, the same summary and exit status.
TEST_F(ParallelCheckTest, TheOutputIsTheSequentialOutput)
{
    const std::string root = BuildOddTree(dir, "tree");
    ChildLock lock(root + "/" + kLockedName, LockKind::FlockExclusive);
    test::Must(::chmod(dir.path().c_str(), 0755), "chmod");
    test::Must(::chmod(root.c_str(), 0755), "chmod");
    WriteTables(root, {{"shut/S.DBF", Layout(5, 4), kRepairable}, {"secret/P.DBF", Layout(7, 6), kRepairable}});
    test::Must(::chmod((root + "/shut").c_str(), 0700), "chmod");                // nobody may list it
    test::Must(::chmod((root + "/secret/P.DBF").c_str(), 0600), "chmod");        // nor read this

    for (const bool asNobody : {false, true}) {
        if (asNobody && ::geteuid() != 0)
            continue;
        for (const char* format : {"--", "--json"}) {
            SCOPED_TRACE(std::string(format) + (asNobody ? " as nobody" : " as this user"));
            // Part of the tree excluded: the workers must not look there either.
            CheckCall one = call({"-j", "1", "--exclude", "many/F1*", format, root}, root);
            CheckCall many = call({"-j", "8", "--exclude", "many/F1*", format, root}, root);
            if (asNobody) {
                one.runAs = many.runAs = 65534;
                one.env["LD_PRELOAD"] = many.env["LD_PRELOAD"] = ReachableCopy(PELMARK_SLOW_SHARE_SHIM);
            }
            const CheckOutput sequential = RunCheck(one);
            const CheckOutput parallel = RunCheck(many);
            EXPECT_EQ(WithoutRunTimes(parallel.out), WithoutRunTimes(sequential.out));
            EXPECT_EQ(parallel.status, sequential.status);
            EXPECT_EQ(parallel.err, sequential.err);
            EXPECT_GT(Lines(sequential.out).size(), 10u) << sequential.out;
            EXPECT_TRUE(sequential.out.find("исключено: 3") != std::string::npos ||
                        sequential.out.find("\"excluded\":3") != std::string::npos)
                << sequential.out;
        }
    }
}

// --repair --yes with -j 8 repairs what -j 1 repairs, to the byte, one
// table at a time on the walk's own thread.
TEST_F(ParallelCheckTest, RepairsAreTheSequentialRepairs)
{
    const std::string one = BuildOddTree(dir, "one");
    const std::string many = BuildOddTree(dir, "many");
    TempDir otherReports;

    const CheckOutput sequential = RunCheck(call({"-j", "1", "--repair", "--yes", one}, one));
    CheckCall parallelCall = call({"-j", "8", "--repair", "--yes", many}, many);
    parallelCall.env["PELMARK_REPORT_DIR"] = otherReports.path();
    const CheckOutput parallel = RunCheck(parallelCall);

    EXPECT_EQ(Snapshot(many), Snapshot(one));
    auto relative = [](std::string text, const std::string& root) {
        for (size_t at; (at = text.find(root)) != std::string::npos;)
            text.replace(at, root.size(), "ROOT");
        return text;
    };
    EXPECT_EQ(relative(parallel.out, many), relative(sequential.out, one));
    EXPECT_EQ(parallel.status, sequential.status);
    EXPECT_EQ(relative(ReadFile(otherReports / "REPORT.TXT"), many),
              relative(ReadFile(reports / "REPORT.TXT"), one));
    EXPECT_NE(sequential.out.find("восстановлено: "), std::string::npos);
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A stop in the middle of a slow walk ends the workers and the summary
// still comes: with every read slow, and with reads that never come back (a
// share whose server has gone), where the stuck worker gets a second and
// the process ends without it.
struct StopCase {
    const char* what;
    int folders, tablesPerFolder;
    const char* hangAfter;  // reads after this many never come back; null: none
    int stopAfterMs;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.what;
}

class ParallelStop : public ParallelCheckTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ParallelStop, EndsTheWorkersAndTheSummaryComes)
{
    const StopCase& c = GetParam();
    std::vector<TreeTable> tables;
    for (int f = 0; f < c.folders; ++f)
        for (int t = 0; t < c.tablesPerFolder; ++t)
            tables.push_back({"f" + std::to_string(f) + "/T" + std::to_string(t) + ".DBF", Layout(5, 5), nullptr});
    WriteTables(dir.path(), tables);
    CheckCall slow = call({"-j", "8", dir.path()}, dir.path(), c.hangAfter ? "1000" : "5000");
    if (c.hangAfter)
        slow.env["PELMARK_SLOW_HANG_AFTER"] = c.hangAfter;

    RunningCheck run(slow);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(c.signal);
    const CheckOutput r = run.finish();

    // Stopped, not run to its end (nothing found so far), and not held by a
    // stuck worker: that would never end. The limit is generous, for load.
    EXPECT_LT(SecondsSince(signalled), 30.0);
    EXPECT_EQ(r.status, 32);
    ASSERT_FALSE(Lines(r.out).empty());
    EXPECT_EQ(Lines(r.out).back().rfind("Проверено файлов: ", 0), 0u) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParallelStop,
                         ::testing::Values(StopCase{"Ctrl-C among many slow tables", 20, 20, nullptr, 400, SIGINT},
                                           StopCase{"SIGTERM with a worker stuck in a read", 10, 20, "60", 800,
                                                    SIGTERM}));

}  // namespace
}  // namespace pelmark::test
