#include "repair/format/TableHeader.h"

#include "platform/Errors.h"
#include "repair/format/Bytes.h"

#include <algorithm>

namespace pelmark {

uint32_t TableHeader::recordCount() const
{
    return LoadLittleEndian(&bytes[kRecordCountOffset], 4);
}

uint16_t TableHeader::headerLength() const
{
    return static_cast<uint16_t>(LoadLittleEndian(&bytes[8], 2));
}

uint16_t TableHeader::recordLength() const
{
    return static_cast<uint16_t>(LoadLittleEndian(&bytes[10], 2));
}

void TableHeader::setRecordCount(uint32_t count)
{
    StoreLittleEndian(&bytes[kRecordCountOffset], 4, count);
}

void TableHeader::clearFlagsForRepair()
{
    const bool visualFoxPro = version() == 0x30 || version() == 0x31;
    bytes[kFlagsOffset] = visualFoxPro ? static_cast<unsigned char>(bytes[kFlagsOffset] & ~0x01) : 0;
}

bool IsAcceptedVersionByte(unsigned char version)
{
    static constexpr unsigned char kAccepted[] = {0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x43, 0x63, 0x7B,
                                                  0x83, 0x8B, 0x8E, 0xB3, 0xCB, 0xE5, 0xF5, 0xFB};
    return std::find(std::begin(kAccepted), std::end(kAccepted), version) != std::end(kAccepted);
}

HeaderVerdict JudgeHeader(const TableHeader& header, int64_t fileSize, bool hasEndMarker)
{
    const int64_t h = header.headerLength();
    const int64_t r = header.recordLength();
    const int64_t n = header.recordCount();
    const int64_t k = hasEndMarker ? 1 : 0;
    if (r == 0)
        throw EDivByZero();

    HeaderVerdict verdict;
    const int64_t body = fileSize - h - k;
    verdict.actual = body / r;  // truncated toward zero, rest takes body's sign
    verdict.rest = body % r;

    const int64_t expected = r * n + h;
    // Writers that leave the marker out may end the last record with a 1A
    // byte of data: a size that fits the header with that byte read as data
    // is a healthy table too.
    const bool sizeFits = fileSize == expected + k || (hasEndMarker && fileSize == expected);
    verdict.damaged = !sizeFits && verdict.actual != n;
    return verdict;
}

}  // namespace pelmark
