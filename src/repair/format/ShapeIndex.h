#pragma once
// The index of a shapefile's shapes (NAME.SHX beside NAME.SHP and the
// table NAME.DBF): 100 bytes of header, then 8 bytes for each shape. Its
// shape count is the exact number of records the table should hold.
//   file code 9994 (big-endian, at 0), length in 16-bit words (big-endian,
//   at 24), version 1000 (little-endian, at 28)

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pelmark {

inline constexpr size_t kShapeIndexHeaderBytes = 100;

struct ShapeCount {
    int64_t bySize = -1;    // (size - 100) / 8, where that is a whole number
    int64_t byHeader = -1;  // (2 * length - 100) / 8, likewise
    // A program that crashed before it closed the shapefile leaves the
    // header's length behind the file's size.
    bool agree() const { return bySize == byHeader; }
    // The count to go by: the size's (what the file holds), or the header's.
    int64_t count() const { return bySize >= 0 ? bySize : byHeader; }
};

// None when the header is no shapefile index's, or neither count is whole.
std::optional<ShapeCount> JudgeShapeIndex(const unsigned char* header, size_t length, int64_t size);

}  // namespace pelmark
