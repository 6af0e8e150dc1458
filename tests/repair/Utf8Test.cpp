#include "repair/format/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmark {
namespace {

// Where a well-formed sequence stands, and where none does: the names the
// programs show and the JSON they write rest on it.
TEST(Utf8, WellFormedSequenceLengths)
{
    struct Case {
        std::string bytes;
        size_t length;  // of the sequence at 0
    };
    const std::vector<Case> cases = {
        {"a", 1},
        {"\xD0\xBA", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last
        {"\xC0\xAF", 0},           // overlong slash
        {"\xE0\x9F\xBF", 0},       // overlong three-byte form
        {"\xED\xA0\x80", 0},       // a surrogate
        {"\xF4\x90\x80\x80", 0},   // past U+10FFFF
        {"\xE2\x82", 0},           // cut short at the end
        {"\x82", 0},               // a continuation byte alone
        {"\xFF", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8SequenceAt(c.bytes, 0), c.length) << c.bytes;
    EXPECT_EQ(Utf8SequenceAt("a\xD0\xBA", 1), 2u);
}

}  // namespace
}  // namespace pelmark
