#pragma once
// Builds table files byte by byte for tests.

#include <cstdint>
#include <string>
#include <vector>

namespace pelmark::test {

struct TableSpec {
    unsigned char version = 0x03;
    uint32_t headerCount = 0;   // record count written into the header
    uint16_t headerLength = 97;
    uint16_t recordLength = 50;
    uint32_t records = 0;       // whole records actually stored
    uint32_t tornBytes = 0;     // bytes of a partial last record
    bool endMarker = true;
    unsigned char flags = 0x01; // byte 28
    unsigned char fill = 'x';   // record bytes
};

// The bytes of such a table: header, character fields filling each record
// after its deletion flag, records, marker.
std::string TableBytes(const TableSpec& spec);

// A table with a field list of its own: each field's type, length and
// flags byte (Visual FoxPro's 0x04 marks binary characters, 0x01 a system
// column such as _NullFlags), and records given byte for byte (deletion
// flag first). The header length follows from the fields (with Visual
// FoxPro's 263-byte backlink).
struct Field {
    char type = 'C';
    unsigned char length = 10;
    unsigned char flags = 0;
};
std::string TypedTableBytes(unsigned char version, const std::vector<Field>& fields,
                            const std::vector<std::string>& records, uint32_t headerCount, bool endMarker = true);

// A text field and a number field: 11-byte records, and `count` of them,
// each its own (" N0    0", " N1    1", ...).
extern const std::vector<Field> kTextAndNumberFields;
std::string TextAndNumberRecord(int i);
std::vector<std::string> TextAndNumberRecords(int count);

// The worked example: 598 bytes ending in 1A that hold 10 records of 50
// bytes after a 97-byte header, while the header says 12.
std::string DamagedTable();
// The same table as a repair leaves it: count 10, byte 28 cleared.
std::string RepairedTable();

// 32-bit little-endian count at offset 4.
uint32_t CountIn(const std::string& bytes);

// `bytes` with the 32-bit little-endian `value` at `offset`.
std::string WithLittleEndian(std::string bytes, size_t offset, uint32_t value);

// A dBASE III memo file of `blocks` whole blocks of 512 bytes whose header
// says the next free block is `next`.
std::string DBaseMemoFile(uint32_t next, uint32_t blocks = 6);

// A shapefile's index (.shx) of `shapes` entries, whose header's length
// says it has that many.
std::string ShapeIndexBytes(uint32_t shapes);

// A Visual FoxPro table (version 30), built from the format's description:
// each record is a deletion flag, one 4-byte integer for each
// autoincrement field, and a 10-byte name; the header ends in its 263-byte
// backlink.
struct VfpCounter {
    std::string name;
    int32_t next = 1;
    unsigned char step = 1;
};
struct VfpSpec {
    std::vector<VfpCounter> counters;
    std::vector<std::vector<int32_t>> records;  // each record's values, one per counter
    std::vector<bool> deleted;                  // records marked deleted ('*'), by index
    uint32_t headerCount = 0;
};
std::string VfpTableBytes(const VfpSpec& spec);
// Where a counter's next value lies in such a table: its descriptor's bytes 19-22.
inline int64_t VfpNextValueOffset(size_t counter)
{
    return 32 + 32 * static_cast<int64_t>(counter) + 19;
}

}  // namespace pelmark::test
