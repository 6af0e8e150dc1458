/*
 * Builds table, memo and index files in memory as byte strings that tests then write to disk,
 * storing each header value at a fixed offset through the byte-order helpers. TableBytes works
 * from a TableSpec and makes up the field list itself in WriteFieldDescriptors. TypedTableBytes
 * and VfpTableBytes instead lay out the descriptors they are given. DamagedTable and RepairedTable
 * are built on TableBytes, and CountIn and WithLittleEndian read or patch one 32-bit value in any
 * such string.
 */
#include "support/TableFiles.h"

#include "repair/format/Bytes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace pelmark::test {

namespace {

// Versions 0x30 to 0x32 get the 263-byte backlink after the field list, both here and in
// TypedTableBytes' header length.
bool HasBacklink(unsigned char version)
{
    return version == 0x30 || version == 0x31 || version == 0x32;
}

// Character fields whose lengths add up to the record's length less its
// deletion flag, as many as the header has room for, then the 0D that ends
// them; whatever room is left stays zero (Visual FoxPro's backlink among
// it). A length past 255 carries its high byte where the decimal count
// goes, as Clipper and FoxPro write a long character field.
void WriteFieldDescriptors(std::string& header, const TableSpec& spec)
{
    const size_t reserved = HasBacklink(spec.version) ? 263 : 0;
    if (header.size() < 33 + reserved)
        return;
    // With the default spec (97-byte header, version 0x03) this gives (97-33)/32 = 2 fields, and
    // their 0D lands at 96, the header's last byte; a header shorter than 33 bytes plus the
    // backlink gets no fields at all.
    const size_t count = (header.size() - 33 - reserved) / 32;
    const size_t data = spec.recordLength > 0 ? spec.recordLength - 1u : 0u;
    auto* raw = reinterpret_cast<unsigned char*>(header.data());
    for (size_t k = 0; k < count; ++k) {
        unsigned char* d = raw + 32 + 32 * k;
        const std::string name = "FIELD" + std::to_string(k + 1);
        std::copy(name.begin(), name.end(), d);
        d[11] = 'C';
        // The remainder goes one byte each to the first fields: 49 data bytes over 2 fields give
        // 25 and 24. A length of 300 stores 0x2C at byte 16 and 0x01 at byte 17.
        const size_t length = data / count + (k < data % count ? 1 : 0);
        d[16] = static_cast<unsigned char>(length & 0xFF);
        d[17] = static_cast<unsigned char>(length >> 8);
    }
    raw[32 + 32 * count] = 0x0D;
}

}  // namespace

std::string TableBytes(const TableSpec& spec)
{
    std::string bytes(spec.headerLength, '\0');
    // Bytes 0-31 are written whatever the spec says, so a shorter header is grown here and then
    // cut back to headerLength by the resize below.
    if (bytes.size() < 32)
        bytes.resize(32, '\0');
    bytes[0] = static_cast<char>(spec.version);
    bytes[1] = 125;  // a date, carried through untouched
    bytes[2] = 6;
    bytes[3] = 30;
    auto* raw = reinterpret_cast<unsigned char*>(bytes.data());
    StoreLittleEndian(raw + 4, 4, spec.headerCount);
    StoreLittleEndian(raw + 8, 2, spec.headerLength);
    StoreLittleEndian(raw + 10, 2, spec.recordLength);
    for (int i = 12; i < 28; ++i)
        bytes[i] = static_cast<char>(0xA0 + i);  // reserved bytes: must survive a repair
    bytes[28] = static_cast<char>(spec.flags);
    bytes[29] = 0x65;
    bytes.resize(spec.headerLength, '\0');
    WriteFieldDescriptors(bytes, spec);
    bytes.append(static_cast<size_t>(spec.records) * spec.recordLength, static_cast<char>(spec.fill));
    // Torn bytes follow the whole records and come before the marker, so the file ends in a
    // partial record and then 1A.
    bytes.append(spec.tornBytes, static_cast<char>(spec.fill));
    if (spec.endMarker)
        bytes.push_back('\x1A');
    return bytes;
}

const std::vector<Field> kTextAndNumberFields = {{'C', 6}, {'N', 4}};

std::string TextAndNumberRecord(int i)
{
    // Eleven characters and the terminator: a blank deletion flag, then 'N' and the number
    // left-aligned in five, then the number right-aligned in four, so 7 gives " N7       7";
    // snprintf cuts a wider number to fit.
    char record[12];
    std::snprintf(record, sizeof record, " N%-5d%4d", i, i);
    return record;
}

std::vector<std::string> TextAndNumberRecords(int count)
{
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i)
        records.push_back(TextAndNumberRecord(i));
    return records;
}

