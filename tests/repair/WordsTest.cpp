#include "repair/findings/Words.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

// A box's lines go to it joined as the old program joined them: CR LF
// between lines, none after the last.
TEST(Words, LinesAreJoinedByCrLfWithNoBreakAfterTheLast)
{
    EXPECT_EQ(JoinLines({"a", " ", "b"}), "a\r\n \r\nb");
    EXPECT_EQ(JoinLines({"", "b"}), "\r\nb");
    EXPECT_EQ(JoinLines({"one"}), "one");
    EXPECT_EQ(MessageCaption(), "Сообщение");
}

}  // namespace
}  // namespace pelmark
