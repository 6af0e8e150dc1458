#include "check/JsonText.h"

#include <gtest/gtest.h>

namespace pelmark::check {
namespace {

// JSON strings hold valid UTF-8 only: a path's stray bytes become U+FFFD.
TEST(JsonText, WellFormedSequencesOnly)
{
    struct Case {
        std::string bytes;
        std::string valid;  // with U+FFFD for each stray byte
    };
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xD0\xBA\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xD0\xBA\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"\xC0\xAF", r + r},                  // overlong slash
        {"\xE0\x9F\xBF", r + r + r},          // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"a\xE2\x82", "a" + r + r},           // cut short at the end
        {"\xFF" "b", r + "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidUtf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.valid) << c.bytes;
    }
}

}  // namespace
}  // namespace pelmark::check
