#pragma once
// Two cheap looks at an open file before its header is judged: is it a
// table at all (larger than 65 bytes, starting with an accepted version
// byte), and does it end with the end-of-file marker 1A. Neither looks at
// locks; a failing read raises EInOutError.

#include "platform/HostFiles.h"
#include "repair/format/TableHeader.h"

namespace pelmark {

struct TableProbe {
    bool isTable = false;
    bool hasEndMarker = false;  // looked at only for a table
    TableHeader header;         // the first 32 bytes, read only for a table
};

TableProbe ProbeOpenTable(TableFile& file);

}  // namespace pelmark
