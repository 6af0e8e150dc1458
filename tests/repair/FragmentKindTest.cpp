// The fragment kind's cut, from inside: a cut that fails leaves the table
// its size (whatever the truncate did), the table is never written from its
// backup, and a restore after a cut sees nothing written since.

#include "repair/journal/BackupRestore.h"
#include "repair/walk/TableScanner.h"

#include "support/CallTable.h"
#include "support/FakeScanView.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pelmark {
namespace {

const std::vector<test::Field> kFields = {{'C', 6}, {'N', 4}};

std::string Whole(int count, uint32_t headerCount, bool marker)
{
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i)
        records.push_back(" N" + std::to_string(i) + "    " + "   " + std::to_string(i));
    return test::TypedTableBytes(0x03, kFields, records, headerCount, marker);
}

const std::string kOriginal = Whole(10, 12, false) + " N10  \x1A";
const std::string kRepaired = Whole(10, 10, true);

// ftruncate that fails to cut a file short, having cut it (`cuts`) or not;
// one that sets a copy's size goes through.
bool g_cuts = false;
int FailingTruncate(int fd, off_t length)
{
    struct stat st {};
    if (RealSystemCalls().fstat(fd, &st) != 0 || length >= st.st_size)
        return RealSystemCalls().ftruncate(fd, length);
    if (g_cuts)
        RealSystemCalls().ftruncate(fd, length);
    errno = EIO;
    return -1;
}

class FragmentKindTest : public ::testing::Test {
protected:
    test::TempDir dir;
    PosixHostFiles host;
    test::FakeScanView view;
    ScanState state;
    Journal journal;
    std::string table = dir / "T.DBF";

    LookPolicy Cutting()
    {
        LookPolicy policy;
        policy.take = TakePolicy::RepairableOnly;
        policy.cutFragments = true;
        return policy;
    }
    void repair()
    {
        view.answers = {true};
        view.otherAnswers = {true};
        TableScanner(state, journal, view, view, host, Cutting()).RepairTableHeader(table);
    }
};

TEST_F(FragmentKindTest, ACutAndItsCountAreRestoredAsOne)
{
    test::WriteFile(table, kOriginal);
    repair();
    EXPECT_EQ(test::ReadFile(table), kRepaired);
    ASSERT_EQ(view.othersRepaired.size(), 1u);
    EXPECT_EQ(view.repaired.size(), 1u);
    EXPECT_EQ(view.recorded, std::vector<std::string>{dir / "T.$$$"});

    PreparedRestore restore = PrepareRestore(host, dir / "T.$$$");
    EXPECT_FALSE(restore.tableWrittenSince());
    restore.commit();
    EXPECT_EQ(test::ReadFile(table), kOriginal);
}

TEST_F(FragmentKindTest, ACutThatFailsLeavesTheSizeAsItWas)
{
    for (const bool cuts : {false, true}) {
        SCOPED_TRACE(cuts);
        test::WriteFile(table, kOriginal);
        ::unlink((dir / "T.$$$").c_str());
        view = test::FakeScanView();
        g_cuts = cuts;
        {
            const test::ScopedCall failing(&SystemCalls::ftruncate, FailingTruncate);
            repair();
        }
        EXPECT_EQ(test::ReadFile(table), kOriginal);
        EXPECT_TRUE(view.othersRepaired.empty());
        EXPECT_EQ(test::ReadFile(dir / "T.$$$"), kOriginal);
        EXPECT_EQ(view.lastFailureCode, ErrorCode::IoError);
    }
}

// A restore after a table grew since its cut reads as written since.
TEST_F(FragmentKindTest, ATableWrittenAfterItsCutIsToldSo)
{
    test::WriteFile(table, kOriginal);
    repair();
    test::WriteFile(table, test::ReadFile(table) + "more");
    EXPECT_TRUE(PrepareRestore(host, dir / "T.$$$").tableWrittenSince());
}

}  // namespace
}  // namespace pelmark
