// Many generated headers and sizes, answered Yes: whatever the header says,
// a repair changes only the count and the flags byte, the count it writes
// fits the size, and nothing is written when it cannot repair.

#include "repair/walk/TableScanner.h"

#include "support/FakeScanView.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

namespace pelmark {
namespace {

TEST(RepairInvariants, RandomHeadersAndSizes)
{
    test::TempDir dir;
    PosixHostFiles host;
    std::mt19937 random(20261213);
    const std::string table = dir / "R.DBF";
    const std::string backup = dir / "R.$$$";
    int repaired = 0, refused = 0, healthy = 0;

    for (int round = 0; round < 400; ++round) {
        test::TableSpec spec;
        spec.headerLength = static_cast<uint16_t>(32 + random() % 300);
        spec.recordLength = static_cast<uint16_t>(1 + random() % 80);
        spec.records = random() % 40;
        spec.headerCount = random() % 3 == 0 ? spec.records : static_cast<uint32_t>(random() % 60);
        spec.tornBytes = random() % 4 == 0 ? random() % spec.recordLength : 0;
        spec.endMarker = random() % 5 != 0;
        spec.flags = static_cast<unsigned char>(random());
        std::string bytes = test::TableBytes(spec);
        if (random() % 10 == 0)
            bytes.resize(66 + random() % 40);  // cut inside the header
        if (bytes.size() < 66)
            continue;
        test::WriteFile(table, bytes);
        ::unlink(backup.c_str());  // absent or not, the next round starts without one

        test::FakeScanView view;
        view.answers = {true};
        ScanState state;
        Journal journal;
        TableScanner(state, journal, view, view, host).RepairTableHeader(table);

        const std::string after = test::ReadFile(table);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(after.size(), bytes.size());
        if (view.repaired.size() == 1) {
            ++repaired;
            ASSERT_EQ(test::ReadFile(backup), bytes);
            for (size_t i = 0; i < after.size(); ++i)
                if (i < 4 || (i > 7 && i != 28)) {
                    ASSERT_EQ(after[i], bytes[i]) << "byte " << i;
                }
            ASSERT_EQ(after[28], 0);
            const int64_t k = static_cast<unsigned char>(after.back()) == 0x1A ? 1 : 0;
            const int64_t count = test::CountIn(after);
            ASSERT_EQ(count * spec.recordLength + spec.headerLength + k, static_cast<int64_t>(after.size()));
            ASSERT_EQ(journal.size(), 1u);
        } else {
            ASSERT_EQ(after, bytes);
            ASSERT_TRUE(journal.empty());
            view.tooDamagedPaths.size() == 1 ? ++refused : ++healthy;
        }
    }
    // The generator must reach all three outcomes to mean anything.
    EXPECT_GT(repaired, 20);
    EXPECT_GT(refused, 20);
    EXPECT_GT(healthy, 20);
}

}  // namespace
}  // namespace pelmark
