#pragma once
// The autoincrement fields of a Visual FoxPro table (version byte 30 or
// 31): an integer field ("I") whose descriptor's flags byte (18) has both
// bits of 0x0C set keeps, in its descriptor, the next value to hand out
// (bytes 19-22, little-endian, signed) and its step (byte 23; 0 counts as
// 1). Its place in the record is descriptor bytes 12-15. Descriptors of 32
// bytes follow the table's 32-byte header, up to the byte 0D.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmark {

struct AutoIncrementField {
    std::string name;
    int64_t nextValueOffset = 0;  // of the next value's 4 bytes in the file
    uint32_t displacement = 0;    // of the field in a record
    int32_t next = 0;
    int32_t step = 1;
};

// Whether tables of this version keep autoincrement fields.
bool KeepsAutoIncrement(unsigned char version);

// The autoincrement fields the table's header (its first `length` bytes,
// the field descriptors within) describes; none for another version.
std::vector<AutoIncrementField> AutoIncrementFieldsOf(const unsigned char* header, size_t length);

}  // namespace pelmark
