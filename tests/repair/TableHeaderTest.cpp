/*
 * These tests judge a table header's record count against the file's size. They build headers byte
 * by byte: byte 0 is the version, bytes 8–11 hold the two lengths, and the count is set through
 * setRecordCount. Parameterised cases pass through JudgeHeader and compare its damaged flag,
 * actual count, leftover bytes and repairable() answer. Further tests cover the throw on a zero
 * record length and the byte order of the fields. They also cover what the repair's flag clearing
 * keeps for each version byte, and how many version bytes are accepted.
 */
#include "platform/Errors.h"
#include "repair/format/TableHeader.h"

#include <gtest/gtest.h>

namespace pelmark {
namespace {

// Lengths are stored low byte first, the order the little-endian test below reads back.
TableHeader Header(uint32_t count, uint16_t headerLength, uint16_t recordLength)
{
    TableHeader h;
    h.bytes[0] = 0x03;
    h.setRecordCount(count);
    h.bytes[8] = static_cast<unsigned char>(headerLength);
    h.bytes[9] = static_cast<unsigned char>(headerLength >> 8);
    h.bytes[10] = static_cast<unsigned char>(recordLength);
    h.bytes[11] = static_cast<unsigned char>(recordLength >> 8);
    return h;
}

// One header, one file size and whether an end marker is expected, with the verdict those should
// give.
struct JudgeCase {
    const char* what;
    uint32_t count;
    uint16_t headerLength, recordLength;
    int64_t size;
    bool marker;
    bool damaged;
    int64_t actual, rest;
    bool repairable;
};

// Lets gtest show a failing case by its description rather than its bytes.
void PrintTo(const JudgeCase& c, std::ostream* os)
{
    *os << c.what;
}

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, CountAgainstSize)
{
    const JudgeCase& c = GetParam();
    const HeaderVerdict v = JudgeHeader(Header(c.count, c.headerLength, c.recordLength), c.size, c.marker);
    EXPECT_EQ(v.damaged, c.damaged);
    EXPECT_EQ(v.actual, c.actual);
    EXPECT_EQ(v.rest, c.rest);
    // The expected answers here are false whenever rest is nonzero or actual is negative. They are
    // also false when actual is 2^32: for a 1-byte record, (2^32+33−32−1)/1 is a count that does
    // not fit in the header's 32 bits.
    EXPECT_EQ(v.repairable(), c.repairable);
}

// Each case yields actual = (size − headerLength − 1 if a marker is expected) / recordLength, with
// the remainder as rest. For example, (598−97−1)/50 = 10 records. A torn record gives
// (605−97−1)/50 = 10, rest 7. A header past the end gives (300−400−1)/50 = −2, rest −1. Case names
// are indices because the descriptions contain spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Judge,
    ::testing::Values(
        JudgeCase{"healthy: (6212-161-1)/50 = 121", 121, 161, 50, 6212, true, false, 121, 0, true},
        JudgeCase{"damaged: 598 bytes hold 10, header says 12", 12, 97, 50, 598, true, true, 10, 0, true},
        JudgeCase{"more records than the header says", 8, 97, 50, 598, true, true, 10, 0, true},
        JudgeCase{"torn last record, truncated count equals the header", 10, 97, 50, 598 + 7, true, false, 10, 7,
                  false},
        JudgeCase{"torn last record, count differs", 12, 97, 50, 598 + 7, true, true, 10, 7, false},
        JudgeCase{"no marker: last byte is data", 10, 97, 50, 597, false, false, 10, 0, true},
        JudgeCase{"no marker and one record missing", 11, 97, 50, 597, false, true, 10, 0, true},
        JudgeCase{"marker-less writer whose last data byte is 1A", 10, 97, 50, 597, true, false, 9, 49, false},
        JudgeCase{"header beyond the end of the file", 5, 400, 50, 300, true, true, -2, -1, false},
        JudgeCase{"header beyond the end, whole records", 5, 400, 50, 300, false, true, -2, 0, false},
        JudgeCase{"empty body, header says records", 3, 97, 50, 98, true, true, 0, 0, true},
        JudgeCase{"a count that wraps 32 bits must not look right", 0x80000000u, 97, 2, 97 + 1, true, true, 0, 0,
                  true},
        JudgeCase{"more records than 32 bits hold", 1, 32, 1, 0x100000000LL + 33, true, true, 0x100000000LL, 0,
                  false}),
    [](const ::testing::TestParamInfo<JudgeCase>& info) { return "case" + std::to_string(info.index); });

