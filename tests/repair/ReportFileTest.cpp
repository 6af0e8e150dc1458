#include "platform/Errors.h"
#include "repair/journal/ReportFile.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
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

// The journal window's list at its close: its lines, every line it held,
// and the backups it restored or deleted.
JournalList Listed(Lines lines, Lines held, std::unordered_map<std::string, FileStamp> consumed = {})
{
    JournalList list;
    list.lines = std::move(lines);
    list.held.insert(held.begin(), held.end());
    list.held.insert(list.lines.begin(), list.lines.end());
    list.consumed = std::move(consumed);
    return list;
}

FileStamp StampAt(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return StampOf(st);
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
        {std::string("a\r\nb\0c\r\nd", 10), {"a", "b", "c", "d"}},
        {std::string("a\0\0\0b", 6), {"a", "", "", "b"}},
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
    EXPECT_EQ(ReadReportFile(report), (Lines{"/d/A.$$$", "/d/bad\xff.$$$", "/x", "/y"}));
    EXPECT_EQ(ReadReportFile(dir / "missing"), Lines{});
}

// The bytes read through the call table while the scope lasts.
std::atomic<long> g_bytesRead{0};

ssize_t CountingPread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t n = RealSystemCalls().pread(fd, buffer, count, offset);
    if (n > 0)
        g_bytesRead += n;
    return n;
}

ssize_t CountingRead(int fd, void* buffer, size_t count)
{
    const ssize_t n = RealSystemCalls().read(fd, buffer, count);
    if (n > 0)
        g_bytesRead += n;
    return n;
}

// An append costs the line, not the report: it reads the last byte alone,
// and names a path again rather than look for it (a table repaired twice
// may stand twice; every reader lists each path once).
TEST_F(ReportFileTest, AppendReadsOnlyTheLastByteAndNeverTruncates)
{
    test::WriteFile(report, "/old/A.$$$");  // a last line without its break
    AppendToReport(report, "/d/B.$$$");
    AppendToReport(report, "/d/C.$$$");
    AppendToReport(report, "/d/B.$$$");
    EXPECT_EQ(test::ReadFile(report), "/old/A.$$$\r\n/d/B.$$$\r\n/d/C.$$$\r\n/d/B.$$$\r\n");
    EXPECT_EQ(ReadReportFile(report), (Lines{"/old/A.$$$", "/d/B.$$$", "/d/C.$$$"}));

    std::string large;
    for (int i = 0; i < 20000; ++i)
        large += "/d/T" + std::to_string(i) + ".$$$\r\n";
    test::WriteFile(report, large);
    g_bytesRead = 0;
    {
        const test::ScopedCall pread(&SystemCalls::pread, CountingPread);
        const test::ScopedCall read(&SystemCalls::read, CountingRead);
        AppendToReport(report, "/d/NEW.$$$");
    }
    EXPECT_EQ(g_bytesRead, 1);
    EXPECT_EQ(test::ReadFile(report), large + "/d/NEW.$$$\r\n");

    AppendToReport(dir / "REPORT2.TXT", "/d/A.$$$");  // a missing report is made
    EXPECT_EQ(test::ReadFile(dir / "REPORT2.TXT"), "/d/A.$$$\r\n");
}

// A line recorded for a backup that, as it turned out, is not where the
// line says is taken back: its last whole occurrence, and nothing else.
TEST_F(ReportFileTest, RetractTakesBackTheLastWholeLineAlone)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/d/A.$$$\r\n/d/T.$$$\r\n", "/d/A.$$$\r\n"},
        {"/d/T.$$$\r\n/d/B.$$$\r\n", "/d/B.$$$\r\n"},  // another program appended since
        {"/d/T.$$$\r\n/d/T.$$$\r\n", "/d/T.$$$\r\n"},  // an earlier repair's line stays
        {"/x/d/T.$$$\r\n", "/x/d/T.$$$\r\n"},            // not the whole line
        {"/d/A.$$$\r\n", "/d/A.$$$\r\n"},
    };
    for (const auto& [before, after] : cases) {
        test::WriteFile(report, before);
        RetractFromReport(report, "/d/T.$$$");
        EXPECT_EQ(test::ReadFile(report), after) << before;
    }
    RetractFromReport(dir / "missing", "/d/T.$$$");
    EXPECT_FALSE(test::PathExists(dir / "missing"));
}

