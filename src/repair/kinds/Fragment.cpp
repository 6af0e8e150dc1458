/*
 * Finds a partial record after a damaged table's last whole record, and returns where it starts,
 * its length and the file's bytes from there to the end. It gives none unless the header verdict
 * is damaged, with leftover bytes and at least one whole record. The field list must also yield a
 * record layout, and the last whole record must be neither all zeros nor an unfinished append.
 */
#include "repair/kinds/Fragment.h"

#include "repair/format/RecordLayout.h"
#include "repair/format/TableHeader.h"

#include <algorithm>

namespace pelmark {

namespace {

std::vector<unsigned char> Read(DataFile& table, int64_t from, int64_t count)
{
    // A count of zero reads nothing and gives an empty vector.
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    if (count > 0)
        table.readBlock(from, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

std::optional<Fragment> CuttableFragment(DataFile& table, const TableProbe& probe, int64_t size)
{
    const TableHeader& header = probe.header;
    const int64_t r = header.recordLength();
    if (r == 0)
        return std::nullopt;
    const HeaderVerdict verdict = JudgeHeader(header, size, probe.hasEndMarker);
    if (!verdict.damaged || verdict.rest <= 0 || verdict.actual < 1)
        return std::nullopt;
    std::vector<unsigned char> head = probe.head;
    // The probe's head may stop short of the field list, so it is read again, at most
    // kLayoutBytesAtMost bytes.
    if (head.size() < header.headerLength())
        head = Read(table, 0, std::min<int64_t>(header.headerLength(), static_cast<int64_t>(kLayoutBytesAtMost)));
    const auto layout = RecordLayoutOf(head.data(), head.size(), header.recordLength());
    if (!layout)
        return std::nullopt;
    Fragment fragment;
    fragment.records = verdict.actual;
    // For example, a 97-byte header, 50-byte records and 10 whole records put the fragment's start
    // at 97 + 500 = 597.
    fragment.start = header.headerLength() + verdict.actual * r;
    fragment.bytes = verdict.rest;
    fragment.endMarker = probe.hasEndMarker;
    // The records before it must be whole: zeros, or a record cut short,
    // before the fragment are worse damage than the fragment.
    const std::vector<unsigned char> last = Read(table, fragment.start - r, r);
    // The record before the last exists only when there are two or more records; otherwise
    // IsUnfinishedRecord gets null.
    const std::vector<unsigned char> before =
        fragment.records > 1 ? Read(table, fragment.start - 2 * r, r) : std::vector<unsigned char>{};
    if (std::all_of(last.begin(), last.end(), [](unsigned char b) { return b == 0; }) ||
        IsUnfinishedRecord(*layout, last.data(), before.empty() ? nullptr : before.data(), static_cast<size_t>(r)))
        return std::nullopt;
    // Everything from the start to the end of the file, marker included, so its length is bytes
    // plus one when there is a marker.
    fragment.tail = Read(table, fragment.start, size - fragment.start);
    return fragment;
}

}  // namespace pelmark