// A zero record length is reported as an EDivByZero with that kind name and text; FAIL is reached
// only if nothing is thrown.
TEST(TableHeader, RecordLengthZeroIsDivisionByZero)
{
    try {
        JudgeHeader(Header(5, 97, 0), 1000, true);
        FAIL();
    } catch (const EDivByZero& e) {
        EXPECT_EQ(e.kindName(), "EDivByZero");
        EXPECT_EQ(e.text(), "Division by zero");
    }
}

TEST(TableHeader, FieldsAreLittleEndianAndOthersUntouched)
{
    // Byte i holds i+1, so bytes 4–7 read as 0x08070605, bytes 8–9 as 0x0A09 and bytes 10–11 as
    // 0x0C0B, all little-endian.
    TableHeader h;
    for (size_t i = 0; i < h.bytes.size(); ++i)
        h.bytes[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(h.recordCount(), 0x08070605u);
    EXPECT_EQ(h.headerLength(), 0x0A09);
    EXPECT_EQ(h.recordLength(), 0x0C0B);
    TableHeader changed = h;
    changed.setRecordCount(0xDEADBEEF);
    changed.clearFlagsForRepair();
    // Setting the count touches only bytes 4–7. Clearing flags for version byte 0x01 zeroes byte
    // 28 and leaves every other byte as it was.
    for (size_t i = 0; i < h.bytes.size(); ++i) {
        if (i >= 4 && i <= 7)
            continue;
        EXPECT_EQ(changed.bytes[i], i == 28 ? 0 : h.bytes[i]) << i;
    }
    EXPECT_EQ(changed.bytes[4], 0xEF);
    EXPECT_EQ(changed.bytes[7], 0xDE);
}

// Visual FoxPro keeps its memo and database marks; only the index mark goes.
TEST(TableHeader, RepairedFlagsByVersion)
{
    // With version 0x30 or 0x31, only bit 0x01 of byte 28 is cleared (0x07 becomes 0x06, and 0x02
    // stays). With the other versions listed, the whole byte becomes zero.
    const struct {
        unsigned char version, before, after;
    } cases[] = {
        {0x30, 0x07, 0x06}, {0x31, 0x03, 0x02}, {0x30, 0x02, 0x02},
        {0x03, 0x07, 0x00}, {0xF5, 0x03, 0x00}, {0x8B, 0x01, 0x00},
    };
    for (const auto& c : cases) {
        TableHeader h;
        h.bytes[0] = c.version;
        h.bytes[28] = c.before;
        h.clearFlagsForRepair();
        EXPECT_EQ(h.flags(), c.after) << std::hex << int(c.version) << " " << int(c.before);
    }
}

TEST(TableHeader, ExactlyTheSeventeenVersionBytes)
{
    // Tries all 256 values, so the total of 17 holds for the whole byte range.
    int accepted = 0;
    for (int b = 0; b < 256; ++b)
        accepted += IsAcceptedVersionByte(static_cast<unsigned char>(b));
    EXPECT_EQ(accepted, 17);
    for (unsigned char b : {0x30, 0x83, 0x02, 0xFB, 0xF5})
        EXPECT_TRUE(IsAcceptedVersionByte(b));
    for (unsigned char b : {0x00, 0x01, 0x06, 0x32, 0xFF})
        EXPECT_FALSE(IsAcceptedVersionByte(b));
}

}  // namespace
}  // namespace pelmark
