#include "repair/look/TableProbes.h"

namespace pelmark {

namespace {

// A file large enough to be a table has a whole header to read: the
// version byte comes with the rest of it, in one read. A header must at
// least hold itself and its terminator: one that says it is shorter is no
// table's (a text file that happens to start with 03, say), and a repair
// would write into what is not a header.
bool IsTableOpen(TableFile& file, TableHeader& header)
{
    if (file.size() < kLeastTableSize)
        return false;
    file.readBlock(0, header.bytes.data(), header.bytes.size());
    return IsAcceptedVersionByte(header.version()) && header.headerLength() >= kLeastHeaderLength;
}

bool HasEndMarkerOpen(TableFile& file)
{
    const int64_t size = file.size();
    if (size < 2)
        return false;
    unsigned char last = 0;
    file.readBlock(size - 1, &last, 1);
    return last == kEndMarker;
}

}  // namespace

TableProbe ProbeOpenTable(TableFile& file)
{
    TableProbe probe;
    probe.isTable = IsTableOpen(file, probe.header);
    if (probe.isTable)
        probe.hasEndMarker = HasEndMarkerOpen(file);
    return probe;
}

}  // namespace pelmark
