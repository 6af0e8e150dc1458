#pragma once
// Builds table files byte by byte for tests.

#include <cstdint>
#include <string>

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

// The bytes of such a table: header, field area padding, records, marker.
std::string TableBytes(const TableSpec& spec);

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

}  // namespace pelmark::test
