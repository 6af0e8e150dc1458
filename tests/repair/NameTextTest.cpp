#include "repair/findings/NameText.h"
#include "repair/format/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

bool IsWellFormed(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// Every text line and question of pelmark-check shows a name so that no two
// names print alike and nothing in one reaches the terminal as a control.
TEST(NameText, NoNameCanPassForAnotherOrSteerTheTerminal)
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
    EXPECT_TRUE(IsWellFormed(ShownName("\xFF\xC2\x85\xE2\x82", NameStyle::Terminal)));
}

// A window shows a person a name: controls and stray bytes as one U+FFFD
// each, everything else as it is.
TEST(NameText, AWindowShowsReplacementCharacters)
{
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(ShownName("a\nb\\c.dbf", NameStyle::Window), "a" + r + "b\\c.dbf");
    EXPECT_EQ(ShownName("csi\xC2\x9B" "2J", NameStyle::Window), "csi" + r + "2J");
    EXPECT_EQ(ShownName("latin1-\xE9t", NameStyle::Window), "latin1-" + r + "t");
    EXPECT_EQ(ShownName("\xD0\xBA\xD0\xB8\xD1\x80", NameStyle::Window), "\xD0\xBA\xD0\xB8\xD1\x80");
    EXPECT_TRUE(IsWellFormed(ShownName("\xFF\xC2\x85\xE2\x82", NameStyle::Window)));
}

}  // namespace
}  // namespace pelmark
