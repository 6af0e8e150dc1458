#pragma once
// Two cheap read-only looks at a file before the header check opens it for
// writing. Neither looks at locks. A file that cannot be opened or read
// raises EInOutError; the file is closed on every path.

#include "platform/FileRef.h"
#include "platform/HostFiles.h"
#include "repair/TableHeader.h"

#include <string>

namespace pelmark {

// Larger than 65 bytes and starting with an accepted version byte.
bool IsTableFile(HostFiles& host, const std::string& path);
// The last byte is the end-of-file marker 1A.
bool HasEndMarker(HostFiles& host, const std::string& path);

struct TableProbe {
    bool isTable = false;
    bool hasEndMarker = false;  // looked at only for a table
    TableHeader header;         // the first 32 bytes, read only for a table
};

// Both probes through one read-only open: what IsTableFile answers, and
// HasEndMarker's answer when that was true.
TableProbe ProbeTable(HostFiles& host, const FileRef& file);
// The same through a file someone already has open.
TableProbe ProbeOpenTable(TableFile& file);

}  // namespace pelmark
