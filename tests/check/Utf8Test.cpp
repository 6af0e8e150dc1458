#include "check/Printable.h"
#include "check/JsonText.h"

#include <gtest/gtest.h>

namespace pelmark::check {
namespace {

TEST(Utf8Test, WellFormedSequencesOnly)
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

// Every text line and question of pelmark-check shows a name so that no two
// names print alike and nothing in one reaches the terminal as a control.
TEST(PrintableTest, NoNameCanPassForAnotherOrSteerTheTerminal)
{
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a\nb.dbf", "a\\x0Ab.dbf"},              // a line break
        {"a\\x0Ab.dbf", "a\\\\x0Ab.dbf"},          // the same text typed literally
        {"esc\x1b[2J", "esc\\x1B[2J"},            // C0: ESC
        {"csi\xC2\x9B" "2J", "csi\\xC2\\x9B2J"},    // C1: CSI as UTF-8
        {"nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok"},       // U+00A0 is no control
        {"del\x7F", "del\\x7F"},
        {"latin1-\xE9t\xE9", "latin1-\\xE9t\\xE9"},  // not UTF-8
        {"\xD0\xBA\xD0\xB8\xD1\x80", "\xD0\xBA\xD0\xB8\xD1\x80"},  // Cyrillic stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownName(c.bytes, NameStyle::Terminal), c.shown) << c.bytes;
    EXPECT_NE(ShownName("a\nb.dbf", NameStyle::Terminal), ShownName("a\\x0Ab.dbf", NameStyle::Terminal));
    EXPECT_TRUE(IsValidUtf8(ShownName("\xFF\xC2\x85\xE2\x82", NameStyle::Terminal)));
}

}  // namespace
}  // namespace pelmark::check
