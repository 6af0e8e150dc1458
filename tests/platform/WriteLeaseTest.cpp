// The write lease and the probe made of it: granted to the only descriptor
// of a file, refused while another process has it open, broken (and let
// go) once another process opens it; "not known" wherever a lease proves
// nothing.

#include "platform/Errors.h"
#include "platform/WriteLease.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/HostFileSteps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace pelmark {
namespace {

using test::IoCodeOf;

class WriteLeaseTest : public ::testing::Test {
protected:
    test::TempDir dir;
    const std::string file = dir / "T.DBF";
    Fd fd;

    void SetUp() override
    {
        test::WriteFile(file, "a table");
        fd = Fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
    }
};

TEST_F(WriteLeaseTest, TheOnlyDescriptorGetsItAndAnotherOpenStandsInItsWay)
{
    EXPECT_EQ(ProbeOtherOpens(fd.get()), OtherOpens::None);
    {
        WriteLease lease(fd.get());
        EXPECT_TRUE(lease.held());
        EXPECT_EQ(lease.check(), OpenCheck::Lease);
        EXPECT_NO_THROW(lease.confirm());
    }
    // Let go: the probe finds the file as alone as before.
    EXPECT_EQ(ProbeOtherOpens(fd.get()), OtherOpens::None);

    const test::ChildLock other(file, test::LockKind::NoLock);
    EXPECT_EQ(ProbeOtherOpens(fd.get()), OtherOpens::Some);
    EXPECT_EQ(IoCodeOf([&] { WriteLease lease(fd.get()); }), 32);
}

// A process that opens the file while the lease is held waits for it; the
// next question finds the lease broken, lets it go, and the opener goes on.
TEST_F(WriteLeaseTest, AnOpenerBreaksItAndGoesOnOnceItIsLetGo)
{
    WriteLease lease(fd.get());
    const pid_t opener = ::fork();
    if (opener == 0) {
        const int other = ::open(file.c_str(), O_RDONLY);
        ::_exit(other >= 0 ? 0 : 1);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int code = 0;
    while (code == 0 && std::chrono::steady_clock::now() < until) {
        code = IoCodeOf([&] { lease.confirm(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(code, 32);
    EXPECT_FALSE(lease.held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::WaitForChild(opener), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

int g_error = 0;
int LeaseFails(int, int, int)
{
    errno = g_error;
    return -1;
}
int OnNfs(int fd, struct statfs* st)
{
    const int result = RealSystemCalls().fstatfs(fd, st);
    st->f_type = 0x6969;
    return result;
}

// Where a lease proves nothing, none is taken, the probe cannot tell, and
// only a failure that is no answer at all is an error.
TEST_F(WriteLeaseTest, WhereALeaseProvesNothingTheLocksAloneAreSaid)
{
    for (const int error : {EACCES, EINVAL, ENOSYS}) {
        SCOPED_TRACE(error);
        g_error = error;
        const test::ScopedCall failing(&SystemCalls::fcntlLease, LeaseFails);
        WriteLease lease(fd.get());
        EXPECT_FALSE(lease.held());
        EXPECT_EQ(lease.check(), OpenCheck::Locks);
        EXPECT_EQ(ProbeOtherOpens(fd.get()), OtherOpens::Unknown);
    }
    {
        const test::ScopedCall nfs(&SystemCalls::fstatfs, OnNfs);
        const test::ChildLock other(file, test::LockKind::NoLock);
        EXPECT_EQ(WriteLease(fd.get()).check(), OpenCheck::Locks);
        EXPECT_EQ(ProbeOtherOpens(fd.get()), OtherOpens::Unknown);
    }
    g_error = EIO;
    const test::ScopedCall failing(&SystemCalls::fcntlLease, LeaseFails);
    EXPECT_EQ(IoCodeOf([&] { WriteLease lease(fd.get()); }), 1117);
    EXPECT_EQ(ProbeOtherOpens(fd.get()), OtherOpens::Unknown);
}

}  // namespace
}  // namespace pelmark
