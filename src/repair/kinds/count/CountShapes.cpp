/*
 * Reads the shape count of the shapefile beside a table and tells whether it disagrees with the
 * table. ShapesOf asks the table's neighbours for shape indexes named after the table, opens the
 * single regular one read-only, and reads as much of its header as the file holds. It then passes
 * those bytes and the file size to JudgeShapeIndex. ShapesDisagree compares that kept result with
 * a record count.
 */
#include "repair/kinds/count/CountShapes.h"

#include "platform/Errors.h"
#include "repair/format/CompanionFiles.h"
#include "repair/look/Neighbours.h"

#include <algorithm>

namespace pelmark {

bool ShapesDisagree(const TableFacts& facts, int64_t count)
{
    // No kept shape count never disagrees; otherwise a differing count, or a shapefile whose own
    // counts do not agree, does.
    return facts.shapes && (facts.shapes->count() != count || !facts.shapes->agree());
}

std::optional<ShapeCount> ShapesOf(TableAtHand& table)
{
    const std::vector<CompanionFile> indexes = table.neighbours.companions().shapeIndexesOf(table.file.leafName());
    // None or several candidates, or one that is not a regular file, give no count, so nothing is
    // compared.
    if (indexes.size() != 1 || !indexes.front().regular)
        return std::nullopt;
    try {
        const std::unique_ptr<DataFile> shx =
            table.host.openFile(table.file.sibling(indexes.front().name), OpenMode::ReadOnly);
        unsigned char header[kShapeIndexHeaderBytes] = {};
        // A file shorter than the header yields a shorter length, and JudgeShapeIndex is given
        // that real length rather than the full header size.
        const size_t length = static_cast<size_t>(std::min<int64_t>(shx->size(), sizeof header));
        shx->readBlock(0, header, length);
        return JudgeShapeIndex(header, length, shx->size());
    } catch (const EInOutError&) {
        return std::nullopt;  // what cannot be read tells nothing of the table
    }
}

}  // namespace pelmark