std::string TypedTableBytes(unsigned char version, const std::vector<Field>& fields,
                            const std::vector<std::string>& records, uint32_t headerCount, bool endMarker)
{
    // A version whose low three bits are 4 uses the dBASE 7 layout: descriptors start at 68 and
    // take 48 bytes each, with type and length at 32 and 33. With this layout no displacement or
    // flags byte is written.
    const bool dBase7 = (version & 0x07) == 0x04;
    const size_t first = dBase7 ? 68 : 32, size = dBase7 ? 48 : 32;
    const size_t headerLength = first + size * fields.size() + 1 + (HasBacklink(version) ? 263 : 0);
    uint16_t recordLength = 1;
    for (const Field& f : fields)
        recordLength = static_cast<uint16_t>(recordLength + f.length);
    std::string bytes(headerLength, '\0');
    auto* raw = reinterpret_cast<unsigned char*>(bytes.data());
    raw[0] = version;
    raw[1] = 125;
    raw[2] = 6;
    raw[3] = 30;
    StoreLittleEndian(raw + 4, 4, headerCount);
    StoreLittleEndian(raw + 8, 2, static_cast<uint32_t>(headerLength));
    StoreLittleEndian(raw + 10, 2, recordLength);
    uint32_t displacement = 1;
    for (size_t k = 0; k < fields.size(); ++k) {
        unsigned char* d = raw + first + size * k;
        const std::string name = fields[k].flags & 0x01 ? "_NullFlags" : "F" + std::to_string(k + 1);
        std::copy(name.begin(), name.end(), d);
        if (dBase7) {
            d[32] = static_cast<unsigned char>(fields[k].type);
            d[33] = fields[k].length;
        } else {
            d[11] = static_cast<unsigned char>(fields[k].type);
            StoreLittleEndian(d + 12, 4, displacement);
            d[16] = fields[k].length;
            d[18] = fields[k].flags;
        }
        displacement += fields[k].length;
    }
    raw[first + size * fields.size()] = 0x0D;
    // Records are appended as given, not padded to recordLength, and headerCount is stored apart
    // from their number, so a test can make the two disagree.
    for (const std::string& record : records)
        bytes += record;
    if (endMarker)
        bytes.push_back('\x1A');
    return bytes;
}

std::string DamagedTable()
{
    TableSpec spec;
    spec.headerCount = 12;
    spec.records = 10;
    return TableBytes(spec);
}

std::string RepairedTable()
{
    std::string bytes = DamagedTable();
    bytes[4] = 10;
    bytes[5] = bytes[6] = bytes[7] = 0;
    bytes[28] = 0;
    return bytes;
}

uint32_t CountIn(const std::string& bytes)
{
    return LoadLittleEndian(reinterpret_cast<const unsigned char*>(bytes.substr(4, 4).data()), 4);
}

std::string WithLittleEndian(std::string bytes, size_t offset, uint32_t value)
{
    StoreLittleEndian(reinterpret_cast<unsigned char*>(bytes.data()) + offset, 4, value);
    return bytes;
}

std::string DBaseMemoFile(uint32_t next, uint32_t blocks)
{
    // Every byte past the first four is 'm'; the default 6 blocks make a 3072-byte file.
    return WithLittleEndian(std::string(static_cast<size_t>(blocks) * 512, 'm'), 0, next);
}

std::string VfpTableBytes(const VfpSpec& spec)
{
    const size_t fields = spec.counters.size() + 1;
    const size_t headerLength = 32 + 32 * fields + 1 + 263;
    // Two counters give three fields, a 392-byte header (32 + 96 + 1 + 263) and 19-byte records (1
    // + 8 + 10).
    const size_t recordLength = 1 + 4 * spec.counters.size() + 10;
    std::string bytes(headerLength, '\0');
    auto* raw = reinterpret_cast<unsigned char*>(bytes.data());
    raw[0] = 0x30;
    raw[1] = 125;
    raw[2] = 6;
    raw[3] = 30;
    StoreLittleEndian(raw + 4, 4, spec.headerCount);
    StoreLittleEndian(raw + 8, 2, static_cast<uint32_t>(headerLength));
    StoreLittleEndian(raw + 10, 2, static_cast<uint32_t>(recordLength));
    raw[29] = 0x03;  // code page
    for (size_t k = 0; k < fields; ++k) {
        unsigned char* d = raw + 32 + 32 * k;
        const bool counter = k < spec.counters.size();
        const std::string name = counter ? spec.counters[k].name : "NAME";
        std::copy(name.begin(), name.end(), d);
        d[11] = counter ? 'I' : 'C';
        // The name field, the last one, lands at 1 + 4 times the counter count, which is where
        // each record below puts its name.
        StoreLittleEndian(d + 12, 4, static_cast<uint32_t>(1 + 4 * k));
        d[16] = counter ? 4 : 10;
        if (counter) {
            d[18] = 0x0C;
            StoreLittleEndian(d + 19, 4, static_cast<uint32_t>(spec.counters[k].next));
            d[23] = spec.counters[k].step;
        }
    }
    raw[32 + 32 * fields] = 0x0D;
    for (size_t i = 0; i < spec.records.size(); ++i) {
        std::string record(recordLength, ' ');
        record[0] = i < spec.deleted.size() && spec.deleted[i] ? '*' : ' ';
        for (size_t k = 0; k < spec.records[i].size(); ++k)
            StoreLittleEndian(reinterpret_cast<unsigned char*>(record.data()) + 1 + 4 * k, 4,
                              static_cast<uint32_t>(spec.records[i][k]));
        const std::string name = "n" + std::to_string(i);
        record.replace(1 + 4 * spec.counters.size(), name.size(), name);
        bytes += record;
    }
    // The marker is written every time, whatever headerCount says.
    bytes.push_back('\x1A');
    return bytes;
}

std::string ShapeIndexBytes(uint32_t shapes)
{
    std::string bytes(100 + 8 * static_cast<size_t>(shapes), '\0');
    auto* raw = reinterpret_cast<unsigned char*>(bytes.data());
    StoreBigEndian(raw, 4, 9994);
    // The length at 24 counts 16-bit words, half the byte size: 3 shapes make 124 bytes and store
    // 62.
    StoreBigEndian(raw + 24, 4, static_cast<uint32_t>(bytes.size() / 2));
    StoreLittleEndian(raw + 28, 4, 1000);
    return bytes;
}

}  // namespace pelmark::test
