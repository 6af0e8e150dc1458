#include "repair/look/RecordCount.h"

#include <algorithm>
#include <vector>

namespace pelmark {

namespace {

// A tail of zeros is walked back this much at a time.
constexpr int64_t kWalkBackBytes = 64 * 1024;

// The bytes [from, from + count) of the file: from the probe's tail where
// it holds them, else read.
void BytesAt(DataFile& file, const TableProbe& probe, int64_t size, int64_t from, unsigned char* out, size_t count)
{
    const int64_t tailStart = size - static_cast<int64_t>(probe.tail.size());
    if (from >= tailStart) {
        std::copy_n(probe.tail.begin() + (from - tailStart), count, out);
        return;
    }
    file.readBlock(from, out, count);
}

unsigned char ByteAt(DataFile& file, const TableProbe& probe, int64_t size, int64_t at)
{
    unsigned char byte = 0;
    BytesAt(file, probe, size, at, &byte, 1);
    return byte;
}

// Where the run of zero bytes that ends at `end` starts, never before
// `floor`.
int64_t StartOfZeros(DataFile& file, const TableProbe& probe, int64_t size, int64_t end, int64_t floor)
{
    std::vector<unsigned char> chunk;
    for (int64_t at = end; at > floor;) {
        const int64_t length = std::min(kWalkBackBytes, at - floor);
        chunk.resize(static_cast<size_t>(length));
        BytesAt(file, probe, size, at - length, chunk.data(), chunk.size());
        const auto nonZero = std::find_if(chunk.rbegin(), chunk.rend(), [](unsigned char b) { return b != 0; });
        if (nonZero != chunk.rend())
            return at - (nonZero - chunk.rbegin());
        at -= length;
    }
    return floor;
}

}  // namespace

RecordCount CountRecords(DataFile& file, const TableProbe& probe, int64_t size)
{
    RecordCount count;
    count.verdict = JudgeHeader(probe.header, size, probe.hasEndMarker);
    const int64_t h = probe.header.headerLength();
    const int64_t r = probe.header.recordLength();
    const int64_t n = probe.header.recordCount();

    // The end marker where the count puts it, with bytes after it: the
    // count stands, whatever follows.
    const int64_t endAtCount = h + n * r;
    int64_t floor = h;  // where a tail of zeros may start
    const bool markerAtCount = size > endAtCount + 1 && ByteAt(file, probe, size, endAtCount) == kEndMarker;
    if (markerAtCount) {
        count.verdict.damaged = false;
        count.verdict.actual = n;
        count.verdict.rest = 0;
        count.afterMarker = size - endAtCount - 1;
        floor = endAtCount + 1;
    }

    // A last record's worth of zero bytes before the end (and its marker):
    // the run of zeros is walked back to the records before it.
    const int64_t end = probe.hasEndMarker ? size - 1 : size;
    if (end - r < floor)
        return count;
    const int64_t tailStart = size - static_cast<int64_t>(probe.tail.size());
    const auto last = probe.tail.begin() + (end - r - tailStart);
    if (std::any_of(last, last + r, [](unsigned char b) { return b != 0; }))
        return count;
    const int64_t zerosFrom = StartOfZeros(file, probe, size, end - r, floor);
    if (markerAtCount) {
        count.zeroRecords = (end - zerosFrom) / r;  // told, never counted
        return count;
    }
    // An old marker right before the zeros ends the good records; else a
    // record with any byte but 0 is kept.
    const bool oldMarker = zerosFrom > h && (zerosFrom - 1 - h) % r == 0 &&
                           ByteAt(file, probe, size, zerosFrom - 1) == kEndMarker;
    const int64_t good = oldMarker ? (zerosFrom - 1 - h) / r : (zerosFrom - h + r - 1) / r;
    const int64_t zeros = (end - std::max(zerosFrom, h + good * r)) / r;
    if (zeros < 1)
        return count;
    count.zeroRecords = zeros;
    count.verdict.actual = good;
    count.verdict.rest = 0;
    count.verdict.damaged = good != n;
    return count;
}

}  // namespace pelmark
