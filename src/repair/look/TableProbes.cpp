#include "repair/look/TableProbes.h"

#include <algorithm>

namespace pelmark {

namespace {

// A file large enough to be a table has a whole header to read: the
// version byte comes with the rest of it, in one read. A header must at
// least hold itself and its terminator: one that says it is shorter is no
// table's (a text file that happens to start with 03, say), and a repair
// would write into what is not a header.
bool IsTableOpen(DataFile& file, TableHeader& header)
{
    if (file.size() < kLeastTableSize)
        return false;
    file.readBlock(0, header.bytes.data(), header.bytes.size());
    return IsAcceptedVersionByte(header.version()) && header.headerLength() >= kLeastHeaderLength;
}

// The last record's worth of bytes and the marker after it.
std::vector<unsigned char> TailOf(DataFile& file, const TableHeader& header)
{
    const int64_t size = file.size();
    std::vector<unsigned char> tail(static_cast<size_t>(std::min<int64_t>(size, header.recordLength() + 1)));
    file.readBlock(size - static_cast<int64_t>(tail.size()), tail.data(), tail.size());
    return tail;
}

}  // namespace

TableProbe ProbeOpenTable(DataFile& file)
{
    TableProbe probe;
    probe.isTable = IsTableOpen(file, probe.header);
    if (probe.isTable) {
        probe.tail = TailOf(file, probe.header);
        probe.hasEndMarker = probe.tail.back() == kEndMarker;
    }
    return probe;
}

}  // namespace pelmark
