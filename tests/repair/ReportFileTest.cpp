#include "platform/Errors.h"
#include "repair/ReportFile.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pelmark {
namespace {

using Lines = std::vector<std::string>;

int EntriesIn(const std::string& folder)
{
    int n = 0;
    DIR* d = ::opendir(folder.c_str());
    while (const dirent* e = ::readdir(d))
        n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
    return n;
}

bool NeverGone(const std::string&)
{
    return false;
}

class ReportFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string report = dir / "REPORT.TXT";
};

TEST_F(ReportFileTest, ReadingSplitsAtEveryKindOfBreak)
{
    const std::pair<std::string, Lines> cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\nb\0c\r\nd", {"a", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"only", {"only"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitReportText(text), lines) << text;
}

TEST_F(ReportFileTest, OnlyAbsolutePathsCountEachOnce)
{
    static const char kText[] = "/d/A.$$$\r\nB.$$$\r\n../C.$$$\n/d/A.$$$\r\n\r\n/d/bad\xff.$$$\r\n/x\0/y";
    test::WriteFile(report, std::string(kText, sizeof kText - 1));
    EXPECT_EQ(ReadReportFile(report), (Lines{"/d/A.$$$", "/d/bad\xff.$$$", "/x"}));
    EXPECT_EQ(ReadReportFile(dir / "missing"), Lines{});
}

TEST_F(ReportFileTest, AppendAddsALineOnceAndNeverTruncates)
{
    test::WriteFile(report, "/old/A.$$$");  // a last line without its break
    AppendToReport(report, "/d/B.$$$");
    AppendToReport(report, "/d/C.$$$");
    AppendToReport(report, "/d/B.$$$");  // named already
    EXPECT_EQ(test::ReadFile(report), "/old/A.$$$\r\n/d/B.$$$\r\n/d/C.$$$\r\n");

    AppendToReport(dir / "REPORT2.TXT", "/d/A.$$$");  // a missing report is made
    EXPECT_EQ(test::ReadFile(dir / "REPORT2.TXT"), "/d/A.$$$\r\n");
}

// Outside input and an outside target: a link or a FIFO at the report's
// place is neither followed nor waited on, and is left as it is.
TEST_F(ReportFileTest, NoPlainFileIsAnErrorAndLeftAlone)
{
    test::WriteFile(dir / "target", "someone's file");
    test::Must(::symlink((dir / "target").c_str(), report.c_str()), "symlink");
    EXPECT_THROW(ReadReportFile(report), EFOpenError);
    EXPECT_THROW(AppendToReport(report, "/d/A.$$$"), EFOpenError);
    EXPECT_EQ(test::ReadFile(dir / "target"), "someone's file");

    const std::string fifo = dir / "FIFO.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_THROW(ReadReportFile(fifo), EFOpenError);
    try {
        AppendToReport(fifo, "/d/A.$$$");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.text(), "Cannot open file " + fifo + ": не обычный файл");
    }

    // The window's rewrite puts a new file in the link's place.
    RewriteReport(report, {"/d/A.$$$"}, {}, NeverGone);
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n");
    EXPECT_EQ(test::ReadFile(dir / "target"), "someone's file");
}

TEST_F(ReportFileTest, RewriteKeepsWhatOthersAddedAndDropsWhatIsGone)
{
    // The window listed A, B and C; meanwhile pelmark-check added D, and the
    // user restored B in the window.
    test::WriteFile(report, "/d/A.$$$\r\n/d/B.$$$\r\n/d/C.$$$\r\n/d/D.$$$\r\n");
    RewriteReport(report, {"/d/A.$$$", "/d/C.$$$", "/d/gone.$$$", "/d/A.$$$"},
                  {"/d/A.$$$", "/d/B.$$$", "/d/C.$$$", "/d/gone.$$$"},
                  [](const std::string& line) { return line == "/d/gone.$$$"; });
    EXPECT_EQ(test::ReadFile(report), "/d/D.$$$\r\n/d/A.$$$\r\n/d/C.$$$\r\n");
    EXPECT_EQ(EntriesIn(dir.path()), 1);  // no temporary file left

    RewriteReport(report, {}, {"/d/A.$$$", "/d/C.$$$", "/d/D.$$$"}, NeverGone);
    EXPECT_FALSE(test::PathExists(report));
    RewriteReport(report, {}, {}, NeverGone);  // nothing to delete: quiet
    EXPECT_FALSE(test::PathExists(report));
}

TEST_F(ReportFileTest, UnwritableFolderIsCannotCreate)
{
    const std::string missing = dir / "no/REPORT.TXT";
    try {
        RewriteReport(missing, {"/d/A.$$$"}, {}, NeverGone);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.text(), "Cannot create file " + missing);
    }
    EXPECT_THROW(AppendToReport(missing, "/d/A.$$$"), EFCreateError);
    RewriteReport(missing, {}, {}, NeverGone);  // an empty list has nothing to write
}

TEST_F(ReportFileTest, ShortWriteIsStreamWriteError)
{
    // A file size limit cuts the write short, as a full disk would.
    test::WriteFile(report, "/d/A.$$$\r\n");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {12, 12};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AppendToReport(report, "/d/a-long-name-that-does-not-fit.$$$");
        } catch (const EWriteError& e) {
            ::_exit(e.text() == "Stream write error" ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(4);
    }
    const int status = test::WaitForChild(pid);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Both programs may write at once: an append waits for the other's lock.
TEST_F(ReportFileTest, AppendWaitsForAnotherHoldersLock)
{
    test::WriteFile(report, "/d/A.$$$\r\n");
    const int held = ::open(report.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::thread writer([&] { AppendToReport(report, "/d/B.$$$"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n");  // still waiting
    ::close(held);
    writer.join();
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n/d/B.$$$\r\n");
}

// Lock attempts that found the report held by someone else.
std::atomic<int> g_refusedLocks{0};

int CountingFlock(int fd, int operation)
{
    const int rc = RealSystemCalls().flock(fd, operation);
    if (rc != 0 && errno == EWOULDBLOCK)
        ++g_refusedLocks;
    return rc;
}

// The journal window's rewrite renames a new REPORT.TXT into place while an
// append waits for the lock on the old one: the append must land in the
// new report, not in the file the rename took away.
TEST_F(ReportFileTest, AnAppendThatWaitedGoesToTheReportNowInPlace)
{
    test::WriteFile(report, "/d/A.$$$\r\n");
    const int held = ::open(report.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    g_refusedLocks = 0;
    const test::ScopedCall flock(&SystemCalls::flock, CountingFlock);
    std::thread writer([&] { AppendToReport(report, "/d/B.$$$"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_refusedLocks == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(g_refusedLocks, 0) << "the append never waited for the lock";

    test::WriteFile(dir / "replacement", "/d/NEW.$$$\r\n");
    ASSERT_EQ(::rename((dir / "replacement").c_str(), report.c_str()), 0);
    ::close(held);
    writer.join();
    EXPECT_EQ(test::ReadFile(report), "/d/NEW.$$$\r\n/d/B.$$$\r\n");
}

}  // namespace
}  // namespace pelmark
