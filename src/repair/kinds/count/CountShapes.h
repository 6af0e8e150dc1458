#pragma once
// The shapefile a table belongs to: its .shx counts one record per shape,
// an exact count next door. Only read, never written.

#include "repair/kinds/CountKind.h"
#include "repair/look/KindLook.h"

#include <cstdint>
#include <optional>

namespace pelmark {

// The shape count of the shapefile whose table this is: exactly one .shx
// beside it, whose header is one's.
std::optional<ShapeCount> ShapesOf(TableAtHand& table);

// A shape count that the table's count or the shapefile's own header
// disagrees with.
bool ShapesDisagree(const TableFacts& facts, int64_t count);

}  // namespace pelmark
