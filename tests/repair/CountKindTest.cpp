#include "platform/HostFiles.h"
#include "repair/kinds/CountKind.h"

#include "support/TableFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace pelmark {
namespace {

// The window shows these, and pelmark-check asks the question in the same
// words: they are the program's own, byte for byte.
TEST(CountKind, TheWordsOfTheTableBoxes)
{
    EXPECT_EQ(DamagedTableQuestion("/data/ORDERS.DBF", 12, 10),
              "/data/ORDERS.DBF\r\n \r\nКоличество записей в заголовке: 12\r\n"
              "Количество записей фактически: 10\r\n \r\nВосстановить базу данных?");
    // The header's count unsigned, the actual one with its sign.
    EXPECT_NE(DamagedTableQuestion("/T.DBF", 4294967295u, -3)
                  .find("в заголовке: 4294967295\r\nКоличество записей фактически: -3\r\n"),
              std::string::npos);
    EXPECT_EQ(DamagedTableCaption(), "База данных испорчена");
    EXPECT_EQ(TableRepairedText(), "База данных исправлена!");
    EXPECT_EQ(TooDamagedText(), "База слишком сильно повреждена...");
}

// A restore passes over the bytes a repair may have written when it looks
// whether a table was written since its backup: the count, the flags byte,
// and a Visual FoxPro table's autoincrement counters.
TEST(CountKind, TheBytesARepairMayHaveWritten)
{
    test::TempDir dir;
    test::WriteFile(dir / "D.$$$", test::DamagedTable());
    test::VfpSpec vfp;
    vfp.counters = {{"ID", 5, 1}, {"NO", 1, 2}};
    vfp.records = {{1, 1}, {2, 3}};
    vfp.headerCount = 2;
    test::WriteFile(dir / "V.$$$", test::VfpTableBytes(vfp));
    test::WriteFile(dir / "S.$$$", "short");
    PosixHostFiles host;
    const auto spansOf = [&](const char* name) {
        std::vector<std::pair<int64_t, int64_t>> spans;
        for (const ByteSpan& s : CountKind().rangesARepairWrites(*host.openFile(FileRef::path(dir / name),
                                                                                OpenMode::ReadOnly)))
            spans.emplace_back(s.offset, s.length);
        return spans;
    };
    using Spans = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(spansOf("D.$$$"), (Spans{{4, 4}, {28, 1}}));
    EXPECT_EQ(spansOf("S.$$$"), (Spans{{4, 4}, {28, 1}}));
    EXPECT_EQ(spansOf("V.$$$"),
              (Spans{{4, 4}, {28, 1}, {test::VfpNextValueOffset(0), 4}, {test::VfpNextValueOffset(1), 4}}));
}

}  // namespace
}  // namespace pelmark
