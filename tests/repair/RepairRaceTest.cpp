// Another program acting between any two system calls of a repair, after
// the user's Yes: a lockless appender, a folder moved. The call table lets
// it in right before call N, for every N of the repair: nothing it wrote is
// ever undone, and no journal line names anything but a whole backup.

#include "fault/FaultTable.h"
#include "repair/format/NameMatch.h"
#include "repair/walk/TableScanner.h"

#include "support/ChildProcess.h"
#include "support/ScannerFixture.h"
#include "support/TableFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace pelmark {
namespace {

using test::TableSpec;

// 10 records, a header that says 12.
TableSpec Damaged()
{
    TableSpec s;
    s.headerCount = 12;
    s.records = 10;
    return s;
}

// What a program that takes no lock does to add a record: the record and
// the end marker over the old marker, then its own count. Its calls go
// around the table, as another program's would. False when one failed.
bool AppendWithoutLock(const std::string& table)
{
    const int fd = ::open(table.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const TableSpec layout = Damaged();
    const auto records = static_cast<uint32_t>((size - layout.headerLength - 1) / layout.recordLength);
    std::string record(layout.recordLength, 'n');
    record.push_back('\x1A');
    unsigned char count[4];
    for (int i = 0; i < 4; ++i)
        count[i] = static_cast<unsigned char>((records + 1) >> (8 * i));
    const bool written = ::pwrite(fd, record.data(), record.size(), size - 1) == static_cast<ssize_t>(record.size()) &&
                         ::pwrite(fd, count, 4, 4) == 4;
    ::close(fd);
    return written;
}

// Who appends: a hook of this process where no lease can be taken (its open
// would wait for our own lease), or another process, whose open of the
// table waits while the repair holds its lease.
enum class Appender { InThisProcessWithoutLeases, AnotherProcessUnderALease };

class RepairRace : public test::ScannerFixture {
protected:
    // The repair of `table` with `hook` let in before call `at` after the
    // user's first answer (0: never); the calls that followed the answer.
    long repairWith(const std::string& table, long at, std::function<void()> hook, bool walk = false,
                    bool leases = false)
    {
        view.answers = {true, true, true};
        view.onQuestion = [&] {
            if (view.asked.size() == 1)
                test::ArmFaults({at, test::FaultPlan::Mode::Hook, 0, hook, !leases});
        };
        if (walk)
            scanner.ScanFolder(dir.path(), kTablePattern);
        else
            scanner.RepairTableHeader(table);
        return test::DisarmFaults();
    }

    // The lines the repair left in the journal: recorded and not taken back.
    std::vector<std::string> linesLeft() const
    {
        std::vector<std::string> left;
        for (const std::string& line : view.recorded)
            if (std::count(view.retracted.begin(), view.retracted.end(), line) <
                std::count(view.recorded.begin(), view.recorded.end(), line))
                left.push_back(line);
        return left;
    }
};

class LocklessAppend : public RepairRace, public ::testing::WithParamInterface<Appender> {};

TEST_P(LocklessAppend, IsNeverOverwritten)
{
    const bool leases = GetParam() == Appender::AnotherProcessUnderALease;
    const std::string table = dir / "ORDERS.DBF";
    test::WriteFile(table, test::TableBytes(Damaged()));
    const long calls = repairWith(table, 0, nullptr, false, leases);
    ASSERT_EQ(test::CountIn(test::ReadFile(table)), 10u);
    ASSERT_GT(calls, 20);

    TableSpec before = Damaged(), appended = Damaged();
    appended.records = 11;
    std::vector<std::string> violations;
    for (long n = 1; n <= calls; ++n) {
        test::TempDir own;
        const std::string t = own / "ORDERS.DBF";
        test::WriteFile(t, test::TableBytes(before));
        view = test::FakeScanView();
        pid_t appender = -1;
        repairWith(t, n, [&] {
            if (!leases) {
                EXPECT_TRUE(AppendWithoutLock(t));
                return;
            }
            // Not waited for here: its open may wait for the repair's lease.
            appender = ::fork();
            if (appender == 0)
                ::_exit(AppendWithoutLock(t) ? 0 : 1);
        }, false, leases);
        if (appender > 0) {
            EXPECT_EQ(test::WaitForChild(appender), 0);
        }
        const std::string now = test::ReadFile(t);
        const std::string where = "at call " + std::to_string(n) + ": ";
        if (now.size() != test::TableBytes(appended).size() || now[now.size() - 2] != 'n')
            violations.push_back(where + "the appended record is gone");
        if (test::CountIn(now) != 11)
            violations.push_back(where + "the count is " + std::to_string(test::CountIn(now)));
        for (const std::string& line : linesLeft()) {
            const std::string backup = test::PathExists(line) ? test::ReadFile(line) : "";
            TableSpec whole = appended;
            whole.headerCount = 11;
            if (backup != test::TableBytes(before) && backup != test::TableBytes(whole))
                violations.push_back(where + "a line names no whole backup: " + line);
        }
        // Under a lease the repair gives way to the opener: in use, and
        // nothing of the header written.
        const bool givenWay = leases && view.failed.size() == 1 &&
                              view.failed.front().second.rfind("Ошибка: EInOutError I/O error 32", 0) == 0;
        if (!view.failed.empty() && !givenWay)
            violations.push_back(where + view.failed.front().second);
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(RepairRace, LocklessAppend,
                         ::testing::Values(Appender::InThisProcessWithoutLeases, Appender::AnotherProcessUnderALease),
                         [](const ::testing::TestParamInfo<Appender>& info) {
                             return info.param == Appender::InThisProcessWithoutLeases ? "InThisProcessWithoutLeases"
                                                                                       : "AnotherProcessUnderALease";
                         });

// The folder is moved away and a new one with an unrelated T.$$$ made under
// its old name, before any call of the repair: a line left names the
// backup of this table, wherever the folder went.
TEST_F(RepairRace, AFolderMovedAtAnyStepLeavesNoWrongLine)
{
    const std::string original = test::TableBytes(Damaged());
    const std::string folder = dir / "sub", moved = dir / "moved";
    auto prepare = [&] {
        test::RemoveTree(folder);
        test::RemoveTree(moved);
        dir.makeDir("sub");
        test::WriteFile(folder + "/T.DBF", original);
    };
    auto move = [&] {
        ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        test::WriteFile(folder + "/T.$$$", "someone else's file");
    };
    prepare();
    repairWith("", 0, nullptr, true);
    // Up to the header's write: a folder moved once the repair is done
    // leaves every journal behind, and no repair can help that.
    const long calls = test::LastWriteCall();
    ASSERT_EQ(view.repaired.size(), 1u);
    ASSERT_GT(calls, 20);

    std::vector<std::string> violations;
    for (long n = 1; n <= calls; ++n) {
        prepare();
        view = test::FakeScanView();
        repairWith("", n, move, true);
        const std::string where = "at call " + std::to_string(n) + ": ";
        const std::string table = test::PathExists(moved + "/T.DBF") ? moved + "/T.DBF" : folder + "/T.DBF";
        const bool written = test::ReadFile(table) != original;
        const std::vector<std::string> left = linesLeft();
        for (const std::string& line : left)
            if (!test::PathExists(line) || test::ReadFile(line) != original)
                violations.push_back(where + "a line names no whole backup: " + line);
        if (written && left.empty())
            violations.push_back(where + "the table changed and no line names its backup");
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
}

}  // namespace
}  // namespace pelmark
