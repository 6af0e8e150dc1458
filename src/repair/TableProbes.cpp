#include "repair/TableProbes.h"

#include "repair/TableHeader.h"

namespace pelmark {

namespace {

// A file large enough to be a table has a whole header to read: the
// version byte comes with the rest of it, in one read.
bool IsTableOpen(TableFile& file, TableHeader& header)
{
    if (file.size() < kLeastTableSize)
        return false;
    file.readBlock(0, header.bytes.data(), header.bytes.size());
    return IsAcceptedVersionByte(header.version());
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

bool IsTableFile(HostFiles& host, const std::string& path)
{
    if (path.empty())
        return false;
    // A FIFO, socket or device is never a table, and is not opened as one.
    if (const auto attributes = host.attributes(FileRef::path(path)); attributes && !attributes->regularFile)
        return false;
    TableHeader header;
    return IsTableOpen(*host.openTable(FileRef::path(path), OpenMode::ReadOnly), header);
}

bool HasEndMarker(HostFiles& host, const std::string& path)
{
    return HasEndMarkerOpen(*host.openTable(FileRef::path(path), OpenMode::ReadOnly));
}

TableProbe ProbeOpenTable(TableFile& file)
{
    TableProbe probe;
    probe.isTable = IsTableOpen(file, probe.header);
    if (probe.isTable)
        probe.hasEndMarker = HasEndMarkerOpen(file);
    return probe;
}

TableProbe ProbeTable(HostFiles& host, const FileRef& file)
{
    if (file.name.empty())
        return {};
    return ProbeOpenTable(*host.openTable(file, OpenMode::ReadOnly));
}

}  // namespace pelmark