// A new report in a folder a group shares (set-group-ID) is the group's to
// write, whatever the mask of the member who made it; elsewhere the mask
// decides, as for any file.
TEST_F(ReportFileTest, ANewReportInASharedFolderIsTheGroups)
{
    const std::string shared = dir.makeDir("shared"), plain = dir.makeDir("plain");
    test::Must(::chmod(shared.c_str(), 02770), "chmod");
    const mode_t mask = ::umask(077);
    AppendToReport(shared + "/REPORT.TXT", "/d/A.$$$");
    RewriteReport(shared + "/REWRITTEN.TXT", Listed({"/d/A.$$$"}, {}));
    AppendToReport(plain + "/REPORT.TXT", "/d/A.$$$");
    ::umask(mask);
    struct stat st {};
    for (const std::string& made : {shared + "/REPORT.TXT", shared + "/REWRITTEN.TXT"}) {
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0660u) << made;
    }
    ASSERT_EQ(::stat((plain + "/REPORT.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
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
        EXPECT_EQ(e.text(), "Cannot open file " + fifo);
    }

    // The window's rewrite puts a new file in the link's place.
    RewriteReport(report, Listed({"/d/A.$$$"}, {}));
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n");
    EXPECT_EQ(test::ReadFile(dir / "target"), "someone's file");
}

// A crash can leave zero bytes in the report; pelmark-check appends after
// them all the same. Every line stays in sight, and a rewrite writes no
// zero byte back.
TEST_F(ReportFileTest, AZeroByteHidesNothingAppendedAfterIt)
{
    test::WriteFile(report, std::string("/d/A.$$$\r\n\0\0\0", 13));
    AppendToReport(report, "/d/B.$$$");
    EXPECT_EQ(ReadReportFile(report), (Lines{"/d/A.$$$", "/d/B.$$$"}));
    RewriteReport(report, Listed({"/d/A.$$$", "/d/B.$$$", "/d/C.$$$"}, {}));
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n/d/B.$$$\r\n/d/C.$$$\r\n");
}

TEST_F(ReportFileTest, RewriteKeepsWhatOthersAddedAndDropsWhatIsGone)
{
    // The window listed A, B, C and "gone" (whose backup has gone since);
    // meanwhile pelmark-check added D, and the user restored B.
    const std::string d = dir.makeDir("d");
    for (const char* name : {"A.$$$", "C.$$$", "D.$$$"})
        test::WriteFile(d + "/" + name, "backup");
    test::WriteFile(report, d + "/A.$$$\r\n" + d + "/B.$$$\r\n" + d + "/C.$$$\r\n" + d + "/D.$$$\r\n");
    RewriteReport(report, Listed({d + "/A.$$$", d + "/C.$$$", d + "/gone.$$$", d + "/A.$$$"},
                                 {d + "/A.$$$", d + "/B.$$$", d + "/C.$$$", d + "/gone.$$$"}));
    EXPECT_EQ(test::ReadFile(report), d + "/A.$$$\r\n" + d + "/C.$$$\r\n" + d + "/D.$$$\r\n");
    EXPECT_EQ(test::NamesIn(dir.path()).size(), 2u);  // no temporary file left

    // The window deleted every backup it listed: nothing is left to name.
    std::unordered_map<std::string, FileStamp> deleted;
    for (const char* name : {"A.$$$", "C.$$$", "D.$$$"}) {
        deleted[d + "/" + name] = StampAt(d + "/" + name);
        test::Must(::unlink((d + "/" + name).c_str()), "unlink");
    }
    RewriteReport(report, Listed({}, {d + "/A.$$$", d + "/C.$$$", d + "/D.$$$"}, deleted));
    EXPECT_FALSE(test::PathExists(report));
    RewriteReport(report, Listed({}, {}));  // nothing to delete: quiet
    EXPECT_FALSE(test::PathExists(report));
}

// pelmark-check recorded a line the window never read; its backup is not
// there now (moved away by hand, say). Not the window's to judge: the
// rewrite keeps it. A line the window held whose backup is gone goes.
TEST_F(ReportFileTest, ARewriteKeepsEveryLineItDidNotRead)
{
    const std::string d = dir.makeDir("d");
    test::WriteFile(d + "/A.$$$", "backup");
    test::WriteFile(report, d + "/A.$$$\r\n" + d + "/HELD.$$$\r\n" + d + "/NEW.$$$\r\n");
    RewriteReport(report, Listed({d + "/A.$$$"}, {d + "/A.$$$", d + "/HELD.$$$"}));
    EXPECT_EQ(test::ReadFile(report), d + "/A.$$$\r\n" + d + "/NEW.$$$\r\n");
}

// The window restores T (its T.$$$ is consumed), pelmark-check repairs T
// again (a new T.$$$; the line is already in the report), then the window
// closes: the new backup stays named. A backup the window itself consumed,
// still there as that very file (its deletion failed), goes.
TEST_F(ReportFileTest, ARewriteNeverDropsABackupAnotherProgramMadeSince)
{
    const std::string d = dir.makeDir("d");
    test::WriteFile(d + "/T.$$$", "first backup");
    test::WriteFile(d + "/U.$$$", "kept by a failed delete");
    const FileStamp restored = StampAt(d + "/T.$$$");
    test::Must(::unlink((d + "/T.$$$").c_str()), "unlink");
    test::WriteFile(d + "/.T.$$$.new", "pelmark-check's new backup");  // renamed into place, as it does
    test::Must(::rename((d + "/.T.$$$.new").c_str(), (d + "/T.$$$").c_str()), "rename");
    test::WriteFile(report, d + "/T.$$$\r\n" + d + "/U.$$$\r\n");
    RewriteReport(report, Listed({}, {d + "/T.$$$", d + "/U.$$$"},
                                 {{d + "/T.$$$", restored}, {d + "/U.$$$", StampAt(d + "/U.$$$")}}));
    EXPECT_EQ(test::ReadFile(report), d + "/T.$$$\r\n");
}

// A report a group shares (one member's and the group's, mode 0664): another
// member's rewrite keeps its group and its mode, so every member can still
// append to it.
TEST_F(ReportFileTest, ARewriteByAnotherMemberKeepsTheGroupAndTheMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users of one group take root";
    constexpr uid_t kOwner = 4101, kMember = 4102;
    constexpr gid_t kGroup = 4200;
    test::Must(::chown(dir.path().c_str(), kOwner, kGroup), "chown");
    test::Must(::chmod(dir.path().c_str(), 0775), "chmod");
    test::WriteFile(report, "/d/A.$$$\r\n/d/B.$$$\r\n");
    test::Must(::chown(report.c_str(), kOwner, kGroup), "chown");
    test::Must(::chmod(report.c_str(), 0664), "chmod");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t groups[] = {kGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0)
            ::_exit(99);
        ::umask(077);  // the member's own mask must not decide a shared file's mode
        try {
            RewriteReport(report, Listed({"/d/A.$$$"}, {"/d/A.$$$", "/d/B.$$$"}));
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    const int status = test::WaitForChild(pid);
    ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n");
}

TEST_F(ReportFileTest, UnwritableFolderIsCannotCreate)
{
    const std::string missing = dir / "no/REPORT.TXT";
    try {
        RewriteReport(missing, Listed({"/d/A.$$$"}, {}));
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.text(), "Cannot create file " + missing);
    }
    EXPECT_THROW(AppendToReport(missing, "/d/A.$$$"), EFCreateError);
    RewriteReport(missing, Listed({}, {}));  // an empty list has nothing to write
}

// A file size limit cuts the write short, as a full disk would: the error
// is "Stream write error", and the part of the line that was written goes
// again, so the next append cannot turn it into a journal entry.
TEST_F(ReportFileTest, ShortWriteIsStreamWriteErrorAndLeavesNoPartOfALine)
{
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
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n");
    AppendToReport(report, "/d/B.$$$");
    EXPECT_EQ(ReadReportFile(report), (Lines{"/d/A.$$$", "/d/B.$$$"}));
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

// Waits for the event, not the clock: the append has found the lock held.
// The limit is only there so that a broken wait fails instead of hanging.
bool AppendFoundTheLockHeld()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_refusedLocks == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_refusedLocks > 0;
}

// Both programs may write at once: an append waits for the other's lock.
TEST_F(ReportFileTest, AppendWaitsForAnotherHoldersLock)
{
    test::WriteFile(report, "/d/A.$$$\r\n");
    const int held = ::open(report.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    g_refusedLocks = 0;
    const test::ScopedCall flock(&SystemCalls::flock, CountingFlock);
    std::thread writer([&] { AppendToReport(report, "/d/B.$$$"); });
    EXPECT_TRUE(AppendFoundTheLockHeld());
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n");  // still waiting
    ::close(held);
    writer.join();
    EXPECT_EQ(test::ReadFile(report), "/d/A.$$$\r\n/d/B.$$$\r\n");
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
    EXPECT_TRUE(AppendFoundTheLockHeld()) << "the append never waited for the lock";

    test::WriteFile(dir / "replacement", "/d/NEW.$$$\r\n");
    ASSERT_EQ(::rename((dir / "replacement").c_str(), report.c_str()), 0);
    ::close(held);
    writer.join();
    EXPECT_EQ(test::ReadFile(report), "/d/NEW.$$$\r\n/d/B.$$$\r\n");
}

}  // namespace
}  // namespace pelmark
