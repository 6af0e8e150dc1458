// A repair under its write lease, with another process as the other
// program: one that opens the table at any of the repair's questions to the
// lease stops it before the header is written and goes on at once; one
// that opens it after the last question waits, and finds it repaired. Where
// a lease proves nothing, the repair goes on under the lock checks alone
// and says so.

#include "repair/format/NameMatch.h"
#include "repair/walk/TableScanner.h"

#include "support/CallTable.h"
#include "support/ChildProcess.h"
#include "support/FakeScanView.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace pelmark {
namespace {

using test::TableSpec;

// Large enough for the copy to come in three pieces.
TableSpec BigDamaged()
{
    TableSpec s;
    s.recordLength = 4000;
    s.records = 5000;
    s.headerCount = 5002;
    return s;
}

// Another process that opens the table for writing, as a program that
// takes no lock does, and tells how long its open waited and the count it
// then read.
class Opener {
public:
    explicit Opener(const std::string& table)
    {
        int out[2];
        test::Must(::pipe(out), "pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out[0]);
            const auto start = std::chrono::steady_clock::now();
            const int fd = ::open(table.c_str(), O_RDWR);
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            unsigned char count[4] = {};
            const bool read = fd >= 0 && ::pread(fd, count, 4, 4) == 4;
            const long report[2] = {read ? static_cast<long>(waited.count()) : -1,
                                    static_cast<long>(count[0] | count[1] << 8 | count[2] << 16 | count[3] << 24)};
            ::_exit(::write(out[1], report, sizeof report) == sizeof report ? 0 : 1);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Opener()
    {
        if (pid_ > 0)
            finish();
    }

    // Waits for it: how long its open waited (-1: it failed), and the count.
    std::pair<long, long> finish()
    {
        long report[2] = {-1, -1};
        if (::read(out_, report, sizeof report) != sizeof report)
            report[0] = -1;
        ::close(out_);
        EXPECT_EQ(test::WaitForChild(pid_), 0);
        pid_ = -1;
        return {report[0], report[1]};
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Until an opener waits for the lease on `fd`: its open has begun.
void UntilAnOpenerWaits(int fd)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RealSystemCalls().fcntlLease(fd, F_GETLEASE, 0) == F_WRLCK && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The opener comes at the Nth question to the lease (F_GETLEASE), or in
// the header's write.
struct OpenerPlan {
    int atQuestion = 0;
    bool inTheHeaderWrite = false;
    std::string table;
    std::unique_ptr<Opener> opener;
    int questions = 0;
};
OpenerPlan g_plan;

int LeaseWithAnOpener(int fd, int command, int argument)
{
    if (command == F_GETLEASE && ++g_plan.questions == g_plan.atQuestion) {
        g_plan.opener = std::make_unique<Opener>(g_plan.table);
        UntilAnOpenerWaits(fd);
    }
    return RealSystemCalls().fcntlLease(fd, command, argument);
}

ssize_t HeaderWriteWithAnOpener(int fd, const void* data, size_t count, off_t offset)
{
    if (g_plan.inTheHeaderWrite && !g_plan.opener && offset < 32) {
        g_plan.opener = std::make_unique<Opener>(g_plan.table);
        UntilAnOpenerWaits(fd);
    }
    return RealSystemCalls().pwrite(fd, data, count, offset);
}

class RepairLeaseTest : public ::testing::Test {
protected:
    test::TempDir dir;
    PosixHostFiles host;
    test::FakeScanView view;
    ScanState state;
    Journal journal;
    TableScanner scanner{state, journal, view, view, host};
    const std::string table = dir / "BIG.DBF";
    const std::string backup = dir / "BIG.$$$";

    void SetUp() override
    {
        g_plan = OpenerPlan{};
        g_plan.table = table;
        test::WriteFile(table, test::TableBytes(BigDamaged()));
        view.answers = {true};
    }
    void TearDown() override { g_plan = OpenerPlan{}; }

    // The questions to the lease a repair that nobody disturbs asks.
    int questionsOfAQuietRepair()
    {
        const test::ScopedCall counting(&SystemCalls::fcntlLease, LeaseWithAnOpener);
        scanner.RepairTableHeader(table);
        EXPECT_EQ(view.repaired.size(), 1u);
        EXPECT_EQ(view.judged.back().second.damaged, true);
        return g_plan.questions;
    }
};

TEST_F(RepairLeaseTest, AnOpenerAtAnyQuestionStopsTheRepairBeforeTheHeader)
{
    const int questions = questionsOfAQuietRepair();
    // Between the copy's pieces, after its flush, after the line, and
    // right before the write.
    ASSERT_GE(questions, 5);
    const std::string original = test::TableBytes(BigDamaged());
    for (int n = 1; n <= questions; ++n) {
        SCOPED_TRACE("an opener at question " + std::to_string(n));
        test::TempDir own;
        g_plan = OpenerPlan{};
        g_plan.table = own / "BIG.DBF";
        g_plan.atQuestion = n;
        test::WriteFile(g_plan.table, original);
        test::FakeScanView quiet;
        quiet.answers = {true};
        Journal lines;
        TableScanner ownScanner{state, lines, quiet, quiet, host};
        {
            const test::ScopedCall opening(&SystemCalls::fcntlLease, LeaseWithAnOpener);
            ownScanner.RepairTableHeader(g_plan.table);
        }
        ASSERT_TRUE(g_plan.opener);
        const auto [waited, count] = g_plan.opener->finish();
        EXPECT_GE(waited, 0);
        EXPECT_LT(waited, 1000) << "the opener waited for the repair";
        EXPECT_EQ(count, 5002) << "the header was written";
        EXPECT_EQ(test::ReadFile(g_plan.table), original);
        EXPECT_TRUE(quiet.repaired.empty());
        ASSERT_EQ(quiet.failed.size(), 1u);
        EXPECT_EQ(quiet.failed.front().first, g_plan.table);
        // In use; and, where the copy had moved into place, what is under
        // the backup's name.
        const std::string& said = quiet.failed.front().second;
        EXPECT_EQ(said.rfind("Ошибка: EInOutError I/O error 32", 0), 0u) << said;
        EXPECT_EQ(said.find("Под именем BIG.$$$ сохранена копия базы данных до восстановления.") != std::string::npos,
                  !quiet.recorded.empty())
            << said;
        // A line names a whole backup, or there is none.
        for (const std::string& line : quiet.recorded)
            EXPECT_EQ(test::ReadFile(line), original);
        if (quiet.recorded.empty()) {
            EXPECT_FALSE(test::PathExists(own / "BIG.$$$"));
        }
        EXPECT_EQ(test::NamesIn(own.path()).size(), quiet.recorded.empty() ? 1u : 2u);
    }
}

// After the last question the write goes on; the opener waits for the
// lease to go and reads the repaired count.
TEST_F(RepairLeaseTest, AnOpenerAfterTheLastQuestionFindsTheTableRepaired)
{
    g_plan.inTheHeaderWrite = true;
    {
        const test::ScopedCall writing(&SystemCalls::pwrite, HeaderWriteWithAnOpener);
        scanner.RepairTableHeader(table);
    }
    ASSERT_TRUE(g_plan.opener);
    const auto [waited, count] = g_plan.opener->finish();
    EXPECT_GE(waited, 0);
    EXPECT_EQ(count, 5000);
    EXPECT_EQ(view.repaired.size(), 1u);
    EXPECT_EQ(test::ReadFile(backup), test::TableBytes(BigDamaged()));
}

// Where a lease proves nothing the repair checks locks alone, and says so;
// a lease refused because of another open is that open.
int g_leaseError = 0;
int LeaseRefused(int fd, int command, int argument)
{
    if (command == F_SETLEASE && argument == F_WRLCK) {
        errno = g_leaseError;
        return -1;
    }
    return RealSystemCalls().fcntlLease(fd, command, argument);
}
bool g_onCifs = false;
int FileSystemOfTheShare(int fd, struct statfs* st)
{
    const int result = RealSystemCalls().fstatfs(fd, st);
    if (result == 0 && g_onCifs)
        st->f_type = static_cast<decltype(st->f_type)>(0xFF534D42);  // CIFS
    return result;
}

struct LeaseCase {
    const char* what;
    int error;     // F_SETLEASE's answer
    bool onCifs;   // the table is on a CIFS mount
    bool repaired;
    OpenCheck check;
};

void PrintTo(const LeaseCase& c, std::ostream* os)
{
    *os << c.what;
}

class LeaseRefusedCase : public RepairLeaseTest, public ::testing::WithParamInterface<LeaseCase> {};

TEST_P(LeaseRefusedCase, IsToldWhatWasChecked)
{
    const LeaseCase& c = GetParam();
    g_leaseError = c.error;
    g_onCifs = c.onCifs;
    test::TableSpec small;
    small.headerCount = 12;
    small.records = 10;
    test::WriteFile(table, test::TableBytes(small));
    {
        const test::ScopedCall leases(&SystemCalls::fcntlLease, LeaseRefused);
        const test::ScopedCall fileSystems(&SystemCalls::fstatfs, FileSystemOfTheShare);
        scanner.ScanFolder(dir.path(), kTablePattern);
    }
    ASSERT_EQ(view.judged.size(), 1u);
    EXPECT_EQ(view.repaired.size(), c.repaired ? 1u : 0u);
    EXPECT_EQ(test::CountIn(test::ReadFile(table)), c.repaired ? 10u : 12u);
    ASSERT_TRUE(view.lastOutcome.openCheck);
    EXPECT_EQ(*view.lastOutcome.openCheck, c.check);
    if (!c.repaired) {
        EXPECT_EQ(view.failed.front().second, "Ошибка: EInOutError I/O error 32");
    }
}

INSTANTIATE_TEST_SUITE_P(
    RepairLease, LeaseRefusedCase,
    ::testing::Values(
        // A file system or kernel without leases.
        LeaseCase{"EINVAL", EINVAL, false, true, OpenCheck::Locks},
        LeaseCase{"ENOSYS", ENOSYS, false, true, OpenCheck::Locks},
        // Not the file's owner, and no CAP_LEASE.
        LeaseCase{"EACCES", EACCES, false, true, OpenCheck::Locks},
        // A CIFS client answers EAGAIN without a delegation: no open of
        // anyone's, and its lease proves nothing anyway.
        LeaseCase{"EAGAIN on CIFS", EAGAIN, true, true, OpenCheck::Locks},
        // On a local file system EAGAIN is another program's open.
        LeaseCase{"EAGAIN here", EAGAIN, false, false, OpenCheck::Lease}),
    [](const ::testing::TestParamInfo<LeaseCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

}  // namespace
}  // namespace pelmark
