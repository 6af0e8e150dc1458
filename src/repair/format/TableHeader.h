#pragma once
// The first 32 bytes of a dBASE table, and the rule that tells whether the
// record count in them agrees with the file's size.

#include <array>
#include <cstdint>

namespace pelmark {

inline constexpr int64_t kLeastTableSize = 66;
// The 32 bytes of the header and its terminator byte 0D.
inline constexpr uint16_t kLeastHeaderLength = 33;
inline constexpr unsigned char kEndMarker = 0x1A;
inline constexpr int kRecordCountOffset = 4;
inline constexpr int kFlagsOffset = 28;

struct TableHeader {
    std::array<unsigned char, 32> bytes{};

    unsigned char version() const { return bytes[0]; }
    uint32_t recordCount() const;
    uint16_t headerLength() const;
    uint16_t recordLength() const;
    unsigned char flags() const { return bytes[kFlagsOffset]; }

    // Only the count and the flags byte change; every other byte is kept.
    void setRecordCount(uint32_t count);
    // The flags as a repair leaves them: the indexes no longer describe the
    // records, so the structural-index mark goes. Visual FoxPro keeps its
    // other marks there (0x02: the table has a memo file; 0x04: it is part
    // of a database), and without them it would no longer find its memos;
    // every other writer's byte is cleared whole.
    void clearFlagsForRepair();
};

bool IsAcceptedVersionByte(unsigned char version);

struct HeaderVerdict {
    bool damaged = false;
    int64_t actual = 0;  // records the size holds; negative when the header runs past the end
    int64_t rest = 0;    // bytes of a torn last record
    // A count that can be written: whole records, not negative, fits 32 bits.
    bool repairable() const { return rest == 0 && actual >= 0 && actual <= UINT32_MAX; }
};

// Judges a header against the file's size. Throws EDivByZero for a record
// length of 0. The arithmetic is 64-bit, so no size hides damage by wrapping.
HeaderVerdict JudgeHeader(const TableHeader& header, int64_t fileSize, bool hasEndMarker);

}  // namespace pelmark
