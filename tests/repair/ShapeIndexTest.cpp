#include "repair/format/ShapeIndex.h"

#include "support/TableFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// A shapefile's index counts its shapes twice, by its size and by its
// header's length; a crash leaves the header behind.

namespace pelmark {
namespace {

std::optional<ShapeCount> Judge(const std::string& bytes, int64_t size)
{
    return JudgeShapeIndex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), size);
}

TEST(ShapeIndex, CountsBySizeAndByHeader)
{
    const std::string index = test::ShapeIndexBytes(12);
    const std::string head = index.substr(0, kShapeIndexHeaderBytes);

    const auto whole = Judge(head, static_cast<int64_t>(index.size()));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->agree());
    EXPECT_EQ(whole->count(), 12);

    const auto grown = Judge(head, 100 + 8 * 15);  // three shapes written, header not
    ASSERT_TRUE(grown);
    EXPECT_FALSE(grown->agree());
    EXPECT_EQ(grown->byHeader, 12);
    EXPECT_EQ(grown->count(), 15);

    const auto torn = Judge(head, 100 + 8 * 15 + 3);  // a shape cut short: the header's count
    ASSERT_TRUE(torn);
    EXPECT_EQ(torn->bySize, -1);
    EXPECT_EQ(torn->count(), 12);
}

TEST(ShapeIndex, WhatIsNoShapeIndexIsNone)
{
    const std::string index = test::ShapeIndexBytes(3);
    std::string wrongCode = index;
    wrongCode[3] = 1;
    std::string wrongVersion = index;
    wrongVersion[28] = 1;
    EXPECT_FALSE(Judge(wrongCode, static_cast<int64_t>(index.size())));
    EXPECT_FALSE(Judge(wrongVersion, static_cast<int64_t>(index.size())));
    EXPECT_FALSE(Judge(index.substr(0, 50), 50));  // shorter than a header
    std::string odd = index;
    odd[27] = static_cast<char>(odd[27] + 1);  // a length with half a shape in it
    EXPECT_FALSE(Judge(odd, static_cast<int64_t>(index.size()) + 3));
}

}  // namespace
}  // namespace pelmark
