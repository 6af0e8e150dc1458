// A Visual FoxPro table's autoincrement counters follow its count: a repair
// that raises the count raises each counter past every identifier now
// counted, so the program never hands one out twice. Built byte by byte
// from the format's description: python3-dbf writes no such fields.

#include "repair/format/Bytes.h"
#include "repair/journal/BackupRestore.h"

#include "support/ScannerFixture.h"
#include "support/TableFiles.h"

#include <gtest/gtest.h>

#include <climits>

namespace pelmark {
namespace {

using test::VfpCounter;
using test::VfpSpec;

// Identifiers first, first + step, ... for `count` records.
std::vector<std::vector<int32_t>> Ids(int32_t first, int count, int32_t step = 1)
{
    std::vector<std::vector<int32_t>> records;
    for (int i = 0; i < count; ++i)
        records.push_back({first + i * step});
    return records;
}

int32_t NextValueIn(const std::string& bytes, size_t counter)
{
    return static_cast<int32_t>(
        LoadLittleEndian(reinterpret_cast<const unsigned char*>(bytes.data()) + test::VfpNextValueOffset(counter), 4));
}

struct Case {
    const char* what;
    VfpSpec table;
    std::vector<int32_t> nextAfter;  // each counter's next value after the repair
    const char* refusal;             // the table's error, "" for a repair
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

VfpSpec Spec(std::vector<VfpCounter> counters, std::vector<std::vector<int32_t>> records, uint32_t headerCount,
             std::vector<bool> deleted = {})
{
    VfpSpec spec;
    spec.counters = std::move(counters);
    spec.records = std::move(records);
    spec.headerCount = headerCount;
    spec.deleted = std::move(deleted);
    return spec;
}

class AutoIncrement : public test::ScannerFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(AutoIncrement, CountersFollowARaisedCount)
{
    const Case& c = GetParam();
    const std::string table = dir / "ORDERS.DBF";
    const std::string original = test::VfpTableBytes(c.table);
    test::WriteFile(table, original);
    view.answers = {true};
    scanner.RepairTableHeader(table);
    const std::string now = test::ReadFile(table);
    if (*c.refusal != '\0') {
        // Beyond repair: never asked, told at once.
        EXPECT_TRUE(view.asked.empty());
        EXPECT_TRUE(view.failures().empty());
        EXPECT_EQ(view.tooDamagedPaths, std::vector<std::string>{table});
        EXPECT_EQ(CountKind().tooDamagedText(view.lastJudged), c.refusal);
        EXPECT_EQ(now, original);
        return;
    }
    ASSERT_EQ(view.repaired.size(), 1u) << (view.failed.empty() ? "" : view.failed[0].second);
    EXPECT_EQ(test::CountIn(now), c.table.records.size());
    for (size_t k = 0; k < c.nextAfter.size(); ++k)
        EXPECT_EQ(NextValueIn(now, k), c.nextAfter[k]) << c.table.counters[k].name;
    EXPECT_EQ(test::ReadFile(dir / "ORDERS.$$$"), original);

    // Nothing else is written; a restore brings the count and every
    // counter back, and sees nothing written since.
    VfpSpec expected = c.table;
    expected.headerCount = static_cast<uint32_t>(c.table.records.size());
    for (size_t k = 0; k < c.nextAfter.size(); ++k)
        expected.counters[k].next = c.nextAfter[k];
    EXPECT_EQ(now, test::VfpTableBytes(expected));
    PreparedRestore restore = PrepareRestore(host, dir / "ORDERS.$$$");
    EXPECT_FALSE(restore.tableWrittenSince());
    restore.commit();
    EXPECT_EQ(test::ReadFile(table), original);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoIncrement,
    ::testing::Values(
        Case{"raised past the highest", Spec({{"ID", 101, 1}}, Ids(101, 5), 3), {106}, ""},
        Case{"a counter already ahead is left", Spec({{"ID", 200, 1}}, Ids(101, 5), 3), {200}, ""},
        Case{"step 0 counts as 1", Spec({{"ID", 101, 0}}, Ids(101, 5), 3), {106}, ""},
        Case{"step 5", Spec({{"ID", 105, 5}}, Ids(100, 5, 5), 2), {125}, ""},
        Case{"a deleted record counts", Spec({{"ID", 101, 1}}, {{101}, {102}, {140}, {103}}, 2,
                                             {false, false, true, false}),
             {141}, ""},
        Case{"two counters", Spec({{"ID", 101, 1}, {"NUM", 50, 2}}, {{101, 60}, {102, 62}, {103, 64}}, 1), {104, 66},
             ""},
        Case{"a count lowered touches no counter", Spec({{"ID", 101, 1}}, Ids(101, 5), 9), {101}, ""},
        Case{"an overflow is refused", Spec({{"ID", 101, 1}}, {{1}, {INT32_MAX}}, 1), {},
             "Счётчик поля ID переполнится. База данных не изменена."}));

}  // namespace
}  // namespace pelmark
