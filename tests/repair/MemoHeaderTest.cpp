/*
 * Tests JudgeMemoHeader. It reads a memo file's next-free-block pointer and its block size, then
 * compares the pointer with the file's size counted in whole blocks.
 */
#include "repair/format/MemoHeader.h"

#include <gtest/gtest.h>

#include <array>

namespace pelmark {
namespace {

// A header with the next free block and the block size where each format
// keeps them.
std::array<unsigned char, kMemoHeaderBytes> Header(CompanionKind kind, uint32_t next, uint16_t blockSize)
{
    std::array<unsigned char, kMemoHeaderBytes> h{};
    // FoxPro stores the pointer big-endian in bytes 0–3 and the block size big-endian in bytes
    // 6–7.
    if (kind == CompanionKind::Fpt) {
        for (int i = 0; i < 4; ++i)
            h[static_cast<size_t>(i)] = static_cast<unsigned char>(next >> (24 - 8 * i));
        h[6] = static_cast<unsigned char>(blockSize >> 8);
        h[7] = static_cast<unsigned char>(blockSize);
    } else {
        // dBASE stores the pointer little-endian in bytes 0–3 and the block size little-endian in
        // bytes 20–21.
        for (int i = 0; i < 4; ++i)
            h[static_cast<size_t>(i)] = static_cast<unsigned char>(next >> (8 * i));
        h[20] = static_cast<unsigned char>(blockSize);
        h[21] = static_cast<unsigned char>(blockSize >> 8);
    }
    return h;
}

TEST(MemoHeader, NextFreeBlockAgainstTheSize)
{
    struct Case {
        const char* what;
        CompanionKind kind;
        unsigned char version;
        uint32_t next;
        uint16_t blockSize;  // in the header (dBASE III ignores it: 512)
        int64_t size;
        bool damaged;
        uint64_t blocksBySize;
    };
    // blocksBySize is the size divided by the block size, rounded up. For example, 2942/512 gives
    // 6, so pointer 3 is damaged and pointer 6 is not. Likewise 700/64 gives 11 and 2416/128 gives
    // 19. In the last case, 2^20/512 gives 2048, and a pointer of 0xFFFFFFFF stays beyond it.
    const Case cases[] = {
        {"dBASE III, pointer behind the end", CompanionKind::Dbt, 0x83, 3, 64, 2942, true, 6},
        {"dBASE III, pointer at the end", CompanionKind::Dbt, 0x83, 6, 64, 3072, false, 6},
        {"dBASE III, pointer beyond an unpadded end", CompanionKind::Dbt, 0x83, 6, 64, 2942, false, 6},
        {"dBASE IV block size from the header", CompanionKind::Dbt, 0x8B, 10, 64, 700, true, 11},
        {"dBASE IV, at the end", CompanionKind::Dbt, 0xCB, 11, 64, 704, false, 11},
        {"dBASE IV with memo (7B), block size from the header", CompanionKind::Dbt, 0x7B, 11, 64, 704, false, 11},
        {"FoxPro, behind", CompanionKind::Fpt, 0xF5, 18, 128, 2416, true, 19},
        {"FoxPro, beyond", CompanionKind::Fpt, 0x30, 19, 128, 2416, false, 19},
        {"a pointer near 2^32 does not wrap", CompanionKind::Fpt, 0xF5, 0xFFFFFFFF, 512, 1 << 20, false, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto h = Header(c.kind, c.next, c.blockSize);
        const MemoVerdict v = JudgeMemoHeader(c.kind, h.data(), h.size(), c.size, c.version);
        // If the header is unreadable, the case stops and shows the verdict's problem text.
        ASSERT_TRUE(v.readable) << v.problem;
        EXPECT_EQ(v.nextFreeBlock, c.next);
        EXPECT_EQ(v.damaged, c.damaged);
        EXPECT_EQ(v.blocksBySize, c.blocksBySize);
    }
}

TEST(MemoHeader, WhatCannotBeReadIsSaidNotGuessed)
{
    // A block size of 0 leaves no size in blocks, so the header is reported unreadable.
    const auto zero = Header(CompanionKind::Fpt, 5, 0);
    const MemoVerdict noBlocks = JudgeMemoHeader(CompanionKind::Fpt, zero.data(), zero.size(), 4096, 0xF5);
    EXPECT_FALSE(noBlocks.readable);
    EXPECT_EQ(noBlocks.problem, "размер блока 0");

    // A zero block size in a dBASE IV table's header is likewise unreadable.
    const auto dbase4 = Header(CompanionKind::Dbt, 5, 0);
    EXPECT_FALSE(JudgeMemoHeader(CompanionKind::Dbt, dbase4.data(), dbase4.size(), 4096, 0x8B).readable);

    // Shorter than the fields it needs: FoxPro 8 bytes, dBASE IV 22.
    const auto h = Header(CompanionKind::Fpt, 1, 64);
    EXPECT_EQ(JudgeMemoHeader(CompanionKind::Fpt, h.data(), 7, 7, 0xF5).problem, "заголовок короче 8 байт");
    EXPECT_EQ(JudgeMemoHeader(CompanionKind::Dbt, h.data(), 21, 21, 0x8B).problem, "заголовок короче 22 байт");
    // Version 0x83 needs only the pointer's four bytes, so a four-byte header is still readable.
    EXPECT_TRUE(JudgeMemoHeader(CompanionKind::Dbt, h.data(), 4, 4, 0x83).readable);
}

}  // namespace
}  // namespace pelmark
