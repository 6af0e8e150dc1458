#pragma once
// Where a record's fields lie and which of them hold text, from the field
// descriptors of the table's header, and the rule that tells a record cut
// short by a crash (its first bytes on disk, the rest zeros) from a whole
// one.
//
// Descriptors: 32 bytes each after the 32-byte header (dBASE III, IV,
// FoxPro, Visual FoxPro), 48 bytes each after a 68-byte header (dBASE 7),
// up to the byte 0D. A record is its deletion flag and the fields in the
// descriptors' order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelmark {

struct FieldSpan {
    int64_t offset = 0;  // in the record, after the deletion flag
    int64_t length = 0;
    bool text = false;   // holds text (digits, dates, letters), not binary numbers
};

// The fields of a record of a table with this `version` byte, from its
// header's first `length` bytes; none when the descriptors do not end
// within them or do not add up, with the deletion flag, to `recordLength`.
std::optional<std::vector<FieldSpan>> RecordLayoutOf(const unsigned char* header, size_t length,
                                                     uint16_t recordLength);

// The bytes of the header a layout needs: at most this much is read for it.
inline constexpr size_t kLayoutBytesAtMost = 64 * 1024;

// A record whose every byte from some place inside its deletion flag or
// inside a text field to its end is zero, where the record before it holds
// a non-zero byte somewhere in that span (a writer that pads text with
// zeros leaves such spans in every record): an append cut short. Zeros that
// begin inside a binary field, or a record of zeros alone, are no such
// thing. `before` may be null (the first record): then it is whole.
bool IsUnfinishedRecord(const std::vector<FieldSpan>& layout, const unsigned char* record,
                        const unsigned char* before, size_t recordLength);

}  // namespace pelmark
