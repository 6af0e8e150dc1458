#include "repair/kinds/CountKind.h"
#include "repair/kinds/MemoKind.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pelmark
