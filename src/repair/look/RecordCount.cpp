#include "repair/look/RecordCount.h"

#include "repair/format/RecordLayout.h"

#include <algorithm>
#include <optional>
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

// The size rule, overruled by a marker at the count or by a tail of zeros.
RecordCount CountByZeros(DataFile& file, const TableProbe& probe, int64_t size)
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

// The record at `index`, and the one before it (empty for the first).
struct TwoRecords {
    std::vector<unsigned char> record, before;
};
TwoRecords RecordsAt(DataFile& file, const TableProbe& probe, int64_t size, int64_t index)
{
    const int64_t h = probe.header.headerLength(), r = probe.header.recordLength();
    TwoRecords two;
    two.record.resize(static_cast<size_t>(r));
    BytesAt(file, probe, size, h + index * r, two.record.data(), two.record.size());
    if (index > 0) {
        two.before.resize(static_cast<size_t>(r));
        BytesAt(file, probe, size, h + (index - 1) * r, two.before.data(), two.before.size());
    }
    return two;
}

std::optional<std::vector<FieldSpan>> LayoutOf(DataFile& file, const TableProbe& probe)
{
    const TableHeader& header = probe.header;
    if (const auto layout = RecordLayoutOf(probe.head.data(), probe.head.size(), header.recordLength()))
        return layout;
    // Descriptors past the first read: read once more, only here.
    const size_t length = std::min<size_t>(header.headerLength(), kLayoutBytesAtMost);
    if (length <= probe.head.size() || static_cast<int64_t>(length) > file.size())
        return std::nullopt;
    std::vector<unsigned char> head(length);
    file.readBlock(0, head.data(), head.size());
    return RecordLayoutOf(head.data(), head.size(), header.recordLength());
}

// The last of the `counted` records, where it was cut short: the count the
// rule gives instead, never raising the header's over it and lowering past
// it only where zero records follow it.
void PassOverUnfinished(DataFile& file, const TableProbe& probe, int64_t size, RecordCount& count)
{
    const int64_t counted = count.verdict.actual;
    const int64_t r = probe.header.recordLength(), n = probe.header.recordCount();
    if (counted < 1 || count.verdict.rest != 0)
        return;
    const TwoRecords last = RecordsAt(file, probe, size, counted - 1);
    if (last.record.back() != 0)
        return;  // no zeros at its end: whole, whatever its fields
    const auto layout = LayoutOf(file, probe);
    if (!layout || !IsUnfinishedRecord(*layout, last.record.data(), last.before.empty() ? nullptr : last.before.data(),
                                       static_cast<size_t>(r)))
        return;
    count.unfinishedBytes = r;
    if (counted - 1 >= n || count.zeroRecords > 0) {
        count.verdict.actual = counted - 1;
        count.verdict.damaged = counted - 1 != n;
    }
}

}  // namespace

RecordCount CountRecords(DataFile& file, const TableProbe& probe, int64_t size)
{
    RecordCount count = CountByZeros(file, probe, size);
    if (count.afterMarker == 0)
        PassOverUnfinished(file, probe, size, count);
    // Nothing but zeros where the header counts records: no count brings
    // them back.
    const bool noRecords = count.verdict.actual == 0 && count.verdict.rest == 0;
    if (noRecords && probe.header.recordCount() > 0 && (count.zeroRecords > 0 || count.unfinishedBytes > 0))
        count.recordsLost = true;
    return count;
}

}  // namespace pelmark
