// Records, not bytes: what a table's tail holds decides its count where the
// size alone would count zero bytes as records, or old records past the end
// marker as live ones.

#include "repair/look/RecordCount.h"
#include "repair/look/TableProbes.h"

#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace pelmark {
namespace {

using test::TableSpec;

// Records of 16 bytes after a 97-byte header.
TableSpec Layout(uint32_t headerCount, uint32_t records)
{
    TableSpec spec;
    spec.recordLength = 16;
    spec.headerCount = headerCount;
    spec.records = records;
    return spec;
}

std::string Zeros(size_t records)
{
    return std::string(records * 16, '\0');
}

// The table's bytes without its end marker (to put things after the records).
std::string WithoutMarker(TableSpec spec)
{
    spec.endMarker = false;
    return test::TableBytes(spec);
}

struct Case {
    const char* what;
    std::string bytes;
    int64_t actual;
    bool damaged;
    int64_t zeroRecords;
    int64_t afterMarker;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

class CountCase : public ::testing::TestWithParam<Case> {};

TEST_P(CountCase, CountsRecordsNotBytes)
{
    const Case& c = GetParam();
    test::TempDir dir;
    test::WriteFile(dir / "T.DBF", c.bytes);
    PosixHostFiles host;
    const std::unique_ptr<DataFile> file = host.openFile(FileRef::path(dir / "T.DBF"), OpenMode::ReadOnly);
    const TableProbe probe = ProbeOpenTable(*file);
    ASSERT_TRUE(probe.isTable);
    const RecordCount count = CountRecords(*file, probe, file->size());
    EXPECT_EQ(count.verdict.actual, c.actual);
    EXPECT_EQ(count.verdict.damaged, c.damaged);
    EXPECT_EQ(count.zeroRecords, c.zeroRecords);
    EXPECT_EQ(count.afterMarker, c.afterMarker);
    if (c.damaged) {
        EXPECT_TRUE(count.verdict.repairable());
    }
}

TableSpec LastRecordBlank()
{
    TableSpec spec = Layout(5, 5);
    spec.endMarker = false;
    return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CountCase,
    ::testing::Values(
        Case{"healthy", test::TableBytes(Layout(5, 5)), 5, false, 0, 0},
        Case{"one zero record after the marker at the count", WithoutMarker(Layout(5, 5)) + "\x1A" + Zeros(1), 5,
             false, 1, 16},
        Case{"zeros beyond the count, no marker anywhere", WithoutMarker(Layout(5, 5)) + Zeros(3), 5, false, 3, 0},
        Case{"zeros beyond the count, then a marker", WithoutMarker(Layout(5, 5)) + Zeros(3) + "\x1A", 5, false,
             3, 0},
        Case{"zeros counted by the header", WithoutMarker(Layout(8, 5)) + Zeros(3) + "\x1A", 5, true, 3, 0},
        Case{"zeros counted, no marker", WithoutMarker(Layout(8, 5)) + Zeros(3), 5, true, 3, 0},
        Case{"an old marker before the zeros", WithoutMarker(Layout(8, 5)) + "\x1A" + Zeros(3), 5, true, 3, 0},
        Case{"part of a zero record beyond", WithoutMarker(Layout(6, 5)) + Zeros(1) + std::string(8, '\0'), 5, true,
             1, 0},
        // An append that wrote its deletion flag alone: no record, and the
        // count that leaves it out stands.
        Case{"a lone deletion flag and zero records past the count",
             WithoutMarker(LastRecordBlank()) + " " + std::string(15, '\0') + Zeros(2), 5, false, 2, 0},
        Case{"old records after the marker at the count", test::TableBytes(Layout(5, 5)) + std::string(40, 'o'), 5,
             false, 0, 40},
        Case{"old records and zeros after the marker at the count",
             test::TableBytes(Layout(5, 5)) + std::string(32, 'o') + Zeros(2), 5, false, 2, 64}));

TEST(RecordCount, AnEmptyVisualFoxProTableHasNoZeroRecords)
{
    // Its header ends in a backlink of 263 zero bytes; nothing follows.
    TableSpec spec;
    spec.version = 0x30;
    spec.headerLength = 32 + 32 + 1 + 263;
    spec.recordLength = 16;
    std::string bytes = test::TableBytes(spec);
    std::fill(bytes.begin() + 32 + 32 + 1, bytes.begin() + spec.headerLength, '\0');
    test::TempDir dir;
    test::WriteFile(dir / "V.DBF", bytes);
    PosixHostFiles host;
    const std::unique_ptr<DataFile> file = host.openFile(FileRef::path(dir / "V.DBF"), OpenMode::ReadOnly);
    const TableProbe probe = ProbeOpenTable(*file);
    const RecordCount count = CountRecords(*file, probe, file->size());
    EXPECT_FALSE(count.verdict.damaged);
    EXPECT_EQ(count.zeroRecords, 0);
}

}  // namespace
}  // namespace pelmark
