// A JSON text read strictly: what another program prints is taken only
// when it is JSON, and never followed deeper than any answer goes.

#include "platform/JsonReader.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

TEST(JsonReader, ReadsWhatJsonIsAndNothingElse)
{
    const auto value = ReadJson(R"( {"a": [1, -2.5e3, true, false, null], "b": "\u0416\n\"x\"", "c": {}} )");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->member("a")->items.size(), 5u);
    EXPECT_EQ(value->member("a")->items[1].text, "-2.5e3");
    EXPECT_EQ(value->textOf("b"), "Ж\n\"x\"");
    EXPECT_EQ(value->member("c")->type, JsonValue::Type::Object);
    EXPECT_EQ(ReadJson(R"("\ud83d\ude00")")->text, "\xF0\x9F\x98\x80");
    for (const char* bad : {"{", "[1,]", "{\"a\" 1}", "\"unterminated", "tru", "\"\\q\"", "\"a\nb\""})
        EXPECT_FALSE(ReadJson(bad)) << bad;
    EXPECT_FALSE(ReadJson(std::string(100, '[') + std::string(100, ']')));  // deeper than any answer
}

}  // namespace
}  // namespace pelmark
