#pragma once
// The header of a memo file, as far as it tells where the next memo goes.
//   .dbt (dBASE): the next free block, little-endian, at 0; the block size
//                 from bytes 20-21 for dBASE IV tables with memo (version
//                 byte 7B, 8B or CB), else 512.
//   .fpt (FoxPro): the next free block, big-endian, at 0; the block size,
//                 big-endian, at 6.

#include "repair/format/CompanionFiles.h"

#include <array>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelmark {

// Bytes read from the start of a memo file: every field above lies within.
inline constexpr size_t kMemoHeaderBytes = 32;

// What a memo file's header says about where the next memo goes.
struct MemoVerdict {
    bool readable = false;  // the header could be read and makes sense
    std::string problem;    // why it could not, when !readable
    uint64_t nextFreeBlock = 0;  // as the header has it, where it could be read
    uint32_t blockSize = 0;
    int64_t size = 0;
    uint64_t blocksBySize = 0;  // the blocks the file's size takes, rounded up
    // New memos would go where old ones are: the next free block lies
    // inside the file.
    bool damaged = false;
    // Every byte of the file is zero: no memo is left to overwrite, and
    // none to mend.
    bool zeroFilled = false;

    // Judged at all: its header was read (usable or not).
    bool judged() const { return readable || !problem.empty() || zeroFilled; }
    // It needs attention: damaged, or its header cannot be used, or lost.
    bool needsAttention() const { return damaged || (!readable && !problem.empty()) || zeroFilled; }
    // Its next free block can be rewritten: a usable header, and a count of
    // blocks that fits the field.
    bool repairable() const { return readable && blocksBySize <= UINT32_MAX; }
};

// The field a repair rewrites: the next free block, in the file's own byte
// order, at offset 0.
std::array<unsigned char, 4> NextFreeBlockField(CompanionKind kind, uint32_t block);

// Judges a memo file (of kind Dbt or Fpt) from the first `length` bytes of
// its header and its size. A pointer at or beyond the end is healthy: memo
// files are often not padded to whole blocks.
MemoVerdict JudgeMemoHeader(CompanionKind kind, const unsigned char* header, size_t length, int64_t size,
                            unsigned char tableVersion);

}  // namespace pelmark
