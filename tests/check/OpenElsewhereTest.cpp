// pelmark-check and tables other programs have open, where a write lease
// can tell and where it cannot: a FUSE file system (the lease is granted,
// yet proves nothing of the driver's other users), another owner's table,
// and a program that opens the table again and again while the check
// probes it and repairs it.

#include "check/CheckProcess.h"
#include "check/CheckTree.h"
#include "check/FlatJson.h"

#include "support/ChildProcess.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace pelmark::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kBindfs = "/usr/bin/bindfs";

FlatObject TableLine(const CheckOutput& r)
{
    for (const std::string& line : Lines(r.out)) {
        const auto o = ParseFlatObject(line);
        if (o && o->at("type") == "table")
            return *o;
    }
    ADD_FAILURE() << "no table line in: " << r.out;
    return {};
}

CheckCall Repair(const std::string& folder, const std::string& reports)
{
    return {{"--json", "--repair", "--yes", folder}, "", {{"PELMARK_REPORT_DIR", reports}}, std::nullopt, {}};
}

// A folder served again through FUSE (bindfs), in a mount namespace of the
// test's own so that nothing outside ever sees it.
class FuseFolder {
public:
    explicit FuseFolder(const std::string& source, const std::string& point)
    {
        if (::geteuid() != 0)
            skip_ = "mounting takes root";
        else if (::access(kBindfs, X_OK) != 0)
            skip_ = "bindfs is not installed";
        else if (::access("/dev/fuse", R_OK | W_OK) != 0)
            skip_ = "no /dev/fuse here";
        else if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            skip_ = std::string("no mount namespace of our own: ") + std::strerror(errno);
        if (!skip_.empty())
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(kBindfs, kBindfs, "-f", "--no-allow-other", source.c_str(), point.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Mounted once the mount point is another file system.
        struct stat before {}, now {};
        ::stat(source.c_str(), &before);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (::stat(point.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                point_ = point;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        skip_ = "bindfs did not mount";
    }
    ~FuseFolder()
    {
        if (!point_.empty())
            ::umount2(point_.c_str(), MNT_DETACH);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            WaitForChild(pid_);
        }
    }
    const std::string& skipReason() const { return skip_; }

private:
    pid_t pid_ = -1;
    std::string point_;
    std::string skip_;
};

TEST(OpenElsewhere, OnFuseTheLeaseProvesNothingAndLocksAloneAreChecked)
{
    TempDir dir, reports;
    const std::string source = dir.makeDir("source"), point = dir.makeDir("point");
    WriteFile(source + "/ORDERS.DBF", TableBytes(Layout(12, 10)));
    FuseFolder fuse(source, point);
    if (!fuse.skipReason().empty())
        GTEST_SKIP() << fuse.skipReason();

    const CheckOutput r = RunCheck(Repair(point, reports.path()));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const FlatObject table = TableLine(r);
    EXPECT_EQ(table.at("verdict"), "repairable");
    EXPECT_EQ(table.at("repaired"), "true");
    EXPECT_EQ(table.at("open_check"), "locks");
    EXPECT_EQ(CountIn(ReadFile(source + "/ORDERS.DBF")), 10u);
}

// Another owner's table, writable to all: the lease is this user's only for
// files it owns (or with CAP_LEASE), so locks alone are checked.
TEST(OpenElsewhere, AnotherOwnersTableIsCheckedByLocksAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user takes root";
    TempDir dir, reports;
    Must(::chmod(dir.path().c_str(), 0777), "chmod");
    Must(::chmod(reports.path().c_str(), 0777), "chmod");
    const std::string table = dir / "ORDERS.DBF";
    WriteFile(table, TableBytes(Layout(12, 10)));
    Must(::chmod(table.c_str(), 0666), "chmod");

    CheckCall call = Repair(dir.path(), reports.path());
    call.runAs = kNobody;
    const CheckOutput r = RunCheck(call);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const FlatObject line = TableLine(r);
    EXPECT_EQ(line.at("repaired"), "true");
    EXPECT_EQ(line.at("open_check"), "locks");
    EXPECT_EQ(CountIn(ReadFile(table)), 10u);
}

// A program that opens the table over and over while the check probes it
// and while a repair holds its lease: each open breaks a lease of ours,
// and the kernel tells us with a signal that would end a program that did
// not set it aside. The check lives, and says what it found.
TEST(OpenElsewhere, ACheckLivesThroughOpensDuringItsProbeAndItsLease)
{
    TempDir dir, reports;
    const std::string table = dir / "ORDERS.DBF";
    TableSpec big = Layout(2002, 2000);
    big.recordLength = 4000;
    std::atomic<bool> stop{false};
    std::atomic<long> opens{0};
    std::thread opener([&] {
        while (!stop) {
            const int fd = ::open(table.c_str(), O_RDONLY);
            if (fd >= 0) {
                ++opens;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int repaired = 0;
    for (int round = 0; round < 10; ++round) {
        WriteFile(table, TableBytes(big));
        const CheckOutput report =
            RunCheck({{"--json", dir.path()}, "", {{"PELMARK_REPORT_DIR", reports.path()}}, std::nullopt, {}});
        EXPECT_EQ(report.status, 4) << report.err;
        const CheckOutput repair = RunCheck(Repair(dir.path(), reports.path()));
        EXPECT_TRUE(repair.status == 1 || repair.status == 4) << repair.status << repair.err;
        const FlatObject line = TableLine(repair);
        if (line.count("repaired") && line.at("repaired") == "true")
            ++repaired;
        else
            EXPECT_EQ(line.at("error_code"), "in_use");
    }
    stop = true;
    opener.join();
    EXPECT_GT(opens.load(), 0);
    std::printf("%d of 10 repairs went through %ld opens\n", repaired, opens.load());
}

}  // namespace
}  // namespace pelmark::test
