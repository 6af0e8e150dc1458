#include "platform/Errors.h"
#include "repair/findings/Failure.h"
#include "repair/findings/Words.h"
#include "repair/kinds/CountKind.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace pelmark {
namespace {

// The window shows these, and pelmark-check asks the question in the same
// words: they are the program's own, byte for byte.
TEST(TableTexts, TheWordsOfTheTableBoxes)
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
    EXPECT_EQ(MessageCaption(), "Сообщение");
}

TEST(TableTexts, LinesAreJoinedByCrLfWithNoBreakAfterTheLast)
{
    EXPECT_EQ(JoinLines({"a", " ", "b"}), "a\r\n \r\nb");
    EXPECT_EQ(JoinLines({"", "b"}), "\r\nb");
    EXPECT_EQ(JoinLines({"one"}), "one");
}

TEST(TableTexts, AFailureIsErrorKindAndText)
{
    EXPECT_EQ(GuardMessage(EInOutError(32)), "Ошибка: EInOutError I/O error 32");
    EXPECT_EQ(GuardMessage(EDivByZero()), "Ошибка: EDivByZero Division by zero");
    EXPECT_EQ(GuardMessage(std::bad_alloc()), "Ошибка: EOutOfMemory Out of memory");
    EXPECT_EQ(GuardMessage(std::runtime_error("odd")), "Ошибка: Exception odd");
}

}  // namespace
}  // namespace pelmark
