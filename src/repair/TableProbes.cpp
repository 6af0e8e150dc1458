#include "repair/TableProbes.h"

#include "repair/TableHeader.h"

namespace pelmark {

namespace {

bool IsTableOpen(TableFile& file)
{
    if (file.size() < kLeastTableSize)
        return false;
    unsigned char version = 0;
    file.readBlock(0, &version, 1);
    return IsAcceptedVersionByte(version);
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
    return IsTableOpen(*host.openTable(FileRef::path(path), OpenMode::ReadOnly));
}

bool HasEndMarker(HostFiles& host, const std::string& path)
{
    return HasEndMarkerOpen(*host.openTable(FileRef::path(path), OpenMode::ReadOnly));
}

TableProbe ProbeTable(HostFiles& host, const FileRef& file)
{
    TableProbe probe;
    if (file.name.empty())
        return probe;
    const auto table = host.openTable(file, OpenMode::ReadOnly);
    probe.isTable = IsTableOpen(*table);
    if (probe.isTable)
        probe.hasEndMarker = HasEndMarkerOpen(*table);
    return probe;
}

}  // namespace pelmark
