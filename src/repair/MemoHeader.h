#pragma once
// The header of a memo file, as far as it tells where the next memo goes.
//   .dbt (dBASE): the next free block, little-endian, at 0; the block size
//                 from bytes 20-21 for dBASE IV tables (version byte 8B or
//                 CB), else 512.
//   .fpt (FoxPro): the next free block, big-endian, at 0; the block size,
//                 big-endian, at 6.

#include "repair/CompanionFile.h"

#include <cstddef>
#include <cstdint>

namespace pelmark {

// Bytes read from the start of a memo file: every field above lies within.
inline constexpr size_t kMemoHeaderBytes = 32;

// Judges a memo file (kind "dbt" or "fpt") from the first `length` bytes
// of its header and its size. A pointer at or beyond the end is healthy:
// memo files are often not padded to whole blocks.
MemoVerdict JudgeMemoHeader(const std::string& kind, const unsigned char* header, size_t length, int64_t size,
                            unsigned char tableVersion);

}  // namespace pelmark
