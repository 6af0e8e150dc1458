/*
 * Reads the next free block and the block size from a .dbt or .fpt header, in the byte order of
 * its kind. The file counts as damaged when that block starts before the file's end.
 * NextFreeBlockField writes a new pointer back in the same order.
 */
#include "repair/format/MemoHeader.h"

#include "repair/format/Bytes.h"

namespace pelmark {

namespace {

MemoVerdict Unreadable(std::string problem)
{
    MemoVerdict verdict;
    verdict.problem = std::move(problem);
    return verdict;
}

}  // namespace

MemoVerdict JudgeMemoHeader(CompanionKind kind, const unsigned char* header, size_t length, int64_t size,
                            unsigned char tableVersion)
{
    const bool foxPro = kind == CompanionKind::Fpt;
    // Only these dBASE IV versions have their block size read, at bytes 20-21, so they need 22
    // bytes. Other .dbt files assume 512 and need only the 4-byte pointer.
    const bool dBaseIV = !foxPro && (tableVersion == 0x7B || tableVersion == 0x8B || tableVersion == 0xCB);
    const size_t needed = foxPro ? 8 : dBaseIV ? 22 : 4;
    if (length < needed)
        return Unreadable("заголовок короче " + std::to_string(needed) + " байт");

    MemoVerdict verdict;
    verdict.size = size;
    verdict.nextFreeBlock = foxPro ? LoadBigEndian(header, 4) : LoadLittleEndian(header, 4);
    verdict.blockSize = foxPro ? LoadBigEndian(header + 6, 2) : dBaseIV ? LoadLittleEndian(header + 20, 2) : 512;
    // A zero block size would divide by zero below, so the header is unreadable, though the
    // pointer and the size are still reported.
    if (verdict.blockSize == 0) {
        MemoVerdict unusable = Unreadable("размер блока 0");
        unusable.nextFreeBlock = verdict.nextFreeBlock;
        unusable.size = size;
        return unusable;
    }
    verdict.readable = true;
    const uint64_t blockSize = verdict.blockSize;
    // Rounded up: a 1025-byte file with 512-byte blocks takes 3 blocks.
    verdict.blocksBySize = (static_cast<uint64_t>(size) + blockSize - 1) / blockSize;
    // 64-bit: a pointer near 2^32 times a block size does not wrap.
    verdict.damaged = verdict.nextFreeBlock * blockSize < static_cast<uint64_t>(size);
    return verdict;
}

std::array<unsigned char, 4> NextFreeBlockField(CompanionKind kind, uint32_t block)
{
    std::array<unsigned char, 4> field{};
    if (kind == CompanionKind::Fpt)
        StoreBigEndian(field.data(), 4, block);
    else
        StoreLittleEndian(field.data(), 4, block);
    return field;
}

}  // namespace pelmark
