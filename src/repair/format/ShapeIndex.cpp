/*
 * Validates a shapefile index's header by its file code and version, then counts its shapes twice,
 * from the file's size and from the header's length. Each count is kept only when whole 8-byte
 * entries follow the 100 header bytes.
 */
#include "repair/format/ShapeIndex.h"

#include "repair/format/Bytes.h"

namespace pelmark {

namespace {

constexpr uint32_t kFileCode = 9994;
constexpr uint32_t kVersion = 1000;
constexpr int64_t kEntryBytes = 8;

int64_t WholeEntries(int64_t bytes)
{
    const int64_t body = bytes - static_cast<int64_t>(kShapeIndexHeaderBytes);
    return body >= 0 && body % kEntryBytes == 0 ? body / kEntryBytes : -1;
}

}  // namespace

std::optional<ShapeCount> JudgeShapeIndex(const unsigned char* header, size_t length, int64_t size)
{
    if (length < kShapeIndexHeaderBytes || LoadBigEndian(header, 4) != kFileCode ||
        LoadLittleEndian(header + 28, 4) != kVersion)
        return std::nullopt;
    ShapeCount count;
    count.bySize = WholeEntries(size);
    // The header gives the length in 16-bit words: 150 words is 300 bytes, and (300 - 100) / 8 =
    // 25 shapes.
    count.byHeader = WholeEntries(2 * static_cast<int64_t>(LoadBigEndian(header + 24, 4)));
    if (count.bySize < 0 && count.byHeader < 0)
        return std::nullopt;
    return count;
}

}  // namespace pelmark
