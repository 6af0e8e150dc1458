#include "repair/look/TableProbes.h"

#include <algorithm>

namespace pelmark {

namespace {

// The first read takes this much, the field descriptors of most tables
// with the version byte.
constexpr int64_t kFirstReadBytes = 4096;

// A file large enough to be a table has a whole header to read: the
// version byte comes with the rest of it, in one read. A header must at
// least hold itself and its terminator: one that says it is shorter is no
// table's (a text file that happens to start with 03, say), and a repair
// would write into what is not a header.
bool IsTableOpen(DataFile& file, TableHeader& header, std::vector<unsigned char>& head)
{
    if (file.size() < kLeastTableSize)
        return false;
    head.resize(static_cast<size_t>(std::min(file.size(), kFirstReadBytes)));
    file.readBlock(0, head.data(), head.size());
    std::copy_n(head.begin(), header.bytes.size(), header.bytes.begin());
    if (!IsAcceptedVersionByte(header.version()) || header.headerLength() < kLeastHeaderLength)
        return false;
    head.resize(std::min<size_t>(head.size(), header.headerLength()));
    return true;
}

// The last two records' worth of bytes and the marker after them.
std::vector<unsigned char> TailOf(DataFile& file, const TableHeader& header)
{
    const int64_t size = file.size();
    std::vector<unsigned char> tail(
        static_cast<size_t>(std::min<int64_t>(size, 2 * static_cast<int64_t>(header.recordLength()) + 1)));
    file.readBlock(size - static_cast<int64_t>(tail.size()), tail.data(), tail.size());
    return tail;
}

}  // namespace

TableProbe ProbeOpenTable(DataFile& file)
{
    TableProbe probe;
    probe.isTable = IsTableOpen(file, probe.header, probe.head);
    if (probe.isTable) {
        probe.tail = TailOf(file, probe.header);
        probe.hasEndMarker = probe.tail.back() == kEndMarker;
    } else {
        probe.head.clear();
    }
    return probe;
}

}  // namespace pelmark
