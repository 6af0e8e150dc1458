#include "support/TableFiles.h"

namespace pelmark::test {

std::string TableBytes(const TableSpec& spec)
{
    std::string bytes(spec.headerLength, '\0');
    if (bytes.size() < 32)
        bytes.resize(32, '\0');
    bytes[0] = static_cast<char>(spec.version);
    bytes[1] = 125;  // a date, carried through untouched
    bytes[2] = 6;
    bytes[3] = 30;
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>(spec.headerCount >> (8 * i));
    bytes[8] = static_cast<char>(spec.headerLength & 0xFF);
    bytes[9] = static_cast<char>(spec.headerLength >> 8);
    bytes[10] = static_cast<char>(spec.recordLength & 0xFF);
    bytes[11] = static_cast<char>(spec.recordLength >> 8);
    for (int i = 12; i < 28; ++i)
        bytes[i] = static_cast<char>(0xA0 + i);  // reserved bytes: must survive a repair
    bytes[28] = static_cast<char>(spec.flags);
    bytes[29] = 0x65;
    bytes.resize(spec.headerLength, '\r');
    bytes.append(static_cast<size_t>(spec.records) * spec.recordLength, static_cast<char>(spec.fill));
    bytes.append(spec.tornBytes, static_cast<char>(spec.fill));
    if (spec.endMarker)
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
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(4 + i))) << (8 * i);
    return v;
}

}  // namespace pelmark::test
